// The main window and the application object, offscreen: start-up, the texts and states from
// resources/, the router reaching the QActions, About, the product page, placement, the splash.

#include "app/dlg_about.h"
#include "app/kelmu_app.h"
#include "app/main_frame.h"
#include "gui/qt_printers.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/file_dialogs_qt.h"
#include "platform/qt/prompter_qt.h"
#include "platform/qt/resources.h"
#include "platform/shell.h"
#include "resources/ids.h"
#include "wave/wave_trace.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace platform;

namespace {

// Runs the event loop until the condition holds or about two seconds have passed.
bool WaitFor(const std::function<bool()>& condition) {
    // The condition is tested before each 10 ms wait, so one that already holds costs no time; 200
    // rounds of 10 ms make the two seconds.
    for (int i = 0; i < 200 && !condition(); ++i)
        QTest::qWait(10);
    // Asked once more after the loop, so that a change made during the last wait still counts. A
    // condition that held is therefore evaluated twice, and must give the same answer both times.
    return condition();
}

// Settings in a folder of the test's own; the scripted outside effects installed.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test goes on to write
        // settings to an unusable folder.
        ASSERT_TRUE(profileDir_.isValid());
        // QSettings takes its path when an object is constructed, so this must run before a test
        // creates the application or a QSettings of its own.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
    }
    // The resource root outlives a single test. A test that points it at a temporary folder would
    // otherwise leave the next one reading from a folder that has been deleted.
    void TearDown() override { SetResourceRoot({}); }

    // The application after its start-up, with the first idle turn done.
    CKelmuApp& Started() {
        app_ = std::make_unique<CKelmuApp>();
        EXPECT_TRUE(app_->InitInstance());
        // QTest::qWait runs the event loop while it waits. Its 30 ms also outlast the 15 ms of the
        // splash, so tests that begin here start after the splash's time is up.
        QTest::qWait(30);
        return *app_;
    }
    // Needs Started() first, or app_ set by the test itself: until then app_ is null. ButtonOf,
    // Position and TopMenu rest on the same condition.
    QToolBar* Bar() { return app_->MainWindow()->ToolBar(); }
    // The tool bar's action at position (1-based, separators counted).
    QAction* Position(int p) { return Bar()->actions().at(p - 1); }
    QAction* ButtonOf(int id) {
        for (QAction* a : Bar()->actions())
            if (a->data().toInt() == id)
                return a;
        return nullptr;
    }
    // The text is compared whole, mnemonic included, so the File menu is found as "&File" and not
    // as "File". Null when no top-level entry matches.
    QMenu* TopMenu(const QString& text) {
        for (QAction* a : app_->MainWindow()->menuBar()->actions())
            if (a->text() == text)
                return a->menu();
        return nullptr;
    }
    // Searches depth first: a submenu is gone through completely before the item after it. Null
    // when neither the menu nor its submenus hold the id.
    static QAction* ItemOf(QMenu* menu, int id) {
        for (QAction* a : menu->actions()) {
            if (a->menu())
                if (QAction* inner = ItemOf(a->menu(), id))
                    return inner;
            // An action that opens a submenu is passed over even if its own data equals the id,
            // and so are separators; the result is thus an item that can be triggered.
            if (!a->menu() && !a->isSeparator() && a->data().toInt() == id)
                return a;
        }
        return nullptr;
    }
    // Runs the menu's aboutToShow as opening it would.
    static void AboutToShow(QMenu* menu) { Q_EMIT menu->aboutToShow(); }

    // Members are destroyed in reverse order, so app_ must stay last: the application goes while
    // the scripted prompter, dialogs and shell are still installed and the settings folder still
    // exists. Each Scoped member likewise follows the object it refers to.
    QTemporaryDir profileDir_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    RecordingShell shell_;
    ScopedShell scopedShell_{shell_};
    std::unique_ptr<CKelmuApp> app_;
};

