#include "formats/registry.h"

#include "core/paths.h"
#include "formats/card_bin.h"
#include "formats/dbr.h"
#include "formats/dsc.h"
#include "formats/evt.h"
#include "formats/gse2.h"
#include "formats/long_record.h"
#include "formats/mseed.h"
#include "formats/other.h"
#include "formats/oyo.h"
#include "formats/reader_kit.h"
#include "formats/sac.h"
#include "formats/sac_record.h"
#include "formats/sac_set.h"
#include "formats/sac_write.h"
#include "formats/seed_record.h"
#include "formats/seg2.h"
#include "formats/segy.h"
#include "formats/text_wave.h"
#include "formats/trace_commit.h"
#include "formats/win.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>

namespace {

// ---- The classes this build reads ----

struct RecordClass {
    const char* name;
    std::unique_ptr<QZ_WaveData> (*make)();
    IdentifyFunction identify;
    ReadRoad road; // the one road of the class that stands
};

template <class T> std::unique_ptr<QZ_WaveData> Make() {
    return std::make_unique<T>();
}

// A window of several stations' minute files is named, not opened: the reader checks each file.
int IdentifyContinuousName(const unsigned char*, std::size_t, const std::string& name) {
    return name.find("...") != std::string::npos ? 1 : 0;
}

// The online samples are read from their addresses and a drop of SAC files from the frame's list,
// whatever the name holds.
int IdentifyOnlineName(const unsigned char*, std::size_t, const std::string&) {
    return 1;
}

std::function<OnlineSampleAddresses()>& OnlineSampleSource() {
    static std::function<OnlineSampleAddresses()> source;
    return source;
}

OnlineSampleAddresses OnlineSamples() {
    return OnlineSampleSource() ? OnlineSampleSource()() : OnlineSampleAddresses{};
}

std::function<std::vector<std::string>()>& DroppedFileSource() {
    static std::function<std::vector<std::string>()> source;
    return source;
}

std::vector<std::string> DroppedFiles() {
    return DroppedFileSource() ? DroppedFileSource()() : std::vector<std::string>{};
}

const RecordClass kRecordClasses[] = {
    {"QZ_WaveDataGSE", &Make<QZ_WaveDataGSE>, &IdentifyOnlineName, ReadRoad::OnlineGse},
    {"QZ_WaveDataSAC", &Make<QZ_WaveDataSAC>, &IdentifyOnlineName, ReadRoad::OnlineSac},
    {"QZ_WaveDataSAC", &Make<QZ_WaveDataSAC>, &IdentifyOnlineName, ReadRoad::DroppedSac},
    {"QZ_WaveDataSAC", &Make<QZ_WaveDataSAC>, &IdentifySacFile, ReadRoad::Read},
    {"QZ_WaveDataSAC", &Make<QZ_WaveDataSAC>, &IdentifySacFile, ReadRoad::AppendSac},
    // SEG-Y by name, whatever class the ending chose ("sgy" in a folder name too).
    {"QZ_WaveDataOther", &Make<QZ_WaveDataSegY>, &IdentifySegyFile, ReadRoad::Segy},
    {"QZ_WaveDataSeg2", &Make<QZ_WaveDataSegY>, &IdentifySegyFile, ReadRoad::Segy},
    {"QZ_WaveDataOther", &Make<QZ_WaveDataOther>, &IdentifyOtherFile, ReadRoad::Read},
    // Read by library callers only: no name rule chooses them.
    {"QZ_WaveDataSegY_PAS", &Make<QZ_WaveDataSegY_PAS>, &IdentifySegyPasFile, ReadRoad::Read},
    {"QZ_WaveDataOYO", &Make<QZ_WaveDataOYO>, &IdentifyOyoFile, ReadRoad::Read},
    {"QZ_WaveDataSeg2", &Make<QZ_WaveDataSeg2>, &IdentifySeg2File, ReadRoad::Read},
    {"QZ_WaveDataAE", &Make<QZ_WaveDataAE>, &IdentifyAeFile, ReadRoad::Read},
    {"QZ_WaveDataTxt", &Make<QZ_WaveDataTxt>, &IdentifyTextWaveFile, ReadRoad::Read},
    {"QZ_WaveDataSeed", &Make<QZ_WaveDataSeed>, &IdentifySeedFile, ReadRoad::Read},
    {"QZ_WaveDataWin", &Make<QZ_WaveDataWin>, &IdentifyWinFile, ReadRoad::Read},
    {"QZ_WaveDataWin", &Make<QZ_WaveDataWin>, &IdentifyContinuousName, ReadRoad::Continuous},
    {"QZ_WaveDataW32", &Make<QZ_WaveDataW32>, &IdentifyW32File, ReadRoad::Read},
    {"QZ_WaveDataGSE", &Make<QZ_WaveDataGSE>, &IdentifyGseFile, ReadRoad::Read},
    {"QZ_WaveDataSAC_Ex", &Make<QZ_WaveDataSAC_Ex>, &IdentifySacSetFile, ReadRoad::Read},
    {"QZ_WaveData_dbr", &Make<QZ_WaveData_dbr>, &IdentifyDbrFile, ReadRoad::Read},
    {"QZ_WaveData_DSC", &Make<QZ_WaveData_DSC>, &IdentifyDscFile, ReadRoad::Read},
    {"QZ_WaveDataEVT", &Make<QZ_WaveDataEVT>, &IdentifyEvtFile, ReadRoad::Read},
    {"QZ_WaveData_bin", &Make<QZ_WaveData_bin>, &IdentifyCardBinFile, ReadRoad::Read},
    {"QZ_WaveDataOther", &Make<QZ_WaveData_Long>, &IdentifyLongRecord, ReadRoad::LongRecord},
};

// ---- The writers this build has, by the name ChooseWriter gives ----

struct RecordWriter {
    const char* name;
    int (*write)(QZ_WaveData& record, const std::string& path, int variant, int first, int count);
};

// SEG-2 in the record's save format (1 int16, 2 int32, else float).
int WriteSeg2Record(QZ_WaveData& record, const std::string& path, int, int first, int count) {
    const int code = record.saveFormat == 1 || record.saveFormat == 2 ? record.saveFormat : 4;
    return SaveSeg2(record, path, first, count, code);
}

// The keyword text for variant 1, else the TXT-TAB table.
int WriteTextRecord(QZ_WaveData& record, const std::string& path, int variant, int first, int count) {
    return variant == 1 ? WriteTxtFmtFile(path, record.GetFileHeader(), record.GetTraceList(), first, count)
                        : WriteTxtTabFile(path, record.GetFileHeader(), record.GetTraceList(), first, count);
}

// GSE2.1 with CM6 data.
int WriteGseRecord(QZ_WaveData& record, const std::string& path, int, int first, int count) {
    return WriteGseFile(path, record.GetFileHeader(), record.GetTraceList(), first, count, "CM6");
}

// One SAC file per trace in the folder of the path: written only when every file was.
int WriteSacRecord(QZ_WaveData& record, const std::string& path, int, int first, int count) {
    int attempted = 0;
    const int written = CountSacFilesWritten(GetFolderOfPath(path), record, first, count, -1, &attempted);
    return attempted > 0 && written == attempted ? 1 : 0;
}

// The record as one SAC set at the path.
int WriteSacSetRecord(QZ_WaveData& record, const std::string& path, int, int first, int count) {
    return WriteSacEventFolder(path, &record, first, count, -1, true, false) == 0 ? 1 : 0;
}

const RecordWriter kRecordWriters[] = {
    {"SEG2", &WriteSeg2Record}, {"TXT", &WriteTextRecord},    {"GSE", &WriteGseRecord},
    {"SAC", &WriteSacRecord},   {"SACS", &WriteSacSetRecord},
};

// A continuous SAC file is read in pieces of 40000 samples into the record, a long record by its
// first window, a window of several WIN stations from its station folders; every other road reads the
// whole file with the record's Read.
int ReadOnRoad(QZ_WaveData& record, ReadRoad road, const std::string& path) {
    if (road == ReadRoad::AppendSac)
        return QZ_WaveDataSAC::AppendSacFile(path, record, 40000);
    if (road == ReadRoad::OnlineGse) {
        const std::string address = OnlineSamples().gse;
        return !address.empty() && record.Read(address, 1, 0, 0) ? 1 : 0;
    }
    if (road == ReadRoad::OnlineSac) {
        auto* sac = dynamic_cast<QZ_WaveDataSAC*>(&record);
        return sac && sac->ReadSacFiles(OnlineSamples().sac) > 0 ? 1 : 0;
    }
    if (road == ReadRoad::DroppedSac) {
        auto* sac = dynamic_cast<QZ_WaveDataSAC*>(&record);
        return sac && sac->ReadSacFiles(DroppedFiles()) > 0 ? 1 : 0;
    }
    if (road == ReadRoad::Continuous) {
        // "<folder>...yymmddhhmi_n": the folder before "...", the first minute after it, n minutes (the
        // number after the underscore; the dialog allows up to 30).
        const std::size_t dots = path.find("...");
        if (dots == std::string::npos || path.size() < dots + 3 + 12 || path[dots + 13] != '_')
            return 0;
        int minutes = 0;
        for (std::size_t i = dots + 14; i < path.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(path[i])) || minutes > 1000)
                return 0;
            minutes = minutes * 10 + (path[i] - '0');
        }
        return record.ReadContinuous(path.substr(0, dots), path.substr(dots + 3, 10), minutes) == 1 ? 1 : 0;
    }
    // A long record opens on its first window of 4096 samples, AE number 0.
    if (road == ReadRoad::LongRecord) {
        record.eventNumber = 0;
        return QZ_WaveData_Long::ReadRecordInto(record, path, 0, 4096);
    }
    return record.Read(path, 1, 0, 0);
}

