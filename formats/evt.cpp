/*
 * Reads multi-station event files, in an EVT and an EVT(TD) variant told apart by their first
 * bytes, into one trace per station component. The entry points open the file, pick the variant
 * and end in ReadFile, which checks the header and station records against the file, builds
 * stations and empty traces in a record set aside, fills them second by second, finishes them and
 * hands the result over. The Station list carries the parsed values and borrowed trace pointers
 * from step to step. Samples must be read before the finishing step, because that step resamples
 * and deletes traces. The caller's record changes only at the hand-over.
 */
#include "formats/evt.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/text.h"
#include "formats/format_parts.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Header (276 bytes, little-endian):
//   offset  type        field
//   0       text        "digital event" (EVT), or the uint32 mark 0x12345678 / 0x09ABCDEF (EVT(TD))
//   120     int32       number of station records
//   260     6 x int16   year, month, day, hour, minute, second
//   272     int32       seconds of data
// Station record (120 bytes):
//   4       text 30     station: "NET.CODE", "NET/CODE" or a code alone
//   34      int16       bits per sample (4, 8, 16, 24, 32)
//   36      float       input range, V peak to peak
//   40      int32       sampling rate, Hz
//   44      int32       number of components
//   80, 84, 88  float   latitude, longitude, height
//   108     text 8      recorder
//   116     int16       sensor class: 0 short period, 1 wide band, 2 very wide band
// Component block (12312 bytes): 0 text 16 component name, 16 float sensitivity.
// Data: for each second and each station, 4 bytes (not used), then per component rate samples.

namespace {

// The component blocks of a station follow its record directly, before the next station's record.
// One station with three components therefore puts the first data byte at 276 + 120 + 3 x 12312 =
// 37332.
constexpr std::uint64_t kHeaderBytes = 276;
constexpr std::uint64_t kStationBytes = 120;
constexpr std::uint64_t kComponentBytes = 12312;

const LayoutField kStationCount{"station count", 120, FieldType::Int32, 4};
const LayoutField kYear{"year", 260, FieldType::Int16, 2};
const LayoutField kMonth{"month", 262, FieldType::Int16, 2};
const LayoutField kDay{"day", 264, FieldType::Int16, 2};
const LayoutField kHour{"hour", 266, FieldType::Int16, 2};
const LayoutField kMinute{"minute", 268, FieldType::Int16, 2};
const LayoutField kSecond{"second", 270, FieldType::Int16, 2};
const LayoutField kSeconds{"seconds of data", 272, FieldType::Int32, 4};

// These offsets count from the start of a station record, not of the file, so an error report has
// to add the record's own position.
const LayoutField kStationText{"station", 4, FieldType::Text, 30};
const LayoutField kBits{"bits per sample", 34, FieldType::Int16, 2};
const LayoutField kRange{"input range", 36, FieldType::Float32, 4};
const LayoutField kRate{"sampling rate", 40, FieldType::Int32, 4};
const LayoutField kComponents{"number of components", 44, FieldType::Int32, 4};
const LayoutField kLatitude{"latitude", 80, FieldType::Float32, 4};
const LayoutField kLongitude{"longitude", 84, FieldType::Float32, 4};
const LayoutField kHeight{"height", 88, FieldType::Float32, 4};
const LayoutField kRecorder{"recorder", 108, FieldType::Text, 8};
const LayoutField kSensorClass{"sensor class", 116, FieldType::Int16, 2};

const LayoutField kComponentName{"component name", 0, FieldType::Text, 16};
const LayoutField kSensitivity{"sensitivity", 16, FieldType::Float32, 4};

// The EVT tables have a fourth entry for sensor classes outside 0 to 2. The TD class table has
// none, so index 3 must be kept away from it.
const char* const kEvtClasses[] = {"Short period", "Wide band", "Very wide band", "Unkown"};
const char* const kEvtBands[] = {"SH", "BH", "VH", "??"};
const char* const kTdClasses[] = {"Short-period", "Wide-band", "Very wide band"};
const char* const kTdComponents[] = {"  E", "  N", "  Z"};

// Needs 14 bytes: the 13 characters, compared without regard to case, and a zero after them. A
// longer text that merely begins with these words is refused.
bool IsEvtText(const unsigned char* head, std::size_t size) {
    const char* text = "digital event";
    const std::size_t n = std::strlen(text);
    if (size < n + 1)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (ToLowerAscii(static_cast<char>(head[i])) != text[i])
            return false;
    return head[n] == 0;
}

// The mark is loaded little-endian, so 0x12345678 stands in the file as the bytes 78 56 34 12.
bool IsTdMark(const unsigned char* head, std::size_t size) {
    if (size < 4)
        return false;
    const std::uint32_t mark = LoadLE32(head);
    return mark == 0x12345678u || mark == 0x09ABCDEFu;
}

bool Contains(const std::string& s, const char* text) {
    return s.find(text) != std::string::npos;
}

// One station as parsed, then as built. names, sensitivities and traces run in parallel, indexed
// by component. The trace pointers are borrowed: the record being built owns the traces, so they
// are valid only until it deletes or gives them away.
struct Station {
    std::string text, recorder;
    int bits = 0, rate = 0, components = 0, sensorClass = 0;
    float range = 0, latitude = 0, longitude = 0, height = 0;
    std::vector<std::string> names;
    std::vector<float> sensitivities;
    std::vector<QZ_WaveTrace*> traces; // made by this read, null past the trace limit
};

} // namespace

