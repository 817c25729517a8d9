/*
 * Builds the waveform window as nested splitters and tab pages, then serves as the switchboard
 * between its views, its document and the help pages. OnCreateClient creates the panes that the
 * other methods reach by fixed tab numbers, so the order in which pages are added is part of the
 * contract. Showing a different page also changes the active view, through a signal connected once
 * the pages exist. Splitter sizes wait for the first show, when the frame has real dimensions.
 * Before creation the tab pointers are null, and the page lookups answer null.
 */
#include "app/wave_frame.h"

#include "acquisition/ui/grid_uti_view.h"
#include "acquisition/ui/grid_utility.h"
#include "app/ary2d_view.h"
#include "app/comp_view.h"
#include "app/graph_view.h"
#include "app/kelmu_doc.h"
#include "app/spectrum_view.h"
#include "app/trace_view.h"
#include "app/wlt_view.h"
#include "core/path_dialogs.h"
#include "platform/qt/app.h"
#include "platform/qt/main_frame.h"
#include "platform/shell.h"
#include "plot/ui/html_view.h"
#include "resources/ids.h"
#include "tables/ui/grid_data.h"
#include "tables/ui/grid_head.h"

#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>

namespace {

constexpr char kSaveTitle[] = "Save waveform";
// Descriptions and patterns alternate between the bars, and a double bar closes the list.
constexpr char kSaveFilter[] = "Seg2 File(*.dat;*.sg2)|*.dat;*.sg2|Text(*.txt)|*.txt||";
constexpr char kSitePage[] = "Nus_Seismogram/Kelmu.htm";
constexpr char kDefaultHelpAddress[] = "https://ardwen.example/kelmu/help/";
// Pixels. It serves both as the panes' minimum size and as the floor for computed splitter sizes.
constexpr int kMinimumPane = 20;

} // namespace

// "/opt/ZurAzad_Parnu/a.chm" gives "/opt/ZurAzad_Parnu/ZurAzad_Doc/". The slash is kept in the
// folder part, and a path without one gives the relative "ZurAzad_Doc/".
std::string ChooseHelpBase(const std::string& helpFilePath, const std::string& webAddress) {
    if (helpFilePath.find("ZurAzad_Parnu") == std::string::npos)
        return webAddress;
    const std::size_t slash = helpFilePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : helpFilePath.substr(0, slash + 1);
    return folder + "ZurAzad_Doc/";
}

// The built-in address serves when there is no application, no profile or no such key.
// OpenHelpPage appends the page name directly, so a configured address needs its own closing
// slash.
std::string WebHelpAddress() {
    QString address = QString::fromLatin1(kDefaultHelpAddress);
    if (platform::App* app = platform::App::Instance(); app && app->Profile())
        address = app->Profile()->value(QStringLiteral("Settings/HelpAddress"), address).toString();
    return address.toStdString();
}

CWaveFrame::CWaveFrame() {
    // The handlers capture this, so the map must not outlive the frame.
    Map().On(ids::kFileSaveAs, [this] { OnSaveAs(); });
    Map().On(ids::kProductSite, [this] { OnHelpSite(); });
    MapRecordCommands();
}

CWaveFrame::~CWaveFrame() = default;

QRect CWaveFrame::MainClientRect(const QRect& fallback) {
    platform::App* app = platform::App::Instance();
    platform::MainFrame* main = app ? app->MainWindow() : nullptr;
    if (!main)
        return fallback;
    const QWidget* menu = main->menuWidget();
    // isHidden is true only after an explicit hide, whereas isVisible would also be false before
    // the main window is shown and lose the menu's height. A main window of 1000 by 800 with a 25
    // pixel menu gives 1000 by 775.
    const int menuHeight = menu && !menu->isHidden() ? menu->height() : 0;
    return QRect(0, 0, main->width(), main->height() - menuHeight);
}

void CWaveFrame::PreCreateWindow(const QRect& client, platform::FrameCreate& create) {
    const QRect r = MainClientRect(client);
    // Integer division rounds down: a client area of 1000 by 775 gives 900 by 697.
    create.rect = QRect(5, 5, r.width() * 9 / 10, r.height() * 9 / 10);
    create.maximized = true;
}

