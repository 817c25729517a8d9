#include "formats/sac_record.h"

#include "core/paths.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "formats/sac.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

Prepared PrepareHeader(SacHeader& h) {
    // Only the fields with a row in the table are texts; their last byte ends them.
    for (const SacHeaderField& row : SacHeaderFieldTable) {
        if (row.type == kSacFieldText8 || row.type == kSacFieldText16)
            SacTextByte(h, 8 * (row.number - 1))[SacFieldSize(row) - 1] = '\0';
    }
    TrimTrailingBlanks(h.knetwk, 8);
    TrimTrailingBlanks(h.kstnm, 8);
    TrimTrailingBlanks(h.kcmpnm, 8);
    Prepared p;
    if (h.idep <= 5 && (h.kcmpnm[0] == 'B' || h.kcmpnm[0] == 'S'))
        h.idep = 7;
    p.unit = h.idep == 50 ? 4 : h.idep - 5;
    if (p.unit < 0 || p.unit > 5)
        p.unit = 0;
    if (h.idep == 5) {
        p.descale = 1.0;
        p.unit = 5;
    }
    float gcarc, dist, az, baz;
    ComputeSacDistance(h.stla, h.stlo, h.evla, h.evlo, &gcarc, &dist, &az, &baz);
    if (h.dist < 0.0f)
        h.dist = dist;
    if (h.az < 0.0f)
        h.az = az;
    if (h.stdp < 0.0f)
        h.stdp = 0.0f;
    if (h.nzyear < 100)
        h.nzyear += 1900;
    MonthDayOfYear(h.nzjday, h.nzyear, p.month, p.day);
    p.referenceDays = JulianDay(h.nzyear, p.month, p.day, h.nzhour, h.nzmin,
                                static_cast<float>(h.nzsec + 0.001 * h.nzmsec), 0.0f);
    return p;
}

void SetFileTexts(FileHeader& f, const SacHeader& h, const Prepared& p, const std::string& path) {
    SetHeaderText(f.NOTE, "SAC: " + GetFileNameOfPath(path));
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "time(sec)");
    SetHeaderText(f.WAVEUNITS, kUnitTexts[p.unit]);
    SetHeaderText(f.COMMENTS, "Converted by ZurAzad");
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", h.nzyear, p.month, p.day);
    SetHeaderText(f.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h.nzhour, h.nzmin, h.nzsec);
    SetHeaderText(f.ACQUISITION_TIME, text);
    // A damaged millisecond field must not overflow the microseconds.
    f.TIME_SEC_USEC[1] =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{h.nzmsec} * 1000, 0, 999999));
}

std::unique_ptr<CStationObj> MakeStation(const SacHeader& h, const Prepared& p) {
    auto s = std::make_unique<CStationObj>(HeaderText(h.knetwk), HeaderText(h.kstnm));
    s->stationId = s->NET + s->CODE;
    s->longitude = h.stlo;
    s->latitude = h.stla;
    s->elevation = h.stdp > 0.0f ? h.stel - h.stdp : h.stel;
    s->SENSOR = "unknown";
    s->SENSITIV = 1.0f;
    s->sensitivityUnit = kUnitTexts[p.unit];
    s->Mfp_C = 0.0f;
    s->RECORDER = HeaderText(h.kinst);
    s->AD_BIT = 24;
    s->NOTE = "Extract from SAC file";
    s->pickP = h.t1;
    s->pickS = h.t2;
    s->ampP = h.user1;
    s->distance = h.dist;
    s->azimuth = h.az;
    SetHeaderText(s->locationCode, "99555");
    SetHeaderText(s->componentName, HeaderText(h.kcmpnm));
    s->marked = 1;
    return s;
}

void SetTraceHeader(TraceHeader& t, const SacHeader& h, const Prepared& p) {
    SetHeaderText(t.UNIT, kUnitTexts[p.unit]);
    const double depth = h.stdp > 0.0f ? h.stdp : 0.0;
    t.CHANNEL_NUMBER = 0;
    t.RECEIVER_LOCATION[0] = h.stlo;
    t.RECEIVER_LOCATION[1] = h.stla;
    t.RECEIVER_LOCATION[2] = h.stel - depth;
    t.SOURCE_LOCATION[0] = h.evlo;
    t.SOURCE_LOCATION[1] = h.evla;
    t.SOURCE_LOCATION[2] = h.evel - depth;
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
    t.HANG = h.cmpaz;
    t.VANG = h.cmpinc;
    t.TIME_BEGIN = p.referenceDays;
    SetHeaderText(t.CHANNEL_NAME, HeaderText(h.kcmpnm));
    SetHeaderText(t.LINE_ID, HeaderText(h.knetwk) + HeaderText(h.kstnm) + ":" + HeaderText(h.kcmpnm));
    SetHeaderText(t.NOTE, HeaderText(h.kevnm));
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
    if (!source.OpenFile(path))
        return 0;
    ReadReporter reporter(path);
    unsigned char head[kSacHeaderBytes];
    if (!source.ReadAt(0, head, sizeof head)) {
        reporter.Fail(static_cast<std::int64_t>(source.Size()), "", path + ": shorter than a SAC header");
        return 0;
    }
    SacHeader h;
    SacHeaderFromBytes(head, SacFileIsBigEndian(path, head), h);
    if (!source.Holds(kSacHeaderBytes, h.npts, 4)) {
        reporter.Fail(316, "npts", path + ": npts does not fit the samples of the file");
        return 0;
    }
    SacFloatBuffer samples = ReadSacSource(source, h);
    if (!samples) {
        reporter.Fail(-1, "", path + ": not enough memory for " + std::to_string(h.npts) + " samples");
        return 0;
    }
    if (clear <= 0 && GetTraceCount() >= kMaxTraces)
        return 0;
    const int n = h.npts;
    const Prepared p = PrepareHeader(h);
    // The new station and trace are built aside; the record changes only once both stand.
    std::unique_ptr<CStationObj> station;
    std::unique_ptr<QZ_WaveTrace> trace;
    try {
        station = MakeStation(h, p);
        trace = std::make_unique<QZ_WaveTrace>(n);
        if (n > 0 && !trace->GetSamples())
            return 0;
        SetTraceHeader(trace->GetHeader(), h, p);
        trace->GetHeader().SAMPLES = n;
        trace->SetSacHeader(h);
        if (n > 0)
            std::memcpy(trace->GetSamples(), samples.get(), sizeof(float) * static_cast<std::size_t>(n));
        trace->SetStation(station.get());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const auto finish = [&](QZ_WaveData& record) {
        SetFileTexts(*record.GetFileHeader(), h, p, path);
        if (!record.AddStation(std::move(station))) return 0;
        if (!record.AddTrace(std::move(trace))) return 0;
        for (int i = 0; i < record.GetTraceCount(); ++i) {
            record.GetTrace(i)->GetHeader().CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
            record.GetTrace(i)->UpdateRange(false);
        }
        return 1;
    };
    if (clear > 0)
        return ReadAside(*this, finish);
    return finish(*this);
}