// Roads whose name is not one file: nothing to open and identify first.
bool NamesOneFile(ReadRoad road) {
    return road != ReadRoad::Continuous && road != ReadRoad::OnlineGse && road != ReadRoad::OnlineSac &&
           road != ReadRoad::DroppedSac;
}

const RecordClass* FindClass(const std::string& name, ReadRoad road) {
    for (const RecordClass& c : kRecordClasses)
        if (name == c.name && road == c.road)
            return &c;
    return nullptr;
}

// ---- The name rules ----

bool Found(const std::string& path, const char* text) {
    return path.find(text) != std::string::npos;
}

bool FoundAfterStart(const std::string& path, const char* text) {
    const std::size_t at = path.find(text);
    return at != std::string::npos && at > 0;
}

// The names the main frame gives a drop of several SAC files: "SACS#" and its counter as the file
// name, after a folder. A folder or file that merely holds "SACS" is read by its ending.
bool IsDroppedSacName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    const std::string name = path.substr(slash + 1);
    if (name.size() <= 5 || name.compare(0, 5, "SACS#") != 0)
        return false;
    for (std::size_t i = 5; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::string UpperEnding(const std::string& path) {
    std::string e = path.size() > 3 ? path.substr(path.size() - 3) : path;
    for (char& c : e)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

// The last two characters as a decimal number; 0 when they do not start with a digit.
int TrailingNumber(const std::string& path) {
    if (path.size() < 2 || !std::isdigit(static_cast<unsigned char>(path[path.size() - 2])))
        return 0;
    int n = path[path.size() - 2] - '0';
    if (std::isdigit(static_cast<unsigned char>(path.back())))
        n = 10 * n + (path.back() - '0');
    return n;
}

bool OneOf(const std::string& ending, std::initializer_list<const char*> endings) {
    for (const char* e : endings)
        if (ending == e)
            return true;
    return false;
}

RecordChoice Choice(const char* name, ReadRoad road = ReadRoad::Read, bool locator = false) {
    RecordChoice c;
    c.className = name;
    c.road = road;
    c.usesLocator = locator;
    return c;
}

// The class by the name's text and ending (the rules after the special names).
RecordChoice ChooseByEnding(const std::string& path) {
    const std::string ending = UpperEnding(path);
    if (Found(path, "txt-fmt") || ending == "TXT")
        return Choice("QZ_WaveDataTxt");
    if (Found(path, "A.dat"))
        return Choice("QZ_WaveData_DSC", ReadRoad::Read, true);
    if ((TrailingNumber(path) > 0 || ending == ".00") && ending != "M4I")
        return Choice("QZ_WaveDataWin");
    if (ending == "EVT" || ending == "CNT") {
        const std::string name = GetFileNameOfPath(path);
        if (name.size() == 16 || Found(path, "CEA") || Found(path, "CEQ"))
            return Choice("QZ_WaveDataEVT");
        return Choice("QZ_WaveDataW32");
    }
    if (ending == "EED")
        return Choice("QZ_WaveDataSeed");
    if (ending == "GSE")
        return Choice("QZ_WaveDataGSE");
    if (OneOf(ending, {".KO", ".HT", ".GE", ".RI", ".TI", "SAC"}))
        return Choice("QZ_WaveDataSAC");
    if (ending == "AEW")
        return Choice("QZ_WaveDataAE", ReadRoad::Read, true);
    if (ending == "DAT" || ending == "SG2")
        return Choice("QZ_WaveDataSeg2");
    if (ending == "BIN")
        return Choice("QZ_WaveData_bin");
    if (ending == "DBR")
        return Choice("QZ_WaveData_dbr");
    return Choice("QZ_WaveDataOther");
}

// The reader by the name, once the class is chosen by its ending.
ReadRoad ChooseRoad(const std::string& path) {
    const std::string ending = UpperEnding(path);
    if (ending == "SAC" && Found(path, "ctn"))
        return ReadRoad::AppendSac;
    if (ending == "LNG")
        return ReadRoad::LongRecord;
    if (ending == "SGY" || Found(path, "sgy"))
        return ReadRoad::Segy;
    return ReadRoad::Read;
}

// The first report of a read goes on to the sink in use and is kept.
class RememberingSink : public ReportSink {
public:
    explicit RememberingSink(ReportSink& next) : next_(next) {}
    void Report(const ReadReport& report) override {
        if (!first)
            first = report;
        next_.Report(report);
    }
    std::optional<ReadReport> first;

private:
    ReportSink& next_;
};

// ---- Identification by content ----

// How many first bytes the content checks see: a SEG-Y binary header ends at byte 3600.
constexpr std::size_t kContentHeadBytes = 4096;

std::uint32_t Load16(const unsigned char* p, bool big) {
    return big ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
}

std::uint32_t Load32(const unsigned char* p, bool big) {
    return big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
               : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

// The reel's binary header after the 3200 text bytes, in either byte order: a positive sample interval
// and samples per trace and a sample code of the standard's (1, 2, 3, 5, 8).
int IsSegyContent(const unsigned char* head, std::size_t size, const std::string&) {
    if (size < 3600)
        return 0;
    for (const bool big : {true, false}) {
        const std::uint32_t interval = Load16(head + 3216, big), samples = Load16(head + 3220, big);
        const std::uint32_t code = Load16(head + 3224, big);
        if (interval > 0 && samples > 0 && (code == 1 || code == 2 || code == 3 || code == 5 || code == 8))
            return 1;
    }
    return 0;
}

// A binary SAC header in either byte order: header version 1 .. 19, a positive finite sample interval
// and a count of samples that is not negative.
int IsSacContent(const unsigned char* head, std::size_t size, const std::string&) {
    if (size < 632)
        return 0;
    for (const bool big : {true, false}) {
        const auto version = static_cast<std::int32_t>(Load32(head + 304, big));
        const auto npts = static_cast<std::int32_t>(Load32(head + 316, big));
        const std::uint32_t bits = Load32(head, big);
        float delta = 0.0f;
        std::memcpy(&delta, &bits, sizeof delta);
        if (version >= 1 && version <= 19 && npts >= 0 && std::isfinite(delta) && delta > 1e-30f)
            return 1;
    }
    return 0;
}

// A SAC set: its count, then a SAC header whose version is in range.
int IsSacSetContent(const unsigned char* head, std::size_t size, const std::string& name) {
    return size >= 4 + 632 && IsSacContent(head + 4, size - 4, name) && IdentifySacSetFile(head, size, name);
}

// A GSE2.1 waveform: a "WID2" line among the first bytes.
int IsGseContent(const unsigned char* head, std::size_t size, const std::string&) {
    for (std::size_t i = 0; i + 4 <= size; ++i)
        if ((i == 0 || head[i - 1] == '\n') && std::memcmp(head + i, "WID2", 4) == 0)
            return 1;
    return 0;
}

int ReadKnetComponent(QZ_WaveData& record, const std::string& path) {
    return ReadAside(record, [&](QZ_WaveData& aside) { return ReadStrongMotionComponent(path, aside); });
}

// The checks in their order, the strictest marks first; each reads its file with the class and road the
// name rules would have chosen for it (read, when given, in place of the road).
struct ContentClass {
    const char* name;
    std::unique_ptr<QZ_WaveData> (*make)();
    IdentifyFunction identify;
    ReadRoad road;
    int (*read)(QZ_WaveData& record, const std::string& path);
};

const ContentClass kContentClasses[] = {
    {"QZ_WaveDataSeg2", &Make<QZ_WaveDataSeg2>, &IdentifySeg2File, ReadRoad::Read, nullptr},
    {"QZ_WaveDataSeed", &Make<QZ_WaveDataSeed>, &IdentifySeedFile, ReadRoad::Read, nullptr},
    {"QZ_WaveDataGSE", &Make<QZ_WaveDataGSE>, &IsGseContent, ReadRoad::Read, nullptr},
    {"QZ_WaveDataOther", &Make<QZ_WaveDataOther>, &IdentifyStrongMotionComponent, ReadRoad::Read,
     &ReadKnetComponent},
    {"QZ_WaveDataEVT", &Make<QZ_WaveDataEVT>, &IdentifyEvtFile, ReadRoad::Read, nullptr},
    {"QZ_WaveDataSegY", &Make<QZ_WaveDataSegY>, &IsSegyContent, ReadRoad::Segy, nullptr},
    {"QZ_WaveDataSAC_Ex", &Make<QZ_WaveDataSAC_Ex>, &IsSacSetContent, ReadRoad::Read, nullptr},
    {"QZ_WaveDataSAC", &Make<QZ_WaveDataSAC>, &IsSacContent, ReadRoad::Read, nullptr},
    {"QZ_WaveDataWin", &Make<QZ_WaveDataWin>, &IdentifyWinFile, ReadRoad::Read, nullptr},
    {"QZ_WaveDataW32", &Make<QZ_WaveDataW32>, &IdentifyW32File, ReadRoad::Read, nullptr},
};

// The record made and read as the open road makes it: the path set, "Converted by Kelmu" as the
// comment, the reader's first report kept as the error.
OpenedRecord MakeAndRead(std::unique_ptr<QZ_WaveData> (*make)(), const std::string& className,
                         const std::function<int(QZ_WaveData&)>& read, const std::string& path,
                         bool* reported = nullptr) {
    OpenedRecord out;
    out.className = className;
    try {
        std::unique_ptr<QZ_WaveData> record = make();
        record->path = path;
        SetHeaderText(record->GetFileHeader()->COMMENTS, "Converted by Kelmu");
        RememberingSink sink(CurrentReportSink());
        ScopedReportSink installed(sink);
        if (!read(*record)) {
            out.error = sink.first ? sink.first->text : "cannot read " + path;
            if (reported)
                *reported = sink.first.has_value();
            return out;
        }
        out.record = std::move(record);
    } catch (const std::bad_alloc&) {
        out.error = "out of memory reading " + path;
    }
    return out;
}

// Why a file cannot be opened at all: a folder, a missing or unreadable file, an empty one; empty
// when it can be read.
std::string UnopenableReason(const std::string& path, const ByteSource& source) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return path + " is a folder, not a file";
    if (!source.IsOpen())
        return "cannot open " + path;
    if (source.Size() == 0)
        return path + " is empty";
    return {};
}

} // namespace

void SetOnlineSampleSource(std::function<OnlineSampleAddresses()> source) {
    OnlineSampleSource() = std::move(source);
}

void SetDroppedFileSource(std::function<std::vector<std::string>()> source) {
    DroppedFileSource() = std::move(source);
}

std::string KnownEndingsText() {
    std::string text =
        ".sg2 .dat .sac .ko .ht .ge .ri .ti .sacs .gse .seed .mseed .miniseed .sgy .segy .txt .evt "
        ".cnt .aew .bin .dbr .lng";
    for (std::string e : QZ_WaveDataOther::Endings()) {
        for (char& c : e)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (e[0] != '.')
            e = "." + e;
        if (text.find(e + " ") == std::string::npos && !text.ends_with(e))
            text += " " + e;
    }
    return text + "; WIN files by a number in the last two characters (.00, .01 ...)";
}

OpenedRecord OpenRecordByContent(const std::string& path, const std::string& except) {
    OpenedRecord out;
    ByteSource source;
    if (!source.OpenFile(path))
        return out;
    // The reader reads the file whose contents were checked.
    ScopedSourceHandOver handOver(source);
    const std::vector<unsigned char> head = source.Head(kContentHeadBytes);
    for (const ContentClass& c : kContentClasses) {
        if (c.name == except || !c.identify(head.data(), head.size(), path))
            continue;
        const ContentClass* chosen = &c;
        return MakeAndRead(
            c.make, c.name,
            [&](QZ_WaveData& record) {
                return chosen->read ? chosen->read(record, path) : ReadOnRoad(record, chosen->road, path);
            },
            path);
    }
    return out;
}

RecordChoice ChooseRecordClass(const std::string& path) {
    RecordChoice c;
    if (EndsWithNoCase(path, "ONLINE#1"))
        c = Choice("QZ_WaveDataGSE", ReadRoad::OnlineGse);
    else if (EndsWithNoCase(path, "ONLINE#2"))
        c = Choice("QZ_WaveDataSAC", ReadRoad::OnlineSac);
    else if (FoundAfterStart(path, "..."))
        c = Choice("QZ_WaveDataWin", ReadRoad::Continuous);
    else if (IsDroppedSacName(path))
        c = Choice("QZ_WaveDataSAC", ReadRoad::DroppedSac);
    else if (FoundAfterStart(path, ".sacs") || FoundAfterStart(path, ".SACs"))
        c = Choice("QZ_WaveDataSAC_Ex");
    else {
        c = ChooseByEnding(path);
        c.road = ChooseRoad(path);
    }
    c.available = FindClass(c.className, c.road) != nullptr;
    return c;
}

OpenedRecord OpenRecordFile(const std::string& path) {
    OpenedRecord out;
    const RecordChoice choice = ChooseRecordClass(path);
    out.className = choice.className;
    const RecordClass* rc = FindClass(choice.className, choice.road);
    if (!rc) {
        out.error = choice.className + " not available";
        return out;
    }
    // The file opened here is the one every reader below reads: it is handed over to them.
    ByteSource source;
    ScopedSourceHandOver handOver(source);
    if (NamesOneFile(choice.road)) {
        source.OpenFile(path);
        if (const std::string why = UnopenableReason(path, source); !why.empty()) {
            out.error = why;
            return out;
        }
        const std::vector<unsigned char> head = source.Head(kIdentifyHeadBytes);
        // The rules' class first; a name they do not know, or a file their class refuses, goes by its
        // contents.
        const bool unknownEnding = choice.className == "QZ_WaveDataOther" && choice.road == ReadRoad::Read &&
                                   !QZ_WaveDataOther::KnowsEnding(path);
        if (unknownEnding || !rc->identify(head.data(), head.size(), path)) {
            OpenedRecord byContent = OpenRecordByContent(path);
            if (byContent.record || !byContent.error.empty())
                return byContent;
            out.error = unknownEnding
                            ? "Unknown format! " + path + " has no ending the program reads (" +
                                  KnownEndingsText() + ") and its contents are of no format it knows"
                            : "not a " + choice.className + " file";
            return out;
        }
    } else if (!rc->identify(nullptr, 0, path)) {
        out.error = "not a " + choice.className + " name";
        return out;
    }
    bool reported = false;
    OpenedRecord read = MakeAndRead(
        rc->make, choice.className,
        [&](QZ_WaveData& record) { return ReadOnRoad(record, choice.road, path); }, path, &reported);
    // A file of another kind that passed the class's check fails quietly: its contents may still say
    // what it is.
    if (!read.record && !reported && NamesOneFile(choice.road)) {
        OpenedRecord byContent = OpenRecordByContent(path, choice.className);
        if (byContent.record || !byContent.error.empty())
            return byContent;
    }
    return read;
}

namespace {

// Records save through the writer their name's ending chooses.
int WriteByEnding(QZ_WaveData& record, const std::string& path, int variant, int first, int count) {
    const WriterChoice w = ChooseWriter(path);
    return w.write ? w.write(record, path, variant, first, count) : 0;
}

const bool kWriterInstalled = (SetRecordWriterByEnding(&WriteByEnding), true);

} // namespace

WriterChoice ChooseWriter(const std::string& path) {
    const std::string ending = UpperEnding(path);
    WriterChoice w;
    w.name = ending == "TXT"   ? "TXT"
             : ending == "GSE" ? "GSE"
             : ending == "SAC" ? "SAC"
             : ending == "ACS" ? "SACS"
                               : "SEG2";
    for (const RecordWriter& r : kRecordWriters)
        if (w.name == r.name)
            w.write = r.write;
    w.available = w.write != nullptr;
    return w;
}
