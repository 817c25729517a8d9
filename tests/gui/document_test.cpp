// Documents, templates and child frames, offscreen: File > Open of a SAC file, the name rules of the
// open road, a file opened twice, more windows on one document, the recent files across a restart,
// saving and exporting, a dropped file and files handed over by the desktop.

#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/main_frame.h"
#include "formats/registry.h"
#include "gui/qt_printers.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/shell_open.h"
#include "resources/ids.h"
#include "support/record_fixtures.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace platform;
using kelmu_test::DataPath;
using kelmu_test::SavingRecord;
using kelmu_test::TempFolder;

namespace {

// Header grid, trace and comparison panes, two left tabs and six main tabs.
constexpr std::size_t kViewsPerWaveFrame = 11;

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 200 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

// Closed sub-windows go at the next turn of the loop.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void CopyFile(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
    }

    CKelmuApp& Start() {
        app_ = std::make_unique<CKelmuApp>();
        EXPECT_TRUE(app_->InitInstance());
        QTest::qWait(20);
        return *app_;
    }
    // The end of the program: its exit, then the application object goes.
    void Stop() {
        app_->ExitInstance();
        app_.reset();
    }
    DocTemplate& Waves() { return *app_->Template(ids::kWaveformTemplate); }
    QMdiArea* Area() { return app_->MainWindow()->MdiArea(); }
    QList<QMdiSubWindow*> Windows() { return Area()->subWindowList(); }
    CKelmuDoc* Doc(std::size_t i) { return dynamic_cast<CKelmuDoc*>(Waves().Documents().at(i).get()); }
    bool OpenByMenu(const std::string& path) {
        dialogs_.QueueFile(path);
        return app_->ExecuteCommand(ids::kFileOpen);
    }

    QTemporaryDir profileDir_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    std::unique_ptr<CKelmuApp> app_;
    kelmu_test::ReportCapture reports_;
};

TEST_F(DocumentTest, FileOpenShowsTheRecordMaximisedInItsOwnWindow) {
    CKelmuApp& app = Start();
    const std::string sac = DataPath("sac", "test.sac");
    ASSERT_TRUE(OpenByMenu(sac));
    ASSERT_EQ(Waves().Documents().size(), 1u);
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_TRUE(app.Template(ids::kMotionTemplate)->Documents().empty());
    CKelmuDoc* doc = Doc(0);
    EXPECT_EQ(doc->GetPathName(), sac);
    EXPECT_EQ(doc->GetTitle(), "test.sac");
    ASSERT_NE(doc->GetWaveData(), nullptr);
    EXPECT_STREQ(doc->GetWaveData()->GetRuntimeClassName(), "QZ_WaveDataSAC");
    EXPECT_EQ(doc->GetTraceCount(), 1);
    EXPECT_EQ(Windows()[0]->windowTitle(), QStringLiteral("test.sac"));
    EXPECT_TRUE(Windows()[0]->isMaximized());
    EXPECT_EQ(app.MainWindow()->windowTitle(), QStringLiteral("Kelmu - [test.sac]"));
    // The document window brings its own menu; the view and document answer its commands.
    EXPECT_EQ(app.MainWindow()->CurrentMenu(), ids::kWaveformTemplate);
    EXPECT_EQ(doc->Views().size(), kViewsPerWaveFrame);
    EXPECT_EQ(app.Route().document, doc);
    EXPECT_EQ(app.RecentFiles().front(), sac);

    // A text file named .sac is not a SAC record: no document, no window, one message naming the file.
    ASSERT_TRUE(OpenByMenu(DataPath("sac", "testxy.sac")));
    EXPECT_EQ(Waves().Documents().size(), 1u);
    EXPECT_EQ(Windows().size(), 1);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{DataPath("sac", "testxy.sac") + ": not a QZ_WaveDataSAC file"});
    EXPECT_EQ(app.RecentFiles().front(), sac);

    // Closing the window frees the document and gives the main window its own menu back.
    Windows()[0]->close();
    FlushDeletes();
    EXPECT_TRUE(Waves().Documents().empty());
    EXPECT_EQ(app.MainWindow()->CurrentMenu(), ids::kMainFrame);
    EXPECT_EQ(app.MainWindow()->windowTitle(), QStringLiteral("Kelmu"));
}

