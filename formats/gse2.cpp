/*
 * Reads GSE2 waveform messages into a wave record and writes records back as such messages, with
 * the CM6 packing and the checksum both directions share. For reading, the text is split into
 * lines and GseParser walks them: WID2 sets up the waveform and its station, STA2 places the
 * station, DAT2 builds the trace and consumes the data lines. Traces wait in a group until the
 * station changes or the group is full, and at the end all are brought to one rate. For writing,
 * each waveform becomes a WID2, STA2, DAT2 and CHK2 block whose columns are those the parser
 * reads.
 */
#include "formats/gse2.h"

#include "core/math_constants.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"
#include "wave/sac_header.h"
#include "wave/station.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

// The position of a character is its 6-bit value: 32 says another character follows, 16 is the
// sign in the first character of a number, and the remaining bits carry the magnitude. The order
// must stay as it is, since packing and unpacking both index by it.
constexpr char kCm6Alphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Traces collected before CloseGroup runs even though the station has not changed.
constexpr int kGroupLimit = 6;
constexpr std::size_t kCm6LineLength = 132;

bool Begins(const std::string& line, const char* text) {
    // A line shorter than the text compares unequal, so no length check is needed first.
    return line.compare(0, std::strlen(text), text) == 0;
}

// A line that is the word alone or the word followed by a blank.
bool IsKeywordLine(const std::string& line, const char* word) {
    const std::size_t n = std::strlen(word);
    // The size test comes before line[n], and Begins has already made sure that the line has at
    // least n characters.
    return Begins(line, word) && (line.size() == n || line[n] == ' ' || line[n] == '\t');
}

