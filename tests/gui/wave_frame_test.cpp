// The waveform window, offscreen: its size and splitters, the tabs and the active view, the status
// panes, the help base and the help pages, and Save As.

#include "acquisition/ui/grid_uti_view.h"
#include "app/ary2d_view.h"
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/wave_frame.h"
#include "gui/qt_printers.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/main_frame.h"
#include "platform/shell.h"
#include "plot/ui/html_view.h"
#include "resources/ids.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

// A record whose writer succeeds and keeps what it was asked to write.
class WrittenRecord : public QZ_WaveData {
public:
    // Nothing reaches the disk. The returned 1 tells the caller that the save succeeded, so what
    // follows a good save can be tested too. Both lists grow by one per call, so entry i of one
    // belongs to entry i of the other.
    int SaveAs(const std::string& path, int variant, int, int) override {
        saved.push_back(path);
        variants.push_back(variant);
        return 1;
    }
    std::vector<std::string> saved;
    std::vector<int> variants;
};

QStringList TabLabels(const QTabWidget* tabs) {
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i)
        labels << tabs->tabText(i);
    return labels;
}

class WaveFrameTest : public ::testing::Test {
protected:
    // The settings path must be set before the application is created, because QSettings takes it
    // over when a settings object is built. Set later, the program would read and write the
    // profile of the user who runs the tests.
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
        // The wait runs the event loop, so that posted show and layout events are handled before a
        // test looks at the windows.
        QTest::qWait(20);
    }
    // The application gets its ExitInstance while it still exists and is destroyed here, before
    // the scripted dialogs and the shell it may still use go with the members.
    void TearDown() override {
        app_->ExitInstance();
        app_.reset();
    }
    // Opens the SAC fixture; the new waveform frame, or null.
    CWaveFrame* Open() {
        // Null comes back for a refused file and also when the active child is no waveform frame,
        // so each test asserts the result before it goes on.
        if (!app_->OpenDocumentFile(DataPath("sac", "test.sac")))
            return nullptr;
        QTest::qWait(20);
        return dynamic_cast<CWaveFrame*>(app_->MainWindow()->ActiveChildFrame());
    }
    MainFrame& Main() { return *app_->MainWindow(); }

    QTemporaryDir profileDir_;
    // Each scripted object stands before the scope that installs it. Members are destroyed in
    // reverse order, so the scope ends first and is never left with a reference to a dead object.
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    RecordingShell shell_;
    ScopedShell scopedShell_{shell_};
    std::unique_ptr<CKelmuApp> app_;
    kelmu_test::ReportCapture reports_;
};

} // namespace

TEST_F(WaveFrameTest, TheFrameTakesNineTenthsOfTheMainClientAndItsSplittersItsShares) {
    // The menu bar takes its height from the window and that height depends on the style. It is
    // therefore measured and added, which leaves a client area of exactly 1000 by 700.
    const int menu = Main().menuWidget()->height();
    Main().resize(1000, 700 + menu);
    // The argument is an empty rectangle, so the full size in the answer must come from the main
    // window.
    ASSERT_EQ(CWaveFrame::MainClientRect(QRect()), QRect(0, 0, 1000, 700));
    CWaveFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    QMdiSubWindow* sub = frame->SubWindow();
    EXPECT_TRUE(sub->isMaximized());
    // The panes' shares are of the frame's own area, and stay so when the frame is made smaller.
    auto share = [](QSplitter* s) {
        // The first pane's part of the sum of two or three panes. Sizes 300 and 700 give 0.3, and
        // the splitter handles are not in the sum.
        const QList<int> sizes = s->sizes();
        return static_cast<double>(sizes.at(0)) /
               (sizes.at(0) + sizes.at(1) + (sizes.size() > 2 ? sizes.at(2) : 0));
    };
    EXPECT_NEAR(share(frame->MainSplitter()), 0.3, 0.01);
    EXPECT_NEAR(share(frame->LeftSplitter()), 0.3, 0.02);
    // The right splitter is checked in pixels and not in shares: 80 and 100 for the upper two
    // panes. The third holds what remains, which depends on the style, so it must just not be
    // empty.
    EXPECT_EQ(frame->RightSplitter()->sizes().mid(0, 2), (QList<int>{80, 100}));
    EXPECT_GT(frame->RightSplitter()->sizes().at(2), 0);
    sub->showNormal();
    QTest::qWait(10);
    // Nine tenths of 1000 and of 700 are 900 and 630, placed 5 pixels in from the corner. The
    // frame opened maximised, so this geometry shows after the restore.
    EXPECT_EQ(sub->geometry(), QRect(5, 5, 900, 630));
    sub->resize(400, 300);
    QTest::qWait(10);
    // The tolerance is wider than before because one pixel weighs more in a frame 400 wide: at
    // least 1/400 = 0.0025 of the share.
    EXPECT_NEAR(share(frame->MainSplitter()), 0.3, 0.03);
    // The Wave page answers the commands from the start.
    EXPECT_EQ(frame->GetActiveView(), qobject_cast<View*>(frame->MainTabs()->widget(0)));
}