// Every open that fails says why, once, in a message naming the file, and leaves no window: the
// reader's first report, "no traces in" for a record without traces, the endings for an unknown name.
// A reader's report outside an open reaches the message box the program installs at start-up.
TEST_F(DocumentTest, AFailedOpenSaysWhyOnceAndOpensNoWindow) {
    Start();
    TempFolder folder;
    const std::vector<unsigned char> sac = kelmu_test::ReadBytes(DataPath("sac", "test.sac"));
    const std::string cut = folder / "cut.sac";
    kelmu_test::WriteBytes(cut, std::vector<unsigned char>(sac.begin(), sac.begin() + 800));
    const std::string dataless = folder / "AU.MEEK.seed";
    CopyFile(DataPath("seed", "AU.MEEK.seed"), dataless);
    const std::string random = folder / "noise.xyz";
    kelmu_test::WriteText(random, "0123456789 no waveform here\n");
    struct Case {
        std::string path;
        std::string begins;
    };
    for (const Case& c :
         {Case{cut, cut + ": npts does not fit the samples of the file"},
          Case{dataless, "no traces in " + dataless},
          Case{random, "Unknown format! " + random + " has no ending the program reads (.sg2"},
          Case{folder / "gone.sac", "cannot open " + (folder / "gone.sac")}}) {
        SCOPED_TRACE(c.path);
        prompter_.Clear();
        ASSERT_TRUE(OpenByMenu(c.path));
        ASSERT_EQ(prompter_.Texts().size(), 1u);
        EXPECT_EQ(prompter_.Texts()[0].rfind(c.begins, 0), 0u) << prompter_.Texts()[0];
        EXPECT_TRUE(Windows().isEmpty());
        EXPECT_TRUE(Waves().Documents().empty());
    }
    // Outside an open: traces added from a broken file.
    ASSERT_TRUE(OpenByMenu(DataPath("sac", "test.sac")));
    prompter_.Clear();
    EXPECT_EQ(Doc(0)->AddTracesFromFile(cut, 0, 0), 0);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{cut + ": npts does not fit the samples of the file"});
    Stop();
}

TEST_F(DocumentTest, AFileOpenAlreadyIsOnlyBroughtForward) {
    CKelmuApp& app = Start();
    TempFolder folder;
    const std::string other = folder / "other.sac";
    CopyFile(DataPath("sac", "test.sac"), other);
    const std::string sac = DataPath("sac", "test.sac");
    ASSERT_TRUE(app.OpenDocumentFile(sac));
    ASSERT_TRUE(app.OpenDocumentFile(other));
    ASSERT_EQ(Waves().Documents().size(), 2u);
    EXPECT_EQ(app.MainWindow()->ActiveDocument(), Doc(1));

    // By a relative name from the current folder, too.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(DataPath("sac", ""))));
    EXPECT_TRUE(app.OpenDocumentFile("./test.sac"));
    QDir::setCurrent(previous);
    EXPECT_EQ(Waves().Documents().size(), 2u);
    EXPECT_EQ(Windows().size(), 2);
    EXPECT_EQ(app.MainWindow()->ActiveDocument(), Doc(0));
}

