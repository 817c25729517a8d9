// The acquisition control with the simulated digitizer and a host whose clock the test drives:
// timers tick only when the test moves the clock on, cells are a table, saves write SEG-2 files.
#include "acquisition/acquisition_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/wave_ad.h"
#include "core/value_sweep.h"
#include "formats/seg2.h"
#include "platform/beep.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// The defaulted comparison lets whole command lists be checked at once; the data pointer is not
// recorded.
struct Command {
    unsigned code;
    int arg;
    friend bool operator==(const Command&, const Command&) = default;
};

// The simulator with its commands written down; it can be told to stop delivering events.
class LoggedDevice : public QZ_WaveAD {
public:
    // The command is logged before it can be refused, so a failed acquisition still shows in the
    // log. With delivers off, other commands still reach the simulator.
    bool DeviceCommand(unsigned id, int arg, void* data) override {
        log.push_back({id, arg});
        if (id == kAdcAcquire && !delivers)
            return false;
        return QZ_WaveAD::DeviceCommand(id, arg, data);
    }
    int GetMaxEvents() override { return maxEvents; }
    // The acquisition commands only, in order.
    std::vector<Command> Commands() const { return log; }
    std::vector<Command> log;
    bool delivers = true;
    // The default of one event is what the long recording test is refused for; tests that need
    // more memory raise it.
    int maxEvents = 1;
};

// Runs everything on the test's own thread: timers tick inside Advance, posted tasks run inside
// RunPosted, and time is just the number in now.
class FakeHost : public AcquisitionHost {
public:
    using Cell = std::pair<int, int>;
    QZ_WaveAD* Device() override { return device; }
    // Starting a timer that already runs replaces its period and counts afresh from now.
    void StartTimer(int id, int ms) override { timers[id] = {ms, now + ms}; }
    void StopTimer(int id) override { timers.erase(id); }
    bool IsTimerRunning(int id) const override { return timers.count(id) != 0; }
    // Moves the clock without ticking any timer; those that fell due meanwhile tick in Advance.
    void WaitMs(int ms) override { now += ms; }
    // The fields count years from 1900 and months from 0, so this is 2024/03/05 07:08:09, the date
    // and time the saved header is checked against.
    std::tm LocalTime() override {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 7;
        t.tm_min = 8;
        t.tm_sec = 9;
        return t;
    }
    // Reads the number after the first "=", or from the start if there is none: "N=30" gives 30
    // and "L=1500, C=Falling" gives 1500. The unit factor is taken from the whole text. A cell
    // without a number, or one never set, gives 0.
    double CellNumber(int col, int row) override {
        const std::string text = cells[{col, row}];
        const std::size_t eq = text.find('=');
        const char* p = text.c_str() + (eq == std::string::npos ? 0 : eq + 1);
        float v = 0.0f;
        if (std::sscanf(p, "%f", &v) != 1)
            return 0.0;
        return v * GetUnitFactor(text.c_str());
    }
    std::string CellText(int col, int row) override { return cells[{col, row}]; }
    // Takes the leading number of a choice, so "17: 128(MS)" is 17 and "00:Soft" is 0.
    int CellChoice(int col, int row) override { return std::atoi(cells[{col, row}].c_str()); }
    void SetCellText(int col, int row, const std::string& text) override { cells[{col, row}] = text; }
    void SetCellPicture(int col, int row, int picture) override { pictures[{col, row}] = picture; }
    void SetCheck(int col, int row, int state) override { cells[{col, row}] = std::to_string(state); }
    void SetCellEditable(int col, int row) override { editable.push_back({col, row}); }
    bool SyncDisplay(int) override { return true; }
    void UpdateViews(long hint) override { hints.push_back(hint); }
    void ResetView() override { ++resets; }
    // Notes the path before writing, so failed saves are listed too, and then writes a real file
    // that the tests can find and read back.
    bool SaveEvent(const std::string& path) override {
        saved.push_back(path);
        return SaveSeg2(*device, path, 0, 0, device->saveFormat) != 0;
    }
    std::string AskSwitchSetupPath() override { return switchPath; }
    void Post(std::function<void()> task) override { posted.push_back(std::move(task)); }

