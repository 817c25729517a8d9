#include "formats/sac_record.h"

#include "core/paths.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "formats/sac.h"
#include "formats/trace_commit.h"
#include "wave/record_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>

namespace {

const char* const kUnitTexts[6] = {"?", "mm", "mm/s", "mm/s/s", "V", "dyne*cm"};

// What the header preparation derives from a SAC header.
struct Prepared {
    int unit = 0;
    double descale = 0.000001;
    int month = 1, day = 1;
    double referenceDays = 0.0; // Julian day of the reference time
};

// H4: only the fields with a row in the table are texts; their last byte ends them. The station,
// network and component codes keep all eight characters (SAC fills a code's field without ending it).
void TerminateTexts(SacHeader& h) {
    for (const SacHeaderField& row : SacHeaderFieldTable) {
        char* field = SacTextByte(h, 8 * (row.number - 1));
        if (field == h.kstnm || field == h.knetwk || field == h.kcmpnm)
            continue;
        if (row.type == kSacFieldText8 || row.type == kSacFieldText16)
            field[SacFieldSize(row) - 1] = '\0';
    }
}

void TrimNames(SacHeader& h) {
    TrimTrailingBlanks(h.knetwk, 8);
    TrimTrailingBlanks(h.kstnm, 8);
    TrimTrailingBlanks(h.kcmpnm, 8);
}

// The idep rule: broadband and short-period channels of an unset or displacement-like idep are
// velocity; idep 5 (dyne*cm) is stored as it stands.
void SetUnit(SacHeader& h, Prepared& p) {
    if (h.idep <= 5 && (h.kcmpnm[0] == 'B' || h.kcmpnm[0] == 'S'))
        h.idep = 7;
    p.unit = h.idep == 50 ? 4 : h.idep - 5;
    if (p.unit < 0 || p.unit > 5)
        p.unit = 0;
    p.descale = 0.000001;
    if (h.idep == 5) {
        p.descale = 1.0;
        p.unit = 5;
    }
}

// H7.
void SetDistance(SacHeader& h) {
    FillSacDistance(h);
    if (h.stdp < 0.0f)
        h.stdp = 0.0f;
}

// H8.
void SetReference(SacHeader& h, Prepared& p) {
    p.referenceDays = SacReferenceDays(h, p.month, p.day);
}

Prepared PrepareHeader(SacHeader& h) {
    TerminateTexts(h);
    TrimNames(h);
    Prepared p;
    SetUnit(h, p);
    SetDistance(h);
    SetReference(h, p);
    return p;
}

// The reference time of the header becomes the Julian day jd.
void MoveReference(SacHeader& h, Prepared& p, double jd) {
    SetSacReferenceTime(h, jd);
    MonthDayOfYear(h.nzjday, h.nzyear, p.month, p.day);
    p.referenceDays = jd;
}

// The record's texts of a SAC read: the note and comment its road writes, the units and the reference time.
void SetRecordTexts(FileHeader& f, const SacHeader& h, const Prepared& p, const std::string& note,
                    const char* comments) {
    SetHeaderText(f.NOTE, note);
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "time(sec)");
    SetHeaderText(f.WAVEUNITS, kUnitTexts[p.unit]);
    SetHeaderText(f.COMMENTS, comments);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", h.nzyear, p.month, p.day);
    SetHeaderText(f.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h.nzhour, h.nzmin, h.nzsec);
    SetHeaderText(f.ACQUISITION_TIME, text);
}

void SetFileTexts(FileHeader& f, const SacHeader& h, const Prepared& p, const std::string& path) {
    SetRecordTexts(f, h, p, "SAC: " + GetFileNameOfPath(path), "Converted by ZurAzad");
    // A damaged millisecond field must not overflow the microseconds.
    f.TIME_SEC_USEC[1] =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{h.nzmsec} * 1000, 0, 999999));
}

// SAC's "undefined" (-12345 in a number, "-12345" in a text) is no value: 0 or an empty text, never
// shown as data.
float Known(float v) {
    return v == kSacUndefinedFloat ? 0.0f : v;
}