// Size of one component's block of count samples; the sample reader steps through the file by it,
// so it must agree with the decoding in ReadSamples. Half bytes round up: 5 samples of 4 bits take
// 3 bytes. Samples of 24 bits occupy 4 bytes, like those of 32. An unsupported width gives 0.
std::int64_t EvtSampleBytes(int bits, std::int64_t count) {
    switch (bits) {
    case 4:
        return (count + 1) / 2;
    case 8:
        return count;
    case 16:
        return 2 * count;
    case 24:
    case 32:
        return 4 * count;
    default:
        return 0;
    }
}

// Decodes count samples of one component into out and returns count. For an unsupported width it
// returns 0 and leaves out untouched, which tells the caller to copy nothing.
int QZ_WaveDataEVT::ReadSamples(const unsigned char* bytes, float* out, int count, int bits) {
    switch (bits) {
    case 4:
        // Exactly count values: an odd count leaves the low nibble of the last byte unused.
        for (int i = 0; i < count; ++i) {
            const unsigned char b = bytes[i / 2];
            // The high nibble comes first, and values from 8 up are negative in two's complement:
            // the byte 0x7F gives 7, then 15 - 16 = -1.
            const int nibble = i % 2 == 0 ? b >> 4 : b & 0x0F;
            out[i] = static_cast<float>(nibble >= 8 ? nibble - 16 : nibble);
        }
        return count;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<float>(static_cast<std::int8_t>(bytes[i]));
        return count;
    case 16:
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<float>(static_cast<std::int16_t>(LoadLE16(bytes + 2 * i)));
        return count;
    case 24:
    case 32:
        // A float holds whole numbers exactly only up to 2^24 = 16777216, so larger counts are
        // rounded here.
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<float>(static_cast<std::int32_t>(LoadLE32(bytes + 4 * i)));
        return count;
    default:
        return 0;
    }
}

QZ_WaveDataEVT::QZ_WaveDataEVT() = default;
QZ_WaveDataEVT::~QZ_WaveDataEVT() = default;

const char* QZ_WaveDataEVT::GetRuntimeClassName() const {
    return "QZ_WaveDataEVT";
}

int QZ_WaveDataEVT::Read(const std::string& p, int clear, std::int64_t first, std::int64_t last) {
    return ReadEvtFile(p, clear, first, last);
}

// The sample window is ignored: the file is read whole. Either variant may come in, as
// ReadEvtSource looks at the first bytes.
int QZ_WaveDataEVT::ReadEvtFile(const std::string& p, int clear, std::int64_t, std::int64_t) {
    ByteSource source;
    if (!source.OpenFile(p))
        return 0;
    return ReadEvtSource(source, clear);
}

int QZ_WaveDataEVT::ReadEvtTdFile(const std::string& p, int clear, std::int64_t, std::int64_t) {
    ByteSource source;
    if (!source.OpenFile(p))
        return 0;
    return ReadEvtTdSource(source, clear);
}