    // The clock moves on by ms; every timer due on the way ticks, the earliest first.
    void Advance(long long ms) {
        // Timers due exactly at end still tick, since the search below starts from end + 1.
        const long long end = now + ms;
        for (;;) {
            // 0 means that no timer is due, so a timer needs an id other than 0. On equal times
            // the lower id goes first, because the map is ordered and the comparison is strict.
            int next = 0;
            long long at = end + 1;
            for (const auto& [id, t] : timers)
                if (t.due < at) {
                    at = t.due;
                    next = id;
                }
            if (next == 0)
                break;
            // A wait inside an earlier tick may have carried the clock past this due time; the
            // clock must not go back.
            now = std::max(now, at);
            // Set before the tick, because OnTimer may stop or restart the timer, and writing
            // afterwards would bring a stopped one back. The next due time counts from now, so
            // ticks missed during a wait are not made up. A period of 0 would keep this loop from
            // ending.
            timers[next].due = now + timers[next].period;
            control->OnTimer(next);
        }
        // A wait in the last tick may have passed end already; the later time stands.
        now = std::max(now, end);
    }
    void RunPosted() {
        // The queue is emptied before the tasks run, so a task may post another without disturbing
        // the loop; the new one waits for the next call.
        std::vector<std::function<void()>> tasks;
        tasks.swap(posted);
        for (auto& task : tasks)
            task();
    }
    std::string& At(int col, int row) { return cells[{col, row}]; }
    int Pic(int col, int row) { return pictures[{col, row}]; }
    int Count(long hint) const { return static_cast<int>(std::count(hints.begin(), hints.end(), hint)); }

    struct Timer {
        int period = 0;
        // An absolute time on the clock of now, not a remaining delay.
        long long due = 0;
    };
    QZ_WaveAD* device = nullptr;
    AcquisitionControl* control = nullptr;
    long long now = 0;
    std::map<int, Timer> timers;
    std::map<Cell, std::string> cells;
    std::map<Cell, int> pictures;
    std::vector<Cell> editable;
    std::vector<long> hints;
    int resets = 0;
    std::vector<std::string> saved;
    std::string switchPath;
    std::vector<std::function<void()>> posted;
};

class AcquisitionControlTest : public ::testing::Test {
protected:
    // The multi-record flag is static and outlives the control, so it is cleared here and again in
    // TearDown to keep the tests independent of their order.
    void SetUp() override {
        AcquisitionControl::ResetMultiRecordFlag();
        device_.OpenDevice(0);
        device_.PrepareAcquisition(1);
        host_.device = &device_;
        host_.control = &control_;
        // Cell (1, 21) holds the records per acquisition and (2, 22) the level and slope of the
        // first trigger.
        host_.At(1, 21) = "1";
        host_.At(2, 22) = "L=1500, C=Falling";
        control_.recordsPerAcquisition = 1;
    }
    void TearDown() override { AcquisitionControl::ResetMultiRecordFlag(); }
    // Automatic saving into the temporary folder, the next event numbered n.
    void SaveInto(const std::string& folder, int n) {
        control_.autoSave = 1;
        // File names are appended directly, so the folder must end in a separator.
        control_.saveFolder = folder;
        device_.eventNumber = n;
    }
    std::string Folder() const { return dir_.Path(); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.Path()))
            names.push_back(e.path().filename().string());
        // A directory is listed in no fixed order. With six-digit numbers the sorted names are in
        // event order, so the last one is the newest.
        std::sort(names.begin(), names.end());
        return names;
    }

    kelmu_test::TempFolder dir_;
    // Messages and beeps are caught here instead of reaching the user. Each catcher is declared
    // before its scope object and so outlives it.
    platform::ScriptedPrompter prompter_;
    platform::ScopedPrompter scopedPrompter_{prompter_};
    platform::CountingBeepSink beeps_;
    platform::ScopedBeepSink scopedBeeps_{beeps_};
    LoggedDevice device_;
    FakeHost host_;
    // Declared last because it is built on host_; it is also destroyed first, while host and
    // device still exist.
    AcquisitionControl control_{host_};
};

} // namespace

