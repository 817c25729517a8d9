// Files dropped on the program, offscreen, as QDropEvents with file URLs: several SAC files on the main
// window open one record named after the drop, other files go to "Create New Trace Section" and open
// the section written over the chosen file, one file opens as by File > Open; files dropped on the
// Wave page append their traces. The dialog's buttons and checks.

#include "app/dlg_combine.h"
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/main_frame.h"
#include "app/wave_frame.h"
#include "app/waves_view.h"
#include "formats/seg2.h"
#include "gui/modal_script.h"
#include "gui/qt_printers.h"
#include "gui/wave_window_fixture.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/resources.h"
#include "resources/ids.h"
#include "support/support.h"
#include "wave/wave_data.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace platform;
using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {


bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 300 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

// A drop onto the widget, as the desktop delivers it: the drag enters, then the files fall. The
// program takes them once the drop is over: a dialog it shows is answered by AnswerModalWhenShown.
void Drop(QWidget* target, const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

// A SEG-2 file of `traces` traces of 50 samples at 1 ms; sample k of trace j holds 100 j + k + offset.
void WriteSeg2(const std::string& path, int traces, int offset) {
    QZ_WaveData record;
    ASSERT_TRUE(record.CreateTraces(traces, 50));
    for (int j = 0; j < traces; ++j) {
        record.GetTrace(j)->SetSampleInterval(0.001);
        for (int k = 0; k < 50; ++k)
            record.GetTraceSamples(j)[k] = static_cast<float>(100 * j + k + offset);
    }
    ASSERT_EQ(SaveSeg2(record, path, 0, 0, 2), 1);
}

QPushButton* Button(QDialog& d, int id) {
    return qobject_cast<QPushButton*>(DialogItem(d, id));
}

using wave_window::AttachingFrame;
using wave_window::HintRecorder;

class DroppedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
        app_ = std::make_unique<CKelmuApp>();
        ASSERT_TRUE(app_->InitInstance());
        QTest::qWait(20);
    }
    void TearDown() override {
        app_->ExitInstance();
        app_.reset();
    }
    CMainFrame& Frame() { return *dynamic_cast<CMainFrame*>(app_->MainWindow()); }
    DocTemplate& Waves() { return *app_->Template(ids::kWaveformTemplate); }
    std::size_t DocumentCount() { return Waves().Documents().size(); }
    CKelmuDoc* Doc(std::size_t i) { return dynamic_cast<CKelmuDoc*>(Waves().Documents().at(i).get()); }
    std::string Copy(const std::string& from, const std::string& name) {
        std::filesystem::copy_file(from, dir_ / name, std::filesystem::copy_options::overwrite_existing);
        return dir_ / name;
    }

    QTemporaryDir profileDir_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
    ScriptedFileDialogs dialogs_;
    ScopedFileDialogs scopedDialogs_{dialogs_};
    std::unique_ptr<CKelmuApp> app_;
    kelmu_test::ReportCapture reports_;
    TempFolder dir_;
};

} // namespace

TEST_F(DroppedFilesTest, SacFilesOpenAsOneRecordNamedAfterTheDrop) {
    const std::string c = Copy(DataPath("sac", "test.sac"), "c.SAC");
    const std::string a = Copy(DataPath("sac", "NL.HGN.00.BHZ.le.SAC"), "a.sac");
    const std::string b = Copy(DataPath("sac", "NL.HGN.00.BHZ.be.SAC"), "B.SAC");
    Drop(app_->MainWindow(), {b, a, c});
    ASSERT_TRUE(WaitFor([&] { return DocumentCount() == 1; }));
    ASSERT_NE(Frame().GetDroppedFileList(), nullptr);
    EXPECT_EQ(*Frame().GetDroppedFileList(), (std::vector<std::string>{a, b, c, ""}));
    const std::string first = Doc(0)->GetTitle();
    ASSERT_EQ(first.substr(0, 5), "SACS#");
    EXPECT_EQ(Doc(0)->GetTraceCount(), 3);

    // The next drop of SAC files is the next number; names ending in ".ko" in any case are SAC files,
    // whatever the later names are.
    const std::string x = Copy(DataPath("sac", "test.sac"), "x.Ko");
    const std::string y = Copy(DataPath("sac", "NL.HGN.00.BHZ.le.SAC"), "y.sg2");
    Drop(app_->MainWindow(), {y, x});
    ASSERT_TRUE(WaitFor([&] { return DocumentCount() == 2; }));
    char next[16];
    std::snprintf(next, sizeof next, "SACS#%02d", std::stoi(first.substr(5)) + 1);
    EXPECT_EQ(Doc(1)->GetTitle(), next);
    EXPECT_EQ(*Frame().GetDroppedFileList(), (std::vector<std::string>{x, y, ""}));
    EXPECT_TRUE(prompter_.Texts().empty());
}