TEST_F(DocumentTest, MoreWindowsOnOneDocumentAndTheLastClosedFreesIt) {
    CKelmuApp& app = Start();
    // Without a document window the commands are disabled, and "Command failed." when called.
    EXPECT_FALSE(app.ExecuteCommand(ids::kWindowNewWaves));
    static_cast<CMainFrame*>(app.MainWindow())->OnWindowNewWaves();
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Command failed."});
    prompter_.Clear();

    ASSERT_TRUE(app.OpenDocumentFile(DataPath("sac", "test.sac")));
    CKelmuDoc* doc = Doc(0);
    EXPECT_TRUE(app.ExecuteCommand(ids::kWindowNewWaves));
    EXPECT_TRUE(app.ExecuteCommand(ids::kWindowNewWaves));
    ASSERT_EQ(Windows().size(), 3);
    EXPECT_EQ(Waves().Documents().size(), 1u);
    EXPECT_EQ(doc->Frames().size(), 3u);
    EXPECT_EQ(doc->Views().size(), 3 * kViewsPerWaveFrame);
    QStringList titles;
    for (QMdiSubWindow* w : Windows())
        titles << w->windowTitle();
    EXPECT_EQ(titles, (QStringList{"test.sac:1", "test.sac:2", "test.sac:3"}));

    // The Window menu lists the three windows, the current one checked; an entry brings its window up.
    QMenu* window = nullptr;
    for (QAction* a : app.MainWindow()->menuBar()->actions())
        if (a->text() == QStringLiteral("&Window"))
            window = a->menu();
    ASSERT_NE(window, nullptr);
    Q_EMIT window->aboutToShow();
    QStringList entries;
    QAction* first = nullptr;
    for (QAction* a : window->actions())
        if (a->data().toInt() >= ids::kFirstChildWindow) {
            entries << a->text() + (a->isChecked() ? "*" : "");
            first = first ? first : a;
        }
    EXPECT_EQ(entries, (QStringList{"&1 test.sac:1", "&2 test.sac:2", "&3 test.sac:3*"}));
    ASSERT_NE(first, nullptr);
    first->trigger();
    EXPECT_EQ(Area()->currentSubWindow(), Windows()[0]);

    // A particle-motion window is one more frame on the document.
    prompter_.Clear();
    EXPECT_TRUE(app.ExecuteCommand(ids::kWindowParticleMotion));
    EXPECT_TRUE(prompter_.Texts().empty());
    ASSERT_EQ(Windows().size(), 4);
    EXPECT_EQ(doc->Frames().size(), 4u);
    Area()->currentSubWindow()->close();
    FlushDeletes();
    EXPECT_EQ(Windows().size(), 3);

    Windows()[0]->close();
    FlushDeletes();
    EXPECT_EQ(Waves().Documents().size(), 1u);
    EXPECT_EQ(doc->Frames().size(), 2u);
    EXPECT_EQ(Windows()[0]->windowTitle(), QStringLiteral("test.sac:1"));
    Area()->closeAllSubWindows();
    FlushDeletes();
    EXPECT_TRUE(Waves().Documents().empty());
    EXPECT_TRUE(Windows().isEmpty());
}

TEST_F(DocumentTest, TheRecentFilesSurviveARestartAndAVanishedOneIsDropped) {
    TempFolder folder;
    const std::string gone = folder / "gone.sac";
    const std::string sac = DataPath("sac", "test.sac");
    CopyFile(sac, gone);
    Start();
    ASSERT_TRUE(app_->OpenDocumentFile(sac));
    ASSERT_TRUE(app_->OpenDocumentFile(gone));
    Stop();
    std::filesystem::remove(gone);

    CKelmuApp& app = Start();
    EXPECT_EQ(app.RecentFiles(), (std::vector<std::string>{gone, sac}));
    EXPECT_TRUE(app.ExecuteCommand(ids::kRecentFileFirst + 1));
    ASSERT_EQ(Waves().Documents().size(), 1u);
    EXPECT_EQ(Doc(0)->GetPathName(), sac);
    EXPECT_TRUE(app.ExecuteCommand(ids::kRecentFileFirst + 1));
    EXPECT_EQ(app.RecentFiles(), std::vector<std::string>{sac});
    EXPECT_EQ(Waves().Documents().size(), 1u);
    Stop();
    QSettings profile(QSettings::IniFormat, QSettings::UserScope, "Ardwen", "Kelmu");
    EXPECT_EQ(profile.value("Recent File List/File1").toString().toStdString(), sac);
    EXPECT_FALSE(profile.contains("Recent File List/File2"));
}

