/*
 * Carries out trace copy, paste and add on a record session, taking the clipboard trace from the
 * application, so a trace copied in one record can be pasted into another.
 */
#include "app/trace_commands.h"

#include "app/dialogs.h"
#include "app/kelmu_app.h"
#include "resources/ids.h"
#include "session/record_session.h"
#include "wave/wave_trace.h"

void CopySelectedTraceToClipboard(RecordSession& session) {
    CKelmuApp* app = KelmuApp();
    const QZ_WaveTrace* src = session.GetSelectedTrace();
    if (!src || !app)
        return;
    // The application supplies a trace of the needed length and the session fills it; without one,
    // nothing is copied.
    if (QZ_WaveTrace* clip = app->SetClipboardTrace(src->GetSampleCount()))
        session.CopySelectedTrace(*clip);
}

ViewUpdateHint PasteClipboardTrace(RecordSession& session, bool after) {
    CKelmuApp* app = KelmuApp();
    if (!app || !app->GetClipboardTrace())
        return kHintNone;
    return session.PasteTrace(app->GetClipboardTrace(), session.GetSelectedIndex(), after);
}

ViewUpdateHint AddTraceFromDialog(RecordSession& session, QWidget* parent) {
    if (!session.GetWaveData())
        return kHintNone;
    CDlgAddTrc dialog(parent);
    // The dialog counts traces from 1 and the session from 0: selected index 2 is offered as 3 and
    // comes back as 2.
    dialog.trace1 = 1;
    dialog.trace2 = session.GetSelectedIndex() + 1;
    dialog.s = 1.0f;
    if (dialog.DoModal() != ids::kIdOk)
        return kHintNone;
    return session.AddTrace(dialog.trace1 - 1, dialog.trace2 - 1, dialog.s, dialog.method);
}
