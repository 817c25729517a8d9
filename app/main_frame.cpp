/*
 * Runs the main window: it sets up the bars, opens further frames on the active document, exports
 * it and takes in dropped files. A drop of several files is sorted into DroppedFileList, which
 * then feeds one of two paths: a SAC set is opened as a new document that fetches the list through
 * the source installed by the constructor, and other files go through a dialog into one combined
 * section. The list must therefore be filled before either path starts.
 */
#include "app/main_frame.h"

#include "app/dlg_combine.h"
#include "app/kelmu_doc.h"
#include "core/path_dialogs.h"
#include "formats/registry.h"
#include "formats/trace_section.h"
#include "platform/prompt.h"
#include "platform/qt/app.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/resources.h"
#include "platform/shell.h"
#include "resources/ids.h"

#include <QSettings>
#include <QTimer>
#include <QToolBar>

CMainFrame::CMainFrame() {
    Map().On(ids::kProductSite, [this] { OnProductSite(); });
    Map().On(ids::kWindowNewWaves, [this] { OnWindowNewWaves(); });
    Map().OnUpdate(ids::kWindowNewWaves,
                   [this](platform::CmdUI& ui) { ui.Enable(ActiveChildFrame() != nullptr); });
    Map().On(ids::kWindowParticleMotion, [this] { OnWindowParticleMotion(); });
    Map().OnUpdate(ids::kWindowParticleMotion,
                   [this](platform::CmdUI& ui) { ui.Enable(ActiveChildFrame() != nullptr); });
    Map().On(ids::kFileExport, [this] { OnFileExport(); });
    MapDocumentCommands();
    MapFolderJobCommands();
    // A document named after a drop of SAC files reads the frame's list.
    SetDroppedFileSource([this] { return DroppedFileList ? *DroppedFileList : std::vector<std::string>(); });
}

CMainFrame::~CMainFrame() {
    // The installed source captures this frame, so it is replaced by an empty one before the
    // frame's members go; a later call would otherwise reach a destroyed object.
    SetDroppedFileSource({});
}

void CMainFrame::OnWindowNewWaves() {
    NewFrameOnActiveDocument(ids::kWaveformTemplate);
}

void CMainFrame::OnWindowParticleMotion() {
    NewFrameOnActiveDocument(ids::kMotionTemplate);
}

void CMainFrame::NewFrameOnActiveDocument(int templateId) {
    platform::ChildFrame* active = ActiveChildFrame();
    platform::Document* document = active ? active->GetActiveDocument() : nullptr;
    platform::App* app = platform::App::Instance();
    platform::DocTemplate* docTemplate = app ? app->Template(templateId) : nullptr;
    // A missing active frame, document, application or template leaves the frame null, so each of
    // these cases ends in the one failure message below.
    platform::ChildFrame* frame =
        document && docTemplate ? docTemplate->CreateNewFrame(document, active) : nullptr;
    if (!frame) {
        platform::ShowMessage(
            platform::Resources().String(ids::kStrCommandFailed).value_or("Command failed."));
        return;
    }
    // A non-null frame implies that the template and document are non-null too, so neither is
    // tested again.
    docTemplate->InitialUpdateFrame(frame, document);
}

void CMainFrame::OnFileExport() {
    // The cast yields null both when no document is active and when the active one is of another
    // class; either way the command does nothing.
    auto* document = dynamic_cast<CKelmuDoc*>(ActiveDocument());
    if (!document)
        return;
    const std::string name = AskSaveFileName(kExportTitle, kExportFilter, this);
    if (!name.empty())
        document->SaveWaveAs(name, 4, 0, 0);
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& files) {
    if (files.size() <= 1) {
        platform::MainFrame::OnDropFiles(files);
        return;
    }
    // Once the drag is over, as the desktop hands over its dropped files: the source is not kept
    // waiting while the dialogs are open.
    QTimer::singleShot(0, this, [this, files] {
        // This runs from the event loop after OnDropFiles has returned, so the lambda holds its
        // own copy of the names. With the frame as the timer's context object, Qt drops the call
        // if the frame is destroyed first.
        DroppedFileList = std::make_unique<std::vector<std::string>>(SortDroppedFileNames(files));
        if (IsSacFileDrop(*DroppedFileList)) {
            // The counter lasts for the whole run, so the first set is numbered 1 and the next 2.
            static int sacSets = 0;
            if (platform::App* app = platform::App::Instance())
                app->OpenDocumentFile(SacSetDocumentName(++sacSets));
            return;
        }
        CreateTraceSection();
    });
}

void CMainFrame::CreateTraceSection() {
    CDlgCombine dialog(this);
    dialog.s = 0.0f;
    dialog.trace1 = 1;
    dialog.trace2 = 2;
    dialog.jump = 1;
    const int mode = dialog.DoModal();
    if (!IsTraceSectionMode(mode))
        return;
    const std::string output = AskOpenFileName(kCombineOutputTitle, kCombineOutputFilter);
    const int written = CombineDroppedFiles(*DroppedFileList, dialog.Values(), mode, output);
    // The list is released before the section opens, so a document that asks the dropped-file
    // source from then on gets an empty list and not the files just combined.
    DroppedFileList.reset();
    // Only a section that was written opens: the chosen file existed before.
    platform::App* app = platform::App::Instance();
    if (written && app)
        app->OpenDocumentFile(output);
}

QRect CMainFrame::PreCreateWindow(const QRect& screen) const {
    const int height = static_cast<int>(screen.height() * 0.9);
    const int width = static_cast<int>(screen.width() * 0.9);
    // The margins are taken from the window's size, not the screen's. A 1920 by 1080 screen gives
    // a 1728 by 972 window at left 86 and top 48, with 106 and 60 pixels left over at the right
    // and bottom. The screen's own origin is added so that the window lands on that screen.
    const int top = static_cast<int>(height * 0.05);
    const int left = static_cast<int>(width * 0.05);
    return {screen.x() + left, screen.y() + top, width, height};
}

int CMainFrame::OnCreate() {
    if (platform::MainFrame::OnCreate() == -1)
        return -1;
    QToolBar* bar = CreateToolBar(ids::kViewToolbar);
    if (!LoadToolBar(bar, ids::kMainFrame))
        return -1;
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (!CreateStatusBar(ids::kViewStatusBar, 2))
        return -1;
    return 0;
}

void CMainFrame::OnProductSite() {
    QString address = QString::fromLatin1(kDefaultProductPage);
    // The built-in address doubles as the default of the lookup, so it stands when the
    // application, its profile or the key is absent.
    if (platform::App* app = platform::App::Instance(); app && app->Profile())
        address = app->Profile()->value(QStringLiteral("Settings/ProductPageAddress"), address).toString();
    platform::ShellOpen(address.toStdString());
}