template <std::size_t N>
std::string KnownText(const char (&field)[N]) {
    const std::string text = HeaderText(field);
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    const bool undefined = first != std::string::npos && text.substr(first, last - first + 1) == "-12345";
    return undefined ? std::string() : text;
}

std::unique_ptr<CStationObj> MakeStation(const SacHeader& h, const Prepared& p) {
    auto s = std::make_unique<CStationObj>(KnownText(h.knetwk), KnownText(h.kstnm));
    s->stationId = s->NET + s->CODE;
    s->longitude = Known(h.stlo);
    s->latitude = Known(h.stla);
    s->elevation = h.stdp > 0.0f ? Known(h.stel) - h.stdp : Known(h.stel);
    s->SENSOR = "unknown";
    s->SENSITIV = 1.0f;
    s->sensitivityUnit = kUnitTexts[p.unit];
    s->Mfp_C = 0.0f;
    s->RECORDER = KnownText(h.kinst);
    s->AD_BIT = 24;
    s->NOTE = "Extract from SAC file";
    s->pickP = h.t1;
    s->pickS = h.t2;
    s->ampP = Known(h.user1);
    s->distance = h.dist;
    s->azimuth = h.az;
    SetHeaderText(s->locationCode, "99555");
    SetHeaderText(s->componentName, KnownText(h.kcmpnm));
    s->marked = 1;
    return s;
}

void SetTraceHeader(TraceHeader& t, const SacHeader& h, const Prepared& p) {
    SetHeaderText(t.UNIT, kUnitTexts[p.unit]);
    const double depth = h.stdp > 0.0f ? h.stdp : 0.0;
    t.CHANNEL_NUMBER = 0;
    t.RECEIVER_LOCATION[0] = Known(h.stlo);
    t.RECEIVER_LOCATION[1] = Known(h.stla);
    t.RECEIVER_LOCATION[2] = Known(h.stel) - depth;
    t.SOURCE_LOCATION[0] = Known(h.evlo);
    t.SOURCE_LOCATION[1] = Known(h.evla);
    t.SOURCE_LOCATION[2] = Known(h.evel) - depth;
    t.SOU_MAG = 0.0;
    t.SKEW = 0.0;
    t.SAMPLE_INTERVAL = h.delta;
    t.DELAY = h.b;
    t.DESCALING_FACTOR = p.descale;
    // A pick index that does not fit (a damaged delta) is no pick.
    auto pickIndex = [&](float pick) {
        const double i = (static_cast<double>(pick) - h.b) / h.delta;
        return i > -2.1e9 && i < 2.1e9 ? static_cast<std::int32_t>(i) : 0;
    };
    if (h.t1 > 0.0f) {
        t.PICKUP = pickIndex(h.t1);
        t.NSRATIO = 10.0;
    }
    if (h.t2 > 0.0f) {
        t.PICKUP_S = pickIndex(h.t2);
        t.SN_S = 10.0;
    }
    t.AMPPICKUP = 0.0;
    t.FORMAT = 4;
    t.STACK = 1;
    t.CALIB = 0.0;
    t.CALPER = 0.0;
    t.HANG = Known(h.cmpaz);
    t.VANG = Known(h.cmpinc);
    t.TIME_BEGIN = p.referenceDays;
    SetHeaderText(t.CHANNEL_NAME, KnownText(h.kcmpnm));
    SetHeaderText(t.LINE_ID, KnownText(h.knetwk) + KnownText(h.kstnm) + ":" + KnownText(h.kcmpnm));
    SetHeaderText(t.NOTE, KnownText(h.kevnm));
}