TEST_F(WaveFrameTest, TheTabsHoldThePanesInOrderAndAShownPageBecomesTheActiveView) {
    CWaveFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TabLabels(frame->LowerLeftTabs()), (QStringList{"Utilities", "Output: sheet"}));
    EXPECT_EQ(TabLabels(frame->MainTabs()), (QStringList{"Wave", "PS", "WVLT", "?", "2Dary", "X-Ys graph"}));
    // Every pane is a view named after its class (those still to come are empty).
    struct Pane {
        QWidget* widget;
        const char* name;
    };
    // Main pages 0, 3 and 4 are left out here. Page 0 is checked as the active view, page 3
    // through the help view and page 4 by its type.
    const Pane panes[] = {{frame->LeftSplitter()->widget(0), "CGridHeadView"},
                          {frame->RightSplitter()->widget(0), "CTraceView"},
                          {frame->RightSplitter()->widget(1), "CCompView"},
                          {frame->LowerLeftTabs()->widget(0), "CGridUtiView"},
                          {frame->LowerLeftTabs()->widget(1), "CGridViewData"},
                          {frame->MainTabs()->widget(1), "CSpectrumView"},
                          {frame->MainTabs()->widget(2), "CWLTView"},
                          {frame->MainTabs()->widget(5), "CGraphView"}};
    for (const Pane& p : panes) {
        EXPECT_EQ(p.widget->objectName(), QString::fromLatin1(p.name));
        EXPECT_NE(qobject_cast<View*>(p.widget), nullptr) << p.name;
        EXPECT_EQ(QZ_Frame::FrameOf(p.widget), frame) << p.name;
    }
    EXPECT_NE(dynamic_cast<C2DaryView*>(frame->MainTabs()->widget(4)), nullptr);
    // Page 0 is shown in both; the waveform view's update brings "Wave" to the front as the active view.
    EXPECT_EQ(frame->LowerLeftTabs()->currentIndex(), 0);
    EXPECT_EQ(frame->MainTabs()->currentIndex(), 0);
    ASSERT_NE(frame->GetHtmlHelpView(0), nullptr);
    EXPECT_EQ(frame->GetActiveView(), qobject_cast<View*>(frame->MainTabs()->widget(0)));
    // The command route has to name the same view as the frame, or menu commands would go to a
    // page other than the one in front.
    EXPECT_EQ(app_->Route().view, static_cast<CmdTarget*>(qobject_cast<View*>(frame->MainTabs()->widget(0))));
    EXPECT_EQ(frame->GetActiveMainView(), frame->MainTabs()->widget(0));

    // Bringing a page to the front by code must move the active view and the command route as
    // well, without a click or a focus change from the user.
    frame->ShowMainTab(1);
    EXPECT_EQ(frame->MainTabs()->tabText(frame->MainTabs()->currentIndex()), QStringLiteral("PS"));
    EXPECT_EQ(frame->GetActiveMainView(), frame->MainTabs()->widget(1));
    EXPECT_EQ(app_->Route().view, static_cast<CmdTarget*>(qobject_cast<View*>(frame->MainTabs()->widget(1))));
    // The six pages have the indexes 0 to 5, so 6 is one past the end. The request is ignored and
    // the PS page stays active.
    frame->ShowMainTab(6);
    EXPECT_EQ(frame->GetActiveMainView(), frame->MainTabs()->widget(1));

    // The argument does not pick the tab: 1 gives the Utilities page at index 0, while the page at
    // index 1 is the data sheet.
    EXPECT_EQ(frame->GetUtilityView(1), frame->LowerLeftTabs()->widget(0));
    auto* utilities = qobject_cast<CGridUtiView*>(frame->LowerLeftTabs()->widget(0));
    ASSERT_NE(utilities, nullptr);
    EXPECT_EQ(frame->GetUtilityGrid(1), utilities->GetGrid());
    // Showing a table brings the sheet and then the graph to the front.
    EXPECT_EQ(frame->GetDataTable(), dynamic_cast<CKelmuDoc*>(frame->GetActiveDocument())->GetMultiVar());
    frame->ShowDataTable();
    EXPECT_EQ(frame->LowerLeftTabs()->currentIndex(), 1);
    EXPECT_EQ(frame->MainTabs()->currentIndex(), 5);
    // Both tab groups have changed their page, but one view can be active, and that is the graph,
    // which came to the front last.
    EXPECT_EQ(frame->GetActiveView(), frame->GetGraphView(0));
    EXPECT_EQ(frame->GetDataSheetView(0), frame->LowerLeftTabs()->widget(1));
}

