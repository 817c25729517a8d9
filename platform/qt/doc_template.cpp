/*
 * Builds and takes down the windows around a document: a template runs its factories, owns the
 * resulting documents and places their frames in sub-windows of the main window. Opening a path
 * runs CreateNewDocument, OnOpenDocument, SetPathName, CreateNewFrame and InitialUpdateFrame in
 * that order, and a failed read or frame ends in RemoveDocument. Teardown starts from the frame:
 * its destructor takes its views and then itself out of the document, which has the template
 * delete it once no frame is left. Template, document, frame and view refer to each other by raw
 * pointers, so these steps also clear the links.
 */
#include "platform/qt/doc_template.h"

#include "core/paths.h"
#include "platform/qt/app.h"
#include "platform/qt/main_frame.h"
#include "platform/qt/resources.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace platform {

ChildFrame::ChildFrame() = default;

ChildFrame::~ChildFrame() {
    if (!document_)
        return;
    // The views go with this widget: they leave the document first, which may then go as well.
    const std::vector<View*> views = document_->Views();
    // RemoveView erases from the vector that Views() refers to, hence the copy. Views of the
    // document's other frames are not descendants of this one and stay attached.
    for (View* v : views)
        if (isAncestorOf(v))
            document_->RemoveView(v);
    // This may delete the document, so nothing after it may use the pointer.
    document_->RemoveFrame(this);
}