// The header (native numbers) and samples of an open SAC source, the samples read into place(npts). 1 on
// success; -1 when it is no whole SAC file or memory runs out (one report naming the source).
int LoadSacSourceInto(const ByteSource& source, SacHeader& h,
                      const std::function<float*(std::int64_t)>& place) {
    const std::string& path = source.Name();
    ReadReporter reporter(path);
    unsigned char head[kSacHeaderBytes];
    if (!source.ReadAt(0, head, sizeof head)) {
        reporter.Fail(static_cast<std::int64_t>(source.Size()), "", path + ": shorter than a SAC header");
        return -1;
    }
    SacHeaderFromBytes(head, SacFileIsBigEndian(path, head), h);
    if (!source.Holds(kSacHeaderBytes, h.npts, 4)) {
        reporter.Fail(316, "npts", path + ": npts does not fit the samples of the file");
        return -1;
    }
    if (!ReadSacSourceInto(source, h, place)) {
        reporter.Fail(-1, "", path + ": not enough memory for " + std::to_string(h.npts) + " samples");
        return -1;
    }
    return 1;
}

// LoadSacSourceInto of a SAC file or internet address; 0 when it cannot be opened (silent).
int LoadSacInto(const std::string& path, SacHeader& h, const std::function<float*(std::int64_t)>& place) {
    ByteSource source;
    std::vector<unsigned char> downloaded;
    if (!OpenFileOrUrl(path, source, downloaded))
        return 0;
    return LoadSacSourceInto(source, h, place);
}

int LoadSac(const std::string& path, SacHeader& h, SacFloatBuffer& samples) {
    return LoadSacInto(path, h, [&](std::int64_t n) {
        samples = MakePlainBuffer<float>(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)));
        return samples.get();
    });
}

// Room for n samples in a new trace of that length (zeroed beyond them up to its capacity), so that the
// samples are held once; null when it cannot be made.
float* PlaceInNewTrace(std::int64_t n, std::unique_ptr<QZ_WaveTrace>& trace) {
    static float none = 0.0f;
    if (n > std::numeric_limits<int>::max())
        return nullptr;
    try {
        trace = std::make_unique<QZ_WaveTrace>(static_cast<int>(n));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return n == 0 ? &none : trace->GetSamples();
}

// LoadSac straight into a trace of npts samples.
int LoadSacTrace(const std::string& path, SacHeader& h, std::unique_ptr<QZ_WaveTrace>& trace) {
    return LoadSacInto(path, h, [&](std::int64_t n) { return PlaceInNewTrace(n, trace); });
}

int LoadSacSourceTrace(const ByteSource& source, SacHeader& h, std::unique_ptr<QZ_WaveTrace>& trace) {
    return LoadSacSourceInto(source, h, [&](std::int64_t n) { return PlaceInNewTrace(n, trace); });
}

// The trace header of a trace of n samples from the header (T).
void FillTrace(QZ_WaveTrace& trace, const SacHeader& h, const Prepared& p, int n, bool keepSac) {
    SetTraceHeader(trace.GetHeader(), h, p);
    trace.GetHeader().SAMPLES = n;
    if (keepSac)
        trace.SetSacHeader(h);
}

// A trace of n zeroed samples from the header (T), its samples count + first .. of the file's.
std::unique_ptr<QZ_WaveTrace> MakeTrace(const SacHeader& h, const Prepared& p, int n, const float* samples,
                                        std::int64_t available, std::int64_t first, bool keepSac) {
    auto trace = std::make_unique<QZ_WaveTrace>(n);
    if (n > 0 && !trace->GetSamples())
        throw std::bad_alloc();
    FillTrace(*trace, h, p, n, keepSac);
    const std::int64_t count = std::clamp<std::int64_t>(available - first, 0, n);
    if (count > 0)
        std::memcpy(trace->GetSamples(), samples + first, sizeof(float) * static_cast<std::size_t>(count));
    return trace;
}

void NumberTraces(QZ_WaveData& record) {
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        record.GetTrace(i)->GetHeader().CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
        record.GetTrace(i)->UpdateRange(false);
    }
}