TEST_F(DroppedFilesTest, OneFileOpensAsFileOpenWouldAndKeepsTheList) {
    Drop(app_->MainWindow(), {DataPath("sac", "test.sac")});
    ASSERT_TRUE(WaitFor([&] { return DocumentCount() == 1; }));
    EXPECT_EQ(Doc(0)->GetPathName(), DataPath("sac", "test.sac"));
    EXPECT_EQ(Frame().GetDroppedFileList(), nullptr);
}

TEST_F(DroppedFilesTest, OtherFilesBecomeATraceSectionOverTheChosenFile) {
    WriteSeg2(dir_ / "s2.sg2", 3, 1000);
    WriteSeg2(dir_ / "S1.sg2", 3, 0);
    kelmu_test::WriteText(dir_ / "out.sg2", "old");
    const std::vector<std::string> dropped = {dir_ / "s2.sg2", dir_ / "S1.sg2"};

    // Cancel, and Enter on no button, leave the list and the chosen file alone.
    for (const auto& close : std::vector<std::function<void(QDialog&)>>{
             [](QDialog& d) { Button(d, ids::kIdCancel)->click(); },
             [](QDialog& d) { QTest::keyClick(DialogItem(d, CDlgCombine::kS), Qt::Key_Return); }}) {
        QString caption;
        Drop(app_->MainWindow(), dropped);
        AnswerModalWhenShown([&](QDialog& d) {
            caption = d.windowTitle();
            close(d);
        });
        ASSERT_TRUE(WaitFor([&] { return !caption.isEmpty(); }));
        QTest::qWait(20);
        EXPECT_EQ(caption, "Create New Trace Section");
        EXPECT_NE(Frame().GetDroppedFileList(), nullptr);
        EXPECT_EQ(kelmu_test::ReadText(dir_ / "out.sg2"), "old");
        EXPECT_TRUE(dialogs_.FileRequests().empty());
    }

    // "#1....#2" with the drop's presets: traces 1 and 2 of each file, the files in sorted order.
    dialogs_.QueueFile(dir_ / "out.sg2");
    Drop(app_->MainWindow(), dropped);
    AnswerModalWhenShown([](QDialog& d) { Button(d, kSectionTraceRun)->click(); });
    ASSERT_TRUE(WaitFor([&] { return DocumentCount() == 1; }));
    ASSERT_EQ(dialogs_.FileRequests().size(), 1u);
    EXPECT_EQ(dialogs_.FileRequests()[0].title, "File for Combined Waveform Data");
    EXPECT_EQ(dialogs_.FileRequests()[0].kind, FileDialogKind::Save);
    EXPECT_EQ(Frame().GetDroppedFileList(), nullptr);
    EXPECT_EQ(Doc(0)->GetPathName(), dir_ / "out.sg2");
    ASSERT_EQ(Doc(0)->GetTraceCount(), 4);
    EXPECT_EQ(Doc(0)->GetWaveData()->GetTraceSamples(1)[7], 107.0f);
    EXPECT_EQ(Doc(0)->GetWaveData()->GetTraceSamples(2)[7], 1007.0f);

    // A section that could not be written opens nothing.
    dialogs_.QueueFile(dir_ / "missing/out.sg2");
    bool asked = false;
    Drop(app_->MainWindow(), dropped);
    AnswerModalWhenShown([&](QDialog& d) {
        asked = true;
        Button(d, kSectionTracePlusS)->click();
    });
    ASSERT_TRUE(WaitFor([&] { return asked && Frame().GetDroppedFileList() == nullptr; }));
    QTest::qWait(20);
    EXPECT_EQ(DocumentCount(), 1u);
}