TEST_F(MainWindowTest, TheBuiltInTablesReadWithoutError) {
    ResourceSet set;
    EXPECT_TRUE(set.Load(QStringLiteral(":/kelmu")));
    EXPECT_EQ(set.String(ids::kStrOleFailed).value_or(""),
              "OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
    EXPECT_EQ(set.String(ids::kStrCommandFailed).value_or(""), "Command failed.");
    for (int id : {ids::kSplashBitmap, ids::kAboutBitmap})
        EXPECT_FALSE(set.Bitmap(id).isNull()) << id;
    EXPECT_FALSE(set.Icon(ids::kMainFrame).isNull());
    for (int id = ids::kCursorFirst; id <= ids::kCursorLast; id += 10) {
        QCursor c;
        EXPECT_TRUE(set.Cursor(id, c)) << id;
        EXPECT_EQ(c.pixmap().size(), QSize(32, 32)) << id;
    }
    const ToolBarResource* bar = set.Tables().ToolBar(ids::kMainFrame);
    ASSERT_NE(bar, nullptr);
    // A position holding 0 is a separator, so counting the non-zero ids gives the buttons. With
    // the 52 positions and 16 separators that the tool bar test expects, that makes 36 buttons and
    // a strip of 24 * 36 = 864 by 18 pixels.
    int buttons = 0;
    for (int id : bar->positions)
        buttons += id != 0;
    // One picture of 24 x 18 per button, none for the separators.
    EXPECT_EQ(set.ToolBarBitmap(ids::kMainFrame).size(), QSize(24 * buttons, 18));
}

TEST_F(MainWindowTest, MalformedTablesAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        // A pointer to the parsing method lets one loop drive the different table parsers, which
        // share this signature.
        bool (ResourceTables::*parse)(const std::string&, const std::string&);
    };
    // Each text is a small table with a defect for its parser to refuse, such as a quote left
    // open, a letter inside a number (57x600), a tool bar size with no height or a control kind
    // that is not known.
    const Case cases[] = {
        {"MENU 520\nPOPUP \"&File\"\n MENUITEM \"&New\" 57600\nEND\n", &ResourceTables::ParseMenus}, // no END
        {"MENU 520\nPOPUP \"&File\"\n MENUITEM \"&New 57600\nEND\nEND\n", &ResourceTables::ParseMenus},
        {"MENU 520\nPOPUP \"&File\"\n MENUITEM \"&New\" 57x600\nEND\nEND\n", &ResourceTables::ParseMenus},
        {"TOOLBAR 520 24\nEND\n", &ResourceTables::ParseToolBars},
        {"TOOLBAR 520 24 18\n BUTTON 0\nEND\n", &ResourceTables::ParseToolBars},
        {"STRINGTABLE\n 540 text\nEND\n", &ResourceTables::ParseStrings},
        {"ACCELERATORS 520\n Ctrl+O 57601\nEND\n", &ResourceTables::ParseAccelerators},
        {"DIALOG 5000 \"\" 10 10\n SLIDER 1 0 0 1 1\nEND\n", &ResourceTables::ParseDialogs},
        {"DIALOG 5000 \"\" 10 10\n EDITTEXT 1 0 0 1 1 BOLD\nEND\n", &ResourceTables::ParseDialogs},
        {"DIALOG 5000 \"\" 10 10\n LTEXT 1 0 0 1 1\nEND\n", &ResourceTables::ParseDialogs},
    };
    for (const Case& c : cases) {
        ResourceTables t;
        // gtest allows one stderr capture at a time, so every round must fetch its capture before
        // the next begins. A fresh ResourceTables per case keeps what one failed parse left behind
        // out of the next.
        testing::internal::CaptureStderr();
        EXPECT_FALSE((t.*c.parse)(c.text, "table.txt")) << c.text;
        // rfind with start position 0 can match only at the very beginning, so this checks that
        // the message starts with the file name and a colon. No message at all gives npos and
        // fails too.
        EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("table.txt:", 0), 0u) << c.text;
    }
    // The counterpart to the bad cases: a comment line, a separator and an escape must all be
    // accepted. The C++ literal puts a backslash and a t into the table, and the parser has to
    // turn those two characters into one tab.
    ResourceTables good;
    EXPECT_TRUE(good.ParseMenus(
        "// a comment\nMENU 7\nPOPUP \"A\"\n  MENUITEM \"x\\ty\" 3\n  SEPARATOR\nEND\nEND\n", "menus.txt"));
    ASSERT_NE(good.Menu(7), nullptr);
    EXPECT_EQ(good.Menu(7)->items.at(0).items.at(0).text, "x\ty");
}