TEST_F(AcquisitionControlTest, StartTakesTheStackAndThePollPeriodFromTheCells) {
    struct Case {
        const char* stack;
        int records;
        int wantStack;
        int wantPeriod;
    } cases[] = {
        {"1", 1, 0, 100},        // one event is no stack
        {"0", 1, 0, 100},        //
        {"N=30", 1, 30, 100},    // the number after "="
        {"5", 40, 40, 100},      // a stack takes at least the records held in memory
        {"0", -4, 0, 1000},      // continuous multi-record mode polls every second
    };
    for (const Case& c : cases) {
        // Cell (1, 28) is the stack as typed. One control runs through all the cases, so each pass
        // also checks a start after a stop.
        host_.At(1, 28) = c.stack;
        control_.recordsPerAcquisition = c.records;
        control_.StartAcquisition();
        EXPECT_EQ(control_.stackCount, c.wantStack) << c.stack << " " << c.records;
        ASSERT_TRUE(host_.IsTimerRunning(kTimerAcquire));
        EXPECT_EQ(host_.timers[kTimerAcquire].period, c.wantPeriod) << c.records;
        EXPECT_EQ(device_.GetDeviceState(), kAdcArmed);
        EXPECT_EQ(control_.runState, 1);
        // The caption names what the next press does: "Pause" while running, "Run.." when stopped.
        EXPECT_EQ(host_.At(2, 29), "Pause");
        EXPECT_EQ(host_.Pic(2, 29), kPictureAcquiring);
        control_.StopAcquisition();
        EXPECT_FALSE(host_.IsTimerRunning(kTimerAcquire));
        EXPECT_EQ(control_.runState, 2);
        EXPECT_EQ(host_.At(2, 29), "Run..");
        EXPECT_EQ(host_.Pic(2, 29), kPictureStopped);
    }
}

TEST_F(AcquisitionControlTest, SingleEventsStopAfterOneUnlessContinuous) {
    SaveInto(Folder(), 7);
    control_.StartAcquisition();
    // The path is already set at the start, before any event has arrived.
    EXPECT_EQ(device_.GetPathName(), Folder() + "000007.sg2");
    // One poll period: the first tick takes and saves event 7, and without continuous mode it also
    // ends the polling.
    host_.Advance(100);
    EXPECT_FALSE(host_.IsTimerRunning(kTimerAcquire));
    EXPECT_EQ(Files(), std::vector<std::string>{"000007.sg2"});
    EXPECT_EQ(device_.eventNumber, 8);
    EXPECT_EQ(host_.At(1, 29), "8");
    EXPECT_STREQ(device_.GetFileHeader()->ACQUISITION_DATE, "2024/03/05");
    EXPECT_STREQ(device_.GetFileHeader()->ACQUISITION_TIME, "07:08:09");
    // What was saved is the event: twelve traces of 2048 samples.
    QZ_WaveDataSeg2 back;
    ASSERT_TRUE(back.Read(Folder() + "000007.sg2", 1, 0, 0));
    EXPECT_EQ(back.GetTraceCount(), 12);
    EXPECT_EQ(back.GetTraceSampleCount(1), 2048);

    control_.continuous = 1;
    control_.StartAcquisition();
    // Ten ticks of 100 ms save events 8 to 17. With event 7 that makes 11 files, and 11 redraws in
    // all.
    host_.Advance(1000);
    control_.StopAcquisition();
    EXPECT_EQ(Files().size(), 11u);
    EXPECT_EQ(Files().back(), "000017.sg2");
    EXPECT_EQ(host_.Count(781), 11);
}

// In a series the name holds the event number and then the step: event 7 at step 2 is S07_000002.
// With 5 channels step 4 is the last, and just there the number moves on to 8.
TEST_F(AcquisitionControlTest, SavedNamesFollowTheSwitchStep) {
    struct Case {
        int step;
        int channels;
        const char* name;
        int next;
    } cases[] = {
        {0, 0, "000007.sg2", 8},
        {2, 5, "S07_000002.sg2", 7}, // the event number before the step, as the program always named them
        {4, 5, "S07_000004.sg2", 8}, // the last step of the series moves the number on
    };
    for (const Case& c : cases) {
        SaveInto(Folder(), 7);
        device_.switchChannelCount = c.channels;
        control_.switchStep = c.step;
        device_.ResetBuffers(0);
        // The event is taken straight from the device, so the save is tested without timers.
        ASSERT_TRUE(device_.DeviceCommand(kAdcAcquire, 0, nullptr));
        EXPECT_EQ(control_.SaveAcquiredEvent(1), 1);
        EXPECT_TRUE(fs::exists(dir_ / c.name)) << c.name;
        EXPECT_EQ(device_.eventNumber, c.next) << c.name;
    }
}