// Creation order matters throughout: a splitter numbers its children as they arrive, and the
// stretch factors and sizes further down rely on those numbers.
bool CWaveFrame::OnCreateClient(platform::Document* document) {
    m_client = MainClientRect(QRect());
    m_mainSplitter = new QSplitter(Qt::Horizontal, this);
    m_leftSplitter = new QSplitter(Qt::Vertical, m_mainSplitter);
    m_rightSplitter = new QSplitter(Qt::Vertical, m_mainSplitter);
    // Dragging a handle then stops at a pane's minimum size instead of folding the pane away.
    for (QSplitter* s : {m_mainSplitter, m_leftSplitter, m_rightSplitter})
        s->setChildrenCollapsible(false);
    m_leftSplitter->setMinimumWidth(kMinimumPane);

    // Gives the view a Qt parent, which then owns it, and ties it to the document. For a tab page,
    // addTab afterwards moves it into the tab widget's own stack.
    auto add = [&](platform::View* view, QWidget* parent) {
        view->setParent(parent);
        AttachView(document, view);
        return view;
    };
    platform::View* head = add(new CGridHeadView, m_leftSplitter);
    head->setMinimumHeight(kMinimumPane);
    platform::View* trace = add(new CTraceView, m_rightSplitter);
    trace->setMinimumHeight(kMinimumPane);
    platform::View* comp = add(new CCompView, m_rightSplitter);
    comp->setMinimumHeight(kMinimumPane);

    // Created after the header grid, so it becomes row 1 of the left column. The main tabs
    // likewise follow the trace and comparison panes as row 2.
    m_leftTabs = new QTabWidget(m_leftSplitter);
    m_mainTabs = new QTabWidget(m_rightSplitter);
    // The getters look for the utilities at index 0 and the sheet at index 1.
    m_leftTabs->addTab(add(new CGridUtiView, m_leftTabs), QStringLiteral("Utilities"));
    m_leftTabs->addTab(add(new CGridViewData, m_leftTabs), QStringLiteral("Output: sheet"));

    platform::View* waves = CreateView(document, m_mainTabs);
    // Without the Wave page creation is given up before the central widget is set or the tab
    // signals are connected.
    if (!waves)
        return false;
    // The order fixes the page numbers used below: "?" must stay at 3 and the graph at 5.
    m_mainTabs->addTab(waves, QStringLiteral("Wave"));
    m_mainTabs->addTab(add(new CSpectrumView, m_mainTabs), QStringLiteral("PS"));
    m_mainTabs->addTab(add(new CWLTView, m_mainTabs), QStringLiteral("WVLT"));
    m_mainTabs->addTab(add(new CHtmlView, m_mainTabs), QStringLiteral("?"));
    m_mainTabs->addTab(add(new C2DaryView, m_mainTabs), QStringLiteral("2Dary"));
    m_mainTabs->addTab(add(new CGraphView, m_mainTabs), QStringLiteral("X-Ys graph"));

    // A frame resized (tiled, cascaded) keeps the columns' and the left rows' shares.
    m_mainSplitter->setStretchFactor(0, 3);
    m_mainSplitter->setStretchFactor(1, 7);
    m_leftSplitter->setStretchFactor(0, 3);
    m_leftSplitter->setStretchFactor(1, 7);
    // Extra height goes to the tabs alone, while the trace and comparison rows keep theirs.
    m_rightSplitter->setStretchFactor(0, 0);
    m_rightSplitter->setStretchFactor(1, 0);
    m_rightSplitter->setStretchFactor(2, 1);
    setCentralWidget(m_mainSplitter);

    // The view of a shown page becomes the frame's active view.
    for (QTabWidget* tabs : {m_leftTabs, m_mainTabs})
        connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int index) {
            // The index is -1 when no page is left. The widget is then null and the active view
            // stays as it is.
            if (auto* view = qobject_cast<platform::View*>(tabs->widget(index)))
                SetActiveView(view);
        });
    // The first page added is already current, so these calls normally emit no signal, and the
    // active view has to be set explicitly afterwards.
    m_leftTabs->setCurrentIndex(0);
    m_mainTabs->setCurrentIndex(0);
    // The page in front answers the commands: the Wave page, not the help page behind it (whose
    // commands would leave every tool bar button grey until the Wave page is clicked).
    SetActiveView(waves);

    // Without an application the help path is empty, which makes ChooseHelpBase take the web
    // address.
    m_helpBase =
        ChooseHelpBase(platform::App::Instance() ? platform::App::Instance()->HelpFilePath() : std::string(),
                       WebHelpAddress());
    return true;
}

void CWaveFrame::showEvent(QShowEvent* event) {
    QZ_Frame::showEvent(event);
    // Done on the first show only, so hiding and showing the frame again keeps the positions the
    // user dragged.
    if (!m_sized) {
        m_sized = true;
        ApplySplitterSizes();
    }
}