// A file without the EVT text is passed on to the TD reader, which tests for its own mark. A file
// of neither kind is therefore reported as a bad EVT(TD) file.
int QZ_WaveDataEVT::ReadEvtSource(const ByteSource& source, int clear) {
    const std::vector<unsigned char> head = source.Head(kHeaderBytes);
    if (!IsEvtText(head.data(), head.size()))
        return ReadEvtTdSource(source, clear);
    return ReadFile(source, clear, false);
}

// Tests the mark itself because ReadEvtTdFile comes here directly, without the choice made in
// ReadEvtSource. An EVT file given to this path is refused, not redirected.
int QZ_WaveDataEVT::ReadEvtTdSource(const ByteSource& source, int clear) {
    const std::vector<unsigned char> head = source.Head(4);
    if (!IsTdMark(head.data(), head.size())) {
        ReadReporter(source.Name()).Fail(0, "format mark", "Not a valid EVT(TD) format!");
        return 0;
    }
    return ReadFile(source, clear, true);
}

namespace {

// Header: the fixed header, its station count and length checked against the file.
bool ReadEvtHeader(const ByteSource& source, ReadReporter& reporter, unsigned char (&header)[kHeaderBytes],
                   std::int64_t& stationCount, std::int64_t& seconds) {
    if (!source.ReadAt(0, header, sizeof header)) {
        reporter.Fail(0, "header", "the file ends inside its header");
        return false;
    }
    stationCount = LoadInteger(header, kStationCount, false);
    seconds = LoadInteger(header, kSeconds, false);
    // Checked before the station list is sized, so a damaged count cannot ask for a huge
    // allocation. Only the 120-byte records are counted here; the component blocks are checked
    // station by station later.
    if (stationCount < 0 || !source.Holds(kHeaderBytes, stationCount, kStationBytes)) {
        reporter.Fail(kStationCount.offset, kStationCount.name, "more station records than the file holds");
        return false;
    }
    if (seconds < 0) {
        reporter.Fail(kSeconds.offset, kSeconds.name, "a negative length");
        return false;
    }
    return true;
}

// Station records and component blocks, each checked against the file; dataStart is where the
// samples begin, highest the highest rate.
bool ReadEvtStations(const ByteSource& source, ReadReporter& reporter, std::int64_t stationCount,
                     std::int64_t seconds, std::vector<Station>& stations, std::uint64_t& dataStart,
                     int& highest) {
    stations.resize(static_cast<std::size_t>(stationCount));
    std::uint64_t offset = kHeaderBytes;
    highest = 0;
    std::int64_t bytesPerSecond = 0;
    for (Station& s : stations) {
        unsigned char r[kStationBytes];
        if (!source.ReadAt(offset, r, sizeof r)) {
            reporter.Fail(static_cast<std::int64_t>(offset), "station record", "the file ends inside it");
            return false;
        }
        s.text = LoadText(r, kStationText);
        s.bits = static_cast<int>(LoadInteger(r, kBits, false));
        s.range = static_cast<float>(LoadNumber(r, kRange, false));
        const std::int64_t rate = LoadInteger(r, kRate, false);
        const std::int64_t components = LoadInteger(r, kComponents, false);
        s.latitude = static_cast<float>(LoadNumber(r, kLatitude, false));
        s.longitude = static_cast<float>(LoadNumber(r, kLongitude, false));
        s.height = static_cast<float>(LoadNumber(r, kHeight, false));
        s.recorder = LoadText(r, kRecorder);
        s.sensorClass = static_cast<int>(LoadInteger(r, kSensorClass, false));
        // The rate becomes a divisor for the sample interval and can become the rate that all
        // traces are resampled to, so zero and negative values end the read, even for a station
        // without components.
        if (rate <= 0 || rate > INT32_MAX) {
            reporter.Fail(static_cast<std::int64_t>(offset) + kRate.offset, kRate.name,
                          "not a positive rate");
            return false;
        }
        offset += kStationBytes;
        if (components < 0 || !source.Holds(offset, components, kComponentBytes)) {
            // offset already stands behind the record, so the report steps back by its length. For
            // the first station that is 396 - 120 + 44 = 320, the position of the component count
            // in the file.
            reporter.Fail(static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(kStationBytes) +
                              kComponents.offset,
                          kComponents.name, "more component blocks than the file holds");
            return false;
        }
        s.rate = static_cast<int>(rate);
        s.components = static_cast<int>(components);
        highest = std::max(highest, s.rate);
        for (int k = 0; k < s.components; ++k) {
            // The first 20 bytes cover both fields in use, the name at 0 to 15 and the sensitivity
            // at 16 to 19; the rest of the block is stepped over.
            unsigned char c[20];
            source.ReadAt(offset, c, sizeof c);
            s.names.push_back(LoadText(c, kComponentName));
            s.sensitivities.push_back(static_cast<float>(LoadNumber(c, kSensitivity, false)));
            offset += kComponentBytes;
        }
        bytesPerSecond += 4 + s.components * EvtSampleBytes(s.bits, s.rate);
    }
    // A trace cannot hold more samples than the file has bytes for its seconds; the data may end early.
    dataStart = offset;
    // The factor 2 allows for the densest coding, two 4-bit samples to a byte: a file of 1000
    // bytes admits at most 2000 samples per trace. The bound is per trace, not for the sum over
    // components or stations.
    for (const Station& s : stations)
        if (s.components > 0 && seconds * s.rate > static_cast<std::int64_t>(source.Size()) * 2) {
            reporter.Fail(kSeconds.offset, kSeconds.name, "more samples than the file holds");
            return false;
        }
    // Tested with the highest rate because slower traces are later resampled to it. At 200 Hz the
    // limit is 2147483647 / 200 = 10737418 seconds. The maximum with 1 keeps the division valid
    // when the file has no stations.
    if (seconds > INT32_MAX / std::max(highest, 1)) {
        reporter.Fail(kSeconds.offset, kSeconds.name, "more samples than a trace holds");
        return false;
    }
    return true;
}

// The record's header texts from the file's header (a "mon+1" name corrects an EVT month).
void SetEvtFileHeader(FileHeader& fh, const unsigned char* header, const std::string& p, bool td) {
    int year = static_cast<int>(LoadInteger(header, kYear, false));
    int month = static_cast<int>(LoadInteger(header, kMonth, false));
    // The whole of p is searched, not only the file name cut from it below.
    if (!td && Contains(p, "mon+1"))
        ++month;
    const int day = static_cast<int>(LoadInteger(header, kDay, false));
    const std::string fileName = GetFileNameOfPath(p);
    SetHeaderText(fh.NOTE, Format(td ? "EVT(TD): %s" : "EVT: %s", fileName.c_str()));
    SetHeaderText(fh.ACQUISITION_DATE, Format("%04d/%02d/%02d", year, month, day));
    SetHeaderText(fh.ACQUISITION_TIME,
                  Format("%02d:%02d:%02d", static_cast<int>(LoadInteger(header, kHour, false)),
                             static_cast<int>(LoadInteger(header, kMinute, false)),
                             static_cast<int>(LoadInteger(header, kSecond, false))));
    SetHeaderText(fh.TRACE_SORT, "ASCHNNO");
    SetHeaderText(fh.TIMEUNITS, "Time(sec)");
    SetHeaderText(fh.WAVEUNITS, "AD");
    SetHeaderText(fh.COMMENTS, "Converted by ZurAzad");
}

// One station's record and a trace of seconds x rate samples per component; past the record's trace
// limit the rest are left out (full says so once). s.traces gets the traces made, null for those left out.
void AddEvtStation(QZ_WaveData& aside, Station& s, const std::string& network, bool td, std::int64_t seconds,
                   bool& full) {
    // Classes outside 0 to 2 fold into 3, the "unknown" entry of the EVT tables; the TD branch
    // tests for it and leaves the sensor text empty.
    const int cls = s.sensorClass >= 0 && s.sensorClass <= 2 ? s.sensorClass : 3;
    std::string net = network, code = s.text;
    if (td) {
        net.clear();
    } else {
        // A slash takes precedence over a dot: "AB/C.D" gives network "AB" and code "C.D", while
        // "AB.CD" gives "AB" and "CD". Without a separator the whole text is the code and the
        // default network stays.
        const std::size_t cut = Contains(s.text, "/") ? s.text.find('/') : s.text.find('.');
        if (cut != std::string::npos) {
            net = s.text.substr(0, cut);
            code = s.text.substr(cut + 1);
        }
    }
    auto station = std::make_unique<CStationObj>(net, code);
    station->stationId = net + code;
    station->longitude = s.longitude;
    station->latitude = s.latitude;
    station->elevation = s.height;
    station->SENSOR =
        td ? (cls < 3 ? kTdClasses[cls] : "") : Format("%s(%s)", kEvtBands[cls], kEvtClasses[cls]);
    station->SENSITIV = 1.0f;
    station->sensitivityUnit = "mm/s";
    station->Mfp_C = 0;
    station->RECORDER = s.recorder;
    station->AD_BIT = static_cast<std::int16_t>(s.bits);
    station->NOTE = "Extract from EVT file";
    // The unique_ptr is given away here, so the traces below link to the station through the
    // pointer AddStation returns.
    CStationObj* st = aside.AddStation(std::move(station));

    // Fits an int, because ReadEvtStations has bounded seconds times the highest rate, and no
    // station is faster than that.
    const int n = static_cast<int>(seconds * s.rate);
    // New traces wait here until the station is complete. Until then the record does not count
    // them, so the limit test and the channel numbers add made.size() to its count.
    std::vector<std::unique_ptr<QZ_WaveTrace>> made;
    for (int k = 0; k < s.components; ++k) {
        if (aside.GetTraceCount() + static_cast<int>(made.size()) >= kMaxTraces) {
            // full is shared by all stations of the read, so the message appears once although
            // later stations reach the limit too.
            if (!full)
                platform::ShowMessage(Format("To many channels, only %d will be loaded!", kMaxTraces));
            full = true;
            break;
        }
        std::unique_ptr<QZ_WaveTrace> t = NewTraceOrThrow(n);
        t->SetStation(st);
        TraceHeader& th = t->GetHeader();
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(aside.GetTraceCount() + made.size());
        const std::string& name = s.names[static_cast<std::size_t>(k)];
        const float sensitivity = s.sensitivities[static_cast<std::size_t>(k)];
        std::string lineId;
        if (td) {
            // Vertical is tested first, then north; any other name counts as east. Only "UD",
            // "ud", "NS" and "ns" are recognised, not mixed case.
            const int c = Contains(name, "UD") || Contains(name, "ud")   ? 2
                          : Contains(name, "NS") || Contains(name, "ns") ? 1
                                                                         : 0;
            lineId = s.text + ":" + kTdComponents[c];
            // The variants use the sensitivity in opposite ways, as a factor here and as a divisor
            // for EVT. A value of 2 gives 0.002 here and 0.0005 there.
            th.DESCALING_FACTOR = sensitivity * 0.001;
        } else {
            // An empty name goes by position: components 0, 1, 2 become N, E, Z, and 3 starts
            // again at N. Otherwise the vertical letters are looked for before the north ones, and
            // a name with neither stays E.
            char letter = 'E';
            if (name.empty())
                letter = "NEZ"[k % 3];
            else if (name.find_first_of("UuZ") != std::string::npos)
                letter = 'Z';
            else if (name.find_first_of("Nn") != std::string::npos)
                letter = 'N';
            const char* band = kEvtBands[cls];
            lineId = Format("%s:%s%c", s.text.c_str(), band, letter);
            // Names that begin with "EH" or "BH" are kept as channel names. Others are composed
            // from band and letter: "UD" at a short period station becomes "SHZ".
            const std::string channel = name.rfind("EH", 0) == 0 || name.rfind("BH", 0) == 0
                                            ? name
                                            : Format("%s%c", band, letter);
            SetHeaderText(th.CHANNEL_NAME, channel);
            // A block without a sensitivity counts as one count per unit.
            th.DESCALING_FACTOR = sensitivity != 0 ? 0.001 / sensitivity : 0.001;
        }
        SetHeaderText(th.LINE_ID, lineId);
        t->SetNote(Format("Vpp=%4.1fV, nBit=%2d", s.range, s.bits));
        SetHeaderText(th.UNIT, "mm/s");
        t->SetReceiverXyz(s.longitude, s.latitude, s.height);
        th.FORMAT = 4;
        th.SAMPLE_INTERVAL = 1.0 / s.rate;
        // The samples arrive after ownership has passed to the record. Moving a unique_ptr does
        // not move the trace, so this pointer stays good.
        s.traces.push_back(t.get());
        made.push_back(std::move(t));
    }
    // Runs while the traces still lack the file's samples and before the record owns them.
    if (td && made.size() >= 3) {
        std::vector<QZ_WaveTrace*> array;
        for (auto& t : made)
            array.push_back(t.get());
        aside.AlignComponents(array.data(), static_cast<int>(array.size()));
    }
    for (auto& t : made)
        aside.AddTrace(std::move(t));
    // Padding with null keeps s.traces as long as the component count, so the sample reader can
    // index it by component and still step over the data of traces left out.
    while (static_cast<int>(s.traces.size()) < s.components)
        s.traces.push_back(nullptr);
}

// Resampling to the highest rate, which a station without components sets too, is bounded by the
// samples read.
bool ResamplingFits(const QZ_WaveData& aside, int firstNew, std::int64_t seconds, int highest,
                    ReadReporter& reporter) {
    // Compares the samples at the file's own rates with those after resampling. Two traces of 60 s
    // at 100 and 500 Hz give read = 6000 + 30000 = 36000 and made = 2 x 30000 = 60000.
    std::int64_t read = 0, made = 0;
    for (int i = firstNew; i < aside.GetTraceCount(); ++i) {
        read += aside.GetTraceSampleCount(i);
        made += seconds * highest;
    }
    if (!MadeSamplesFit(read, made)) {
        reporter.Fail(-1, kRate.name,
                      "resampling to the highest rate would make far more samples than the "
                      "file holds");
        return false;
    }
    return true;
}

// Samples, second by second, into the stations' traces.
void ReadEvtSamples(const ByteSource& source, std::vector<Station>& stations, std::uint64_t dataStart,
                    std::int64_t seconds) {
    // Samples, second by second; a file that ends early leaves the rest at zero. Every station has
    // its 4 bytes each second, also one without components, so the pass ends at the file's end.
    // The scratch holds a second of the fastest station that has samples in the file.
    int fastest = 0;
    for (const Station& s : stations)
        if (s.components > 0 && seconds > 0)
            fastest = std::max(fastest, s.rate);
    std::vector<float> scratch(static_cast<std::size_t>(fastest));
    std::vector<unsigned char> bytes;
    std::uint64_t offset = dataStart;
    // A break leaves only the innermost loop, so this flag carries the end of the data out through
    // the station and second loops.
    bool more = true;
    for (std::int64_t sec = 0; more && sec < seconds; ++sec)
        for (Station& s : stations) {
            if (!more)
                break;
            if (!source.Holds(offset, 4)) {
                more = false;
                break;
            }
            offset += 4;
            // Zero for an unsupported width: the offset then stays put, ReadSamples returns 0 and
            // the trace keeps its zeros.
            const std::int64_t blockBytes = EvtSampleBytes(s.bits, s.rate);
            for (int k = 0; k < s.components; ++k) {
                bytes.resize(static_cast<std::size_t>(blockBytes));
                // A block cut short by the end of the file is dropped whole. Components already
                // read in the same second keep their samples.
                if (!source.ReadAt(offset, bytes.data(), static_cast<std::uint64_t>(blockBytes))) {
                    more = false;
                    break;
                }
                // Moves on before the null test, so the blocks of traces left out are skipped and
                // the next component is read from its right place.
                offset += static_cast<std::uint64_t>(blockBytes);
                QZ_WaveTrace* t = s.traces[static_cast<std::size_t>(k)];
                if (!t || !QZ_WaveDataEVT::ReadSamples(bytes.data(), scratch.data(), s.rate, s.bits))
                    continue;
                // The position follows from the station's own rate: at 100 Hz, second 2 starts at
                // sample 200. This holds only while the traces have not been resampled.
                std::copy(scratch.begin(), scratch.begin() + s.rate, t->GetSamples() + sec * s.rate);
            }
        }
}

// The traces of the read: grouped by station, numbered, at the highest rate, flat EVT traces taken out;
// false when no trace is left.
bool FinishEvtTraces(QZ_WaveData& aside, int firstNew, bool td, int highest, ReadReporter& reporter) {
    // Grouping comes before the loop because the channel numbers set there are the places of the
    // traces in the record.
    if (!td)
        aside.GroupByStation(0);
    // The index advances only when a trace is kept. After a deletion the next trace has moved to i
    // and takes that number, so the numbering has no gaps.
    for (int i = firstNew; i < aside.GetTraceCount();) {
        QZ_WaveTrace* t = aside.GetTrace(i);
        if (!td && t->GetSampleCount() < 10) {
            aside.DeleteTrace(i);
            continue;
        }
        if (!td)
            t->SetChannelNumber(static_cast<std::uint16_t>(i));
        if (static_cast<int>(1.0 / t->GetSampleInterval()) != highest)
            t->Resample(1.0f / static_cast<float>(highest));
        // The samples were written straight into the trace's memory, so the range must be brought
        // up to date before the flatness test reads it.
        t->UpdateRange(false);
        // Takes out constant EVT traces, among them those left all zero by an unsupported width or
        // an early end of the file. TD traces stay even when flat.
        if (!td && t->GetRangeMax() - t->GetRangeMin() < 1e-14) {
            aside.DeleteTrace(i);
            continue;
        }
        ++i;
    }
    // Fails only when the record had no traces before the read either. When appending to existing
    // traces, a read that adds none still succeeds.
    if (aside.GetTraceCount() == firstNew && firstNew == 0) {
        reporter.Fail(-1, "", "no trace with samples");
        return false;
    }
    // Left to the end, when deletion, numbering and resampling have settled which traces remain
    // and at what rate.
    if (!td)
        aside.MakeSacHeaders();
    return true;
}

} // namespace

