// Acquisition in the program's waveform window, offscreen: File > New with an ".adc" set-up makes
// an acquisition document whose options sheet has the A/D rows; the mouse sets it up, runs it and
// steps switch series; the serial port's settings dialog answers with its line-setting word.
#include "acquisition/serial_port.h"
#include "acquisition/ui/grid_uti_view.h"
#include "acquisition/ui/serial_port_dialog.h"
#include "acquisition/wave_ad.h"
#include "gui/modal_script.h"
#include "gui/wave_window_fixture.h"
#include "platform/qt/grid_ctrl.h"
#include "platform/status.h"
#include "support/pty_pair.h"
#include "plot/ui/session_document.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>

#include <filesystem>

#include <termios.h>

namespace {

using namespace wave_window;
namespace fs = std::filesystem;

// A set-up of the kind a digitizer's installation writes: no network line, two depths with their
// pre-triggers, rates in ns, the channel rows, two triggers and the SEG-2 format.
const char* kAdc = "WAVE_AD CONFIGERATION\n"
                   "sim\n"
                   "no network\n"
                   "DEPTH_COUNTS=2\n"
                   "0 1024 100\n"
                   "1 2048 200\n"
                   "DEPTH_INDEX=1\n"
                   "-\n"
                   "FREQ_COUNTS=3\n"
                   "0 20\n"
                   "1 50\n"
                   "2 100\n"
                   "FREQ_INDEX=1\n"
                   "-\n"
                   "RANGE_COUNTS=3\n"
                   "0 50\n"
                   "1 100\n"
                   "2 200\n"
                   "RANGE_INDEX=1\n"
                   "-\n"
                   "-\n"
                   "0 1 16 0 2 0 0 A\n"
                   "1 1 16 0 2 0 0 B\n"
                   "end\n"
                   "MODE=dual\n"
                   "TRG: Chn Level=30 Condition=Rising\n"
                   "TRG: Chn2 [1] Level=40\n"
                   "PRETRG=150\n"
                   "SEG2=int32\n";

class AcquisitionWindowTest : public WaveWindowTest {
protected:
    void SetUp() override {
        WaveWindowTest::SetUp();
        AcquisitionControl::ResetMultiRecordFlag();
    }
    void TearDown() override {
        AcquisitionControl::ResetMultiRecordFlag();
        WaveWindowTest::TearDown();
    }
    // File > New with the set-up; the new window's panel in pane_, false when none came.
    bool NewAcquisition() {
        dialogs_.QueueFile(kelmu_test::WriteText(dir_ / "sim.adc", kAdc));
        // The program's own status panes are in place by now.
        platform::ScopedStatusSink status(status_);
        if (!app_->ExecuteCommand(ids::kFileNew))
            return false;
        auto* frame = dynamic_cast<CWaveFrame*>(app_->MainWindow()->ActiveChildFrame());
        if (!frame || frame == frame_)
            return false;
        newFrame_ = frame;
        pane_ = qobject_cast<CGridUtiView*>(frame->LowerLeftTabs()->widget(0));
        if (!pane_)
            return false;
        frame->GetUtilityGrid(1);
        frame->MainSplitter()->setSizes({700, 700});
        QTest::qWait(20);
        Grid().SetSheetNumber(0);
        return true;
    }
    CGridUtility& Grid() const { return *pane_->GetGrid(); }
    QZ_WaveAD* Device() const { return dynamic_cast<QZ_WaveAD*>(Grid().Target()); }
    void Click(int col, int row) {
        QRect r;
        QTableView* t = pane_->GridWindow()->TableFor(col, row, &r);
        ASSERT_NE(t, nullptr);
        const QModelIndex i = t->model()->index(row + 1, col + 1);
        t->scrollTo(i);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(i).center());
    }
    std::string Text(int col, int row) const { return Grid().QuickGetText(col, row); }
    int Picture(int col, int row) const { return Grid().GetCell(col, row).picture; }

    kelmu_test::TempFolder dir_;
    platform::RecordingStatusSink status_;
    CWaveFrame* newFrame_ = nullptr;
    CGridUtiView* pane_ = nullptr;
};

} // namespace

TEST_F(AcquisitionWindowTest, FileNewMakesAnAcquisitionDocumentWithTheADRows) {
    ASSERT_TRUE(NewAcquisition());
    ASSERT_FALSE(dialogs_.FileRequests().empty());
    EXPECT_EQ(dialogs_.FileRequests().back().title, "Load cinfiger file for A/D device");
    EXPECT_EQ(dialogs_.FileRequests().back().filter, "Configer file(*.adc)|*.adc||");
    using Texts = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(status_.Texts(), (Texts{{0, "Initializing A/D system, it may take several minutes. Wait!!!"},
                                      {1, "Simulator"},
                                      {0, "A/D system (simulation) ready for aquisition!"}}));
    QZ_WaveAD* device = Device();
    ASSERT_NE(device, nullptr);
    // The simulator's channels and depth; the set-up's pre-trigger and save format.
    EXPECT_EQ(device->GetTraceCount(), 12);
    EXPECT_EQ(device->GetTraceSampleCount(0), 2048);
    EXPECT_EQ(device->GetPretrigger(), 150);
    EXPECT_EQ(device->saveFormat, 2);
    EXPECT_NE(device->GetLocator(), nullptr);

    const std::pair<int, const char*> titles[] = {
        {14, "Range"}, {15, "Coupling"}, {16, "Impedance"}, {18, "Depth"}, {19, "Pre. Trig."},
        {20, "S. Frequency"}, {21, "M-Record"}, {22, "Trigger"}, {23, "C.Tri-1"}, {26, "C.Tri-4"},
        {28, "Stack num"}, {30, "Patah.."}, {32, "Switch"}, {33, "Interv."}};
    for (const auto& [row, title] : titles)
        EXPECT_EQ(Text(0, row), title) << row;
    EXPECT_EQ(Text(1, 14), "2: 200 mVp-p"); // the simulator's range entry of the set-up's table
    EXPECT_EQ(Text(1, 18), "01: 2(KS)");
    EXPECT_EQ(Text(1, 19), "150");
    EXPECT_EQ(Text(1, 20), "02: 100.00 ns");
    EXPECT_EQ(Text(2, 22), "L=30, C=Rising");
    EXPECT_EQ(Text(1, 23), "02:Chn02");
    EXPECT_EQ(Text(1, 27), "Setup/Start");
    EXPECT_EQ(Text(2, 27), "LongRCD");
    EXPECT_EQ(Text(1, 33), "100 ms");
    EXPECT_EQ(Text(2, 33), "0 s");
    EXPECT_EQ(Text(2, 29), "");
}