TEST_F(DocumentTest, TheNameChoosesTheRecordClassAndTheContentsWhatItDoesNot) {
    Start();
    TempFolder folder;
    // SAC bytes under every name: only the names the rules give to the SAC record open.
    const char* names[] = {"run.txt-fmt.dat",
                           "eventA.dat",
                           "x.01",
                           "x.w32",
                           "x.m4i",
                           "sgy/x.sg2",
                           "1234567890AB.evt",
                           "abc.evt",
                           "x.dat",
                           "x.sg2",
                           "SACS#01",
                           "x.sacs",
                           "SACS/ev1.sac",
                           "X.SACS",
                           "x.KO",
                           "x.ko",
                           "x.sac",
                           "x.gse"};
    for (const char* name : names) {
        const std::string path = folder / name;
        CopyFile(DataPath("sac", "test.sac"), path);
        const RecordChoice choice = ChooseRecordClass(path);
        CKelmuDoc doc;
        // SAC bytes open under the names the rules give to the SAC record, and under every other name
        // of one file whose class refuses them, by their contents; what does not open says why.
        const std::size_t said = prompter_.Requests().size();
        const bool opened = doc.OnOpenDocument(path);
        EXPECT_EQ(doc.GetWaveData() != nullptr, opened) << name;
        if (opened) {
            EXPECT_STREQ(doc.GetWaveData()->GetRuntimeClassName(), "QZ_WaveDataSAC") << name;
            EXPECT_EQ(doc.GetWaveData()->GetPathName(), path) << name;
        } else {
            EXPECT_EQ(prompter_.Requests().size(), said + 1) << name;
        }
        // The name of a drop of SAC files reads the main frame's list: without a drop it opens nothing.
        if (choice.road == ReadRoad::DroppedSac) {
            EXPECT_FALSE(opened) << name;
        } else if (choice.available && choice.className == "QZ_WaveDataSAC") {
            EXPECT_TRUE(opened) << name;
        }
        if (!choice.available) {
            EXPECT_FALSE(opened) << name;
        }
    }
    // Names whose classes check the first bytes refuse SAC bytes, which then open by their contents.
    for (const char* name : {"x.dat", "x.sg2", "x.gse", "x.m4i", "x.01"}) {
        CKelmuDoc doc;
        EXPECT_TRUE(doc.OnOpenDocument(folder / name)) << name;
    }
}


TEST_F(DocumentTest, SaveAsExportsThroughTheRecordAndAFailedWriteChangesNothing) {
    CKelmuApp& app = Start();
    TempFolder folder;
    const std::string sac = folder / "copy.sac";
    CopyFile(DataPath("sac", "test.sac"), sac);
    // Without a document window the commands that need a record are disabled and ask nothing.
    for (const int id : {ids::kFileExport, ids::kSavePickup, ids::kSavePickupRow, ids::kUnifyDelays,
                         ids::kSubtractReference, ids::kWindowParticleMotion}) {
        CmdUI ui(id);
        RouteUpdate(app.Route(), ui);
        EXPECT_FALSE(ui.Enabled()) << id;
        EXPECT_FALSE(app.ExecuteCommand(id)) << id;
    }
    EXPECT_TRUE(dialogs_.FileRequests().empty());
    ASSERT_TRUE(app.OpenDocumentFile(sac));
    CKelmuDoc* doc = Doc(0);

    // An export into a folder that does not exist fails and leaves the document as it was.
    doc->GetWaveData()->SetModCount(2);
    dialogs_.QueueFile(folder / "missing/out.gse");
    EXPECT_TRUE(app.ExecuteCommand(ids::kFileExport));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "Export waveform data");
    EXPECT_EQ(dialogs_.FileRequests()[0].filter, "Waveform File|*.sg2;*.gse;*.txt||");
    EXPECT_EQ(dialogs_.FileRequests()[0].kind, FileDialogKind::Save);
    EXPECT_EQ(doc->GetPathName(), sac);
    EXPECT_EQ(doc->GetTitle(), "copy.sac");
    EXPECT_EQ(doc->GetWaveData()->GetModCount(), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing/out.gse"));
    // File > Save asks for the SEG-2 name and writes the record there with the SEG-2 writer.
    prompter_.Queue(PromptAnswer::Yes);
    EXPECT_TRUE(app.ExecuteCommand(ids::kFileSave));
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"Save to SEG2 format file :" + (folder / "copy.sg2")});
    EXPECT_EQ(doc->GetPathName(), folder / "copy.sg2");
    EXPECT_TRUE(std::filesystem::exists(folder / "copy.sg2"));
    EXPECT_EQ(doc->GetWaveData()->GetModCount(), 0);

    // A record that writes: variant 4, the whole path as the title.
    auto owned = std::make_unique<SavingRecord>(true);
    SavingRecord* record = owned.get();
    doc->SetWaveData(std::move(owned));
    dialogs_.QueueFile(folder / "out.txt");
    EXPECT_TRUE(app.ExecuteCommand(ids::kFileExport));
    EXPECT_EQ(record->saved, std::vector<std::string>{folder / "out.txt"});
    EXPECT_EQ(record->variants, std::vector<int>{4});
    EXPECT_EQ(doc->GetPathName(), folder / "out.txt");
    EXPECT_EQ(doc->GetTitle(), folder / "out.txt");
    EXPECT_EQ(Windows()[0]->windowTitle().toStdString(), folder / "out.txt");
    // A cancelled dialog writes nothing.
    dialogs_.QueueCancel();
    EXPECT_TRUE(app.ExecuteCommand(ids::kFileExport));
    EXPECT_EQ(record->saved.size(), 1u);
}

