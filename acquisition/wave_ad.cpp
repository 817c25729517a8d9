/*
 * Implements an acquisition record that keeps a digitizer's tables and channel settings and can
 * produce synthetic waveforms itself. LoadConfig fills the settings from a text file, while
 * OpenDevice sets up twelve simulated channels. PrepareAcquisition then builds traces and headers
 * from the chosen depth, rate and ranges, ResetBuffers arms the record, and Acquire, reached
 * through DeviceCommand, writes the samples. Event times count from one process-wide clock that
 * the first preparation starts. The functions at the end turn table entries and channel settings
 * into list texts.
 */
#include "acquisition/wave_ad.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "acquisition/instrument_drivers.h"
#include "acquisition/io_util.h"
#include "core/crand.h"
#include "core/path_dialogs.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"

namespace {

constexpr int kLineCapacity = 256;

std::int64_t SteadyTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The integer after the key; false without the key or a number there.
bool IntAfter(const char* line, const char* key, int& value) {
    // A failed scan leaves value as it was, so callers may preset it. Blanks after the key are
    // skipped: "DEPTH_INDEX= 3" gives 3.
    const char* p = std::strstr(line, key);
    return p && std::sscanf(p + std::strlen(key), "%d", &value) == 1;
}

// A count read from the file: negative counts read as 0.
int CountAfter(const char* line, const char* key, int previous) {
    // Without the key or a number the table's present count is returned, and LoadConfig then still
    // reads that many rows.
    int n = previous;
    if (IntAfter(line, key, n))
        return std::max(n, 0);
    return previous;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

} // namespace

// One clock serves all records of the process, so events of different records share the same time
// zero. It is created on the first call.
AcquisitionClock& ProcessAcquisitionClock() {
    static AcquisitionClock clock;
    return clock;
}

QZ_WaveAD::QZ_WaveAD(AELocator* locator) : QZ_WaveDataAE(locator) {
    // Depths double from 1024 samples at index 0 to 134217728 at index 17, which still fits an
    // int.
    for (int i = 0; i < 18; ++i)
        depthTable[static_cast<std::size_t>(i)] = 1024 << i;
    const int ranges[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
    std::copy(std::begin(ranges), std::end(ranges), rangeTable.begin());
    // Sample intervals in nanoseconds, from 10 ns to 0.1 s. LoadConfig converts rates to the same
    // unit and RateText relies on it.
    const float intervals[] = {10,      20,      50,     100,    200,    500,    1000,   2000,
                               5000,    10000,   20000,  50000,  100000, 200000, 500000, 1000000,
                               2000000, 5000000, 1.0e7f, 2.0e7f, 5.0e7f, 1.0e8f};
    std::copy(std::begin(intervals), std::end(intervals), intervalTable.begin());
    SetModCount(1);
    saveFormat = 1;
    eventNumber = 0;
}

QZ_WaveAD::~QZ_WaveAD() = default;

const char* QZ_WaveAD::GetRuntimeClassName() const {
    return "QZ_WaveAD";
}

// ---- Channel settings ----

void QZ_WaveAD::SetDepthIndex(int index) {
    // The bound is the number of rows in use, not the table's capacity. A bad index is ignored and
    // the old choice stays, which lets LoadConfig pass on an index straight from the file.
    if (index >= 0 && index < depthCount)
        depthIndex = index;
}

void QZ_WaveAD::SetRateIndex(int index) {
    if (index >= 0 && index < rateCount)
        rateIndex = index;
}

void QZ_WaveAD::SetChannelRange(int channel, int index) {
    if (channel >= 0 && channel < kMaxChannels && index >= 0 && index < rangeCount)
        channels[static_cast<std::size_t>(channel)].rangeIndex = index;
}

void QZ_WaveAD::SetChannelCoupling(int channel, int code) {
    if (channel >= 0 && channel < kMaxChannels && code >= 0 && code < GetCouplingCount())
        channels[static_cast<std::size_t>(channel)].coupling = code;
}

void QZ_WaveAD::SetChannelImpedance(int channel, int code) {
    if (channel >= 0 && channel < kMaxChannels && code >= 0 && code < GetImpedanceCount())
        channels[static_cast<std::size_t>(channel)].impedance = code;
}

int QZ_WaveAD::GetChannelRange(int channel) {
    return channel >= 0 && channel < kMaxChannels ? channels[static_cast<std::size_t>(channel)].rangeIndex
                                                  : 0;
}

int QZ_WaveAD::GetChannelCoupling(int channel) {
    return channel >= 0 && channel < kMaxChannels ? channels[static_cast<std::size_t>(channel)].coupling : 0;
}

int QZ_WaveAD::GetChannelImpedance(int channel) {
    return channel >= 0 && channel < kMaxChannels ? channels[static_cast<std::size_t>(channel)].impedance : 0;
}

int QZ_WaveAD::GetDepthAt(int i) {
    return i >= 0 && i < kMaxTable ? depthTable[static_cast<std::size_t>(i)] : 0;
}

int QZ_WaveAD::GetRangeAt(int i) {
    return i >= 0 && i < kMaxTable ? rangeTable[static_cast<std::size_t>(i)] : 0;
}

float QZ_WaveAD::GetIntervalAt(int i) {
    return i >= 0 && i < kMaxTable ? intervalTable[static_cast<std::size_t>(i)] : 0.0f;
}

int QZ_WaveAD::GetChannelRangeMv(int channel) {
    // A channel outside the array reads as index 0 and so yields the first range, 10 mV with the
    // built-in table, and not 0.
    return GetRangeAt(GetChannelRange(channel));
}

int QZ_WaveAD::GetChannelDelay(int channel) {
    return channel >= 0 && channel < kMaxChannels ? channels[static_cast<std::size_t>(channel)].delay : 0;
}

int QZ_WaveAD::GetDefaultPretrigger() const {
    return depthIndex >= 0 && depthIndex < kMaxTable
               ? pretriggerDefaults[static_cast<std::size_t>(depthIndex)]
               : 0;
}

void QZ_WaveAD::SetTriggerSource(int i, int code) {
    if (i >= 0 && i < kMaxTriggers)
        triggers[static_cast<std::size_t>(i)].source = static_cast<std::int16_t>(code);
}

int QZ_WaveAD::GetSamplingRateHz() {
    // The interval is cut to whole nanoseconds; 50 gives 20000000 Hz. Anything below 1 ns answers
    // 0, which also avoids a division by zero, and intervals above one second come out as 0 by
    // integer division.
    auto ns = static_cast<long long>(GetSamplingInterval());
    return ns >= 1 ? static_cast<int>(1000000000LL / ns) : 0;
}

std::string QZ_WaveAD::TriggerText(int i) const {
    if (i < 0 || i >= kMaxTriggers)
        return {};
    const AdcTrigger& t = triggers[static_cast<std::size_t>(i)];
    return Format("L=%d, C=%s", static_cast<int>(t.level), t.slope.c_str());
}

// ---- The set-up file ----

int QZ_WaveAD::LoadConfig(const std::string& path) {
    // The file is read strictly by line position, so a line added or dropped in it shifts what
    // follows. The result is the number of enabled channels; 0 also stands for a file that cannot
    // be opened or lacks the heading.
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char line[kLineCapacity];
    auto next = [&]() {
        if (std::fgets(line, kLineCapacity, f))
            return true;
        // At the end of the file the buffer is emptied, so later key searches find nothing instead
        // of matching the last line again.
        line[0] = '\0';
        return false;
    };
    next();
    if (!std::strstr(line, "WAVE_AD CONFIGERATION")) {
        std::fclose(f);
        return 0;
    }
    next();
    deviceType = line;
    for (char& c : deviceType)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    network.d.fill(0);
    network.s.fill(0);
    next();
    if (std::strstr(line, "IP=")) {
        network.address = ScanStringAfterKey(line, "P=", std::string());
        auto& d = network.d;
        auto& s = network.s;
        if (const char* p = std::strstr(line, "D=")) {
            int n = std::sscanf(p + 2, "%d %d %d %d %d %d %d %d", &d[0], &d[1], &d[2], &d[3], &d[4], &d[5],
                                &d[6], &d[7]);
            network.dCount = std::max(n, 0);
        } else {
            network.dCount = 1;
            d[0] = 0;
        }
        if (const char* p = std::strstr(line, "S="))
            std::sscanf(p + 2, "%d %d %d %d %d %d %d %d", &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6],
                        &s[7]);
        else
            s[0] = 0;
        // The network line is optional. This extra read brings both branches to the same position
        // before the depth table.
        next();
    } else {
        network.address.clear();
        network.d[0] = 1;
    }

    // A table's rows are all read; rows beyond the 32 entries are used up without being stored.
    next();
    int rows = CountAfter(line, "DEPTH_COUNTS=", depthCount);
    depthCount = std::min(rows, kMaxTable);
    for (int i = 0; i < rows && next(); ++i) {
        // The printed index is scanned only to get past it; the row's position picks the entry. A
        // first row "5 8192 1024" sets depth 8192 and pretrigger 1024 in entry 0, and a missing
        // third number gives pretrigger 0.
        int index = 0;
        long depth = 0, pre = 0;
        int n = std::sscanf(line, "%d %ld %ld", &index, &depth, &pre);
        if (i >= kMaxTable)
            continue;
        auto k = static_cast<std::size_t>(i);
        if (n >= 2)
            depthTable[k] = static_cast<int>(std::clamp<long>(depth, INT_MIN, INT_MAX));
        pretriggerDefaults[k] = n >= 3 ? static_cast<int>(std::clamp<long>(pre, INT_MIN, INT_MAX)) : 0;
    }
    next();
    int index = 0;
    if (IntAfter(line, "DEPTH_INDEX=", index))
        SetDepthIndex(index);
    // Must follow the depth index, which selects the default. A PRETRG line further down replaces
    // this value.
    pretrigger = GetDefaultPretrigger();

    next();
    next();
    // The unit stands on the count line itself. With HZ the rows are rates and become nanoseconds,
    // 1000000 Hz giving 1000; without it they are taken as nanoseconds already.
    bool hertz = std::strstr(line, "HZ") != nullptr;
    rows = CountAfter(line, "FREQ_COUNTS=", rateCount);
    rateCount = std::min(rows, kMaxTable);
    for (int i = 0; i < rows && next(); ++i) {
        int n0 = 0;
        float value = 0.0f;
        if (std::sscanf(line, "%d %f", &n0, &value) < 2 || i >= kMaxTable)
            continue;
        // A row of 0 Hz (or less) gives no interval: the entry keeps its value.
        if (hertz && !(value > 0.0f))
            continue;
        intervalTable[static_cast<std::size_t>(i)] = hertz ? static_cast<float>(1.0e9 / value) : value;
    }
    next();
    if (IntAfter(line, "FREQ_INDEX=", index))
        SetRateIndex(index);
    next();

    next();
    rows = CountAfter(line, "RANGE_COUNTS=", rangeCount);
    rangeCount = std::min(rows, kMaxTable);
    for (int i = 0; i < rows && next(); ++i) {
        int n0 = 0;
        long mv = 0;
        if (std::sscanf(line, "%d %ld", &n0, &mv) == 2 && i < kMaxTable)
            rangeTable[static_cast<std::size_t>(i)] =
                static_cast<int>(std::clamp<long>(mv, INT_MIN, INT_MAX));
    }
    next();
    // This line is optional too. In either case two other lines are used up, so the loop below
    // starts on the first channel row.
    if (std::strstr(line, "RANGE_INDEX")) {
        if (IntAfter(line, "RANGE_INDEX=", index) && index >= 0 && index < rangeCount)
            rangeIndex = index;
        next();
        next();
    } else {
        next();
    }

    channelCount = 0;
    channelRowCount = 0;
    for (int r = 0; r < kMaxChannels && next(); ++r) {
        int number = 0, enabled = 0, bits = 0, delay = 0, range = 0, coupling = 0, impedance = 0;
        char name[kMaxNameLength + 1] = {};
        // All eight fields are needed; the first line without them ends the table and is used up,
        // and MODE= is sought on the line after it. The width in %33s has to fit the name buffer.
        if (std::sscanf(line, "%d %d %d %d %d %d %d %33s", &number, &enabled, &bits, &delay, &range,
                        &coupling, &impedance, name) < 8)
            break;
        ++channelRowCount;
        if (!enabled)
            continue;
        // Enabled channels are packed without gaps, while number keeps the row's place in the
        // file. Rows enabled as 1, 0, 1 give channelCount 2 and channelRowCount 3, and the second
        // entry gets number 2.
        AdcChannel& c = channels[static_cast<std::size_t>(channelCount++)];
        c.number = static_cast<std::int16_t>(channelRowCount - 1);
        c.bits = bits;
        c.delay = delay;
        if (range >= 0 && range < rangeCount)
            c.rangeIndex = range;
        c.coupling = coupling;
        c.impedance = impedance;
        c.name = name;
    }

    // This mode stays when the line is missing. Otherwise the five characters of "MODE=" are cut
    // off and the line end trimmed, so "MODE=single" gives "single".
    mode = "dual";
    if (next() && std::strstr(line, "MODE="))
        mode = TrimRight(std::strlen(line) > 5 ? std::string(line + 5) : std::string());

    int t = 0;
    while (next() && !std::strstr(line, "otes")) {
        // The order of the tests matters: "PRETRG" and "POST_TRG_MASKTIME=" both contain "TRG", so
        // after the plain TRG test they would be taken for trigger lines and use up an entry.
        if (std::strstr(line, "PRETRG")) {
            pretrigger = ScanIntAfterKey(line, "PRETRG=", 0);
        } else if (std::strstr(line, "POST_TRG_MASKTIME=")) {
            postTriggerMaskTime = ScanIntAfterKey(line, "MASKTIME=", 0);
        } else if (std::strstr(line, "TRG")) {
            if (t >= kMaxTriggers)
                continue;
            AdcTrigger& trig = triggers[static_cast<std::size_t>(t)];
            if (t == 0) {
                // "|Chn" also contains "Chn", so it has to be tested first.
                if (std::strstr(line, "|Chn")) {
                    trig.source = 2;
                } else if (std::strstr(line, "Chn")) {
                    trig.source = 3;
                } else if (std::strstr(line, "Ext")) {
                    trig.source = 1;
                    trig.number = static_cast<std::int16_t>(ScanIntAfterKey(line, "Ext", 1));
                } else {
                    trig.source = 0;
                }
            } else {
                // From the second trigger on, source holds the channel number itself and not one
                // of the codes 0 to 3: "Chn3" gives 3.
                trig.source = static_cast<std::int16_t>(ScanIntAfterKey(line, "Chn", 0));
                trig.number = static_cast<std::int16_t>(ScanIntAfterKey(line, "[", 1));
            }
            trig.level = static_cast<std::int16_t>(ScanIntAfterKey(line, "evel=", 50));
            trig.slope = ScanStringAfterKey(line, "tion=", "Both");
            ++t;
        } else if (std::strstr(line, "SEG2")) {
            std::string format = ScanStringAfterKey(line, "SEG2=", "int16");
            saveFormat = format.find("int32") != std::string::npos   ? 2
                         : format.find("float") != std::string::npos ? 4
                                                                     : 1;
        }
    }
    // Triggers the file did not describe are reset, so loading a second file keeps none from the
    // first.
    for (; t < kMaxTriggers; ++t)
        triggers[static_cast<std::size_t>(t)] = {0, 20, 0, "Rising"};
    std::fclose(f);
    return channelCount;
}

// ---- The simulator ----

int QZ_WaveAD::OpenDevice(int window) {
    deviceType = "SIM";
    deviceName = "Simulator";
    ownerWindow = window;
    channelCount = 12;
    // With the built-in tables these indexes mean 2048 samples at 50 ns, and range index 2 below
    // means 50 mV peak to peak.
    depthIndex = 1;
    rateIndex = 2;
    for (int c = 0; c < 12; ++c) {
        AdcChannel& ch = channels[static_cast<std::size_t>(c)];
        ch.number = static_cast<std::int16_t>(c);
        ch.enabled = 1;
        ch.bits = 16;
        ch.delay = 0;
        ch.rangeIndex = 2;
        ch.coupling = 0;
        ch.impedance = 0;
    }
    state = kAdcOpen;
    return 1;
}

int QZ_WaveAD::PrepareAcquisition(int records) {
    Clear(false);
    recordsPerAcquisition = records < 0 ? -records : records;
    auto d = static_cast<long long>(GetSamplingInterval());
    // Intervals below 10000 ns are written in microseconds and longer ones in milliseconds: 50 ns
    // becomes 0.05 and 20000 ns becomes 0.02. The unit text and the interval computed below must
    // follow the same flag.
    bool micro = d < 10000;
    std::int64_t depth = GetCurrentDepth();
    if (depth < 0 || depth > INT_MAX || !CreateTraces(channelCount, static_cast<int>(depth)))
        return 0;
    FileHeader* h = GetFileHeader();
    SetHeaderText(h->TIMEUNITS, micro ? "Time, usec" : "Time, msec");
    SetHeaderText(h->WAVEUNITS, "mV");

    AcquisitionClock& clock = ProcessAcquisitionClock();
    // Only the first preparation in the process sets the zero point. It takes the wall-clock date
    // and the steady ticks together, so an event's time is the date plus the ticks elapsed,
    // unaffected by later changes of the system clock.
    if (!clock.started) {
        clock.started = true;
        std::time_t now = std::time(nullptr);
        clock.startTicks = SteadyTicks();
        std::tm local{};
        localtime_r(&now, &local);
        clock.startDays = JulianDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, static_cast<float>(local.tm_sec), 0.0f);
        char text[64] = {};
        asctime_r(&local, text);
        SetNote(text);
    }
    ++clock.preparations;