// The lines of the text: "\r\n", "\n" and a lone "\r" each end a line.
std::vector<std::string> SplitLines(const std::vector<char>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // The line feed of a CR LF pair is skipped here, otherwise every such pair would add
            // an empty line.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // A last line without a line end still counts, while a text that ends in a line end gets no
    // extra empty line.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string Trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

int ComponentCode(const std::string& channel) {
    // The third letter of the channel gives the direction, so "BHZ" gives 2 and "BHN" gives 1.
    // Shorter names become a blank and fall through to -1.
    const char c = channel.size() > 2 ? channel[2] : ' ';
    switch (c) {
    case 'Z':
    case 'z':
        return 2;
    case 'N':
    case 'n':
        return 1;
    case 'E':
    case 'e':
        return 0;
    default:
        return -1;
    }
}

// Cuts toward zero and clamps, because converting a float outside the int range is undefined. NaN,
// the one value unequal to itself, becomes 0. The upper bound 2147483520 is the largest float
// below 2^31.
int TruncatedInt(float v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The fields of a WID2 line (columns 1-based in the format, 0-based here).
struct Wid2 {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0.0f;
    std::string station, channel, dataType;
    int count = 0;
    double rate = 0.0;
    double calib = 0.0, calper = 1.0;
    float hang = 0.0f, vang = 90.0f;
};

// Both column bounds are inclusive: in "WID2 2001/02/03" the year fills 5 to 8, the slash is at 9
// and the month fills 10 to 11. WriteTrace prints to these same columns, so the two must change
// together. hang and vang are the fallbacks from earlier angle lines.
Wid2 ParseWid2(const char* s, float hang, float vang) {
    Wid2 w;
    w.year = ReadFixedInt(s, 5, 8, 0);
    w.month = ReadFixedInt(s, 10, 11, 0);
    w.day = ReadFixedInt(s, 13, 14, 0);
    w.hour = ReadFixedInt(s, 16, 17, 0);
    w.minute = ReadFixedInt(s, 19, 20, 0);
    w.second = ReadFixedFloat(s, 22, 27, 0.0f);
    w.station = CopyColumns(s, 29, 33);
    w.channel = CopyColumns(s, 35, 37);
    w.dataType = CopyColumns(s, 44, 46);
    w.count = ReadFixedInt(s, 48, 55, 0);
    w.rate = ReadFixedDouble(s, 57, 67, 0.0);
    w.calib = ReadFixedDouble(s, 69, 78, 0.0);
    w.calper = ReadFixedDouble(s, 80, 86, 1.0);
    w.hang = ReadFixedFloat(s, 95, 99, hang);
    w.vang = ReadFixedFloat(s, 101, 104, vang);
    return w;
}

// Moves the traces and stations of from onto the end of to (stations cloned, links kept).
void AppendRecord(QZ_WaveData& to, QZ_WaveData& from) {
    // Maps each old station to its clone, so that traces can be pointed at the station the target
    // record owns. Stations therefore have to be added before the traces are moved.
    std::map<const CStationObj*, CStationObj*> moved;
    for (int k = 0; k < from.GetStationCount(); ++k) {
        std::unique_ptr<CStationObj> s = CStationObj::Clone(*from.GetStation(k));
        if (!s)
            throw std::bad_alloc();
        moved[from.GetStation(k)] = to.AddStation(std::move(s));
    }
    // Taking from the front keeps the file's order. A trace whose station is not in the map ends
    // up with none rather than with a pointer into the other record.
    while (from.GetTraceCount() > 0) {
        std::unique_ptr<QZ_WaveTrace> t = from.TakeTrace(0);
        t->SetStation(moved.count(t->GetStation()) ? moved[t->GetStation()] : nullptr);
        if (!to.AddTrace(std::move(t)))
            break;
    }
}

// Keeps the state of one pass over the lines. The traces of the current station are owned by
// group_ until CloseGroup hands them to the record, so MatchRates, which walks the record, has to
// come after the last CloseGroup.
class GseParser {
public:
    GseParser(QZ_WaveData& record, std::vector<std::string> lines, std::uint64_t fileSize, ReadReporter& rep)
        : r_(record), lines_(std::move(lines)), fileSize_(fileSize), rep_(rep) {}

    // 1 read, 0 a count the file cannot hold.
    int Run();

private:
    void SetFileTexts();
    // The record's date and time and the station of a WID2 line; false after one report when its count
    // cannot be in the file.
    bool TakeWid2(const Wid2& w);
    void OpenStation(const std::string& code);
    void ReadSta2(const char* s);
    // The trace of a DAT2 line after w, without its samples.
    std::unique_ptr<QZ_WaveTrace> Dat2Trace(const Wid2& w);
    // Every trace at the highest rate of the file, numbered in order.
    void MatchRates();
    void CloseGroup();
    bool ReadData(const Wid2& w, QZ_WaveTrace& trace, std::size_t& i);

    QZ_WaveData& r_;
    std::vector<std::string> lines_;
    // Upper bound for a believable sample count, since a sample takes at least one character.
    std::uint64_t fileSize_;
    ReadReporter& rep_;
    // Traces of the current station that are not yet in the record; at most kGroupLimit of them.
    std::vector<std::unique_ptr<QZ_WaveTrace>> group_;
    // The station opened last. The record owns it; null until a WID2 line has opened one.
    CStationObj* station_ = nullptr;
    // The untrimmed station columns of the WID2 line that opened the current station.
    std::string previous_ = "none";
    // Highest rate of the WID2 lines so far, cut to whole samples per second; 0 while none was
    // usable.
    int highestRate_ = 0;
    int dat2Count_ = 0;
    // Set by the first checksum mismatch, so a damaged file gives one such report and not one per
    // waveform.
    bool checksumReported_ = false;
};

// Aligning needs all components of the station at once, which is why traces are held back until
// here. The array just borrows the pointers, and ownership moves to the record in the second loop.
// Traces without samples are dropped with the group.
void GseParser::CloseGroup() {
    if (group_.size() >= 3) {
        std::vector<QZ_WaveTrace*> array;
        for (auto& t : group_)
            array.push_back(t.get());
        r_.AlignComponents(array.data(), static_cast<int>(array.size()));
    }
    for (auto& t : group_)
        if (t->GetSampleCount() > 0)
            r_.AddTrace(std::move(t));
    group_.clear();
}

// The data lines after DAT2 up to the CHK2 line (which is checked), or up to the next WID2 or DAT2
// line of a message that lacks it (that line is read again), or to the end.
bool GseParser::ReadData(const Wid2& w, QZ_WaveTrace& trace, std::size_t& i) {
    // The type is searched for, not compared, so surrounding characters do no harm. Data of
    // another type is skipped line by line and the samples keep their initial values.
    const bool cm6 = w.dataType.find("CM6") != std::string::npos;
    const bool ints = w.dataType.find("INT") != std::string::npos;
    const int n = trace.GetSampleCount();
    float* samples = trace.GetSamples();
    std::string text;
    std::vector<int> values;
    // Counts the INT samples stored so far; it carries on over lines and stops the scan at the n
    // announced in WID2.
    int filled = 0;
    std::size_t at = i + 1;
    bool checked = false;
    long long stated = 0;
    for (; at < lines_.size(); ++at) {
        const std::string& line = lines_[at];
        if (IsKeywordLine(line, "CHK2")) {
            checked = true;
            stated = std::atoll(line.c_str() + 4);
            ++at;
            break;
        }
        if (IsKeywordLine(line, "WID2") || IsKeywordLine(line, "DAT2"))
            break;
        if (cm6) {
            // CM6 text is joined before it is unpacked, because a number may begin on one line and
            // end on the next. Anything after the first blank of a line is not data.
            const std::string part = line.substr(0, line.find_first_of(" \t"));
            text += part;
        } else if (ints) {
            // The separator is chosen anew for each line, with comma before semicolon before tab:
            // "1, 2, 3" holds blanks too but is split at the commas.
            const char sep = line.find(',') != std::string::npos    ? ','
                             : line.find(';') != std::string::npos  ? ';'
                             : line.find('\t') != std::string::npos ? '\t'
                                                                    : ' ';
            const char* p = line.c_str();
            while (p && *p && filled < n) {
                float v = 0.0f;
                const char* before = p;
                p = ScanFloatField(p, sep, v);
                // A scan that does not move forward ends the line, otherwise this loop would never
                // finish.
                if (p == before)
                    break;
                samples[filled++] = v;
                values.push_back(TruncatedInt(v));
                if (!p)
                    break;
            }
        }
    }
    // Run adds one to i after this. Behind a CHK2 line at index 40, at is 41 and i becomes 40, so
    // Run goes on at 41; stopped by a WID2 line at 40, i becomes 39 and Run reads that line
    // itself.
    i = at - 1;
    if (cm6) {
        values = DecompressCm6(text.data(), text.size(), 0, 2);
        // The smaller count protects the buffer when the text holds more samples than announced;
        // with fewer, the rest of the trace is left as it was.
        const int m = std::min(n, static_cast<int>(values.size()));
        for (int k = 0; k < m; ++k)
            samples[k] = static_cast<float>(values[k]);
        // A jump of more than 100000 in the last sample is replaced by the sample before it. The
        // checksum below is not affected, as it is taken from values.
        if (n >= 2 && std::fabs(samples[n - 1] - samples[n - 2]) > 100000.0f)
            samples[n - 1] = samples[n - 2];
    }
    // A mismatch is reported but the samples are kept and the read goes on. The sign of the stated
    // sum is ignored because GseChecksum returns a magnitude.
    if (checked && (cm6 || ints) && !checksumReported_) {
        const int sum = GseChecksum(values.data(), static_cast<int>(values.size()));
        if (std::llabs(stated) != sum) {
            checksumReported_ = true;
            rep_.Fail(-1, "CHK2",
                      rep_.File() + ": checksum " + std::to_string(stated) + " of " + w.station + " " +
                          w.channel + " does not match the data (" + std::to_string(sum) + ")");
        }
    }
    return true;
}

void GseParser::SetFileTexts() {
    FileHeader& h = *r_.GetFileHeader();
    SetHeaderText(h.NOTE, "GSE File:" + GetFileNameOfPath(rep_.File()));
    SetHeaderText(h.TRACE_SORT, "ASCHNNO");
    SetHeaderText(h.TIMEUNITS, "time(sec)");
    SetHeaderText(h.WAVEUNITS, "mm/s");
    SetHeaderText(h.COMMENTS, "GSE2->SEG2: by Quv::Seismogram");
}

bool GseParser::TakeWid2(const Wid2& w) {
    // Checked before Dat2Trace allocates: a file of 5000 bytes cannot hold 6000 samples, so a
    // damaged count ends the read here instead of asking for a huge buffer.
    if (w.count < 0 || static_cast<std::uint64_t>(w.count) > fileSize_) {
        rep_.Fail(-1, "WID2",
                  rep_.File() + ": WID2 of " + Trimmed(w.station) + " announces " + std::to_string(w.count) +
                      " samples, more than the file holds");
        return false;
    }
    FileHeader& h = *r_.GetFileHeader();
    char text[32];
    // The remainders bound the width of each field, so a damaged date still fits the text.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", w.year % 10000, w.month % 100, w.day % 100);
    SetHeaderText(h.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", w.hour % 100, w.minute % 100,
                  static_cast<int>(w.second) % 100);
    SetHeaderText(h.ACQUISITION_TIME, text);
    // The fraction of the second, so that the record's start is the waveform's.
    const double fraction = w.second - std::floor(w.second);
    // The fraction goes in as microseconds: 7.25 s gives 250000. The cap matters when rounding
    // would reach 1000000, a full second that the field cannot express.
    h.TIME_SEC_USEC[1] =
        fraction >= 0.0 && fraction < 1.0
            ? std::min<std::uint32_t>(999999, static_cast<std::uint32_t>(std::lround(fraction * 1e6)))
            : 0;
    if (w.rate > 0.0 && w.rate < 2.0e9)
        highestRate_ = std::max(highestRate_, static_cast<int>(w.rate));
    // A change of station closes the old group before the new station opens, so components of
    // different stations are not aligned together. Consecutive WID2 lines with the same code share
    // one station object, but a code that returns after another one opens a new object.
    if (previous_.compare(0, w.station.size(), w.station) != 0) {
        CloseGroup();
        OpenStation(Trimmed(w.station));
        previous_ = w.station;
    }
    return true;
}

void GseParser::OpenStation(const std::string& code) {
    // Placeholder values for what the WID2 line does not tell; position and elevation are filled
    // in if an STA2 line follows.
    auto st = std::make_unique<CStationObj>("??", code);
    st->stationId = "??" + code;
    st->longitude = 0.0f;
    st->latitude = 0.0f;
    st->elevation = 0.0f;
    st->SENSOR = "unknown";
    st->SENSITIV = 1.0f;
    st->sensitivityUnit = "mV?";
    st->Mfp_C = 0.0f;
    st->RECORDER = "unknown";
    st->AD_BIT = 24;
    st->NOTE = "Extract from GSE file";
    // Ownership goes to the record, and station_ keeps the pointer for the STA2 and DAT2 lines
    // that follow.
    station_ = r_.AddStation(std::move(st));
}

// Fills the station opened by the preceding WID2 line. It has to run before DAT2, because
// Dat2Trace copies the position into the trace as its receiver location.
void GseParser::ReadSta2(const char* s) {
    if (!station_)
        return;
    station_->latitude = ReadFixedFloat(s, 15, 23, 0.0f);
    station_->longitude = ReadFixedFloat(s, 25, 34, 0.0f);
    station_->noteExtra = Trimmed(CopyColumns(s, 36, 47));
    const float elevation = ReadFixedFloat(s, 49, 53, 0.0f);
    const float depth = ReadFixedFloat(s, 55, 59, 0.0f);
    // The file gives kilometres and the station holds metres at sensor level: elevation 0.500 with
    // depth 0.020 gives 480.
    station_->elevation = (elevation - depth) * 1000.0f;
}

std::unique_ptr<QZ_WaveTrace> GseParser::Dat2Trace(const Wid2& w) {
    const int n = w.count;
    auto trace = std::make_unique<QZ_WaveTrace>(n);
    if (n > 0 && !trace->GetSamples())
        throw std::bad_alloc();
    TraceHeader& t = trace->GetHeader();
    trace->SetStation(station_);
    const double interval = w.rate > 0.0 ? 1.0 / w.rate : 0.0;
    SetHeaderText(t.UNIT, "mm/s");
    // A provisional number in file order; MatchRates renumbers the traces once it is known which
    // ones reached the record.
    t.CHANNEL_NUMBER = static_cast<std::uint16_t>(dat2Count_++);
    if (station_)
        trace->SetReceiverXyz(station_->longitude, station_->latitude, station_->elevation);
    trace->SetSourceXyz(0.0, 0.0, 0.0);
    t.SOU_MAG = 0.0;
    t.SKEW = 0.0;
    t.PICKUP = 0;
    t.PICKUP_S = 0;
    t.AMPPICKUP = 0.0;
    t.FORMAT = 4;
    t.SAMPLE_INTERVAL = interval;
    t.DELAY = 0.0;
    t.TIME_BEGIN = JulianDay(w.year, w.month, w.day, w.hour, w.minute, w.second, 0.0f);
    SetHeaderText(t.CHANNEL_NAME, ComponentCode(w.channel) < 0 ? std::string("???") : w.channel);
    // Station and channel joined by a colon, the form WriteTrace takes apart again for a trace
    // that has no station.
    SetHeaderText(t.LINE_ID, w.station + ":" + w.channel);
    char note[64];
    std::snprintf(note, sizeof note, "Angle(H:%4.0f, V:%3.0f)", static_cast<double>(w.hang),
                  static_cast<double>(w.vang));
    trace->SetNote(note);
    t.STACK = 1;
    t.CALIB = w.calib;
    t.CALPER = w.calper;
    t.HANG = w.hang;
    t.VANG = w.vang;
    // A period of zero would divide by zero below, so it counts as one second; the header keeps
    // the value as read.
    const double calper = w.calper == 0.0 ? 1.0 : w.calper;
    // CALIB is nanometres per count at the calibration period. 2 pi / calper turns displacement
    // into velocity and 1e-6 turns nm into mm, so calib 1 at 1 s gives about 6.283e-6 mm/s per
    // count.
    t.DESCALING_FACTOR = 1e-6 * w.calib * 2.0 * kPi / calper;
    SacHeader sac = InitSacHeader(static_cast<float>(interval), n, 0.0f);
    sac.evlo = static_cast<float>(t.SOURCE_LOCATION[0]);
    sac.evla = static_cast<float>(t.SOURCE_LOCATION[1]);
    sac.evel = static_cast<float>(t.SOURCE_LOCATION[2]);
    sac.npts = n;
    sac.delta = static_cast<float>(interval);
    sac.b = static_cast<float>(t.DELAY);
    sac.e = static_cast<float>(sac.b + n * interval);
    sac.idep = 6;
    trace->SetSacHeader(sac);
    return trace;
}

void GseParser::MatchRates() {
    for (int k = 0; k < r_.GetTraceCount(); ++k) {
        QZ_WaveTrace* t = r_.GetTrace(k);
        t->SetChannelNumber(static_cast<std::uint16_t>(k));
        const double interval = t->GetSampleInterval();
        // Rates are compared as whole numbers, in the same way highestRate_ was taken: in a file
        // with 50 and 100 samples per second the 50 trace is resampled to 0.01 s. A trace without
        // a positive interval is left alone.
        if (highestRate_ > 0 && interval > 0.0 && static_cast<int>(1.0 / interval) != highestRate_)
            t->Resample(1.0f / static_cast<float>(highestRate_));
        // Comes after resampling, so that the range belongs to the final samples.
        t->UpdateRange(false);
    }
}

int GseParser::Run() {
    SetFileTexts();
    // Angles from separate hang and vang lines stay in force for later WID2 lines until another
    // such line changes them.
    float hang = 0.0f, vang = 90.0f;
    Wid2 w;
    bool haveWid2 = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        const char* s = line.c_str();
        if (Begins(line, "hang") || Begins(line, "HANG")) {
            hang = ReadFixedFloat(s, 5, static_cast<int>(line.size()), hang);
        } else if (Begins(line, "vang") || Begins(line, "VANG")) {
            vang = ReadFixedFloat(s, 5, static_cast<int>(line.size()), vang);
        } else if (Begins(line, "WID2")) {
            w = ParseWid2(s, hang, vang);
            haveWid2 = true;
            // An impossible count gives up the whole read, not just this waveform.
            if (!TakeWid2(w))
                return 0;
        } else if (Begins(line, "STA2")) {
            ReadSta2(s);
        } else if (Begins(line, "DAT2") && haveWid2) {
            auto trace = Dat2Trace(w);
            // ReadData moves i to the last line it consumed, so the loop goes on behind the data.
            ReadData(w, *trace, i);
            // A full group is closed before the next trace is added: the seventh trace of a
            // station starts a new group.
            if (group_.size() >= static_cast<std::size_t>(kGroupLimit))
                CloseGroup();
            group_.push_back(std::move(trace));
        }
    }
    // The last station has no following WID2 line to close its group. MatchRates must wait for
    // this, as it sees just the traces in the record.
    CloseGroup();
    MatchRates();
    return 1;
}

} // namespace

