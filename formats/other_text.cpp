// The further formats whose description is text.
//
// K-NET ASCII component: 17 header lines, the value of each from column 19, then the counts.
//   line 2 source latitude, 3 longitude, 4 depth, 5 magnitude, 7 station latitude, 8 longitude,
//   9 height, 10 record time "y/m/d h:m:s", 11 sampling frequency (Hz), 12 duration (s),
//   13 direction (three characters), 14 scale "numerator(gal)/denominator", 15 peak acceleration (gal)
//
// CSV waveform: 11 header lines, then one value (volts) at the start of each line.
//
// Logger "BIN" file: int16 samples interleaved channel-fastest from byte 0; its log text (values from
// column 16): line 7 samples per channel, 8 sample interval (s), 11 .. 10 + c one "CHANNEL" line each
// ("number,name,field,  xx factor offset"), 11 + c the first other line, 18 + c COMMENTS,
// 19 + c "yymmdd hhmmss", 21 + c NOTE, 23 + c .. the LINE_ID of each trace.

#include "formats/other.h"

#include "core/paths.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/format_parts.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"
#include "platform/prompt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kCsvHeaderLines = 11;
constexpr int kCsvMaxSamples = 10000;

// The text of a header line from column `column` (1-based) on; empty for a shorter line.
std::string From(const std::string& line, std::size_t column) {
    return line.size() >= column ? line.substr(column - 1) : std::string();
}

int MonthLengthOf(int year, int month) {
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && DaysInYear(year) == 366)
        return 29;
    return month >= 1 && month <= 12 ? kLengths[month - 1] : 31;
}