    double interval = micro ? static_cast<double>(d) / 1000.0 : static_cast<double>(d) / 1000000.0;
    for (int c = 0; c < channelCount; ++c) {
        TraceHeader& t = GetTraceHeader(c);
        const AdcChannel& ch = channels[static_cast<std::size_t>(c)];
        int range = GetChannelRangeMv(c);
        t.FORMAT = 1;
        SetHeaderText(t.NOTE, Format("Vpp=%dmV", range));
        t.LINE_ID[0] = '\0';
        t.CHANNEL_NUMBER = static_cast<std::uint16_t>(c + 1);
        t.SAMPLE_INTERVAL = interval;
        // The channel delay counts samples, so 100 samples at 0.05 usec give 5 usec. The limits
        // below are half the peak-to-peak range each way: 50 mV gives 25 and -25.
        t.DELAY = ch.delay * interval;
        t.MAX = range / 2.0;
        t.MIN = -range / 2.0;
        t.DESCALING_FACTOR = 1.0;
        t.AVG = 0.0;
        t.TIME_BEGIN = clock.startDays;
    }
    state = kAdcIdle;
    return 1;
}

// Call this before a stacked run: Acquire adds to what the buffers hold, so samples and count must
// start at zero. With stack 0 or less the samples are left alone, since an unstacked run
// overwrites them.
void QZ_WaveAD::ResetBuffers(int stack) {
    state = kAdcArmed;
    stackCount = stack;
    acquiredCount = 0;
    if (stack > 0)
        for (int c = 0; c < GetTraceCount(); ++c)
            std::fill_n(GetTraceSamples(c), GetTraceSampleCount(c), 0.0f);
}