// The step is the stack divided by 20 in whole numbers: 100 gives 5 events for each redraw, 30
// gives 1. After four ticks the counts are 20 and 4.
TEST_F(AcquisitionControlTest, StacksAreRedrawnEveryTwentiethOfTheirCount) {
    struct Case {
        const char* stack;
        int eventsPerRedraw;
    } cases[] = {{"100", 5}, {"30", 1}};
    for (const Case& c : cases) {
        // The host is shared by both cases, so the redraws of the first must not be counted in the
        // second.
        host_.hints.clear();
        host_.At(1, 28) = c.stack;
        control_.continuous = 1;
        control_.StartAcquisition();
        // Each tick takes events until the views were redrawn.
        host_.Advance(100);
        EXPECT_EQ(device_.GetAcquiredCount(), c.eventsPerRedraw) << c.stack;
        EXPECT_EQ(host_.Count(781), 1);
        host_.Advance(300);
        EXPECT_EQ(device_.GetAcquiredCount(), 4 * c.eventsPerRedraw) << c.stack;
        EXPECT_EQ(host_.At(2, 28), std::to_string(4 * c.eventsPerRedraw));
        control_.StopAcquisition();
    }
}

TEST_F(AcquisitionControlTest, MultiRecordModeBeepsReadsStoredEventZeroAndStops) {
    control_.recordsPerAcquisition = 3;
    host_.At(1, 28) = "0";
    control_.StartAcquisition();
    // Drops the commands sent while starting, so that those of the tick remain.
    device_.log.clear();
    host_.Advance(100);
    EXPECT_EQ(beeps_.Defaults(), 1);
    // The simulator keeps nothing in memory: event 0 on the tick, event 0 again on the read-back.
    EXPECT_EQ(device_.Commands(), (std::vector<Command>{{kAdcReadStored, 0}, {kAdcReadStored, 0}}));
    EXPECT_EQ(host_.Count(783), 1);
    EXPECT_FALSE(host_.IsTimerRunning(kTimerAcquire));
    EXPECT_EQ(host_.At(2, 29), "  ");

    control_.continuous = 1;
    control_.StartAcquisition();
    host_.Advance(300);
    // One beep from the single run above and three from the ticks at 100, 200 and 300 ms.
    EXPECT_EQ(beeps_.Defaults(), 4);
    EXPECT_TRUE(host_.IsTimerRunning(kTimerAcquire));
    EXPECT_EQ(host_.At(2, 29), "Pause");
}

// The last channel receives its step command but no acquisition, so four channels give three
// events and three beeps. The log is not cleared beforehand, so SetUp must not send commands
// through DeviceCommand.
TEST_F(AcquisitionControlTest, ASeriesOfFourChannelsTakesEventsAtStepsZeroToTwo) {
    device_.switchChannelCount = 4;
    control_.ToggleSeries();
    EXPECT_EQ(host_.At(2, 32), "Stop");
    EXPECT_EQ(host_.Pic(2, 32), kPictureSeriesRunning);
    EXPECT_EQ(control_.runState, 1);
    // Far more time than the steps need, so a series that failed to stop would show up as extra
    // commands.
    host_.Advance(1000);
    EXPECT_EQ(device_.Commands(), (std::vector<Command>{{kAdcSeriesStep, 0},
                                                        {kAdcAcquire, 0},
                                                        {kAdcSeriesStep, 1},
                                                        {kAdcAcquire, 0},
                                                        {kAdcSeriesStep, 2},
                                                        {kAdcAcquire, 0},
                                                        {kAdcSeriesStep, 3}}));
    EXPECT_FALSE(host_.IsTimerRunning(kTimerSeries));
    EXPECT_EQ(host_.At(2, 32), "Start");
    EXPECT_EQ(host_.Pic(2, 32), kPictureSeriesStopped);
    EXPECT_EQ(control_.runState, 2);
    EXPECT_EQ(control_.switchStep, 0);
    EXPECT_EQ(beeps_.Defaults(), 3);
}

