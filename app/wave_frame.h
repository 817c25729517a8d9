#pragma once
// The waveform window of template 560: a left column (the header grid above the tabs "Utilities" and
// "Output: sheet") and a right column of three rows (the trace pane, the comparison pane and the tabs
// "Wave", "PS", "WVLT", "?", "2Dary", "X-Ys graph").

#include "plot/ui/qz_frame.h"

#include <QRect>

class CGridUtility;
class QSplitter;
class QTabWidget;

class CWaveFrame : public QZ_Frame {
    Q_OBJECT

public:
    CWaveFrame();
    ~CWaveFrame() override;

    // Nine tenths of the main window's client area at (5, 5), maximised.
    void PreCreateWindow(const QRect& client, platform::FrameCreate& create) override;
    // The splitters, panes and tabs; the "?" page is the active view afterwards.
    bool OnCreateClient(platform::Document* document) override;

    // Page 0 of the left tabs ("Utilities"), brought to the front first with activate.
    platform::View* GetUtilityView(int activate);
    // The grid of the utility panel (the "Utilities" page brought to the front first with activate);
    // null without the panel.
    CGridUtility* GetUtilityGrid(int activate);
    // Page 3 of the main tabs ("?").
    CHtmlView* GetHtmlHelpView(int activate);
    // The view of the main tabs' shown page; null when none.
    platform::View* GetActiveMainView() const override;
    // Brings page i of the main tabs to the front.
    void ShowMainTab(int index) override;
    // Shows the page of the help base: a page ending ".htm" of a local help base in the "?" page, any
    // other name or a web help base in the desktop's browser (the address in status pane 1).
    void OpenHelpPage(const std::string& name) override;

    platform::View* GetDataSheetView(int activate) override;
    platform::View* GetGraphView(int activate) override;
    QZ_MultiVarObj* GetDataTable() override;
    void ShowDataTable() override;

    void OnHelpSite();
    void OnSaveAs();

    // The series of the active document's target (app/wave_frame_records.cpp): "+Next" appends the
    // following files (60 at most), Next and Previous step to the neighbouring record, Load AE# asks
    // for an event number. Each updates the views with hint 777 when it loaded something.
    void OnAppendNext();
    void OnNextRecord();
    void OnPreviousRecord();
    void OnLoadEventNumber();

    QSplitter* MainSplitter() const { return m_mainSplitter; }
    QSplitter* LeftSplitter() const { return m_leftSplitter; }
    QSplitter* RightSplitter() const { return m_rightSplitter; }
    QTabWidget* LowerLeftTabs() const { return m_leftTabs; }
    QTabWidget* MainTabs() const { return m_mainTabs; }

    // The main window's client area: all of it below the menu bar (tool bar and status bar counted
    // in); the MDI area's given one without a main window.
    static QRect MainClientRect(const QRect& fallback);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MapRecordCommands();
    void ApplySplitterSizes();
    platform::View* PageView(QTabWidget* tabs, int index, int activate) const;

    QSplitter* m_mainSplitter = nullptr;
    QSplitter* m_leftSplitter = nullptr;
    QSplitter* m_rightSplitter = nullptr;
    QTabWidget* m_leftTabs = nullptr;
    QTabWidget* m_mainTabs = nullptr;
    QRect m_client;
    bool m_sized = false;
};

// The help base for the help file's path: its folder and "ZurAzad_Doc/" when the path holds
// "ZurAzad_Parnu", otherwise the web address.
std::string ChooseHelpBase(const std::string& helpFilePath, const std::string& webAddress);
// The web help address of the profile ("Settings/HelpAddress").
std::string WebHelpAddress();

// The utility panel of the pane's waveform window takes over the record's display settings
// (CGridUtility::SyncDisplay in the record-to-grid direction), its "Utilities" page brought to the
// front; nothing for a pane outside a waveform window.
void SyncUtilityDisplay(const QWidget* pane);