// Writes one simulated shot. Trace 0 gets noise, trace 1 two spikes, trace 2 a sum of sines, and
// the rest two sines with added noise. Stacking, from a stack count of 2 up, sums only traces 3
// and later; the first three are rewritten on each call.
int QZ_WaveAD::Acquire() {
    const float phase = 0.01f * static_cast<float>(KelmuRand() % 314);
    // The channel count may have changed since the traces were created, so the smaller number is
    // used.
    const int traces = std::min(channelCount, GetTraceCount());
    const bool stacking = stackCount >= 2;
    if (stacking)
        ++acquiredCount;
    else
        acquiredCount = 1;
    for (int c = 0; c < traces; ++c) {
        // The buffers keep the length they were prepared with.
        float* x = GetTraceSamples(c);
        const int n = GetTraceSampleCount(c);
        if (n <= 0)
            continue;
        const float r = static_cast<float>(GetChannelRangeMv(c));
        if (c == 0) {
            FillRandUniform(-r / 2.0, r / 2.0, x, n);
        } else if (c == 1) {
            std::fill_n(x, n, 0.0f);
            x[n / 2] = -r / 2.0f;
            // For 2048 samples the spikes sit at 1024 and 1536. The product is formed in 64 bits
            // because 3 * n can exceed an int at large depths.
            x[static_cast<std::int64_t>(3) * n / 4] = r / 2.0f;
        } else if (c == 2) {
            const float w = static_cast<float>(12.0 * M_PI / n);
            for (int i = 0; i < n; ++i)
                x[i] = 0.5f * r * std::sin(w * static_cast<float>(i)) +
                       0.3f * r * std::sin(30.0f * w * static_cast<float>(i));
            const float w2 = 0.75f * w;
            // Works out as rate * n / 9, since w2 is 9 pi / n. It is tested before the cast
            // because a double beyond INT_MAX has no defined int value; 2048 samples at 20 MHz
            // give about 4.55e9, so no burst is added.
            double length = static_cast<double>(GetSamplingRateHz()) * M_PI / w2;
            if (length >= 0.0 && length <= INT_MAX) {
                const int burst = static_cast<int>(length);
                for (int i = 0; i < burst && n / 2 + i < n; ++i)
                    x[n / 2 + i] -= 0.3f * r * std::sin(w2 * static_cast<float>(i));
            }
        } else {
            const float w1 = 0.0314159f;
            const float w2 = 5.0f * w1;
            const float a = 0.6f * r;
            const float b = 0.4f * r;
            for (int i = 0; i < n; ++i) {
                const float fi = static_cast<float>(i);
                const float first = a * std::sin(phase + 0.5f * static_cast<float>(c) * w1 * fi);
                const float second =
                    b * std::sin(phase + w2 * fi) + 0.01f * static_cast<float>(KelmuRand() % 1000);
                x[i] = stacking ? x[i] + first + second : first + second;
            }
            // The samples hold the plain sum, and the header's factor turns it back into a mean:
            // 0.25 after four shots.
            if (stacking)
                GetTraceHeader(c).DESCALING_FACTOR = 1.0 / acquiredCount;
            x[n / 2] = r;
            x[static_cast<std::int64_t>(3) * n / 4] = r;
        }
    }
    const std::int64_t e = SteadyTicks() - ProcessAcquisitionClock().startTicks;
    const std::int64_t u = kCounterUnit;
    const std::int64_t s = e / (1000 * u);
    // The remainder is divided before it is multiplied, so us moves in steps of 1000, from 0 to
    // 999000.
    const std::int64_t us = (e - s * 1000 * u) / u * 1000;
    SetFileTime(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(us));
    return 1;
}