TEST_F(AcquisitionControlTest, RepeatedSeriesRestartUntilToggledOff) {
    device_.switchChannelCount = 2;
    // Cell (1, 33) is the time between steps, (2, 33) the time between series and (1, 29) the next
    // event number; the button reads all three.
    host_.At(1, 33) = "100 ms";
    host_.At(2, 33) = "1 s";
    host_.At(1, 29) = "3";
    control_.RunSeriesButton();
    EXPECT_EQ(control_.seriesInterval, 100);
    EXPECT_EQ(control_.repeatInterval, 1000);
    EXPECT_EQ(device_.eventNumber, 3);
    EXPECT_EQ(host_.At(2, 32), "..Stop");
    host_.Advance(150);
    // Two channels: one step, then the step command for the last one.
    EXPECT_FALSE(host_.IsTimerRunning(kTimerSeries));
    EXPECT_EQ(host_.At(2, 32), "Stop Auto");
    // The clock is now at 1020 ms: just past the repeat interval of 1000, but before the new
    // series takes its first step at 1100.
    host_.Advance(870);
    EXPECT_TRUE(host_.IsTimerRunning(kTimerSeries)); // timer 3 started the next series
    // The second press must stop both timers; with the repeat timer left running, the series would
    // come back.
    control_.RunSeriesButton();
    EXPECT_EQ(host_.At(2, 32), "..Start");
    EXPECT_FALSE(host_.IsTimerRunning(kTimerSeries));
    EXPECT_FALSE(host_.IsTimerRunning(kTimerAutoSeries));

    // Without switch channels the repeat timer ends itself.
    device_.switchChannelCount = 0;
    control_.ToggleAutoSeries();
    host_.Advance(2000);
    EXPECT_FALSE(host_.IsTimerRunning(kTimerAutoSeries));
}

TEST_F(AcquisitionControlTest, ASeriesStepWaitsTwentyPollPeriodsForADeviceThatStoppedDelivering) {
    device_.switchChannelCount = 4;
    device_.delivers = false;
    control_.ToggleSeries();
    host_.Advance(100);
    // One tick at 100 ms, then twenty waits of 100 ms inside that tick. WaitMs moves the clock,
    // and Advance keeps the later time.
    EXPECT_EQ(host_.now, 100 + 20 * 100);
    EXPECT_EQ(control_.switchStep, 1);
    // The series goes on with its next step.
    EXPECT_TRUE(host_.IsTimerRunning(kTimerSeries));
    device_.delivers = true;
    // The tick due at 200 ms is overdue and comes at once, at 2100; the remaining steps now get
    // their events.
    host_.Advance(200);
    EXPECT_EQ(control_.switchStep, 0);
    EXPECT_FALSE(host_.IsTimerRunning(kTimerSeries));
}

TEST_F(AcquisitionControlTest, SetupTakesTriggersPretriggerAndRecords) {
    host_.At(1, 22) = "3";
    host_.At(2, 22) = "L=900, C=Rising";
    host_.At(1, 23) = "2";
    // A second trigger with an empty text gets level 50 and a rising slope.
    host_.At(2, 23) = "";
    host_.At(1, 19) = "256";
    ASSERT_TRUE(control_.ApplyAcquisitionSetup());
    // A reference to the device's own table, so the checks after the second setup see the new
    // values through it.
    const auto& t = device_.GetTriggerTable();
    EXPECT_EQ(t[0].source, 3);
    EXPECT_EQ(t[0].level, 900);
    EXPECT_EQ(t[0].slope, "Rising");
    EXPECT_EQ(t[1].source, 2);
    EXPECT_EQ(t[1].level, 50);
    EXPECT_EQ(t[1].slope, "Rising");
    EXPECT_EQ(device_.GetPretrigger(), 256);
    EXPECT_EQ(device_.GetDeviceState(), kAdcIdle);
    EXPECT_EQ(host_.resets, 1);
    EXPECT_EQ(host_.Count(271), 1);
    EXPECT_FALSE(AcquisitionControl::MultiRecordFlag());

    // An unreadable text sets the first trigger to 1500 and falling; it does not keep the 900 and
    // rising from before.
    host_.At(2, 22) = "no level";
    ASSERT_TRUE(control_.ApplyAcquisitionSetup());
    EXPECT_EQ(t[0].level, 1500);
    EXPECT_EQ(t[0].slope, "Falling");
}