// Adds one station and one trace to the record (clear > 0: in place of its contents), changing
// nothing unless both fit. finishTexts writes the file header texts.
template <class Texts>
int AddStationTrace(QZ_WaveData& target, int clear, std::unique_ptr<CStationObj> station,
                    std::unique_ptr<QZ_WaveTrace> trace, bool numberAll, Texts finishTexts) {
    trace->SetStation(station.get());
    const auto finish = [&](QZ_WaveData& record) {
        finishTexts(record);
        const int former = record.GetTraceCount();
        if (!record.AddStation(std::move(station)))
            return 0;
        QZ_WaveTrace* added = trace.get();
        if (!record.AddTrace(std::move(trace)))
            return 0;
        if (numberAll) {
            NumberTraces(record);
        } else {
            added->GetHeader().CHANNEL_NUMBER = static_cast<std::uint16_t>(former);
            added->UpdateRange(false);
        }
        return 1;
    };
    if (clear > 0)
        return ReadAside(target, finish);
    if (target.GetTraceCount() >= kMaxTraces)
        return 0;
    return finish(target);
}

// The window of n samples from sample first of the file as one trace of its own, starting at
// startDays, with its SAC header's b, npts and e those of the window.
int AddWindowTrace(QZ_WaveData& target, int clear, SacHeader& h, Prepared& p, const SacFloatBuffer& samples,
                   double first, double n, double startDays, const std::string& path) {
    const std::int64_t available = h.npts;
    MoveReference(h, p, startDays);
    try {
        auto station = MakeStation(h, p);
        auto trace = MakeTrace(h, p, static_cast<int>(n), samples.get(), available,
                               static_cast<std::int64_t>(first), true);
        trace->GetSacHeader()->b = 0.0f;
        trace->GetSacHeader()->npts = static_cast<int>(n);
        trace->GetSacHeader()->e = static_cast<float>((n - 1) * h.delta);
        return AddStationTrace(target, clear, std::move(station), std::move(trace), false,
                               [&](QZ_WaveData& r) { SetFileTexts(*r.GetFileHeader(), h, p, path); });
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// The component of a file whose kcmpnm is undefined, from its name; empty when the name tells none.
std::string ComponentFromName(const std::string& name) {
    static const struct {
        const char* parts[2];
        const char* component;
    } kRules[] = {{{".r", ".R"}, "BHR"},   {{".t", ".T"}, "BHT"},   {{".z", ".Z"}, "BHZ"},
                  {{"BHN", "BH2"}, "BHN"}, {{"BHE", "BH1"}, "BHE"}, {{"SHN", "SH2"}, "SHN"},
                  {{"SHE", "SH1"}, "SHE"}};
    for (const auto& rule : kRules)
        for (const char* part : rule.parts)
            if (name.find(part) != std::string::npos)
                return rule.component;
    return {};
}

float Positive(float& word, float otherwise) {
    if (!(word > 0.0f))
        word = otherwise;
    return word;
}

} // namespace

QZ_WaveDataSAC::QZ_WaveDataSAC() {
    recordKind = 2;
}

const char* QZ_WaveDataSAC::GetRuntimeClassName() const {
    return "QZ_WaveDataSAC";
}

int QZ_WaveDataSAC::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    ByteSource source;
    std::vector<unsigned char> downloaded;
    if (!OpenFileOrUrl(path, source, downloaded))
        return 0;
    return ReadSource(source, clear);
}