bool QZ_WaveAD::DeviceCommand(unsigned int id, int, void* data) {
    switch (id) {
    case kAdcAcquire:
        return IsReady() && Acquire() != 0;
    case kAdcReadStored:
        return false;
    case kAdcSeriesStep:
        return true;
    // data is read as a zero-terminated path. Null becomes the empty path, for which
    // LoadSwitchSetup asks the user.
    case kAdcLoadSwitchSetup:
        return LoadSwitchSetup(data ? static_cast<const char*>(data) : "");
    default:
        return false;
    }
}

void QZ_WaveAD::SetNotificationSink(NotificationSink sink) {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    notify_ = std::move(sink);
}

void QZ_WaveAD::Notify(unsigned code, int arg, const std::string& text) {
    // The lock is held while the sink runs, so once SetNotificationSink returns, the old sink is
    // no longer called. The sink must not call either method on the same record, because this
    // mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(notifyMutex_);
    if (notify_)
        notify_(code, arg, text);
}

bool QZ_WaveAD::LoadSwitchSetup(const std::string& given) {
    // Cleared first, so a cancelled dialog leaves a count of 0 while the earlier driver object
    // stays.
    switchChannelCount = 0;
    std::string path = given;
    if (path.empty()) {
        path = AskOpenFileName("Load Switch Setup", "Setup file(*.set)|*.set||");
        if (path.empty())
            return false;
    }
    // The driver follows from the file's own name, not from the folders above it.
    const std::string name = std::filesystem::path(path).filename().string();
    // The old driver is destroyed before the new one is made, so the two never exist together. The
    // name tests are case-sensitive and the first match wins: "REX_ART.set" picks the REX driver,
    // and "visa.set" falls to the last branch.
    driver.reset();
    if (name.find("VISA") != std::string::npos)
        driver = std::make_unique<QZ_VISA>();
    else if (name.find("REX") != std::string::npos)
        driver = std::make_unique<QZ_gpib_USB2>();
    else if (name.find("ART") != std::string::npos)
        driver = std::make_unique<QZ_ART>();
    else
        driver = std::make_unique<QZ_gpib_NI>();
    driver->LoadSetup(path);
    driver->Open(0, false);
    switchChannelCount = driver->channelCount;
    return true;
}