TEST_F(DroppedFilesTest, TheDialogClosesWithTheButtonsIdOnceTheValuesPass) {
    for (int id : {kSectionTracePlusS, kSectionTraceRun, kSectionVibStack, kSectionVibDiversity}) {
        CDlgCombine d;
        d.trace1 = 3;
        d.trace2 = 4;
        d.jump = 2;
        d.s = 0.5f;
        AnswerNextModal([&](QDialog& dialog) {
            TypeInto(DialogItem(dialog, CDlgCombine::kWindowLength), "0.5");
            qobject_cast<QCheckBox*>(DialogItem(dialog, CDlgCombine::kSet8x8))->setChecked(true);
            Button(dialog, id)->click();
        });
        EXPECT_EQ(d.DoModal(), id);
        const TraceSectionValues v = d.Values();
        EXPECT_EQ(v.trace1, 3);
        EXPECT_EQ(v.trace2, 4);
        EXPECT_EQ(v.jump, 2);
        EXPECT_FLOAT_EQ(v.s, 0.5f);
        EXPECT_FLOAT_EQ(v.windowLength, 0.5f);
        EXPECT_EQ(v.set8x8, 1);
    }
    // The dialog has no OK button; Enter closes as OK would, with its checks.
    CDlgCombine enter;
    enter.trace1 = enter.trace2 = enter.jump = 1;
    EXPECT_EQ(DialogItem(enter, ids::kIdOk), nullptr);
    AnswerNextModal([](QDialog& d) { QTest::keyClick(DialogItem(d, CDlgCombine::kJump), Qt::Key_Enter); });
    EXPECT_EQ(enter.DoModal(), ids::kIdOk);

    // A value out of its range: the framework's message, the dialog stays open.
    struct Case {
        int control;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {CDlgCombine::kTrace1, "0", "Please enter an integer between 1 and 512."},
        {CDlgCombine::kTrace2, "513", "Please enter an integer between 1 and 512."},
        {CDlgCombine::kJump, "101", "Please enter an integer between 1 and 100."},
        {CDlgCombine::kS, "1001", "Please enter a number between -1000 and 1000."},
        {CDlgCombine::kWindowLength, "0.001", "Please enter a number between 0.01 and 100."},
    };
    for (const Case& c : cases) {
        prompter_.Clear();
        CDlgCombine d;
        d.trace1 = d.trace2 = d.jump = 1;
        bool stayed = false;
        AnswerNextModal([&](QDialog& dialog) {
            TypeInto(DialogItem(dialog, c.control), c.text);
            Button(dialog, kSectionTraceRun)->click();
            stayed = dialog.isVisible();
            Button(dialog, ids::kIdCancel)->click();
        });
        EXPECT_EQ(d.DoModal(), ids::kIdCancel) << c.text;
        EXPECT_TRUE(stayed) << c.text;
        EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{c.message}) << c.text;
    }
    // Where the waveform view takes its drops, trace #2 goes up to 9999, the file's last trace.
    CDlgCombine view;
    view.trace1 = view.jump = 1;
    view.trace2 = 9999;
    AnswerNextModal([](QDialog& d) { Button(d, kSectionTracePlusS)->click(); });
    EXPECT_EQ(view.DoModal(), kLeftOpen);
    view.trace2Maximum = 9999;
    AnswerNextModal([](QDialog& d) { Button(d, kSectionTracePlusS)->click(); });
    EXPECT_EQ(view.DoModal(), kSectionTracePlusS);
}

TEST_F(DroppedFilesTest, FilesDroppedOnTheWavePageAppendTheirTraces) {
    WriteSeg2(dir_ / "target.sg2", 2, 0);
    WriteSeg2(dir_ / "more.sg2", 3, 5000);
    WriteSeg2(dir_ / "other.sg2", 1, 7000);
    dialogs_.QueueFile(dir_ / "target.sg2");
    ASSERT_TRUE(app_->ExecuteCommand(ids::kFileOpen));
    auto* frame = dynamic_cast<CWaveFrame*>(app_->MainWindow()->ActiveChildFrame());
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CWavesView*>(frame->MainTabs()->widget(0));
    ASSERT_NE(view, nullptr);
    CKelmuDoc* doc = view->GetDocument();
    AttachingFrame side;
    auto* recorder = new HintRecorder;
    side.Attach(doc, recorder);
    // The view's own marks tell the comparison pane as it paints: only the hint of the edit counts here.
    const auto edits265 = [&] { return std::count(recorder->hints.begin(), recorder->hints.end(), kHintTracesChanged); };

    // Cancel appends nothing.
    bool asked = false;
    Drop(view, {dir_ / "more.sg2"});
    AnswerModalWhenShown([&](QDialog& d) {
        asked = true;
        Button(d, ids::kIdCancel)->click();
    });
    ASSERT_TRUE(WaitFor([&] { return asked; }));
    QTest::qWait(20);
    EXPECT_EQ(doc->GetTraceCount(), 2);
    EXPECT_EQ(edits265(), 0);

    // Any other closing button: from trace #2 to the last of each file, one edit per file read.
    const int edits = doc->GetWaveData()->GetModCount();
    QString trace2;
    bool closed = false;
    Drop(view, {dir_ / "more.sg2", dir_ / "missing.sg2", dir_ / "other.sg2"});
    AnswerModalWhenShown([&](QDialog& d) {
        trace2 = QString::fromStdString(static_cast<CDlgCombine&>(d).ItemText(CDlgCombine::kTrace2));
        TypeInto(DialogItem(d, CDlgCombine::kTrace1), "2");
        Button(d, kSectionVibStack)->click();
        closed = !d.isVisible();
    });
    ASSERT_TRUE(WaitFor([&] { return edits265() > 0; }));
    QTest::qWait(20);
    EXPECT_EQ(trace2, "9999");
    // The presets pass the dialog's own checks: the button closes it.
    EXPECT_TRUE(closed);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{});
    EXPECT_EQ(edits265(), 1);
    ASSERT_EQ(doc->GetTraceCount(), 4);
    EXPECT_EQ(doc->GetWaveData()->GetTraceSamples(2)[3], 5103.0f);
    EXPECT_EQ(doc->GetWaveData()->GetTraceSamples(3)[3], 5203.0f);
    // The third file has no trace 2: only the first was read into the record.
    EXPECT_EQ(doc->GetWaveData()->GetModCount(), edits + 1);
    EXPECT_EQ(Frame().GetDroppedFileList(), nullptr);
}