int QZ_WaveDataSAC::ReadSource(const ByteSource& source, int clear) {
    SacHeader h;
    std::unique_ptr<QZ_WaveTrace> trace;
    if (LoadSacSourceTrace(source, h, trace) != 1)
        return 0;
    if (clear <= 0 && GetTraceCount() >= kMaxTraces)
        return 0;
    const int n = h.npts;
    const Prepared p = PrepareHeader(h);
    try {
        auto station = MakeStation(h, p);
        FillTrace(*trace, h, p, n, true);
        return AddStationTrace(*this, clear, std::move(station), std::move(trace), true, [&](QZ_WaveData& r) {
            SetFileTexts(*r.GetFileHeader(), h, p, source.Name());
        });
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QZ_WaveDataSAC::ReadWindow(const std::string& path, int clear, double startDays, float lengthSeconds) {
    SacHeader h;
    SacFloatBuffer samples;
    if (LoadSac(path, h, samples) != 1)
        return 0;
    Prepared p = PrepareHeader(h);
    if (!(h.delta > 0.0f))
        return 0;
    // The sample nearest the window's start: Julian days hold some 40 microseconds, which a cut to
    // whole samples would turn into a sample early.
    const double first = std::round(std::max(0.0, startDays - p.referenceDays) * 86400.0 / h.delta);
    const double n = std::floor(lengthSeconds / h.delta);
    // A window without a sample of the file reads nothing.
    if (!(n > 0.0) || n > 1e9 || first >= h.npts)
        return 0;
    return AddWindowTrace(*this, clear, h, p, samples, first, n, startDays, path);
}

int QZ_WaveDataSAC::ReadAroundTime(const std::string& path, int clear, double timeDays, float beforeSeconds,
                                   float afterSeconds) {
    SacHeader h;
    SacFloatBuffer samples;
    if (LoadSac(path, h, samples) != 1)
        return 0;
    Prepared p = PrepareHeader(h);
    if (!(h.delta > 0.0f))
        return 0;
    const double offset = (timeDays - p.referenceDays) * 86400.0;
    const double w = std::min<double>(beforeSeconds, offset);
    double first = 0.0;
    double start = p.referenceDays;
    if (offset >= 0.0) {
        first = std::max(0.0, std::round((offset - w) / h.delta));
        start = timeDays - w / 86400.0;
    }
    const double n = std::floor((w + afterSeconds) / h.delta);
    if (!(n > 0.0) || n > 1e9 || first >= h.npts)
        return 0;
    return AddWindowTrace(*this, clear, h, p, samples, first, n, start, path);
}

namespace {

// AppendSacFile and AppendSacTrace: the header prepared without trimming, the target's texts.
Prepared PrepareAppended(SacHeader& h) {
    TerminateTexts(h);
    Prepared p;
    SetUnit(h, p);
    if (h.stdp < 0.0f)
        h.stdp = 0.0f;
    if (h.nzyear < 0)
        h.nzyear = h.nzjday = h.nzhour = h.nzmin = h.nzsec = h.nzmsec = 0;
    SetReference(h, p);
    return p;
}

void SetAppendedTexts(FileHeader& f, const SacHeader& h, const Prepared& p, const std::string& path) {
    SetRecordTexts(f, h, p, "GSE File:" + GetFileNameOfPath(path), "SAC->SEG2: by Quv::Seismogram");
}

// The rate of an interval in whole samples per second (0.0400000028 s is 25 Hz).
long RateOf(double interval) {
    return interval > 0.0 ? std::lround(1.0 / interval) : 0;
}

} // namespace

int QZ_WaveDataSAC::AppendSacFile(const std::string& path, QZ_WaveData& target,
                                  std::int64_t samplesPerTrace) {
    SacHeader h;
    SacFloatBuffer samples;
    if (samplesPerTrace <= 0 || samplesPerTrace > 1000000000 || LoadSac(path, h, samples) != 1)
        return 0;
    const Prepared p = PrepareAppended(h);
    const std::int64_t k = h.npts / samplesPerTrace;
    if (target.GetTraceCount() + k > kMaxTraces)
        return 0;
    std::vector<std::unique_ptr<QZ_WaveTrace>> made;
    try {
        for (std::int64_t j = 0; j < k; ++j)
            made.push_back(MakeTrace(h, p, static_cast<int>(samplesPerTrace), samples.get(), h.npts,
                                     j * samplesPerTrace, false));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    SetAppendedTexts(*target.GetFileHeader(), h, p, path);
    for (auto& t : made)
        target.AddTrace(std::move(t));
    NumberTraces(target);
    return 1;
}

int QZ_WaveDataSAC::AppendSacTrace(const std::string& path, QZ_WaveData& target) {
    SacHeader h;
    std::unique_ptr<QZ_WaveTrace> trace;
    if (target.GetTraceCount() >= kMaxTraces || LoadSacTrace(path, h, trace) != 1)
        return 0;
    const Prepared p = PrepareAppended(h);
    FillTrace(*trace, h, p, h.npts, false);
    SetAppendedTexts(*target.GetFileHeader(), h, p, path);
    target.AddTrace(std::move(trace));
    const long rate = RateOf(h.delta);
    for (int i = 0; i < target.GetTraceCount(); ++i) {
        QZ_WaveTrace& t = *target.GetTrace(i);
        t.GetHeader().CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
        if (rate > 0 && RateOf(t.GetSampleInterval()) != rate)
            t.Resample(1.0f / static_cast<float>(rate));
        t.UpdateRange(false);
    }
    return 1;
}

int QZ_WaveDataSAC::ReadSacFiles(const std::vector<std::string>& names) {
    return ReadAside(
        *this, [&](QZ_WaveDataSAC& aside) { return aside.CollectSacFiles(names); },
        [&](QZ_WaveDataSAC& aside) {
            readerLink = aside.readerLink;
            return true;
        });
}

namespace {

// The traces of one station waiting to join the record: a group of three to most traces is put in
// component order first, and traces the ordering left empty are dropped.
void FlushStationTraces(QZ_WaveData& record, std::vector<std::unique_ptr<QZ_WaveTrace>>& pending,
                        std::size_t most) {
    if (pending.size() >= 3 && pending.size() <= most) {
        std::vector<QZ_WaveTrace*> list;
        for (auto& t : pending)
            list.push_back(t.get());
        record.AlignComponents(list.data(), static_cast<int>(list.size()));
        // The aligned order, without the traces the alignment left empty.
        std::vector<std::unique_ptr<QZ_WaveTrace>> ordered;
        for (QZ_WaveTrace* t : list)
            for (auto& owned : pending)
                if (owned.get() == t)
                    ordered.push_back(std::move(owned));
        pending = std::move(ordered);
    }
    for (auto& t : pending)
        if (t->GetSampleCount() > 0)
            record.AddTrace(std::move(t));
    pending.clear();
}

// A grouped file's header as the group takes it: texts ended, names trimmed, the unit, a component
// from the file's name where kcmpnm is undefined, horizontal 2 and 1 as N and E, distance and
// reference time.
Prepared PrepareGroupedHeader(SacHeader& h, const std::string& name) {
    TerminateTexts(h);
    TrimNames(h);
    Prepared p;
    SetUnit(h, p);
    if (SacFieldText(h.kcmpnm).find("12345") != std::string::npos) {
        const std::string c = ComponentFromName(GetFileNameOfPath(name));
        if (!c.empty())
            SetSacFieldText(h.kcmpnm, c + std::string(5, '\0'));
    }
    if (h.kcmpnm[2] == '2')
        h.kcmpnm[2] = 'N';
    else if (h.kcmpnm[2] == '1')
        h.kcmpnm[2] = 'E';
    SetDistance(h);
    SetReference(h, p);
    return p;
}

// The time base of a group: the first file's reference time and b, and the reference fields of its
// first sample, which every file of the group takes.
struct GroupStart {
    bool known = false;
    double reference = 0.0; // Julian day of the first file's reference time
    double b = 0.0;
    SacHeader s0{};
};

// The first file sets the group's start and the record's acquisition texts.
void TakeGroupStart(GroupStart& start, FileHeader& f, const SacHeader& h, const Prepared& p) {
    start.known = true;
    start.reference = p.referenceDays;
    start.b = h.b;
    SacHeader& s0 = start.s0;
    SetSacReferenceTime(s0, p.referenceDays + h.b / 86400.0);
    f.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(s0.nzmsec * 1000);
    int month = 1, day = 1;
    MonthDayOfYear(s0.nzjday, s0.nzyear, month, day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", s0.nzyear, month, day);
    SetHeaderText(f.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s0.nzhour, s0.nzmin, s0.nzsec);
    SetHeaderText(f.ACQUISITION_TIME, text);
}

// The header moved onto the group's reference time: b counts from it.
void MoveToGroupStart(SacHeader& h, const Prepared& p, const GroupStart& start) {
    // Reference times are whole milliseconds: their difference is taken to the millisecond.
    const double apart = std::round((p.referenceDays - start.reference) * 86400000.0) / 1000.0;
    h.b = static_cast<float>(apart + h.b - start.b);
    h.nzyear = start.s0.nzyear;
    h.nzjday = start.s0.nzjday;
    h.nzhour = start.s0.nzhour;
    h.nzmin = start.s0.nzmin;
    h.nzsec = start.s0.nzsec;
    h.nzmsec = start.s0.nzmsec;
}

// The station of a grouped file, with the response values and picks of its header.
std::unique_ptr<CStationObj> MakeGroupStation(SacHeader& h, const Prepared& p) {
    auto made = MakeStation(h, p);
    made->elevation = (h.stel > -12340.0f ? h.stel : 0.0f) - (h.stdp > 0.0f ? h.stdp : 0.0f);
    made->respA = Positive(h.unused1, 0.0f);
    made->respB = Positive(h.unused2, 0.0f);
    made->respC = Positive(h.unused3, 1.0f);
    made->NOTE = HeaderText(h.kevnm);
    made->pickP = h.t1 > 0.0f ? h.t1 : 0.0f;
    made->pickS = h.t2 > 0.0f ? h.t2 : 0.0f;
    return made;
}

// The trace of a grouped file (h on the group's time, fileB the file's own b) on its station; the
// event takes the file's source and magnitude.
void FillGroupTrace(QZ_WaveTrace& trace, const SacHeader& h, float fileB, const Prepared& p,
                    CStationObj* station, double fileDays, HypocentreRecord& event) {
    // Picks count from the file's own first sample.
    SacHeader own = h;
    own.b = fileB;
    FillTrace(trace, own, p, h.npts, false);
    trace.SetSacHeader(h);
    trace.SetStation(station);
    TraceHeader& th = trace.GetHeader();
    th.DELAY = h.b;
    th.RECEIVER_LOCATION[0] = station->longitude;
    th.RECEIVER_LOCATION[1] = station->latitude;
    th.RECEIVER_LOCATION[2] = station->elevation;
    th.SOURCE_LOCATION[2] =
        (h.evel < -12344.0f ? 0.0 : h.evel) - 1000.0 * (h.evdp < -12344.0f ? 0.0 : h.evdp);
    if (h.t1 > 0.0f)
        th.NSRATIO = h.kt1[3] == 's' ? 5.0 : 10.0;
    if (h.t2 > 0.0f)
        th.SN_S = h.kt2[3] == 's' ? 5.0 : 10.0;
    th.TIME_BEGIN = fileDays;
    SetHeaderText(th.LINE_ID, station->NET + station->CODE);
    SetHeaderText(th.CHANNEL_NAME, HeaderText(h.kcmpnm));
    char note[160];
    std::snprintf(note, sizeof note, "SAC: dis=%.2f, az=%.2f, baz=%.2f, gcarc=%.4f", h.dist, h.az, h.baz,
                  h.gcarc);
    SetHeaderText(th.NOTE, note);
    event.longitude = th.SOURCE_LOCATION[0];
    event.latitude = th.SOURCE_LOCATION[1];
    event.depth = static_cast<float>(-th.SOURCE_LOCATION[2] / 1000.0);
    if (h.user0 > -12340.0f)
        event.magnitude = h.user0;
}

// Every trace starts at the earliest first sample: later ones get leading samples, their picks stay
// on their samples.
void StartTracesTogether(QZ_WaveData& record) {
    double bmin = 1000000.0;
    for (int i = 0; i < record.GetTraceCount(); ++i)
        if (const SacHeader* h = record.GetTrace(i)->GetSacHeader())
            bmin = std::min<double>(bmin, h->b);
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        QZ_WaveTrace& t = *record.GetTrace(i);
        SacHeader* h = t.GetSacHeader();
        if (!h || !(h->delta > 0.0f))
            continue;
        // A thousandth of a sample of float noise does not lose a sample.
        const double d = std::floor((h->b - bmin) / h->delta + 0.001);
        if (d < 1.0 || d > 1e8)
            continue;
        const int shift = static_cast<int>(d);
        ShiftSamples(record, shift, i, i);
        h->b = static_cast<float>(bmin);
        TraceHeader& th = t.GetHeader();
        th.DELAY = bmin;
        if (th.PICKUP > 0)
            th.PICKUP += shift;
        if (th.PICKUP_S > 0)
            th.PICKUP_S += shift;
    }
}

// The event's time: the record's acquisition date and time.
void SetEventTime(HypocentreRecord& event, const FileHeader& f) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(f.ACQUISITION_DATE, "%4d/%2d/%2d", &year, &month, &day);
    std::sscanf(f.ACQUISITION_TIME, "%2d:%2d:%2d", &hour, &minute, &second);
    event.year = static_cast<std::int16_t>(year);
    event.month = static_cast<std::uint8_t>(month);
    event.day = static_cast<std::uint8_t>(day);
    event.hour = static_cast<std::uint8_t>(hour);
    event.minute = static_cast<std::uint8_t>(minute);
    event.second = static_cast<float>(second);
}

} // namespace

int QZ_WaveDataSAC::CollectSacFiles(const std::vector<std::string>& names) {
    Clear(false);
    readerLink = std::make_shared<HypocentreRecord>();
    HypocentreRecord& event = *readerLink;
    FileHeader& f = *GetFileHeader();
    SetHeaderText(f.NOTE, "SAC->SEG2");
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "time(sec)");
    SetHeaderText(f.WAVEUNITS, "??");
    SetHeaderText(f.COMMENTS, "SAC->SEG2: by Quv::Seismogram");

    std::string previous = "null";
    std::vector<std::unique_ptr<QZ_WaveTrace>> pending;
    CStationObj* station = nullptr;
    GroupStart start;
    int used = 0;
    for (const std::string& name : names) {
        if (name.empty() || ++used > 1200)
            break;
        if (GetTraceCount() + static_cast<int>(pending.size()) >= kMaxTraces)
            break;
        SacHeader h;
        std::unique_ptr<QZ_WaveTrace> trace;
        if (LoadSacTrace(name, h, trace) != 1)
            continue;
        const Prepared p = PrepareGroupedHeader(h, name);
        const float fileB = h.b;
        if (!start.known)
            TakeGroupStart(start, f, h, p);
        MoveToGroupStart(h, p, start);
        try {
            const std::string id = HeaderText(h.knetwk) + HeaderText(h.kstnm);
            if (id != previous || !station) {
                previous = id;
                FlushStationTraces(*this, pending, std::numeric_limits<std::size_t>::max());
                station = AddStation(MakeGroupStation(h, p));
            }
            FillGroupTrace(*trace, h, fileB, p, station, p.referenceDays, event);
            pending.push_back(std::move(trace));
        } catch (const std::bad_alloc&) {
            continue;
        }
    }
    FlushStationTraces(*this, pending, 6);
    StartTracesTogether(*this);
    SetEventTime(event, f);
    NumberTraces(*this);
    return GetTraceCount();
}

int QZ_WaveDataSAC::ReadSacFolder(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (name.empty() || name[0] == '.' || entry.is_directory(kind) || !WildcardMatchNoCase(name, pattern))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > 1023)
        names.resize(1023);
    if (names.empty())
        return 0;
    for (std::string& name : names)
        name = folder + name;
    ReadSacFiles(names);
    return static_cast<int>(names.size());
}