TEST_F(AcquisitionControlTest, LongRecordingIsRefusedByTheSimulatorsOneEventMemory) {
    host_.At(0, 27) = "1";
    control_.continuous = 1;
    // The refusal must also undo the request: the records, the long recording check and the
    // continuous mode all go back, so cells and control agree again.
    EXPECT_FALSE(control_.RunSetupButton(true));
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{
                                     "Number of events greater than the maximum number, 1,  the onboard memory allowed!"});
    EXPECT_EQ(host_.At(1, 21), "1");
    EXPECT_EQ(control_.recordsPerAcquisition, 1);
    EXPECT_EQ(host_.At(1, 18), "17: 128(MS)");
    EXPECT_EQ(host_.At(1, 22), "00:Soft");
    EXPECT_EQ(host_.At(0, 27), "0");
    EXPECT_EQ(control_.continuous, 0);
    // The run button stays blank, so it does nothing.
    EXPECT_EQ(host_.At(2, 29), "");
    // The button acts by its caption, and a refused setup leaves that blank.
    control_.RunRunButton();
    EXPECT_EQ(control_.runState, 0);
}

TEST_F(AcquisitionControlTest, ASecondContinuousMultiRecordSetupOfADigitizerIsRefused) {
    device_.deviceName = "GAGE Razor";
    device_.maxEvents = 16;
    // A negative count asks for continuous multi-record mode. The first setup sets the static
    // flag, and the second is refused because it finds the flag set.
    host_.At(1, 21) = "-4";
    ASSERT_TRUE(control_.RunSetupButton(false));
    EXPECT_TRUE(AcquisitionControl::MultiRecordFlag());
    EXPECT_EQ(host_.At(2, 29), "Run..");
    EXPECT_EQ(host_.Pic(2, 29), kPictureAcquiring);
    EXPECT_FALSE(control_.RunSetupButton(false));
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Contineous multi-mode setup not allowed! Restart Kelmu_CS!!"});
    // The refusal clears both the request and the flag.
    EXPECT_EQ(host_.At(1, 21), "0");
    EXPECT_FALSE(AcquisitionControl::MultiRecordFlag());
}

TEST_F(AcquisitionControlTest, TheRunButtonKeepsTheTypedStack) {
    // The setup comes first because it gives the run button the caption without which a press does
    // nothing.
    ASSERT_TRUE(control_.RunSetupButton(false));
    host_.At(1, 28) = "4";
    control_.RunRunButton();
    EXPECT_EQ(control_.stackCount, 4);
    EXPECT_EQ(control_.runState, 1);
    // The same button stops the run, and the typed stack must survive both presses.
    control_.RunRunButton();
    EXPECT_EQ(control_.runState, 2);
    EXPECT_EQ(host_.At(1, 28), "4");
}

TEST_F(AcquisitionControlTest, ModeChoicesAndSwitchChannelButtons) {
    struct Mode {
        int option;
        int maxEvents;
        // Negative results mean continuous mode. Options 3 to 5 cap the device's memory at 2048,
        // 4096 and 8192: option 5 gives -8192 for 9000 events but -100 for 100.
        int records;
    } modes[] = {{0, 1, 1}, {1, 1, 1}, {1, 64, 64}, {2, 64, -1}, {3, 1, -1}, {3, 9000, -2048},
                 {4, 9000, -4096}, {5, 9000, -8192}, {5, 100, -100}};
    for (const Mode& m : modes)
        EXPECT_EQ(AcquisitionControl::RecordsForMode(m.option, m.maxEvents), m.records) << m.option;

    device_.switchChannelCount = 4;
    device_.log.clear();
    EXPECT_EQ(control_.SelectSwitchChannel(2), 2);
    EXPECT_EQ(device_.Commands(), (std::vector<Command>{{kAdcSeriesStep, 2}}));
    // The step after 2 of four channels would be the last: the next series starts from 0.
    EXPECT_EQ(control_.switchStep, 0);
    // The step sent is 1, and the one kept for the series is 1 + 1 = 2, which is still before the
    // last channel, 3.
    control_.SelectSwitchChannel(1);
    EXPECT_EQ(control_.switchStep, 2);
}

