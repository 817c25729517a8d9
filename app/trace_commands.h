#pragma once
// The commands of the "TRACE" pop-up that the waveform view and the trace pane share. Each makes its
// edit in the record session and answers the session's hint (kHintNone when nothing was done), which
// the caller sends.

#include "session/view_hint.h"

class QWidget;
class RecordSession;

// Copy Selected Trace: the application's clipboard trace becomes a copy of the selected trace (its
// SAC header copied, never shared). Nothing without a selected trace or an application.
void CopySelectedTraceToClipboard(RecordSession& session);
// Paste Trace(Before) and (After): the clipboard trace before or after the selected trace.
// kHintNone while the clipboard holds no trace.
ViewUpdateHint PasteClipboardTrace(RecordSession& session, bool after);
// Add Trace: CDlgAddTrc preset with trace #1 = 1, trace #2 = the selected trace + 1 and S = 1.0;
// on OK the combined trace. kHintNone without a record or when the dialog is cancelled.
ViewUpdateHint AddTraceFromDialog(RecordSession& session, QWidget* parent);
