// The waveform view over a folder of numbered SEG-2 files: auto-loading to the last file, automatic
// marking that the user stops, the Next VM search, and the marking commands (marking and renaming
// themselves: tests/session/record_series_test.cpp).
#include "wave_window_fixture.h"

#include "app/kelmu_doc.h"
#include "app/waves_view.h"
#include "core/paths.h"
#include "formats/registry.h"
#include "platform/prompt.h"
#include "resources/view_commands.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using kelmu_test::SeriesKind;
using kelmu_test::SeriesRecord;

namespace {

// Answers Yes and notes, at each question, how often the test's timer had ticked.
class TickPrompter : public Prompter {
public:
    explicit TickPrompter(const int* ticks) : ticks_(ticks) {}
    PromptAnswer Ask(const PromptRequest& r) override {
        texts.push_back(r.text);
        ticksAtQuestion.push_back(*ticks_);
        // The search past the last file gives up at its first question.
        return r.text.find("not found") != std::string::npos ? PromptAnswer::No : PromptAnswer::Yes;
    }
    std::vector<std::string> texts;
    std::vector<int> ticksAtQuestion;

private:
    const int* ticks_;
};

class WavesSeriesTest : public wave_window::WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        dir_ = folder_.path().toStdString() + "/";
    }
    std::string Name(const char* prefix, int n) const {
        char b[32];
        std::snprintf(b, sizeof b, "%s%06d.sg2", prefix, n);
        return dir_ + b;
    }
    // Files 000001.sg2 .. of the kinds; the first is opened in a waveform window, now the active one.
    void WriteSeries(const std::vector<SeriesKind>& kinds) {
        for (std::size_t i = 0; i < kinds.size(); ++i)
            ASSERT_TRUE(SeriesRecord(kinds[i])->SaveTo(Name("", static_cast<int>(i) + 1)));
        ASSERT_TRUE(app_->OpenDocumentFile(Name("", 1)));
        auto* frame = dynamic_cast<CWaveFrame*>(Main().ActiveChildFrame());
        ASSERT_NE(frame, nullptr);
        view_ = dynamic_cast<CWavesView*>(frame->MainTabs()->widget(0));
        ASSERT_NE(view_, nullptr);
        doc_ = view_->GetDocument();
        ASSERT_EQ(doc_->GetTraceCount(), 24);
    }
    // The class the library gives the file as it reads it.
    int ClassOf(int n) const {
        OpenedRecord r = OpenRecordFile(Name("", n));
        return r.record ? r.record->ClassifyEvent(0, 2.0f, 5.0f) : -1;
    }
    bool Exists(const std::string& p) const { return FileExists(p); }

    QTemporaryDir folder_;
    std::string dir_;
};

} // namespace

TEST_F(WavesSeriesTest, AutoLoadingStepsThroughTheNumberedFilesAndStopsAtTheLast) {
    WriteSeries({SeriesKind::Ordinary, SeriesKind::Ordinary, SeriesKind::Ordinary});
    prompter_.Queue(PromptAnswer::No); // "... not found, continue?" past the last file
    view_->SetTimer(1, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->IsTimerRunning(1); }, 20000));
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 3);
    EXPECT_EQ(doc_->GetTitle(), "000003.sg2");
    EXPECT_EQ(view_->m_autoTimer, 0);
}


TEST_F(WavesSeriesTest, AKeyPressedBeforeMarkingAsksAndYesStopsAfterTheFirstFile) {
    WriteSeries({SeriesKind::Ordinary, SeriesKind::StrongVm, SeriesKind::StrongVm, SeriesKind::Ordinary});
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    QTest::qWait(20);
    ticks = 0;
    TickPrompter prompter(&ticks);
    ScopedPrompter scoped(prompter);
    QCoreApplication::postEvent(Viewport(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    EXPECT_EQ(view_->AutoMarkSeries(ids::kAutoMarkVm), 1);
    EXPECT_EQ(prompter.texts, std::vector<std::string>{"Are you sure to exit the loop?"});
    EXPECT_EQ(prompter.ticksAtQuestion, std::vector<int>{0});
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(Exists(Name("S_", 2)));
    EXPECT_TRUE(Exists(Name("", 3))); // not reached
    EXPECT_EQ(Pane(0), Name("S_", 2));
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 2);
    // After the loop the timer goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 2000));
}

TEST_F(WavesSeriesTest, NextVmSearchesThroughTheLibraryAndAsksTheLibrarysQuestion) {
    WriteSeries({SeriesKind::Ordinary, SeriesKind::Ordinary, SeriesKind::Ordinary, SeriesKind::Signal});
    int ticks = 0;
    TickPrompter prompter(&ticks);
    ScopedPrompter scoped(prompter);
    // A press before the command: the search asks after the first file that does not classify.
    QCoreApplication::postEvent(Viewport(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    ASSERT_TRUE(app_->ExecuteCommand(ids::kNextVm));
    EXPECT_EQ(prompter.texts, std::vector<std::string>{"Are you sure to exit loop?"});
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 2);
    // Without a press it finds the signal record and the document takes its path as title.
    prompter.texts.clear();
    ASSERT_TRUE(app_->ExecuteCommand(ids::kNextVm));
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 4);
    EXPECT_EQ(doc_->GetTitle(), Name("", 4));
}


TEST_F(WavesSeriesTest, MarkingCommandsTreatTheFileLeftAndLoadTheNext) {
    WriteSeries({SeriesKind::Ordinary, SeriesKind::Ordinary, SeriesKind::Ordinary, SeriesKind::Ordinary});
    ASSERT_TRUE(app_->ExecuteCommand(ids::kMarkAsVm));
    EXPECT_TRUE(Exists(Name("S_", 1)));
    EXPECT_FALSE(Exists(Name("", 1)));
    EXPECT_EQ(doc_->GetTitle(), "000002.sg2");
    ASSERT_TRUE(app_->ExecuteCommand(ids::kRemoveFile));
    EXPECT_FALSE(Exists(Name("", 2)));
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 3);
    ASSERT_TRUE(app_->ExecuteCommand(ids::kMarkAsNoise));
    EXPECT_TRUE(Exists(Name("X_", 3)));
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 4);
    // At the last file nothing is left behind.
    prompter_.Queue(PromptAnswer::No);
    ASSERT_TRUE(app_->ExecuteCommand(ids::kMarkAsAe));
    EXPECT_TRUE(Exists(Name("", 4)));
    EXPECT_EQ(doc_->GetWaveData()->GetEventNumber(), 4);
}