TEST_F(AcquisitionControlTest, LoadingASwitchSetupMovesToTheLastChannel) {
    const std::string set = kelmu_test::WriteText(
        dir_ / "bench.set", "SWITCH_DEF\nbench\n-\n-\nGPIB0=0\nGPIB_ADDR=5\nCHANNELS=3\n----\n"
                                   "NAME: A\nCMD1 1,A\n-\nNAME: B\nCMD1 1,B\n-\nNAME: C\nCMD1 1,C\n");
    platform::ScriptedFileDialogs dialogs;
    platform::ScopedFileDialogs scoped(dialogs);
    dialogs.QueueFile(set); // the simulator asks for its file itself
    control_.runState = 2;
    device_.log.clear();
    control_.LoadSwitchSetup();
    // Taken from the device after loading, so the expected last step follows from the file that
    // was read.
    const int n = device_.switchChannelCount;
    ASSERT_GT(n, 1);
    EXPECT_EQ(device_.Commands(), (std::vector<Command>{{kAdcLoadSwitchSetup, 0}, {kAdcSeriesStep, n - 1}}));
    EXPECT_EQ(host_.At(2, 32), "Start");
    // These are the two interval cells of the series, opened for typing once a switch setup is
    // loaded.
    EXPECT_EQ(host_.editable, (std::vector<FakeHost::Cell>{{1, 33}, {2, 33}}));
    EXPECT_EQ(control_.runState, 0);

    // A cancelled file choice must leave the run state alone, whereas the successful load above
    // set it to 0.
    dialogs.QueueCancel();
    control_.runState = 2;
    control_.LoadSwitchSetup();
    EXPECT_EQ(control_.runState, 2);
}

TEST_F(AcquisitionControlTest, OnlyTheArmedDevicesOwnNotificationsSaveAnEvent) {
    SaveInto(Folder(), 1);
    control_.AttachDevice(device_);
    // Idle: a notification finds nothing to do.
    device_.Notify(kAdcSeriesStep, 0, "");
    host_.RunPosted();
    EXPECT_TRUE(Files().empty());

    control_.recordsPerAcquisition = 1;
    control_.StartAcquisition();
    // With polling off, a saved file can come from the notification alone.
    host_.StopTimer(kTimerAcquire);
    // Another message number is no notification of the device.
    EXPECT_EQ(control_.OnDeviceNotification(0x0200, 5, ""), 0);
    device_.Notify(kAdcSeriesStep, 2, "");
    EXPECT_TRUE(Files().empty()); // not before the control's own thread runs it
    // Exactly one task: the foreign message before it posted nothing.
    ASSERT_EQ(host_.posted.size(), 1u);
    host_.RunPosted();
    EXPECT_EQ(Files(), std::vector<std::string>{"000001.sg2"});
}

TEST_F(AcquisitionControlTest, NotificationsAfterTheControlWentAreDropped) {
    // A separate host that outlives the control, so its queue can be examined after the control is
    // gone.
    FakeHost host;
    host.device = &device_;
    {
        AcquisitionControl control(host);
        control.AttachDevice(device_);
        device_.ResetBuffers(0);
        // Leaves a task in the queue while the control still exists; it runs after the control's
        // end and must not touch it.
        device_.Notify(kAdcSeriesStep, 0, "");
    }
    device_.Notify(kAdcSeriesStep, 0, "");
    // The notification sent after the control's end added nothing.
    EXPECT_EQ(host.posted.size(), 1u);
    host.RunPosted();
    EXPECT_TRUE(host.hints.empty());
}

TEST_F(AcquisitionControlTest, AFailedSaveIsSaidOnceAndEndsAutomaticSaving) {
    // The folder does not exist, so the write itself fails.
    SaveInto(dir_ / "absent/", 1);
    // The automatic saving check is ticked first, so that its clearing can be seen.
    host_.At(0, 29) = "1";
    control_.continuous = 1;
    control_.StartAcquisition();
    // Ten polls but one message: the first failure turns automatic saving off in the control, the
    // cell and the device, so later events are not tried.
    host_.Advance(1000);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Failure to save " + (dir_ / "absent/000001.sg2")});
    EXPECT_EQ(control_.autoSave, 0);
    EXPECT_EQ(host_.At(0, 29), "0");
    EXPECT_FALSE(device_.autoSave);
    // Polling goes on.
    EXPECT_TRUE(host_.IsTimerRunning(kTimerAcquire));
    EXPECT_EQ(host_.Count(781), 10);
}