struct Clock {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The recorder's time less s seconds (s below 60), borrowed through every field down to the year.
Clock Earlier(Clock c, int s) {
    c.second -= s;
    if (c.second < 0) {
        c.second += 60;
        --c.minute;
    }
    if (c.minute < 0) {
        c.minute += 60;
        --c.hour;
    }
    if (c.hour < 0) {
        c.hour += 24;
        --c.day;
    }
    if (c.day < 1) {
        if (--c.month < 1) {
            c.month = 12;
            --c.year;
        }
        c.day = MonthLengthOf(c.year, c.month);
    }
    return c;
}

void SetClockTexts(FileHeader& f, const Clock& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", c.year, c.month, c.day);
    SetHeaderText(f.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    SetHeaderText(f.ACQUISITION_TIME, text);
}

double Number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

int ReadKnet(const ByteSource& source, const std::string& text, QZ_WaveData& record) {
    const std::string& path = source.Name();
    ReadReporter reporter(path);
    TextLines file(text, 0);
    std::string lines[17];
    for (int i = 0; i < 17; ++i) {
        if (!file.Next(lines[i])) {
            reporter.Fail(-1, "", path + ": line " + std::to_string(i + 1) + ": the header ends early");
            return 0;
        }
        lines[i] = From(lines[i], 19);
    }
    Clock c;
    if (std::sscanf(lines[9].c_str(), "%d/%d/%d %d:%d:%d", &c.year, &c.month, &c.day, &c.hour, &c.minute,
                    &c.second) != 6) {
        reporter.Fail(-1, "Record Time", path + ": line 10: no record time");
        return 0;
    }
    double numerator = 0.0, denominator = 0.0;
    const double frequency = Number(lines[10]);
    const double duration = Number(lines[11]);
    if (std::sscanf(lines[13].c_str(), "%lf(gal)/%lf", &numerator, &denominator) != 2 || denominator == 0.0) {
        reporter.Fail(-1, "Scale Factor", path + ": line 14: no scale factor");
        return 0;
    }
    // Every count takes at least two characters of the file.
    const double n = std::floor(duration * frequency + 1e-6);
    if (!(frequency > 0.0) || !(n >= 1.0) || n > static_cast<double>(source.Size()) / 2) {
        reporter.Fail(-1, "Duration Time(s)", path + ": lines 11 and 12: the samples do not fit the file");
        return 0;
    }
    auto trace = NewSampleTrace(n);
    TraceHeader& t = trace->GetHeader();
    t.SOURCE_LOCATION[1] = Number(lines[1]);
    t.SOURCE_LOCATION[0] = Number(lines[2]);
    t.SOURCE_LOCATION[2] = Number(lines[3]);
    t.SOU_MAG = Number(lines[4]);
    t.RECEIVER_LOCATION[1] = Number(lines[6]);
    t.RECEIVER_LOCATION[0] = Number(lines[7]);
    t.RECEIVER_LOCATION[2] = Number(lines[8]);
    SetHeaderText(t.LINE_ID, lines[12].substr(0, 3));
    char note[64];
    std::snprintf(note, sizeof note, "Max.Acc. %f(gal)", Number(lines[14]));
    SetHeaderText(t.NOTE, note);
    t.SAMPLE_INTERVAL = 1.0 / frequency;
    t.DESCALING_FACTOR = numerator * 1000.0 / denominator; // gal to mGal
    t.FORMAT = 4;
    t.STACK = 1;
    float* s = trace->GetSamples();
    for (std::int64_t j = 0; j < t.SAMPLES; ++j)
        if (!file.Number(s[j]))
            break; // a short file leaves the rest at zero
    // The mean of the stored counts; MAX, MIN and AVG are physical.
    trace->UpdateRange(true);

    FileHeader f = StartFileHeader(record);
    // The recorder stamps its record 15 s after the first sample; a time out of range is shown as read.
    const bool valid = c.year >= 1 && c.year <= 9999 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
                       c.day <= 31 && c.hour >= 0 && c.hour <= 23 && c.minute >= 0 && c.minute <= 59 &&
                       c.second >= 0 && c.second <= 60;
    const Clock start = valid ? Earlier(c, 15) : c;
    if (valid)
        t.TIME_BEGIN = JulianDay(start.year, start.month, start.day, start.hour, start.minute,
                                 static_cast<float>(start.second), 0.0f);
    SetClockTexts(f, start);
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "Time, sec");
    SetHeaderText(f.WAVEUNITS, "mGal");
    SetHeaderText(f.COMMENTS, "Org.File: " + path);
    NewTraces traces;
    traces.push_back(std::move(trace));
    return CommitTracesOrReport(record, f, traces, reporter);
}

int ReadCsv(const ByteSource& source, const std::string& text, QZ_WaveData& record) {
    const std::string& path = source.Name();
    ReadReporter reporter(path);
    TextLines file(text, 0);
    std::string line;
    for (int i = 0; i < kCsvHeaderLines; ++i) {
        if (!file.Next(line)) {
            reporter.Fail(-1, "", path + ": line " + std::to_string(i + 1) + ": the header ends early");
            return 0;
        }
    }
    // The trace holds the values the file has, up to the scope's 10000.
    std::vector<float> values;
    while (static_cast<int>(values.size()) < kCsvMaxSamples && file.Next(line)) {
        float v;
        if (std::sscanf(line.c_str(), "%f", &v) != 1)
            break;
        values.push_back(v * 1000.0f); // volts to millivolts
    }
    if (values.empty()) {
        reporter.Fail(-1, "", path + ": line " + std::to_string(kCsvHeaderLines + 1) + ": no value");
        return 0;
    }
    auto trace = NewSampleTrace(values.size());
    TraceHeader& t = trace->GetHeader();
    t.CHANNEL_NUMBER = 1;
    t.DESCALING_FACTOR = 1.0;
    t.SAMPLE_INTERVAL = 0.01;
    SetHeaderText(t.NOTE, GetFileNameOfPath(path));
    std::memcpy(trace->GetSamples(), values.data(), values.size() * sizeof(float));
    trace->UpdateRange(false);
    FileHeader f = StartFileHeader(record);
    if (record.GetTraceCount() == 0) {
        SetHeaderText(f.TIMEUNITS, "time, us");
        SetHeaderText(f.WAVEUNITS, "mV");
    }
    NewTraces traces;
    traces.push_back(std::move(trace));
    return CommitTracesOrReport(record, f, traces, reporter);
}

struct LoggerChannel {
    int number = 0;
    std::string name;
    double factor = 1.0, offset = 0.0;
};

// "number,name,field,  xx factor offset" from column 16 of a channel line.
bool ParseChannelLine(const std::string& line, LoggerChannel& c) {
    const std::string text = From(line, 16);
    char* end = nullptr;
    c.number = static_cast<int>(std::strtol(text.c_str(), &end, 10));
    if (end == text.c_str() || *end != ',')
        return false;
    const std::size_t nameAt = static_cast<std::size_t>(end - text.c_str()) + 1;
    const std::size_t nameEnd = text.find(',', nameAt);
    if (nameEnd == std::string::npos)
        return false;
    c.name = text.substr(nameAt, nameEnd - nameAt);
    std::size_t at = text.find(',', nameEnd + 1); // the further field
    if (at == std::string::npos)
        return false;
    at = text.find_first_not_of(", \t", at);
    if (at == std::string::npos || at + 2 > text.size())
        return false;
    const char* p = text.c_str() + at + 2;
    c.factor = std::strtod(p, &end);
    if (end == p)
        return false;
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\t')
        ++p;
    c.offset = std::strtod(p, &end);
    return end != p;
}

int ReadLogger(const ByteSource& data, QZ_TextFile& log, const std::string& path, const std::string& logPath,
               QZ_WaveData& record) {
    ReadReporter reporter(path);
    std::string line;
    int lineNumber = 0;
    auto next = [&](std::string& out) {
        ++lineNumber;
        return log.ReadString(out);
    };
    std::int64_t samples = 0;
    double interval = 0.0;
    for (int i = 1; i <= 10; ++i) {
        if (!next(line)) {
            reporter.Fail(-1, "", logPath + ": line " + std::to_string(lineNumber) + ": the log ends early");
            return 0;
        }
        if (i == 7)
            samples = std::strtoll(From(line, 16).c_str(), nullptr, 10);
        if (i == 8)
            interval = Number(From(line, 16));
    }
    std::vector<LoggerChannel> channels;
    while (next(line) && line.find("CHANNEL") != std::string::npos) {
        LoggerChannel c;
        if (!ParseChannelLine(line, c)) {
            reporter.Fail(-1, "CHANNEL",
                          logPath + ": line " + std::to_string(lineNumber) + ": not a channel line");
            return 0;
        }
        channels.push_back(c);
        if (channels.size() > static_cast<std::size_t>(kMaxTraces))
            break;
    }
    const auto c = static_cast<std::int64_t>(channels.size());
    // The log's counts must describe the data file before they size anything.
    if (c < 1 || c > kMaxTraces - record.GetTraceCount() || samples < 1 || !data.Holds(0, samples, 2 * c)) {
        reporter.Fail(-1, "", logPath + ": the channels and samples of the log do not fit " + path);
        return 0;
    }
    FileHeader f = StartFileHeader(record);
    Clock clock;
    for (int i = 12; i <= 22; ++i) {
        if (!next(line))
            break;
        if (i == 18)
            SetHeaderText(f.COMMENTS, From(line, 16));
        if (i == 19)
            std::sscanf(From(line, 16).c_str(), "%2d%2d%2d %2d%2d%2d", &clock.year, &clock.month, &clock.day,
                        &clock.hour, &clock.minute, &clock.second);
        if (i == 21)
            SetHeaderText(f.NOTE, From(line, 16));
    }
    std::vector<unsigned char> bytes;
    std::vector<std::int16_t> values;
    try {
        bytes.resize(static_cast<std::size_t>(c * samples * 2));
        if (!data.ReadAt(0, bytes.data(), bytes.size())) {
            reporter.Fail(0, "", path + ": cannot read the samples");
            return 0;
        }
    } catch (const std::bad_alloc&) {
        platform::MessageBox("Create buffer error!");
        return 0;
    }
    NewTraces traces;
    for (std::int64_t k = 0; k < c; ++k) {
        auto t = NewSampleTrace(samples);
        TraceHeader& th = t->GetHeader();
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(channels[k].number);
        th.SAMPLE_INTERVAL = interval;
        // The per-trace lines of the log name the traces read here, in their order.
        SetHeaderText(th.LINE_ID, next(line) ? From(line, 16) : channels[k].name);
        th.FORMAT = 4;
        th.STACK = 1;
        th.DESCALING_FACTOR = 1.0;
        float* s = t->GetSamples();
        for (std::int64_t j = 0; j < samples; ++j) {
            const unsigned char* v = bytes.data() + 2 * (j * c + k);
            s[j] = static_cast<float>(static_cast<std::int16_t>(v[0] | (v[1] << 8)) * channels[k].factor +
                                      channels[k].offset);
        }
        t->UpdateRange(true);
        traces.push_back(std::move(t));
    }
    SetClockTexts(f, clock);
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "Time, sec");
    SetHeaderText(f.WAVEUNITS, "V");
    return CommitTracesOrReport(record, f, traces, reporter);
}