// ---- List texts ----

std::string RangeText(QZ_WaveData& record, int i) {
    return Format("%1d: %d mVp-p", i, record.GetRangeAt(i));
}

std::string ChannelRangeText(QZ_WaveData& record, int channel) {
    // A negative channel stands for the selected one, here and in the two functions below.
    if (channel < 0)
        channel = record.GetSelectedIndex();
    return RangeText(record, record.GetChannelRange(channel));
}

std::string ChannelCouplingText(QZ_WaveData& record, int channel) {
    if (channel < 0)
        channel = record.GetSelectedIndex();
    std::string text;
    QZ_WaveData::CouplingText(&text, record.GetChannelCoupling(channel));
    return text;
}

std::string ChannelImpedanceText(QZ_WaveData& record, int channel) {
    if (channel < 0)
        channel = record.GetSelectedIndex();
    std::string text;
    QZ_WaveData::ImpedanceText(&text, record.GetChannelImpedance(channel));
    return text;
}

std::string DepthText(QZ_WaveData& record, int i) {
    if (i < 0)
        i = record.GetDepthIndex();
    // Whole units only, with the rest dropped: 2048 at index 1 gives "01: 2(KS)", and 1536 would
    // show as 1(KS).
    int d = record.GetDepthAt(i);
    if (d < 1024)
        return Format("%02d: %d(S)", i, d);
    if (d < 1048576)
        return Format("%02d: %d(KS)", i, d / 1024);
    return Format("%02d: %d(MS)", i, d / 1024 / 1024);
}

std::string RateText(QZ_WaveData& record, int i) {
    if (i < 0)
        i = record.GetRateIndex();
    // The value is in nanoseconds, and the unit changes at 1000 and 1000000: 20000 at index 10
    // gives "10: 20.00 us".
    double x = record.GetIntervalAt(i);
    if (x >= 1000000.0)
        return Format("%02d: %.2f ms", i, x / 1000000.0);
    if (x >= 1000.0)
        return Format("%02d: %.2f us", i, x / 1000.0);
    return Format("%02d: %.2f ns", i, x);
}
