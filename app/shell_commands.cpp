// The application's file commands: their dialogs, then the files the record session makes.
#include "app/dialogs.h"
#include "app/kelmu_app.h"
#include "platform/command.h"
#include "platform/dialogs.h"
#include "platform/qt/main_frame.h"
#include "session/record_files.h"
#include "wave/wave_trace.h"

void CKelmuApp::OnLoadMultiStation() {
    CDlgLoadMultiSta dialog(MainWindow());
    if (dialog.DoModal() != 1)
        return;
    OpenDocumentFile(MultiStationName(dialog.topFolder, dialog.startTime, dialog.minutes));
}

void CKelmuApp::OnXpXmYpYmToXyz() {
    CDlgXyz dialog(MainWindow());
    if (dialog.DoModal() == 2)
        return;
    // A missing or unreadable component ends the command without a word; only a file that was
    // written is opened (an older one of that name must not pass for the result).
    const std::string written = MakeXyzFile(dialog.path);
    if (!written.empty())
        OpenDocumentFile(written);
}

void CKelmuApp::OnPasteAsNew() {
    const QZ_WaveTrace* trace = GetClipboardTrace();
    if (!trace)
        return;
    platform::FileDialogRequest r;
    r.kind = platform::FileDialogKind::Save;
    r.title = kPasteAsNewTitle;
    r.filter = kPasteAsNewFilter;
    r.parent = MainWindow();
    r.overwritePrompt = false;
    const std::vector<std::string> chosen = platform::CurrentFileDialogs().AskFiles(r);
    if (chosen.empty() || chosen.front().empty())
        return;
    if (SaveTraceAsFile(*trace, chosen.front()))
        OpenDocumentFile(chosen.front());
}

void CKelmuApp::OnUpdatePasteAsNew(platform::CmdUI& ui) {
    ui.Enable(GetClipboardTrace() != nullptr);
}