TEST_F(WaveFrameTest, TheStatusTextGoesToTheMainWindowsPane) {
    CWaveFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // Pane 1 is written before pane 0 and both are read afterwards, which shows that a text for
    // one pane leaves the other alone.
    frame->SetStatusText("pane one", 1);
    frame->SetStatusText("pane zero", 0);
    EXPECT_EQ(Main().PaneText(1), "pane one");
    EXPECT_EQ(Main().PaneText(0), "pane zero");
}

TEST(WaveFrameHelpBase, ALocalHelpFolderOnlyBesideAProgramUnderZurAzadParnu) {
    const std::string web = "https://help.example/kelmu/";
    struct Case {
        const char* helpFile;
        std::string base;
    };
    // The folder name is looked for in the whole path, file name included and with case respected.
    // A match gives the text up to the last slash plus the document folder, so a bare file name
    // gives the document folder alone. Lower case, a shorter name and an empty path all give the
    // web base.
    const Case cases[] = {
        {"/opt/ZurAzad_Parnu/kelmu.hlp", "/opt/ZurAzad_Parnu/ZurAzad_Doc/"},
        {"/opt/ZurAzad_Parnu/bin/kelmu.hlp", "/opt/ZurAzad_Parnu/bin/ZurAzad_Doc/"},
        {"/home/u/ZurAzad_Parnu_2/kelmu.hlp", "/home/u/ZurAzad_Parnu_2/ZurAzad_Doc/"},
        {"ZurAzad_Parnu.hlp", "ZurAzad_Doc/"},
        {"/usr/bin/kelmu.hlp", web},
        {"/opt/zurazad_parnu/kelmu.hlp", web},
        {"/opt/ZurAzad/kelmu.hlp", web},
        {"", web},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseHelpBase(c.helpFile, web), c.base) << c.helpFile;
}

TEST_F(WaveFrameTest, TheSiteCommandShowsTheLocalHelpPageInTheHelpTab) {
    TempFolder folder;
    // The trailing slash belongs to the base, because page names are appended to it as they are.
    const std::string docs = folder / "ZurAzad_Parnu/ZurAzad_Doc/";
    std::filesystem::create_directories(docs + "Nus_Seismogram");
    kelmu_test::WriteText(
        docs + "Nus_Seismogram/Kelmu.htm",
        "<html><body><p>The Kelmu help page</p><a name=\"util_003\">Row 3</a></body></html>");
    // The help file itself is not created. Its path alone decides the base.
    app_->SetHelpFilePath(folder / "ZurAzad_Parnu/kelmu.hlp");
    CWaveFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->HelpBase(), docs);
    ASSERT_TRUE(app_->ExecuteCommand(ids::kProductSite));
    // The page exists on disk and is shown inside the program, so the desktop must not have been
    // asked to open anything.
    EXPECT_TRUE(shell_.Targets().empty());
    EXPECT_EQ(frame->MainTabs()->currentIndex(), 3);
    QTextBrowser* browser = frame->GetHtmlHelpView(0)->Browser();
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("The Kelmu help page")));
    EXPECT_EQ(browser->source().toLocalFile().toStdString(), docs + "Nus_Seismogram/Kelmu.htm");

    // A page with an anchor keeps it; a name that is no page goes to the desktop.
    frame->OpenHelpPage("Nus_Seismogram/Kelmu.htm#util_003");
    EXPECT_EQ(browser->source().fragment(), QStringLiteral("util_003"));
    // The name gets the base in front even though no such file was written. The full address goes
    // to the desktop and to pane 1.
    frame->OpenHelpPage("manual.pdf");
    EXPECT_EQ(shell_.Targets(), std::vector<std::string>{docs + "manual.pdf"});
    EXPECT_EQ(Main().PaneText(1), docs + "manual.pdf");
}