TEST_F(DocumentTest, OneDroppedFileOpensAsFileOpenWould) {
    CKelmuApp& app = Start();
    auto drop = [&](const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(p));
        data.setUrls(urls);
        // A drop goes to the widget that took the drag when it entered.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(app.MainWindow(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(app.MainWindow(), &event);
    };
    drop({DataPath("sac", "test.sac")});
    ASSERT_EQ(Waves().Documents().size(), 1u);
    EXPECT_EQ(Doc(0)->GetPathName(), DataPath("sac", "test.sac"));
    // Several files are not opened one by one: SAC files become one record of the drop.
    drop({DataPath("sac", "NL.HGN.00.BHZ.le.SAC"), DataPath("sac", "NL.HGN.00.BHZ.be.SAC")});
    EXPECT_EQ(Waves().Documents().size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return Waves().Documents().size() == 2; }));
    EXPECT_EQ(Doc(1)->GetTitle().substr(0, 5), "SACS#");
}

TEST_F(DocumentTest, FilesHandedOverByTheDesktopAreOpened) {
    EXPECT_EQ(ShellOpenFiles(ParseCommandLine({"kelmu", "--shell-open", "a.sac", "b.sac"})),
              (std::vector<std::string>{"a.sac", "b.sac"}));
    EXPECT_TRUE(ShellOpenFiles(ParseCommandLine({"kelmu", "a.sac"})).empty());
    EXPECT_FALSE(SendToRunningProgram({"a.sac"}, 200)); // nobody listens yet
    // What a program that was killed leaves behind does not keep the next one from listening.
    kelmu_test::WriteText(ShellOpenSocketName().toStdString(), "left over\n");

    CKelmuApp& app = Start();
    ASSERT_NE(app.ShellServer(), nullptr);
    ASSERT_TRUE(app.ShellServer()->IsListening());
    // A second program of the same user is refused the socket.
    ShellOpenServer second([](const std::vector<std::string>&) {});
    EXPECT_FALSE(second.Listen());

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(DataPath("sac", ""))));
    EXPECT_TRUE(SendToRunningProgram({"test.sac"}));
    QDir::setCurrent(previous);
    ASSERT_TRUE(WaitFor([&] { return Waves().Documents().size() == 1; }));
    EXPECT_EQ(Doc(0)->GetPathName(), DataPath("sac", "test.sac"));

    // Once the program has ended its socket is free again.
    Stop();
    EXPECT_FALSE(SendToRunningProgram({"a.sac"}, 200));
    ShellOpenServer next([](const std::vector<std::string>&) {});
    EXPECT_TRUE(next.Listen());
}


TEST_F(DocumentTest, FilesHandedOverWhileAModalDialogIsUpWaitForIt) {
    CKelmuApp& app = Start();
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    app.OnShellOpen({DataPath("sac", "test.sac")});
    QTest::qWait(300);
    EXPECT_TRUE(Waves().Documents().empty());
    dialog.close();
    ASSERT_TRUE(WaitFor([&] { return Waves().Documents().size() == 1; }));
    EXPECT_EQ(Doc(0)->GetPathName(), DataPath("sac", "test.sac"));
}

TEST(ShellOpenSocket, IsNamedByUserAndDisplay) {
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"), display = qgetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", ":1");
    const QString first = ShellOpenSocketName();
    qputenv("DISPLAY", ":2");
    const QString second = ShellOpenSocketName();
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    const QString third = ShellOpenSocketName();
    wayland.isNull() ? qunsetenv("WAYLAND_DISPLAY") : qputenv("WAYLAND_DISPLAY", wayland);
    display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.endsWith(QStringLiteral("-_1"))) << first.toStdString();
    EXPECT_TRUE(third.endsWith(QStringLiteral("-wayland-0"))) << third.toStdString();
}