// Opens the file quietly and runs the reader on its text; memory running out becomes one report.
template <class Reader> int ReadText(const std::string& path, QZ_WaveData& record, Reader&& reader) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    try {
        std::string text;
        if (!ReadWholeText(source, text))
            return 0;
        return reader(source, text, record);
    } catch (const std::bad_alloc&) {
        ReadReporter(path).Fail(-1, "", path + ": not enough memory");
        return 0;
    }
}

} // namespace

int ReadStrongMotionComponent(const std::string& path, QZ_WaveData& record) {
    return ReadText(path, record, ReadKnet);
}

int ReadCsvWaveFile(const std::string& path, QZ_WaveData& record) {
    return ReadText(path, record, ReadCsv);
}

int ReadLoggerBinFile(const std::string& path, QZ_WaveData& record) {
    ByteSource data;
    if (!data.OpenFile(path))
        return 0;
    const std::string logPath = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "log";
    QZ_TextFile log;
    if (!log.Open(logPath, kOpenRead | kOpenText)) {
        platform::MessageBox("Can not open the log file!");
        return 0;
    }
    try {
        return ReadLogger(data, log, path, logPath, record);
    } catch (const std::bad_alloc&) {
        ReadReporter(path).Fail(-1, "", path + ": not enough memory");
        return 0;
    }
}

int IdentifyStrongMotionComponent(const unsigned char* head, std::size_t size, const std::string&) {
    static const char kLabel[] = "Origin Time";
    return size >= sizeof kLabel - 1 && std::memcmp(head, kLabel, sizeof kLabel - 1) == 0 ? 1 : 0;
}