// Parses and checks the tables first, then builds everything in a separate record. This record is
// not touched before HandOver, so a return of 0 leaves it as it was, also when memory runs out
// while building.
int QZ_WaveDataEVT::ReadFile(const ByteSource& source, int clear, bool td) {
    const std::string& p = source.Name();
    ReadReporter reporter(p);
    unsigned char header[kHeaderBytes];
    std::int64_t stationCount = 0, seconds = 0;
    if (!ReadEvtHeader(source, reporter, header, stationCount, seconds))
        return 0;
    std::vector<Station> stations;
    std::uint64_t dataStart = 0;
    int highest = 0;
    if (!ReadEvtStations(source, reporter, stationCount, seconds, stations, dataStart, highest))
        return 0;
    try {
        // clear > 0 starts from an empty record; otherwise a copy of this one is extended, so that
        // the new traces follow the old.
        std::unique_ptr<QZ_WaveData> aside = clear > 0 ? std::make_unique<QZ_WaveData>() : Clone();
        if (!aside)
            return 0;
        // The two characters after "_net_" name the network: "x_net_XY.evt" gives "XY". It applies
        // only to EVT stations whose text has no network of its own.
        const std::string network = Contains(p, "_net_") ? p.substr(p.find("_net_") + 5, 2) : "TM";
        SetEvtFileHeader(*aside->GetFileHeader(), header, p, td);
        // Marks the border between traces already there and those of this read; the later steps
        // start from it.
        const int firstNew = aside->GetTraceCount();
        bool full = false;
        for (Station& s : stations)
            AddEvtStation(*aside, s, network, td, seconds, full);
        // Stands before the samples are read, so a file that would blow up in resampling is
        // refused without that work.
        if (!ResamplingFits(*aside, firstNew, seconds, highest, reporter))
            return 0;
        ReadEvtSamples(source, stations, dataStart, seconds);
        if (!FinishEvtTraces(*aside, firstNew, td, highest, reporter))
            return 0;
        // The only point where the read reaches this record; highestRate_ follows it and so keeps
        // its old value after a failed read.
        HandOver<QZ_WaveData>(*this, *aside);
        highestRate_ = highest;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Goes by content alone, the name is ignored. Both tests check the size first, so a head too short
// for either mark gives 0.
int IdentifyEvtFile(const unsigned char* head, std::size_t size, const std::string&) {
    return IsEvtText(head, size) || IsTdMark(head, size) ? 1 : 0;
}
