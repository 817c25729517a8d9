#pragma once
// Documents and views of the framework layer. A document holds the data of one file and knows the
// views of all frames that show it; a view is a widget that draws the document and is told of its
// changes with an update hint. Templates make both (platform/qt/doc_template.h); a document lives
// while at least one frame shows it.

#include "platform/command.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTimer;

namespace platform {

class ChildFrame;
class DC;
class DocTemplate;
class View;

class Document : public CmdTarget {
public:
    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // File > New: true to go on. The default has nothing to prepare.
    virtual bool OnNewDocument();
    // Reads the file; true when the document holds it. The default reads nothing (false).
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the document to the path; true on success. The default writes nothing (false).
    virtual bool OnSaveDocument(const std::string& path);
    // Closes every frame that shows the document; the document goes with the last one.
    virtual void OnCloseDocument();

    const std::string& GetPathName() const { return path_; }
    // The path, and the title its file name; with addToRecent the path heads the recent-file list.
    virtual void SetPathName(const std::string& path, bool addToRecent = true);
    const std::string& GetTitle() const { return title_; }
    // The title, shown by every frame of the document.
    virtual void SetTitle(const std::string& title);
    // True while the document holds changes that are not saved.
    virtual bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    // Before the document closes: with unsaved changes asks "Save changes to <title>?"; Yes saves
    // (SaveModifiedDocument), No discards. False, the document kept, for Cancel or a failed save.
    bool SaveModified();

    // OnUpdate(sender, hint) of every view; no sender updates them all.
    void UpdateAllViews(View* sender, long hint);
    // The views of all frames, in the order they were made.
    const std::vector<View*>& Views() const { return views_; }
    const std::vector<ChildFrame*>& Frames() const { return frames_; }
    DocTemplate* GetDocTemplate() const { return template_; }

    // Yes of SaveModified: the save of File > Save; true when it wrote.
    virtual bool SaveModifiedDocument();

    // The framework's File > Close, Save and Save As.
    void OnFileClose();
    void OnFileSave();
    // Save As answers true when the chosen file was written.
    bool OnFileSaveAs();

private:
    friend class ChildFrame;
    friend class DocTemplate;
    friend class View;
    void AddView(View* view);
    void RemoveView(View* view);
    void AddFrame(ChildFrame* frame);
    // Drops the frame; the template deletes the document when it was the last one.
    void RemoveFrame(ChildFrame* frame);
    // Numbers the frames' titles ("name:1", "name:2") when there are several.
    void UpdateFrameTitles();

    DocTemplate* template_ = nullptr;
    std::string path_;
    std::string title_;
    bool modified_ = false;
    // Set while the document closes after its question, so that its frames do not ask again.
    bool closing_ = false;
    std::vector<View*> views_;
    std::vector<ChildFrame*> frames_;
};

// A window onto a document, inside a child frame. It paints through OnDraw on a DC in the
// device's pixels; OnPrepareDC may choose another mapping first. It keeps window timers by id and
// shows the context menu it chooses from the menu resources.
class View : public QWidget, public CmdTarget {
    Q_OBJECT

public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    Document* GetDocument() const { return document_; }
    // Once, when the frame is shown: an update with hint 0.
    virtual void OnInitialUpdate();
    // A change of the document; the default repaints.
    virtual void OnUpdate(View* sender, long hint);
    virtual void OnPrepareDC(DC& dc);
    virtual void OnDraw(DC& dc);
    // False for a view that a click never makes its frame's active view (a form beside a plot).
    virtual bool CanBeActive() const { return true; }

    // Window timers by id: SetTimer starts the timer of that id with the period (a running one starts
    // over) and answers the id; every period OnTimer(id) runs until KillTimer. The timers go with the
    // view. A view that notes its timers' ids overrides SetTimer and KillTimer, calling these.
    virtual int SetTimer(int id, int ms);
    virtual void KillTimer(int id);
    bool IsTimerRunning(int id) const;
    virtual void OnTimer(int id);

    // The context menu a right click shows: pop-up `index` of menu resource `menu`, chosen when the
    // click comes; the default shows none (index -1).
    struct ContextPopup {
        int menu = 0;
        int index = -1;
    };
    virtual ContextPopup GetContextPopup() const;
    // That pop-up as a menu (built, not shown) with its items' states as the command route gives them;
    // its items run through the route like the menu bar's. Null without a pop-up or a main window.
    std::unique_ptr<QMenu> BuildContextMenu() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class Document;
    Document* document_ = nullptr;
    std::map<int, std::unique_ptr<QTimer>> timers_;
};

} // namespace platform