const char* QZ_WaveDataGSE::GetRuntimeClassName() const {
    return "QZ_WaveDataGSE";
}

int IdentifyGseFile(const unsigned char* head, std::size_t size, const std::string&) {
    // Accepts a head without a zero byte, which separates text from binary data but does not look
    // for GSE keywords. The size test keeps memchr away from an empty head.
    return size == 0 || std::memchr(head, 0, size) == nullptr ? 1 : 0;
}

int QZ_WaveDataGSE::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    ByteSource source;
    std::vector<unsigned char> downloaded;
    try {
        if (!OpenFileOrUrl(path, source, downloaded))
            return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return ReadSource(source, clear);
}

int QZ_WaveDataGSE::ReadSource(const ByteSource& source, int clear) {
    std::vector<char> bytes;
    try {
        bytes.resize(source.Size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A zero byte means binary data, and the read ends without a report.
    if (!bytes.empty() &&
        (!source.ReadAt(0, bytes.data(), bytes.size()) || std::memchr(bytes.data(), 0, bytes.size())))
        return 0;
    ReadReporter reporter(source.Name());
    auto build = [&](QZ_WaveData& aside) {
        GseParser parser(aside, SplitLines(bytes), bytes.size(), reporter);
        return parser.Run();
    };
    if (clear > 0)
        return ReadAside(*this, build);
    // Appending parses into a separate record first, so a file that fails to parse leaves this one
    // untouched. On success the file header is replaced by the new file's, while traces and
    // stations are added behind the present ones.
    try {
        QZ_WaveDataGSE aside;
        if (!build(aside))
            return 0;
        SetFileHeader(*aside.GetFileHeader());
        AppendRecord(*this, aside);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// ---- CM6 ----

void DiffInPlace(int* values, int n) {
    // Runs backwards so that values[i - 1] is still the original when it is subtracted: 5, 7, 10
    // becomes 5, 2, 3. The first value stays, as IntegrateInPlace starts from it. Unsigned
    // arithmetic lets an overflow wrap, and the integration wraps it back.
    for (int i = n - 1; i >= 1; --i)
        values[i] = static_cast<int>(static_cast<unsigned>(values[i]) - static_cast<unsigned>(values[i - 1]));
}

void IntegrateInPlace(int* values, int n) {
    // Runs forwards because each step needs the finished sum before it, so 5, 2, 3 becomes 5, 7,
    // 10 again.
    for (int i = 1; i < n; ++i)
        values[i] = static_cast<int>(static_cast<unsigned>(values[i]) + static_cast<unsigned>(values[i - 1]));
}

void CompressCm6(const int* values, int n, int passes, std::string& text) {
    // 64 bits hold the differences without overflow. Two passes over 32-bit values stay below 2^33
    // in size, which fits the 34 bits that seven characters carry.
    std::vector<std::int64_t> d(values, values + std::max(n, 0));
    for (int p = 0; p < passes; ++p)
        for (int i = n - 1; i >= 1; --i)
            d[i] -= d[i - 1];
    for (int i = 0; i < n; ++i) {
        const std::uint64_t m =
            d[i] < 0 ? static_cast<std::uint64_t>(-d[i]) : static_cast<std::uint64_t>(d[i]);
        // 4 bits in the first character, 5 in each following one; up to 7 characters (34 bits).
        int bits = 4;
        while (bits < 34 && m >= (std::uint64_t{1} << bits))
            bits += 5;
        const int groups = (bits + 1) / 5;
        // The highest bits go first. For 20, bits is 9 and there are two groups: the first holds 0
        // plus 32 for "more follows", giving 'U', the second holds 20, giving 'I'. For -20 the
        // first also gets 16 and becomes 'k'.
        for (int g = 0; g < groups; ++g) {
            const int shift = bits - 4 - 5 * g; // the first group holds bits bits-1 .. bits-4
            int v = g == 0 ? static_cast<int>((m >> shift) & 15u) : static_cast<int>((m >> shift) & 31u);
            if (g == 0 && d[i] < 0)
                v += 16;
            if (g + 1 < groups)
                v += 32;
            text += kCm6Alphabet[v];
        }
    }
}

// Undoes CompressCm6: unpacks the numbers, then sums them passes times. With expected 0 or less it
// goes on to the end of the text; otherwise it stops at that many samples, and the result is
// shorter when the text runs out.
std::vector<int> DecompressCm6(const char* text, std::size_t length, int expected, int passes) {
    static const std::vector<int> table = [] {
        // Characters outside the alphabet map to 0, so they count as a '+'.
        std::vector<int> t(256, 0);
        for (int k = 0; k < 64; ++k)
            t[static_cast<unsigned char>(kCm6Alphabet[k])] = k;
        return t;
    }();
    std::vector<std::int64_t> out;
    if (expected > 0)
        out.reserve(static_cast<std::size_t>(expected));
    std::size_t i = 0;
    while (i < length && (expected <= 0 || static_cast<int>(out.size()) < expected)) {
        int c = table[static_cast<unsigned char>(text[i++])];
        const bool negative = (c & 16) != 0;
        std::int64_t v = c & 15;
        int characters = 1;
        while (c & 32) {
            if (i >= length) {
                std::fputs("unpackcm6: truncated data\n", stderr);
                break;
            }
            c = table[static_cast<unsigned char>(text[i++])];
            // Characters past the eighth are consumed, to stay in step with the text, but not
            // added: 4 bits and seven times 5 make 39, well inside 64 bits.
            if (++characters <= 8)
                v = v * 32 + (c & 31);
        }
        out.push_back(negative ? -v : v);
    }
    if (expected > 0 && static_cast<int>(out.size()) < expected)
        std::fprintf(stderr, "unpackcm6: %d of %d samples unpacked\n", static_cast<int>(out.size()),
                     expected);
    for (int p = 0; p < passes; ++p)
        for (std::size_t k = 1; k < out.size(); ++k)
            out[k] = static_cast<std::int64_t>(static_cast<std::uint64_t>(out[k]) +
                                               static_cast<std::uint64_t>(out[k - 1]));
    std::vector<int> values(out.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        values[k] = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(out[k])));
    return values;
}

namespace {

// The counts as CM6 lines; the number of characters written, 0 when packing fails.
int WriteCm6Counts(std::FILE* file, const std::vector<int>& values) {
    std::string text;
    try {
        CompressCm6(values.data(), static_cast<int>(values.size()), 2, text);
    } catch (const std::bad_alloc&) {
        std::fputs("Error packing integer to CM6 compressed string\n", stderr);
        return 0;
    }
    // Lines are cut at a fixed length without regard to where a number ends; ReadData joins them
    // again before unpacking.
    for (std::size_t at = 0; at < text.size(); at += kCm6LineLength) {
        const std::string line = text.substr(at, kCm6LineLength);
        if (std::fprintf(file, "%s\n", line.c_str()) < 0)
            return 0;
    }
    // Line ends are not counted. Without values this is 0 as well, so WriteTrace calls it just for
    // n above 0.
    return static_cast<int>(text.size());
}

} // namespace

int EncodeCm6(std::FILE* file, const float* samples, int n) {
    if (!file || n <= 0 || !samples)
        return 0;
    std::vector<int> values;
    try {
        values.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        std::fputs("Error packing integer to CM6 compressed string\n", stderr);
        return 0;
    }
    for (int k = 0; k < n; ++k)
        values[k] = TruncatedInt(samples[k]);
    return WriteCm6Counts(file, values);
}

int GseChecksum(const int* values, int n) {
    constexpr std::int64_t kModulo = 100000000;
    std::int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        std::int64_t v = values[i];
        // Value and running sum are both reduced to less than 10^8 in size with their sign kept:
        // 99999999 + 5 = 100000004 becomes 4. The sign is dropped at the very end, after positive
        // and negative values have cancelled.
        if (std::llabs(v) >= kModulo)
            v -= (v / kModulo) * kModulo;
        sum += v;
        if (std::llabs(sum) >= kModulo)
            sum -= (sum / kModulo) * kModulo;
    }
    return static_cast<int>(std::llabs(sum));
}

// ---- Writing ----

namespace {

std::string Padded(const std::string& text, int w) {
    std::vector<char> buffer(static_cast<std::size_t>(w) + 1);
    CopyPadded(buffer.data(), text.c_str(), w);
    return std::string(buffer.data(), static_cast<std::size_t>(w));
}

// The Julian day of sample `index` of a trace: the record's acquisition date and time plus the
// trace's DELAY plus index samples. A record without a date counts from 1970/01/01 00:00:00, so that
// every field keeps its columns.
double SampleDay(const FileHeader* header, const QZ_WaveTrace& trace, int index) {
    double day = 0.0;
    // RecordStartDay fails for a record without a usable date, and the fixed day takes its place.
    if (!RecordStartDay(*header, &day))
        day = JulianDay(1970, 1, 1, 0, 0, 0.0f, 0.0f);
    const double interval = trace.GetSampleInterval();
    const double delay = std::isfinite(trace.GetHeader().DELAY) ? trace.GetHeader().DELAY : 0.0;
    return day + (delay + (interval > 0.0 ? index * interval : 0.0)) / 86400.0;
}

// Rounds to the nearest count and clamps at the int limits; NaN becomes 0.
int RoundedCount(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(std::lround(v));
}

// The factor from samples to counts. Whole-number samples are counts already (1). Others are scaled so
// that the largest comes near 8e6 counts, below 2^23 (a resolution of 6e-8 of it; the reader holds
// counts in floats, exact only up to 2^24), and *calib becomes the CALIB of that scale as the WID2 line prints it, so that
// counts x the factor read back from it give the samples x descale.
double CountScale(const float* samples, int n, double descale, double* calib) {
    double peak = 0.0;
    bool whole = true;
    for (int k = 0; k < n; ++k) {
        const float x = samples[k];
        if (!std::isfinite(x))
            continue;
        whole = whole && x == std::nearbyint(x);
        peak = std::max(peak, std::fabs(static_cast<double>(x)));
    }
    // With a factor of 1 the caller's calib stays untouched. A zero peak or descale would leave
    // nothing to divide by.
    if (whole || peak == 0.0 || descale == 0.0 || !std::isfinite(descale))
        return 1.0;
    char text[32];
    // The value is taken through its printed four digits so that the rounding goes into the scale
    // and not into the result. With calib 160 and peak 0.5 it prints 1.000e-05, the factor becomes
    // 1.6e7, and the peak is written as 8000000 counts.
    std::snprintf(text, sizeof text, "%10.3e", *calib * peak / 8.0e6);
    const double printed = std::strtod(text, nullptr);
    if (printed == 0.0 || !std::isfinite(printed))
        return 1.0;
    *calib = printed;
    return descale / (printed * kPi / 500000.0);
}

// How a waveform is written: the record's form (station values from the station, INT as "%08d"), or the
// trace array's (position from RECEIVER_LOCATION, its z x 0.01 as elevation, INT as "%d").
enum class TraceForm { Record, Array };

// Writes one block from sample first on; count 0 or less means up to the end. The trace needs
// samples, which both callers check. The result is false when packing or writing fails.
bool WriteTrace(std::FILE* f, const FileHeader* header, const QZ_WaveTrace& trace, int first, int count,
                const std::string& dataType, TraceForm form = TraceForm::Record) {
    const TraceHeader& t = trace.GetHeader();
    const int all = trace.GetSampleCount();
    const double interval = trace.GetSampleInterval();
    const double rate = interval > 0.0 ? 1.0 / interval : 0.0;
    int start = std::clamp(first, 0, all);
    const int r = rate >= 1.0 && rate < 2.0e9 ? static_cast<int>(rate) : 0;
    if (r > 0)
        start -= start % r;
    int n = all - start;
    if (count > 0)
        n = std::min(n, count);
    // The time of the first sample written, to the millisecond the line holds.
    double day = SampleDay(header, trace, start);
    // Rounding before the split into fields lets a carry reach the minute: 59.9996 s becomes 0.000
    // of the next minute, where printing alone would give 60.000.
    day = std::round(day * 86400000.0) / 86400000.0;
    int y = 0, mo = 0, d = 0, hh = 0, mi = 0;
    float sec = 0.0f;
    JulianDayToDate(day, y, mo, d, hh, mi, sec, 0.0f);

    const CStationObj* st = trace.GetStation();
    std::string code, net, coords, channel;
    double latitude = 0.0, longitude = 0.0, elevation = 0.0;
    if (st) {
        code = st->CODE;
        net = st->NET;
        coords = st->noteExtra;
        latitude = st->latitude;
        longitude = st->longitude;
        elevation = st->elevation;
        channel = HeaderText(t.CHANNEL_NAME, sizeof t.CHANNEL_NAME);
        if (form == TraceForm::Array) {
            longitude = t.RECEIVER_LOCATION[0];
            latitude = t.RECEIVER_LOCATION[1];
            // Converted to metres like a station's elevation, since the STA2 line divides by 1000
            // again.
            elevation = t.RECEIVER_LOCATION[2] * 0.01 * 1000.0;
        }
    } else {
        // Without a station the code and channel come from LINE_ID, "ABC:BHZ" giving "ABC" and
        // "BHZ". Without a colon the whole text is the code and the channel name fills in.
        const std::string line = HeaderText(t.LINE_ID, sizeof t.LINE_ID);
        const std::size_t colon = line.find(':');
        code = Trimmed(line.substr(0, colon));
        channel = colon == std::string::npos ? HeaderText(t.CHANNEL_NAME, sizeof t.CHANNEL_NAME)
                                             : line.substr(colon + 1, 3);
        net = "Unkown";
        longitude = t.RECEIVER_LOCATION[0];
        latitude = t.RECEIVER_LOCATION[1];
        elevation = t.RECEIVER_LOCATION[2];
    }
    const float* samples = trace.GetSamples();
    // The inverse of the factor Dat2Trace computes, for a calibration period of 1 s, which is why
    // the WID2 line below prints 1.0 as the period.
    double calib = t.DESCALING_FACTOR * 500000.0 / kPi;
    const double scale = CountScale(samples + std::min(start, all), std::max(n, 0), t.DESCALING_FACTOR, &calib);
    // The widths and blanks put each field in the columns ParseWid2 reads, for example the count
    // in 48 to 55. This holds for a data type of three characters; a longer one would shift all
    // that follows.
    std::fprintf(
        f,
        "\nWID2 %04d/%02d/%02d %02d:%02d:%06.3f %s %s      %s %08d %011.6f %10.3e %7.3f        %5.1f %4.1f\n",
        y, mo, d, hh, mi, static_cast<double>(sec), Padded(code, 5).c_str(), Padded(channel, 3).c_str(),
        dataType.c_str(), n, rate, calib, 1.0, t.HANG, t.VANG);
    std::fprintf(f, "STA2 %s %9.5f %10.5f %s %5.3f %5.3f\n", Padded(net, 9).c_str(), latitude, longitude,
                 Padded(coords, 12).c_str(), elevation / 1000.0, 0.0);
    std::fputs("DAT2\n", f);
    std::vector<int> values(static_cast<std::size_t>(std::max(n, 0)));
    for (int k = 0; k < n; ++k)
        values[k] = RoundedCount(samples[start + k] * scale);
    if (dataType.find("CM6") != std::string::npos) {
        if (n > 0 && WriteCm6Counts(f, values) == 0)
            return false;
    } else {
        const bool plain = form == TraceForm::Array;
        for (int k = 0; k < n; ++k) {
            // Twenty numbers to a line, and the last number ends its line too, so that CHK2 begins
            // a new one.
            const bool end = k % 20 == 19 || k == n - 1;
            std::fprintf(f, plain ? (end ? "%d\n" : "%d ") : (end ? "%08d\n" : "%08d "), values[k]);
        }
    }
    // Taken from the counts as written, after scaling and rounding, because the reader compares it
    // with the counts it unpacks.
    std::fprintf(f, "CHK2 %d\n", GseChecksum(values.data(), n));
    // The stream keeps its error flag, so this also catches a failure in one of the earlier
    // prints.
    return std::ferror(f) == 0;
}

// The message lines before the first waveform, the message id from the start of the first trace.
void WriteMessageHead(std::FILE* f, const FileHeader* header, const QZ_WaveTrace* firstTrace,
                      const std::string& dataType) {
    double day = 0.0;
    // The first trace's own start includes its DELAY; with no trace the record's date is used, and
    // 1970 if that is missing as well.
    if (firstTrace)
        day = SampleDay(header, *firstTrace, 0);
    else if (!RecordStartDay(*header, &day))
        day = JulianDay(1970, 1, 1, 0, 0, 0.0f, 0.0f);
    int y = 0, mo = 0, d = 0, hh = 0, mi = 0;
    float sec = 0.0f;
    JulianDayToDate(day, y, mo, d, hh, mi, sec, 0.0f);
    std::fputs("BEGIN GSE2.1\n", f);
    std::fputs("MSG_TYPE data\n", f);
    std::fprintf(f, "MSG_ID %04d/%02d/%02d_%02d:%02d SHH_NDC\n", y, mo, d, hh, mi);
    std::fprintf(f, "DATA_TYPE WAVEFORM GSE2.1:%s\n", dataType.c_str());
}

} // namespace

int WriteGseFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                 int count, const std::string& dataType) {
    if (!header || !traces)
        return 0;
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        WriteMessageHead(f, header, traces->empty() ? nullptr : (*traces)[0].get(), dataType);
        // Empty entries and traces without samples are left out. The first failing trace ends the
        // writing, and the 0 tells SaveThroughTemporary that it did not succeed.
        for (const auto& t : *traces)
            if (t && t->GetSamples() && !WriteTrace(f, header, *t, first, count, dataType))
                return 0;
        return std::ferror(f) == 0 ? 1 : 0;
    });
}

int WriteGseTraces(const std::string& path, const FileHeader* header, const QZ_WaveTrace* const* traces,
                   int traceCount, const std::string& dataType) {
    if (!header || (!traces && traceCount > 0))
        return 0;
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        WriteMessageHead(f, header, traceCount > 0 ? traces[0] : nullptr, dataType);
        for (int i = 0; i < traceCount; ++i) {
            const QZ_WaveTrace* t = traces[i];
            // Writes whole traces, as first and count are both 0. A trace without a station is
            // left out here, while WriteGseFile writes it from its LINE_ID.
            if (t && t->GetStation() && t->GetSamples() &&
                !WriteTrace(f, header, *t, 0, 0, dataType, TraceForm::Array))
                return 0;
        }
        return std::ferror(f) == 0 ? 1 : 0;
    });
}