TEST_F(WaveFrameTest, AWebHelpBaseOpensTheSiteInTheBrowserAndTheProductPageWithoutAWindow) {
    // The profile value replaces the web base. The help path set next lacks the folder name that
    // would select a local base.
    app_->Profile()->setValue(QStringLiteral("Settings/HelpAddress"),
                              QStringLiteral("https://help.example/k/"));
    app_->SetHelpFilePath("/usr/local/bin/kelmu.hlp");
    // Without a waveform window the main window answers with the product page.
    ASSERT_TRUE(app_->ExecuteCommand(ids::kProductSite));
    EXPECT_EQ(shell_.Targets(), std::vector<std::string>{"https://ardwen.example/kelmu/"});

    CWaveFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The same command identifier now reaches the waveform frame, which answers with the help page
    // instead of the product page. The recorded targets add up, so the first one is still in the
    // list.
    ASSERT_TRUE(app_->ExecuteCommand(ids::kProductSite));
    const std::string page = "https://help.example/k/Nus_Seismogram/Kelmu.htm";
    EXPECT_EQ(shell_.Targets(), (std::vector<std::string>{"https://ardwen.example/kelmu/", page}));
    EXPECT_EQ(Main().PaneText(1), page);
    // The help view fetches nothing from the web.
    EXPECT_TRUE(frame->GetHtmlHelpView(0)->Browser()->source().isEmpty());
    frame->GetHtmlHelpView(0)->Navigate(page);
    EXPECT_TRUE(frame->GetHtmlHelpView(0)->Browser()->source().isEmpty());
    EXPECT_EQ(shell_.Targets().back(), page);
    // A clicked web link goes to the browser as well.
    Q_EMIT frame->GetHtmlHelpView(0)->Browser()->anchorClicked(
        QUrl(QStringLiteral("https://other.example/a.htm")));
    EXPECT_EQ(shell_.Targets().back(), "https://other.example/a.htm");
    // The link was handed on and not followed inside the view as well, so the browser still has no
    // source.
    EXPECT_TRUE(frame->GetHtmlHelpView(0)->Browser()->source().isEmpty());
}

TEST_F(WaveFrameTest, HelpDocumentsOpenWithTheDesktopAndTheirAddressInPaneOne) {
    app_->SetHelpFilePath("/opt/ZurAzad_Parnu/kelmu.hlp");
    CWaveFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    // The waveform frame keeps the default HTML view hook (none), so documents go to the desktop.
    EXPECT_EQ(frame->GetHtmlView(1), nullptr);
    struct Case {
        const char* name;
        bool inView;
        std::string opened;
    };
    // A full web address is passed on unchanged, while a relative name gets the help base in
    // front. The flag makes no difference to these rows, since the frame has no HTML view to show
    // a document in.
    const Case cases[] = {
        {"http://ref.example/paper.pdf", true, "http://ref.example/paper.pdf"},
        {"refs/paper.pdf", true, "/opt/ZurAzad_Parnu/ZurAzad_Doc/refs/paper.pdf"},
        {"Nus_Seismogram/Kelmu.htm", false, "/opt/ZurAzad_Parnu/ZurAzad_Doc/Nus_Seismogram/Kelmu.htm"},
    };
    for (const Case& c : cases) {
        frame->OpenHelpDocument(c.name, c.inView);
        EXPECT_EQ(shell_.Targets().back(), c.opened) << c.name;
        EXPECT_EQ(Main().PaneText(1), c.opened) << c.name;
    }
    // One opening per row: a document sent twice would still pass the checks in the loop but not
    // this count.
    EXPECT_EQ(shell_.Targets().size(), std::size(cases));
}

TEST_F(WaveFrameTest, SaveAsAsksForTheWaveformNameAndWritesTheTextLayout) {
    CWaveFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    auto* doc = dynamic_cast<CKelmuDoc*>(frame->GetActiveDocument());
    auto owned = std::make_unique<WrittenRecord>();
    // The document takes ownership on the next line, so this plain pointer is what the test reads
    // through. It is valid as long as the document keeps this record.
    WrittenRecord* record = owned.get();
    doc->SetWaveData(std::move(owned));
    const std::string title = doc->GetTitle();

    dialogs_.QueueCancel();
    // A cancelled dialog still counts as a handled command, so the result is true. That nothing
    // was saved shows in the record and in the title.
    ASSERT_TRUE(frame->OnCommand(ids::kFileSaveAs));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    // The reference points into the dialogs' own list, so it is used up before the second Save As
    // adds another request.
    const FileDialogRequest& request = dialogs_.FileRequests().front();
    EXPECT_EQ(request.kind, FileDialogKind::Save);
    EXPECT_EQ(request.title, "Save waveform");
    EXPECT_EQ(request.filter, "Seg2 File(*.dat;*.sg2)|*.dat;*.sg2|Text(*.txt)|*.txt||");
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_TRUE(record->saved.empty());
    EXPECT_EQ(doc->GetTitle(), title);

    TempFolder folder;
    dialogs_.QueueFile(folder / "out.txt");
    ASSERT_TRUE(frame->OnCommand(ids::kFileSaveAs));
    EXPECT_EQ(record->saved, std::vector<std::string>{folder / "out.txt"});
    // The .txt name reaches the record as variant 4. The title then becomes the full path, which
    // the cancelled attempt had left alone.
    EXPECT_EQ(record->variants, std::vector<int>{4});
    EXPECT_EQ(doc->GetTitle(), folder / "out.txt");
}