// The framework's own rules on a template of the test: views are made and updated only after a
// successful open, every view hears UpdateAllViews, and a failed open leaves nothing behind.
class TestDoc : public Document {
public:
    bool OnOpenDocument(const std::string& path) override { return path.find("good") != std::string::npos; }
    bool OnSaveDocument(const std::string& path) override {
        saved.push_back(path);
        return true;
    }
    std::vector<std::string> saved;
};

class CountingView : public View {
public:
    void OnUpdate(View* sender, long hint) override { hints.push_back({sender, hint}); }
    std::vector<std::pair<View*, long>> hints;
};

TEST_F(DocumentTest, ViewsComeOnlyAfterASuccessfulOpenAndHearEveryUpdate) {
    CKelmuApp& app = Start();
    int viewsMade = 0;
    std::vector<CountingView*> views;
    auto docTemplate = std::make_unique<DocTemplate>(
        ids::kWaveformTemplate, [] { return std::make_unique<TestDoc>(); }, [] { return new ChildFrame; },
        [&] {
            ++viewsMade;
            views.push_back(new CountingView);
            return views.back();
        });
    DocTemplate& t = *docTemplate;
    EXPECT_EQ(t.DocString(3), "Kelmu Files (*.sg2;*.gse)");
    EXPECT_EQ(t.DocString(4), ".sg2;.gse");
    EXPECT_EQ(t.DocString(9), "");

    EXPECT_EQ(t.OpenDocumentFile("/data/bad.sg2"), nullptr);
    EXPECT_EQ(viewsMade, 0);
    EXPECT_TRUE(t.Documents().empty());
    EXPECT_TRUE(Windows().isEmpty());

    Document* doc = t.OpenDocumentFile("/data/good.sg2");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(views.size(), 1u);
    // The initial update is an update with hint 0 from no view.
    EXPECT_EQ(views[0]->hints, (std::vector<std::pair<View*, long>>{{nullptr, 0}}));
    ChildFrame* second = t.CreateNewFrame(doc, nullptr);
    ASSERT_NE(second, nullptr);
    t.InitialUpdateFrame(second, doc);
    ASSERT_EQ(views.size(), 2u);
    doc->UpdateAllViews(nullptr, 265);
    EXPECT_EQ(views[0]->hints.back(), (std::pair<View*, long>{nullptr, 265}));
    EXPECT_EQ(views[1]->hints.back(), (std::pair<View*, long>{nullptr, 265}));
    doc->UpdateAllViews(views[0], 1);
    EXPECT_EQ(views[0]->hints.size(), 2u);
    EXPECT_EQ(views[1]->hints.size(), 3u);

    Document* open = nullptr;
    EXPECT_EQ(t.MatchDocType("/data/good.sg2", open), DocTemplate::Confidence::AlreadyOpen);
    EXPECT_EQ(open, doc);
    EXPECT_EQ(t.MatchDocType("/data/x.GSE", open), DocTemplate::Confidence::AttemptNative);
    EXPECT_EQ(t.MatchDocType("/data/x.sac", open), DocTemplate::Confidence::AttemptForeign);

    // The framework's Save saves under the document's path, its Save As asks with the template's type.
    auto* testDoc = static_cast<TestDoc*>(doc);
    EXPECT_TRUE(doc->OnCommand(ids::kFileSave));
    dialogs_.QueueFile("/data/new.sg2");
    EXPECT_TRUE(doc->OnCommand(ids::kFileSaveAs));
    EXPECT_EQ(testDoc->saved, (std::vector<std::string>{"/data/good.sg2", "/data/new.sg2"}));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs_.FileRequests()[0].filter, "Kelmu Files (*.sg2;*.gse)|*.sg2;*.gse||");

    // File > Close of the document closes both its windows, and it goes with them.
    doc->OnFileClose();
    FlushDeletes();
    EXPECT_TRUE(t.Documents().empty());
    EXPECT_TRUE(Windows().isEmpty());
    (void)app;
}

} // namespace