TEST_F(MainWindowTest, MenuTextsAndToolTipsComeFromTheTables) {
    Started();
    QMenu* file = TopMenu(QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    struct Item {
        int id;
        const char* text;
    };
    // The shortcut is part of the item's text, after a tab, as in "&New\tCtrl+N". The texts are
    // compared exactly as the tables hold them, dots and spacing included.
    const Item items[] = {{57600, "&New\tCtrl+N"},
                          {57601, "&Open...\tCtrl+O"},
                          {33300, "Load Sonic...."},
                          {33500, "Save Pickup ( single row)"},
                          {33250, "Gage CS: Sous(1..N/2) X Recs(N/2+1..N) + Sous(N/2+1..N) X Recs(1..N/2)"},
                          {33270, "Convert Cont rcd to event (seg2)"},
                          {57665, "E&xit"}};
    for (const Item& i : items) {
        QAction* a = ItemOf(file, i.id);
        ASSERT_NE(a, nullptr) << i.id;
        EXPECT_EQ(a->text().toStdString(), i.text);
    }
    QMenu* help = TopMenu(QStringLiteral("&Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(ItemOf(help, ids::kAppAbout)->text(), QStringLiteral("&About Kelmu..."));
    EXPECT_EQ(ItemOf(help, ids::kProductSite)->text(), QStringLiteral("Kelmu site"));

    // 52 positions; the tool tip is the part of the command's string after the newline, or its prompt
    // when it has none.
    ASSERT_EQ(Bar()->actions().size(), 52);
    EXPECT_EQ(Bar()->iconSize(), QSize(24, 18));
    struct Tip {
        int position;
        int id;
        const char* tip;
    };
    // Positions count from 1 and include separators, which is why 3 and 5 are missing here. The
    // tips are compared to the last character: position 14 ends with a blank and position 45
    // begins with one.
    const Tip tips[] = {{1, 57600, "New"},
                        {2, 57601, "Open"},
                        {6, 33839, "Check the noise of the acquisition device"},
                        {14, 35310, "Load fro extending "},
                        {20, 35320, "Load Privous"},
                        {21, 35280, "Load AE#"},
                        {25, 33380, "Go to the next VM record"},
                        {43, 33620, "Clipping 0.45"},
                        {45, 33640, " Clipping 0.9"},
                        {46, 33770, "Pluse shading"},
                        {47, 33730, "Shade the negative half waves"},
                        {52, 33120, "Filtering All"}};
    for (const Tip& t : tips) {
        QAction* a = Position(t.position);
        EXPECT_EQ(a->data().toInt(), t.id) << t.position;
        EXPECT_EQ(a->toolTip().toStdString(), t.tip) << t.position;
        EXPECT_FALSE(a->icon().isNull()) << t.position;
    }
    // Every button shows a picture of its own, not a blank or a copy of another's.
    std::set<std::string> pictures;
    int buttons = 0;
    for (QAction* a : Bar()->actions()) {
        if (a->isSeparator())
            continue;
        ++buttons;
        // A fixed 32-bit format gives every picture the same byte layout, with no padding at the
        // end of a row, so that equal pictures are equal byte for byte in the set below.
        const QImage image = a->icon().pixmap(QSize(24, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
        // A pixel counts as ink when it is more than half opaque and darker than light grey. More
        // than 15 of the 24 * 18 = 432 pixels must be inked, which a blank or nearly blank picture
        // does not reach.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 200;
        EXPECT_GT(inked, 15) << a->data().toInt();
        pictures.insert(std::string(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    // The set keeps equal byte strings once, so two buttons sharing a picture would leave it
    // smaller than the number of buttons.
    EXPECT_EQ(static_cast<int>(pictures.size()), buttons);
    // The prompt before the newline is the fly-by text.
    EXPECT_EQ(ButtonOf(35280)->statusTip(), QStringLiteral("Load Waveform of Specified AE#"));

    const std::set<int> separators = {3, 5, 7, 10, 13, 15, 19, 24, 27, 30, 32, 34, 37, 42, 44, 50};
    for (int p = 1; p <= 52; ++p)
        EXPECT_EQ(Position(p)->isSeparator(), separators.count(p) == 1) << p;
}

TEST_F(MainWindowTest, CommandsThatNothingAnswersShowDisabled) {
    Started();
    // On idle the buttons ask the route: of these only New and Open are answered (by the application).
    for (QAction* a : Bar()->actions()) {
        if (a->isSeparator())
            continue;
        const int id = a->data().toInt();
        EXPECT_EQ(a->isEnabled(), id == ids::kFileOpen || id == ids::kFileNew) << id;
    }
    QMenu* file = TopMenu(QStringLiteral("&File"));
    // Menu items get their enabled and checked states when the menu is about to open, not on idle
    // as the buttons do. The signal has to be sent before the states are read, and again after a
    // command that changes them.
    AboutToShow(file);
    EXPECT_TRUE(ItemOf(file, ids::kFileNew)->isEnabled());
    EXPECT_TRUE(ItemOf(file, ids::kFileOpen)->isEnabled());
    EXPECT_FALSE(ItemOf(file, ids::kPasteAsNew)->isEnabled());
    EXPECT_TRUE(ItemOf(file, ids::kAppExit)->isEnabled());
    QMenu* view = TopMenu(QStringLiteral("&View"));
    AboutToShow(view);
    EXPECT_TRUE(ItemOf(view, ids::kViewToolbar)->isChecked());
    EXPECT_TRUE(ItemOf(view, ids::kViewStatusBar)->isChecked());
    QMenu* help = TopMenu(QStringLiteral("&Help"));
    AboutToShow(help);
    EXPECT_TRUE(ItemOf(help, ids::kAppAbout)->isEnabled());
    EXPECT_TRUE(ItemOf(help, ids::kProductSite)->isEnabled());
    // The renaming of marked files is the frame's own command, answered without a document.
    EXPECT_TRUE(ItemOf(help, ids::kRenameMarkedFiles)->isEnabled());

    // Toolbar (59392) is answered by the frame: it hides the bar and clears the check.
    ItemOf(view, ids::kViewToolbar)->trigger();
    // isVisibleTo asks whether the bar itself was hidden, whatever the state of the window around
    // it.
    EXPECT_FALSE(Bar()->isVisibleTo(app_->MainWindow()));
    AboutToShow(view);
    EXPECT_FALSE(ItemOf(view, ids::kViewToolbar)->isChecked());
}

TEST_F(MainWindowTest, ExitClosesTheMainWindow) {
    CKelmuApp& app = Started();
    ASSERT_TRUE(app.MainWindow()->isVisible());
    EXPECT_TRUE(app.ExecuteCommand(ids::kAppExit));
    EXPECT_FALSE(app.MainWindow()->isVisible());
}

// A child window whose active view and child frame answer ids the main frame answers too.
class FakeChild : public QMdiSubWindow, public RouteSource {
public:
    // Makes Map callable from the test, so that handlers can be attached from outside without a
    // target class for each case.
    struct Target : CmdTarget {
        using CmdTarget::Map;
    };
    // The route receives the addresses of this window's members, so it may be used only as long as
    // the window lives.
    void FillRoute(CommandRoute& route) override {
        route.view = &view;
        route.document = &document;
        route.childFrame = &frame;
    }
    Target view, document, frame;
};

TEST_F(MainWindowTest, TheActiveChildWindowIsAskedBeforeTheMainFrame) {
    CKelmuApp& app = Started();
    // Not deleted here: the MDI area takes ownership in addSubWindow below.
    auto* child = new FakeChild;
    std::vector<std::string> log;
    child->frame.Map().On(ids::kProductSite, [&] { log.push_back("child frame"); });
    // This update handler sets only the check. That the button also becomes enabled comes from the
    // command having a handler on the route.
    child->view.Map().OnUpdate(33620, [](CmdUI& ui) { ui.SetCheck(true); });
    child->view.Map().On(33620, [&] { log.push_back("view clip"); });
    // 33000 has a command handler as well, so a failure to run it can come only from the update
    // handler that disables it.
    child->document.Map().OnUpdate(33000, [](CmdUI& ui) { ui.Enable(false); });
    child->document.Map().On(33000, [&] { log.push_back("document"); });
    app.MainWindow()->MdiArea()->addSubWindow(child);
    child->show();
    app.MainWindow()->MdiArea()->setActiveSubWindow(child);
    // The buttons follow the active child on idle, so the test must let the loop turn. 33620 is a
    // good sign to wait for, since no target answers it while there is no child window.
    ASSERT_TRUE(WaitFor([&] { return ButtonOf(33620)->isEnabled(); }));

    // The update handler's enable and check reach the QAction.
    EXPECT_TRUE(ButtonOf(33620)->isChecked());
    EXPECT_FALSE(ButtonOf(33000)->isEnabled());
    EXPECT_TRUE(app.ExecuteCommand(ids::kProductSite));
    EXPECT_TRUE(app.ExecuteCommand(33620));
    EXPECT_FALSE(app.ExecuteCommand(33000)); // disabled: not run
    EXPECT_EQ(log, (std::vector<std::string>{"child frame", "view clip"}));
    // The product page command would otherwise end in a shell call. An empty list shows that the
    // child frame's handler took the command and that it went no further.
    EXPECT_TRUE(shell_.Targets().empty());
}

TEST_F(MainWindowTest, AboutOpensOnItsCommandAndAMouseReleaseClosesItWithOk) {
    CKelmuApp& app = Started();
    bool seen = false;
    // The command blocks in the dialog's own event loop, so whatever acts on the dialog has to be
    // queued beforehand; the timer fires once that loop turns.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CDlgAbout*>(QApplication::activeModalWidget());
        if (!about)
            return;
        // Without this flag the test would pass when no dialog appears, because the lambda then
        // returns without checking anything.
        seen = true;
        EXPECT_TRUE(about->windowTitle().isEmpty());
        EXPECT_EQ(about->font().family(), QStringLiteral("Times New Roman"));
        auto* ok = qobject_cast<QPushButton*>(DialogItem(*about, ids::kIdOk));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        auto* picture = qobject_cast<QLabel*>(DialogItem(*about, ids::kAboutPicture));
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->pixmap().isNull());
        QTest::mouseRelease(about, Qt::LeftButton, {}, QPoint(5, 5));
    });
    // The command reaches CKelmuApp::OnAppAbout through the route.
    EXPECT_TRUE(app.ExecuteCommand(ids::kAppAbout));
    EXPECT_TRUE(seen);
    // A release on the picture goes to the dialog too; the answer is OK (1).
    QTimer::singleShot(0, [] {
        if (auto* about = qobject_cast<CDlgAbout*>(QApplication::activeModalWidget()))
            QTest::mouseRelease(DialogItem(*about, ids::kAboutPicture), Qt::LeftButton, {}, QPoint(20, 20));
    });
    // Called directly, because ExecuteCommand tells only whether the command was run, not what the
    // dialog answered.
    EXPECT_EQ(app.OnAppAbout(), 1);
}

TEST_F(MainWindowTest, TheProductPageGoesToTheShell) {
    {
        CKelmuApp& app = Started();
        EXPECT_TRUE(app.ExecuteCommand(ids::kProductSite));
        // Changed between two runs of the same command: the first finds no address in the fresh
        // settings and uses the default, the second must read the new value without a restart.
        app.Profile()->setValue("Settings/ProductPageAddress", "https://example.org/kelmu");
        EXPECT_TRUE(app.ExecuteCommand(ids::kProductSite));
    }
    EXPECT_EQ(shell_.Targets(), (std::vector<std::string>{kDefaultProductPage, "https://example.org/kelmu"}));
}

TEST_F(MainWindowTest, FileOpenAsksForAWaveformFile) {
    CKelmuApp& app = Started();
    // The scripted dialog answers from a queue, so the answer is put in before the command that
    // asks for it.
    dialogs_.QueueCancel();
    EXPECT_TRUE(app.ExecuteCommand(ids::kFileOpen));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "Open Waveform Data");
    EXPECT_EQ(dialogs_.FileRequests()[0].filter, kWaveformFilter);
    // Ctrl+O takes the same road.
    dialogs_.QueueCancel();
    app.MainWindow()->activateWindow();
    QTest::keyClick(app.MainWindow(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs_.FileRequests().size(), 2u);
    EXPECT_TRUE(app.MainWindow()->MdiArea()->subWindowList().isEmpty());
}

TEST_F(MainWindowTest, StartUpOrderAndWhatItLeaves) {
    // Started() is not used here, because its wait would let the splash go before it could be
    // looked at.
    app_ = std::make_unique<CKelmuApp>();
    CKelmuApp& app = *app_;
    ASSERT_TRUE(app.InitInstance());
    // The splash stays up through the start-up and goes at the first turn of the loop after 15 ms.
    ASSERT_NE(app.Splash(), nullptr);
    EXPECT_TRUE(app.Splash()->isVisible());
    EXPECT_EQ(app.Splash()->pixmap().size(), Resources().Bitmap(ids::kSplashBitmap).size());
    // qSleep blocks without handling events, so the 15 ms pass while the splash still stands. The
    // single processEvents after it is then the turn in which it must go.
    QTest::qSleep(20);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.Splash() == nullptr || !app.Splash()->isVisible());
    // The splash may be hidden first and deleted in a later turn, so the pointer is given more
    // time to become null.
    EXPECT_TRUE(WaitFor([&] { return app.Splash() == nullptr; }));
    MainFrame* frame = app.MainWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Kelmu"));
    EXPECT_FALSE(frame->windowIcon().isNull());
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(app.Profile()->format(), QSettings::IniFormat);
    EXPECT_EQ(app.Profile()->organizationName(), QStringLiteral("Ardwen"));
    // Entries 6 and 7 hold 1870 and 1860.
    for (const auto& [entry, id] :
         std::vector<std::pair<int, int>>{{0, 1800}, {4, 1840}, {6, 1870}, {7, 1860}}) {
        QCursor c;
        ASSERT_TRUE(Resources().Cursor(id, c));
        EXPECT_EQ(app.ApplicationCursor(entry).pixmap().toImage(), c.pixmap().toImage()) << entry;
    }
    EXPECT_TRUE(prompter_.Requests().empty());
}

TEST_F(MainWindowTest, RecentFilesFillTheirPlaceInTheFileMenu) {
    {
        // Written in a scope of its own, so that the entries are stored before the application
        // starts and reads them.
        QSettings profile(QSettings::IniFormat, QSettings::UserScope, "Ardwen", "Kelmu");
        profile.setValue("Recent File List/File1", "/data/a&b.sg2");
        profile.setValue("Recent File List/File2", "/data/run07xp.sg2");
    }
    CKelmuApp& app = Started();
    QMenu* file = TopMenu(QStringLiteral("&File"));
    AboutToShow(file);
    // The entries stand where the menu's "Recent File" item is, before its separator and Exit.
    QStringList texts;
    for (QAction* a : file->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // A single & in a menu text marks the mnemonic, so one in a path is doubled to show as itself:
    // entry 1, "/data/a&b.sg2", reads "&1 /data/a&&b.sg2".
    const qsizetype at = texts.indexOf(QStringLiteral("&1 /data/a&&b.sg2"));
    ASSERT_GE(at, 0) << texts.join('|').toStdString();
    EXPECT_EQ(texts.mid(at, 4), (QStringList{"&1 /data/a&&b.sg2", "&2 /data/run07xp.sg2", "-", "E&xit"}));
    EXPECT_TRUE(ItemOf(file, ids::kRecentFileFirst + 1)->isEnabled());

    // An entry that cannot be opened (no document type opens it yet) is dropped.
    ItemOf(file, ids::kRecentFileFirst + 1)->trigger();
    EXPECT_EQ(app.RecentFiles(), std::vector<std::string>{"/data/a&b.sg2"});
    // A new path goes to the front, giving new, a&b. Adding a&b again moves it up instead of
    // listing it twice, giving a&b, new.
    app.AddToRecentFileList("/data/new.sg2");
    app.AddToRecentFileList("/data/a&b.sg2");
    EXPECT_EQ(app.RecentFiles(), (std::vector<std::string>{"/data/a&b.sg2", "/data/new.sg2"}));
    // The list is written to the settings here, so the profile is opened afresh afterwards to read
    // what was stored.
    app.ExitInstance();
    QSettings profile(QSettings::IniFormat, QSettings::UserScope, "Ardwen", "Kelmu");
    EXPECT_EQ(profile.value("Recent File List/File2").toString(), QStringLiteral("/data/new.sg2"));

    // Without entries the item shows its own text, disabled.
    EXPECT_TRUE(app.ExecuteCommand(ids::kRecentFileFirst));
    EXPECT_TRUE(app.ExecuteCommand(ids::kRecentFileFirst));
    EXPECT_FALSE(app.ExecuteCommand(ids::kRecentFileFirst));
    AboutToShow(file);
    EXPECT_TRUE(app.RecentFiles().empty());
    EXPECT_EQ(ItemOf(file, ids::kRecentFileFirst)->text(), QStringLiteral("Recent File"));
    EXPECT_FALSE(ItemOf(file, ids::kRecentFileFirst)->isEnabled());
    EXPECT_EQ(ItemOf(file, ids::kRecentFileFirst + 1), nullptr);
}

TEST_F(MainWindowTest, TheCommandLineIsParsedNotActedOn) {
    // The program's own name is left out, and one or two leading dashes are taken off a flag. A
    // leading slash does not make a flag: "/x.sg2" is a file name.
    const CommandLineInfo info = ParseCommandLine({"kelmu", "/tmp/run07xp.sg2", "-dde", "--p", "/x.sg2"});
    EXPECT_EQ(info.fileNames, (std::vector<std::string>{"/tmp/run07xp.sg2", "/x.sg2"}));
    EXPECT_EQ(info.flags, (std::vector<std::string>{"dde", "p"}));
}

TEST_F(MainWindowTest, AFailedFrameEndsTheStartUpSilently) {
    // Without any table the frame has no menu; without the tool bar table OnCreate fails.
    const std::vector<QString> cases[] = {{},
                                          {"menus.txt", "accelerators.txt", "strings.txt", "dialogs.txt"}};
    for (const std::vector<QString>& tables : cases) {
        // Declared before the application, so that the folder outlives it in each round.
        QTemporaryDir folder;
        for (const QString& t : tables)
            ASSERT_TRUE(QFile::copy(":/kelmu/" + t, folder.filePath(t)));
        SetResourceRoot(folder.path());
        testing::internal::CaptureStderr();
        // A local application instead of app_, so that each set of tables meets a start-up from
        // nothing and the object is gone before the next round.
        CKelmuApp app;
        EXPECT_FALSE(app.InitInstance()) << tables.size();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(app.MainWindow(), nullptr);
        EXPECT_TRUE(prompter_.Requests().empty());
    }
}

TEST_F(MainWindowTest, PlacementIsNinetyPercentOfTheScreenFromFivePercentOfItsOwnSize) {
    struct Case {
        QRect screen;
        QRect frame;
    };
    // The offset is 5% of the already truncated frame size, counted from the screen's corner. For
    // 1920 x 1080 the size is 1728 x 972 and the offset 86.4 and 48.6, cut to 86 and 48; 5% of the
    // screen itself would give 96 and 54. The last case has a screen that starts at x = 1920,
    // which is added to its 57.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {86, 48, 1728, 972}},
        {{0, 0, 1366, 768}, {61, 34, 1229, 691}}, // 1229.4 x 691.2 truncated, then 61.45 and 34.55
        {{0, 0, 1000, 1000}, {45, 45, 900, 900}},
        {{1920, 0, 1280, 1024}, {1920 + 57, 46, 1152, 921}},
    };
    CMainFrame frame;
    for (const Case& c : cases)
        EXPECT_EQ(frame.PreCreateWindow(c.screen), c.frame) << c.screen.width() << "x" << c.screen.height();
}

TEST_F(MainWindowTest, ASecondClipboardTraceReplacesTheFirst) {
    CKelmuApp app;
    EXPECT_EQ(app.GetClipboardTrace(), nullptr);
    QZ_WaveTrace* first = app.SetClipboardTrace(300);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app.GetClipboardTrace(), first);
    QZ_WaveTrace* second = app.SetClipboardTrace(10);
    // From here on first is not used again, since the second call replaced that trace. The lengths
    // 300 and 10 differ so that the header tells which trace is held.
    ASSERT_EQ(app.GetClipboardTrace(), second);
    EXPECT_EQ(second->GetHeader().SAMPLES, 10);
    ASSERT_NE(second->GetSamples(), nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(second->GetSamples()[i], 0.0f);
    app.ExitInstance();
    EXPECT_EQ(app.GetClipboardTrace(), nullptr);
}

TEST_F(MainWindowTest, PaneZeroTakesStatusTextsAndFlyByPrompts) {
    CKelmuApp& app = Started();
    MainFrame* frame = app.MainWindow();
    // Without a pane number the text goes to pane 0, as the check below shows.
    SetStatusText("Converting a.sg2.. Click to stop!");
    SetStatusText("readout", 1);
    EXPECT_EQ(frame->PaneText(0), "Converting a.sg2.. Click to stop!");
    EXPECT_EQ(frame->PaneText(1), "readout");
    // Qt sends this event when the pointer enters an item that has a status tip, and one with an
    // empty text when it leaves. The prompt covers pane 0 for that time only, so the status text
    // beneath must be kept and come back.
    QStatusTipEvent enter(QStringLiteral("Load the previous record"));
    QApplication::sendEvent(frame, &enter);
    EXPECT_EQ(frame->PaneText(0), "Load the previous record");
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(frame, &leave);
    EXPECT_EQ(frame->PaneText(0), "Converting a.sg2.. Click to stop!");
    EXPECT_EQ(frame->PaneText(1), "readout");
}

TEST(QtFileDialogs, FiltersBecomeQtNameFilters) {
    EXPECT_EQ(
        QtNameFilters(kWaveformFilter).toStdString(),
        "Waveform file(SG2, K-net, W32, WIN, Seed...) (*.dat *.sg2 *.sgy *.org *.ngp *.txt *.csv *.ud *.ew "
        "*.ns *.w32 *.?? *.wav *.lem *.wlt *.evt *.cnt *.bin *.par *.seed *.gse *.sac *.SAC *.mseed "
        "*.miniseed "
        "*.aew *.sacs *.seg2 *.gse2 *.segy *.win *.DAT *.SG2 *.SGY *.UD *.EW *.NS);;All file(*.*) (*);;"
        "All files (*)");
    // The label keeps its own brackets and the pattern is added in a second pair. The closing ||
    // must not produce an empty filter at the end.
    EXPECT_EQ(QtNameFilters("(*.txt)|*.txt||").toStdString(), "(*.txt) (*.txt)");
    EXPECT_EQ(QtNameFilters("").toStdString(), "");
}

TEST(QtPrompter, ShowsTheTextExactlyWithTheDefaultOnTheFirstButton) {
    struct Case {
        PromptRequest request;
        QMessageBox::StandardButton defaultButton;
    };
    // The second case has no title and must still show "Kelmu". The third asks for Yes as the
    // default although its buttons are OK and Cancel, so the default falls to the first button,
    // OK.
    const Case cases[] = {
        {{"Are you sure to exit loop?", "Kelmu", PromptButtons::YesNo, PromptIcon::Question,
          PromptAnswer::Yes},
         QMessageBox::Yes},
        {{"Unknown format!", "", PromptButtons::Ok, PromptIcon::None, PromptAnswer::Ok}, QMessageBox::Ok},
        {{"Save?", "Kelmu", PromptButtons::OkCancel, PromptIcon::None, PromptAnswer::Yes}, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultButtonFor(c.request), c.defaultButton) << c.request.text;
        QString text, title;
        QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Copied out while the box is open and compared after Ask has returned, when the box
            // can no longer be read.
            text = box->text();
            title = box->windowTitle();
            shownDefault = box->standardButton(box->defaultButton());
            // With no default button the OK button is clicked instead, so that Ask returns and the
            // comparison of shownDefault reports the failure.
            box->button(box->defaultButton() ? shownDefault : QMessageBox::Ok)->click();
        });
        const PromptAnswer answer = QtPrompter().Ask(c.request);
        EXPECT_EQ(text.toStdString(), c.request.text);
        EXPECT_EQ(title, QStringLiteral("Kelmu"));
        EXPECT_EQ(shownDefault, c.defaultButton);
        // The default of every case is either Yes or OK, so these two answers cover them all.
        EXPECT_EQ(answer, c.defaultButton == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::Ok);
    }
}

} // namespace
