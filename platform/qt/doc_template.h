#pragma once
// Document templates and child frames. A template is a resource id (menu, icon and document string
// of the window kind) with the factories of its document, frame and first view; it owns the
// documents it made. A child frame is a QMainWindow inside a QMdiSubWindow of the main window: it
// builds its client area from the template's view, answers commands after its active view and
// document, and shows the document's title.

#include "platform/command.h"
#include "platform/qt/document.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMdiSubWindow;

namespace platform {

class DocTemplate;

// Where a new child frame goes, in the main window's client coordinates.
struct FrameCreate {
    QRect rect;             // empty: the MDI area's own choice
    bool maximized = false; // shown maximised
};

class ChildFrame : public QMainWindow, public CmdTarget, public RouteSource {
    Q_OBJECT

public:
    ChildFrame();
    ~ChildFrame() override;

    // The frame's place within a main-window client area of that size; the default leaves it as is.
    virtual void PreCreateWindow(const QRect& client, FrameCreate& create);
    // Makes the views of the client area for the document; false fails the frame. The default makes
    // one view of the template as the central widget.
    virtual bool OnCreateClient(Document* document);

    Document* GetActiveDocument() const { return document_; }
    View* GetActiveView() const;
    void SetActiveView(View* view);
    DocTemplate* GetDocTemplate() const { return template_; }
    // The sub-window of the MDI area that holds the frame; null before it is placed.
    QMdiSubWindow* SubWindow() const { return subWindow_; }
    // Brings the frame to the front of the MDI area.
    void ActivateFrame();
    // The frame's number among several on one document (0 when it is the only one).
    int WindowNumber() const { return windowNumber_; }
    // The title from the document's and the frame's number.
    void OnUpdateFrameTitle();

    void FillRoute(CommandRoute& route) override;

protected:
    // The last frame of a modified document closes only after the document's question.
    void closeEvent(QCloseEvent* event) override;
    // Makes a view of the template for the document (taking part in its views); null when the
    // template has no view.
    View* CreateView(Document* document, QWidget* parent);
    // Makes a view of the frame's own take part in the document's views.
    void AttachView(Document* document, View* view);

private:
    friend class DocTemplate;
    friend class Document;
    DocTemplate* template_ = nullptr;
    Document* document_ = nullptr;
    QMdiSubWindow* subWindow_ = nullptr;
    QPointer<View> activeView_;
    bool maximized_ = false;
    int windowNumber_ = 0;
};

class DocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<ChildFrame*()>;
    using ViewFactory = std::function<View*()>;

    // The document string of the resource id gives the file type; a factory may be empty (a
    // template without frames cannot make windows yet).
    DocTemplate(int resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    int ResourceId() const { return resourceId_; }
    // Field i of the document string ("\nKelmu\nKelmu\nKelmu Files (*.sg2;*.gse)\n.sg2;.gse\n..."):
    // 0 window title, 1 document name, 2 file type name, 3 filter name, 4 endings; empty when absent.
    std::string DocString(int index) const;

    // How well the template takes a path: already open (the document given back), one of its endings,
    // or a file of another kind that it would still try.
    enum class Confidence { No, AttemptForeign, AttemptNative, AlreadyOpen };
    Confidence MatchDocType(const std::string& path, Document*& open) const;

    // A document of the template's kind, owned by the template; null without a document factory.
    Document* CreateNewDocument();
    // A new frame on the document in the main window's MDI area with its views made but not shown
    // (other: the frame it copies, may be null); null when the template has no frame or it fails.
    ChildFrame* CreateNewFrame(Document* document, ChildFrame* other);
    // Shows the frame and gives its views their initial update.
    void InitialUpdateFrame(ChildFrame* frame, Document* document);
    // Opens the path in a new document: the document reads it first, and only then are its frame
    // and views made. Null, with no document or frame left, when either fails.
    Document* OpenDocumentFile(const std::string& path);

    const std::vector<std::unique_ptr<Document>>& Documents() const { return documents_; }
    void RemoveDocument(Document* document);

private:
    friend class ChildFrame;
    View* MakeView() const { return viewFactory_ ? viewFactory_() : nullptr; }
    Document* ShowNewFrame(Document* document);

    int resourceId_;
    DocumentFactory documentFactory_;
    FrameFactory frameFactory_;
    ViewFactory viewFactory_;
    std::vector<std::unique_ptr<Document>> documents_;
};

} // namespace platform