TEST_F(AcquisitionWindowTest, SetupThenRunSavesNumberedEventsUntilPause) {
    ASSERT_TRUE(NewAcquisition());
    // The run button does nothing before a set-up.
    Click(2, 29);
    EXPECT_EQ(Text(2, 29), "");
    Click(1, 27);
    EXPECT_EQ(Text(2, 29), "Run..");
    EXPECT_EQ(Picture(2, 29), kPictureAcquiring);

    dialogs_.QueueFolder(dir_.Path());
    Click(0, 30); // "Patah.." chooses the folder and turns automatic saving on
    EXPECT_EQ(Text(1, 30), dir_.Path());
    EXPECT_EQ(Text(0, 29), "1");
    Click(0, 27); // "Continuous mode"
    EXPECT_EQ(Grid().Acquisition().continuous, 1);

    Click(2, 29);
    EXPECT_EQ(Text(2, 29), "Pause");
    EXPECT_EQ(Picture(2, 29), kPictureAcquiring);
    EXPECT_TRUE(Grid().IsTimerRunning(kTimerAcquire));
    QTest::qWait(450);
    Click(2, 29);
    EXPECT_EQ(Text(2, 29), "Run..");
    EXPECT_EQ(Picture(2, 29), kPictureStopped);
    EXPECT_FALSE(Grid().IsTimerRunning(kTimerAcquire));

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.Path()))
        if (e.path().extension() == ".sg2")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "000000.sg2");
    EXPECT_EQ(Device()->eventNumber, static_cast<int>(names.size()));
    EXPECT_EQ(SessionDocument::Of(pane_)->GetPathName(), dir_ / names.back());
}

TEST_F(AcquisitionWindowTest, TheSeriesButtonNamesWhatAClickWouldDo) {
    ASSERT_TRUE(NewAcquisition());
    Click(2, 32);
    EXPECT_EQ(Text(2, 32), "Stop");
    EXPECT_EQ(Picture(2, 32), kPictureSeriesRunning);
    Click(2, 32);
    EXPECT_EQ(Text(2, 32), "Start");
    EXPECT_EQ(Picture(2, 32), kPictureSeriesStopped);

    // Repeated series: the button starts and stops both timers; between series it says how to stop.
    Device()->switchChannelCount = 2;
    Grid().SetCellText(2, 33, "1 s");
    Click(2, 32);
    EXPECT_EQ(Text(2, 32), "..Stop");
    EXPECT_TRUE(Grid().IsTimerRunning(kTimerAutoSeries));
    QTest::qWait(300);
    EXPECT_EQ(Text(2, 32), "Stop Auto");
    EXPECT_FALSE(Grid().IsTimerRunning(kTimerSeries));
    Click(2, 32);
    EXPECT_EQ(Text(2, 32), "..Start");
    EXPECT_FALSE(Grid().IsTimerRunning(kTimerAutoSeries));
}

TEST_F(AcquisitionWindowTest, ThePortDialogAnswersWithTheWordOfItsChoices) {
    kelmu_test::PtyPair pty;
    ASSERT_FALSE(pty.Path().empty());
    QZ_comm port;
    ASSERT_EQ(port.OpenPath(pty.Path()), 0);

    // Preset from the port just opened: OK gives the opening word back.
    unsigned shown = 0;
    AnswerNextModal([&](QDialog& dialog) {
        auto* d = dynamic_cast<SerialPortDialog*>(&dialog);
        ASSERT_NE(d, nullptr);
        shown = d->Word();
        dialog.accept();
    });
    port.ConfigDialog();
    EXPECT_EQ(shown, QZ_comm::kDefaultSettings);

    // 19200 baud, two stop bits, XON/XOFF on.
    AnswerNextModal([&](QDialog& dialog) {
        auto* d = dynamic_cast<SerialPortDialog*>(&dialog);
        ASSERT_NE(d, nullptr);
        d->Field(0)->setCurrentIndex(d->Field(0)->findText("19200"));
        d->Field(1)->setCurrentIndex(d->Field(1)->findText("2"));
        d->Field(8)->setCurrentIndex(d->Field(8)->findText("On"));
        shown = d->Word();
        dialog.accept();
    });
    port.ConfigDialog();
    EXPECT_EQ(shown, 0x1A225139u);
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_NE(t.c_iflag & IXON, 0u);

    // Cancel changes nothing.
    AnswerNextModal([&](QDialog& dialog) {
        auto* d = dynamic_cast<SerialPortDialog*>(&dialog);
        ASSERT_NE(d, nullptr);
        d->Field(0)->setCurrentIndex(d->Field(0)->findText("300"));
        dialog.reject();
    });
    EXPECT_EQ(port.ConfigDialog(), 0);
    ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
}