void ChildFrame::closeEvent(QCloseEvent* event) {
    // With two frames open, closing one leaves the document visible in the other, so the question
    // waits for the last. During File > Close, SaveModified answers true at once.
    if (document_ && document_->Frames().size() == 1 && !document_->SaveModified()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void ChildFrame::PreCreateWindow(const QRect&, FrameCreate&) {}

bool ChildFrame::OnCreateClient(Document* document) {
    View* view = CreateView(document, this);
    if (!view)
        return false;
    setCentralWidget(view);
    SetActiveView(view);
    return true;
}

View* ChildFrame::CreateView(Document* document, QWidget* parent) {
    if (!template_)
        return nullptr;
    View* view = template_->MakeView();
    if (!view)
        return nullptr;
    // The parent is set before the view joins the document, because cleanup and the initial update
    // find a frame's views by isAncestorOf.
    view->setParent(parent);
    if (document)
        document->AddView(view);
    return view;
}

void ChildFrame::AttachView(Document* document, View* view) {
    if (document && view)
        document->AddView(view);
}

View* ChildFrame::GetActiveView() const {
    return activeView_.data();
}

void ChildFrame::SetActiveView(View* view) {
    // A view that cannot be active leaves the previous choice standing, while null clears it.
    if (view && !view->CanBeActive())
        return;
    activeView_ = view;
}

void ChildFrame::ActivateFrame() {
    if (!subWindow_)
        return;
    if (subWindow_->isMinimized())
        subWindow_->showNormal();
    if (QMdiArea* area = subWindow_->mdiArea())
        area->setActiveSubWindow(subWindow_);
    subWindow_->raise();
}

void ChildFrame::OnUpdateFrameTitle() {
    QString title = document_ ? QString::fromStdString(document_->GetTitle()) : QString();
    // Number 2 on "a.sg2" gives "a.sg2:2"; 0 adds nothing.
    if (windowNumber_ > 0)
        title += QStringLiteral(":%1").arg(windowNumber_);
    setWindowTitle(title);
    if (subWindow_)
        subWindow_->setWindowTitle(title);
}

void ChildFrame::FillRoute(CommandRoute& route) {
    route.view = GetActiveView();
    route.document = document_;
    route.childFrame = this;
}

DocTemplate::DocTemplate(int resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : resourceId_(resourceId), documentFactory_(std::move(document)), frameFactory_(std::move(frame)),
      viewFactory_(std::move(view)) {}

DocTemplate::~DocTemplate() {
    // Documents still open when the program ends go without their frames.
    for (auto& d : documents_)
        d->template_ = nullptr;
}

std::string DocTemplate::DocString(int index) const {
    const std::string text = Resources().String(resourceId_).value_or(std::string());
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t next = text.find('\n', start);
        if (next == std::string::npos)
            return {};
        start = next + 1;
    }
    // For the last field find returns npos, and the huge count left after subtracting start makes
    // substr run to the end. In "\nKelmu\n..." field 1 starts at 1 and the next break is at 6,
    // giving 5 characters.
    return text.substr(start, text.find('\n', start) - start);
}

DocTemplate::Confidence DocTemplate::MatchDocType(const std::string& path, Document*& open) const {
    open = nullptr;
    for (const auto& d : documents_)
        if (d->GetPathName() == path) {
            open = d.get();
            return Confidence::AlreadyOpen;
        }
    const std::string endings = DocString(4);
    std::size_t start = 0;
    while (start < endings.size()) {
        // With ".sg2;.gse" the first pass takes 0 to 4 and the second 5 to 9. Without the clamp to
        // size(), npos + 1 would wrap to 0 and the loop would start over.
        const std::size_t end = std::min(endings.find(';', start), endings.size());
        if (end > start && EndsWithNoCase(path, endings.substr(start, end - start)))
            return Confidence::AttemptNative;
        start = end + 1;
    }
    return Confidence::AttemptForeign;
}

Document* DocTemplate::CreateNewDocument() {
    if (!documentFactory_)
        return nullptr;
    std::unique_ptr<Document> document = documentFactory_();
    if (!document)
        return nullptr;
    // RemoveFrame deletes the document through this link, so it must be set before a frame can
    // close.
    document->template_ = this;
    documents_.push_back(std::move(document));
    return documents_.back().get();
}

ChildFrame* DocTemplate::CreateNewFrame(Document* document, ChildFrame*) {
    App* app = App::Instance();
    MainFrame* main = app ? app->MainWindow() : nullptr;
    if (!frameFactory_ || !document || !main || !main->MdiArea())
        return nullptr;
    ChildFrame* frame = frameFactory_();
    if (!frame)
        return nullptr;
    frame->template_ = this;
    if (!frame->OnCreateClient(document)) {
        // Its views leave the document with it.
        for (View* v : std::vector<View*>(document->Views()))
            if (frame->isAncestorOf(v))
                document->RemoveView(v);
        // AddFrame has not run, so the frame's destructor finds no document and returns early. The
        // document survives for the caller to remove.
        delete frame;
        return nullptr;
    }
    QMdiArea* area = main->MdiArea();
    FrameCreate create;
    frame->PreCreateWindow(area->rect(), create);
    QMdiSubWindow* sub = area->addSubWindow(frame);
    // Closing the sub-window must delete it and the frame inside, since the frame's destructor is
    // what releases the document.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    const QIcon icon = Resources().Icon(resourceId_);
    if (!icon.isNull())
        sub->setWindowIcon(icon);
    if (create.rect.isValid())
        sub->setGeometry(create.rect);
    frame->subWindow_ = sub;
    frame->maximized_ = create.maximized;
    // AddFrame comes after subWindow_ is set, because it refreshes the title and passes it on to
    // the sub-window.
    document->AddFrame(frame);
    return frame;
}

void DocTemplate::InitialUpdateFrame(ChildFrame* frame, Document* document) {
    if (!frame)
        return;
    if (document)
        for (View* v : std::vector<View*>(document->Views()))
            if (frame->isAncestorOf(v))
                v->OnInitialUpdate();
    // Showing moves the focus through the frame's panes; the view the frame chose stays active.
    View* chosen = frame->GetActiveView();
    if (QMdiSubWindow* sub = frame->SubWindow()) {
        if (frame->maximized_)
            sub->showMaximized();
        else
            sub->show();
    }
    frame->ActivateFrame();
    if (chosen)
        frame->SetActiveView(chosen);
    if (View* v = frame->GetActiveView())
        v->setFocus();
}

Document* DocTemplate::ShowNewFrame(Document* document) {
    ChildFrame* frame = CreateNewFrame(document, nullptr);
    if (!frame) {
        RemoveDocument(document);
        return nullptr;
    }
    InitialUpdateFrame(frame, document);
    return document;
}

Document* DocTemplate::OpenDocumentFile(const std::string& path) {
    Document* document = CreateNewDocument();
    if (!document)
        return nullptr;
    if (!document->OnOpenDocument(path)) {
        RemoveDocument(document);
        return nullptr;
    }
    // Set after the read, so a file that cannot be read does not enter the recent list, and before
    // the frame, which picks up the title in AddFrame.
    document->SetPathName(path);
    return ShowNewFrame(document);
}

void DocTemplate::RemoveDocument(Document* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [document](const auto& d) { return d.get() == document; });
    if (it == documents_.end())
        return;
    // Taken out of the list before it goes, so that its destructor sees a consistent template.
    std::unique_ptr<Document> gone = std::move(*it);
    documents_.erase(it);
    // The document is deleted when gone leaves scope, so the caller's pointer is dead on return. A
    // pointer that is not in the list was ignored above.
    gone->template_ = nullptr;
}

} // namespace platform
