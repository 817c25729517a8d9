#pragma once
// The base of every document window of the program: a help base that help and reference documents
// are resolved against, and the hooks through which panes ask their frame for its data sheet, graph,
// current table, HTML view and the status bar without knowing the frame's class.

#include "platform/qt/doc_template.h"

#include <string>

class QZ_MultiVarObj;
class QWidget;
class CHtmlView;

class QZ_Frame : public platform::ChildFrame {
    Q_OBJECT

public:
    // The data sheet; with activate its page is brought to the front first. Null by default.
    virtual platform::View* GetDataSheetView(int activate);
    // The graph view; with activate its page is brought to the front first. Null by default.
    virtual platform::View* GetGraphView(int activate);
    // The current table of the frame's document; null by default.
    virtual QZ_MultiVarObj* GetDataTable();
    // Shows the current table in the frame's sheet and graph; nothing by default.
    virtual void ShowDataTable();
    // A web address opens in the browser; any other name is resolved against the help base and
    // shown in the frame's HTML view (inView and a view) or opened by the desktop. The address goes
    // to status pane 1.
    virtual void OpenHelpDocument(const std::string& name, bool inView);
    // The frame's HTML view; null by default.
    virtual CHtmlView* GetHtmlView(int activate);
    // The HTML view brought to the front.
    virtual CHtmlView* ShowHtmlView();
    // The pane's text of the main window's status bar, repainted at once; nothing without one.
    virtual void SetStatusText(const std::string& text, int pane);
    // A page of the help base (name relative to it); by default OpenHelpDocument in the view.
    virtual void OpenHelpPage(const std::string& name);
    // Brings page i of the frame's main tabs to the front; nothing by default.
    virtual void ShowMainTab(int index);
    // The view of the main tabs' shown page; null by default.
    virtual platform::View* GetActiveMainView() const;

    const std::string& HelpBase() const { return m_helpBase; }

    // The frame that holds the widget (through its parents); null when there is none.
    static QZ_Frame* FrameOf(const QWidget* widget);

protected:
    std::string m_helpBase;
};

// True for an address the desktop's browser opens ("http://", "https://").
bool IsWebAddress(const std::string& address);
