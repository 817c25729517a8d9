// Files dropped on the waveform view: their traces appended to the record.

#include "app/dlg_combine.h"
#include "app/kelmu_doc.h"
#include "app/waves_view.h"
#include "platform/qt/main_frame.h"
#include "resources/ids.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

void CWavesView::OnDropFiles(const std::vector<std::string>& files) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || files.empty())
        return;
    CDlgCombine dialog(this);
    dialog.s = 0.0f;
    dialog.trace1 = 1;
    dialog.trace2 = 9999;
    dialog.trace2Maximum = 9999;
    // Jump means nothing here, but the dialog checks it: 1 lets its buttons close it.
    dialog.jump = 1;
    if (dialog.DoModal() == ids::kIdCancel)
        return;
    bool appended = false;
    for (const std::string& file : files)
        appended = doc->AddFileTraces(file, dialog.trace1, dialog.trace2) != 0 || appended;
    if (appended)
        Hint(kHintTracesChanged);
}

void CWavesView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CWavesView::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = platform::DroppedLocalFiles(*event->mimeData());
    if (files.empty())
        return;
    event->acceptProposedAction();
    // The dialog once the drag is over, so that its source is not kept waiting.
    QTimer::singleShot(0, this, [this, files] { OnDropFiles(files); });
}