void CWaveFrame::ApplySplitterSizes() {
    // In proportion to this frame: a tiled frame is far smaller than the main window.
    const int column = static_cast<int>(m_mainSplitter->width() * 0.3);
    const int head = static_cast<int>(m_leftSplitter->height() * 0.3);
    const int width = m_mainSplitter->width();
    const int height = m_rightSplitter->height();
    // A width of 1000 gives 300 and 700. The floor keeps a very small frame from asking for a zero
    // or negative size.
    m_mainSplitter->setSizes({column, std::max(kMinimumPane, width - column)});
    m_leftSplitter->setSizes({head, std::max(kMinimumPane, m_leftSplitter->height() - head)});
    // 180 is the sum of the two fixed rows: a height of 600 leaves 420 for the tabs, and a height
    // of 150 falls back to 20.
    m_rightSplitter->setSizes({80, 100, std::max(kMinimumPane, height - 180)});
}

// Null when the tabs do not exist yet, the index is past the end or the page is not a view. With
// activate, a change of page also changes the active view through the connected signal.
platform::View* CWaveFrame::PageView(QTabWidget* tabs, int index, int activate) const {
    if (!tabs || index >= tabs->count())
        return nullptr;
    if (activate)
        tabs->setCurrentIndex(index);
    return qobject_cast<platform::View*>(tabs->widget(index));
}

platform::View* CWaveFrame::GetUtilityView(int activate) {
    return PageView(m_leftTabs, 0, activate);
}

// The page may be brought to the front even when the result is null, because the cast comes after
// the activation.
CGridUtility* CWaveFrame::GetUtilityGrid(int activate) {
    auto* view = qobject_cast<CGridUtiView*>(GetUtilityView(activate));
    return view ? view->GetGrid() : nullptr;
}

// A frame of another type, or none, fails the cast and ends the call. Asking for the grid with 1
// can move the active view to the utility page.
void SyncUtilityDisplay(const QWidget* pane) {
    if (auto* frame = dynamic_cast<CWaveFrame*>(QZ_Frame::FrameOf(pane)))
        if (CGridUtility* grid = frame->GetUtilityGrid(1))
            grid->SyncDisplay(0);
}

CHtmlView* CWaveFrame::GetHtmlHelpView(int activate) {
    return qobject_cast<CHtmlView*>(PageView(m_mainTabs, 3, activate));
}

platform::View* CWaveFrame::GetActiveMainView() const {
    return m_mainTabs ? qobject_cast<platform::View*>(m_mainTabs->currentWidget()) : nullptr;
}

// An index out of range, negative ones included, changes nothing. Setting the current page again
// emits no signal, hence the explicit activation that follows.
void CWaveFrame::ShowMainTab(int index) {
    if (!m_mainTabs || index < 0 || index >= m_mainTabs->count())
        return;
    m_mainTabs->setCurrentIndex(index);
    // Also a page already in front becomes the active view.
    if (auto* view = qobject_cast<platform::View*>(m_mainTabs->widget(index)))
        SetActiveView(view);
}

void CWaveFrame::OpenHelpPage(const std::string& name) {
    const std::string address = m_helpBase + name;
    // The whole address is tested because the base decides whether it is local. The search finds
    // ".htm" anywhere in the name, so ".html" matches too.
    if (name.find(".htm") != std::string::npos && !IsWebAddress(address)) {
        if (CHtmlView* view = GetHtmlHelpView(1))
            view->Navigate(address);
        // Leaves even when there is no help view, so a local page does not fall through to the
        // browser.
        return;
    }
    platform::ShellOpen(address);
    SetStatusText(address, 1);
}

platform::View* CWaveFrame::GetDataSheetView(int activate) {
    return PageView(m_leftTabs, 1, activate);
}

platform::View* CWaveFrame::GetGraphView(int activate) {
    return PageView(m_mainTabs, 5, activate);
}

// Null when there is no active document or it is not a CKelmuDoc.
QZ_MultiVarObj* CWaveFrame::GetDataTable() {
    auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument());
    return doc ? doc->GetMultiVar() : nullptr;
}

void CWaveFrame::ShowDataTable() {
    // Both pages come to the front, the graph last.
    QZ_MultiVarObj* table = GetDataTable();
    auto* sheet = qobject_cast<CGridViewData*>(GetDataSheetView(1));
    // Looked up before the table is attached, because the sheet is handed the graph along with the
    // table. The table may be null and is passed on as it is.
    auto* graph = qobject_cast<CGraphView*>(GetGraphView(1));
    if (sheet)
        sheet->AttachTable(table, graph);
    if (graph)
        graph->SetTable(table);
}

void CWaveFrame::OnHelpSite() {
    OpenHelpPage(kSitePage);
}

void CWaveFrame::OnSaveAs() {
    auto* doc = dynamic_cast<CKelmuDoc*>(GetActiveDocument());
    // Checked before the dialog, so the user is not asked for a name that nothing could be saved
    // under.
    if (!doc)
        return;
    const std::string name = AskSaveFileName(kSaveTitle, kSaveFilter, this);
    // An empty name means that no file was chosen, and nothing is written.
    if (!name.empty())
        doc->SaveWaveAs(name, 4, 0, 0);
}
