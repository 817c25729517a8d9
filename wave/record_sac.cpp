// Record-wide operations on three-component SAC-headed records: rotation, SAC headers from the record,
// pick amplitudes and the station, amplitude and polarity lists, time cuts and whole-record edits.

#include "wave/wave_data.h"

#include "core/numerics/great_circle.h"
#include "core/save_file.h"
#include "core/signal.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "core/vector3d.h"
#include "tables/multi_var.h"
#include "wave/hypocentre.h"
#include "wave/record_edit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Radians per degree. Azimuths in this code are kept in degrees, while std::cos and std::sin take
// radians.
constexpr double kDegree = 0.017453292519943295;

// The third character of the channel name carries the component, so "BHZ" gives 'Z'. Rotation and
// the station lookups by letter depend on this position.
char ComponentOf(const QZ_WaveTrace& t) {
    return t.GetHeader().CHANNEL_NAME[2];
}

// The letter is held twice, in the trace header and in the SAC header when there is one. Both are
// changed together so that they cannot disagree after a rotation.
void SetComponent(QZ_WaveTrace& t, char c) {
    t.GetHeader().CHANNEL_NAME[2] = c;
    if (SacHeader* h = t.GetSacHeader())
        h->kcmpnm[2] = c;
}

// SAC marks an unset number with -12345. The limit lies just above it, which avoids an exact float
// comparison; a NaN also counts as unset.
bool Defined(float v) {
    return v > -12344.0f;
}

// Direction of propagation at the station of the Z trace, degrees clockwise from north: from the SAC
// station and event coordinates when they are set, else the station's azimuth field. False without a
// station.
bool PropagationAzimuth(const QZ_WaveTrace& z, double& az) {
    const CStationObj* s = z.GetStation();
    if (!s)
        return false;
    const SacHeader* h = z.GetSacHeader();
    if (h && Defined(h->stla) && Defined(h->stlo) && Defined(h->evla) && Defined(h->evlo)) {
        // The coordinates go in as longitude before latitude, event before station.
        az = BackAzimuth(h->evlo, h->evla, h->stlo, h->stla);
        return true;
    }
    az = s->azimuth;
    return true;
}

// Walks the list for consecutive triplets first, second, 'Z' and turns each pair in place.
template <class Turn> int RotateTriplets(QZ_WaveData& d, char first, char second, Turn turn) {
    int count = 0;
    // A mismatch advances by one trace, so a triplet may start at any position in the list. A
    // match advances by three, so no trace is turned twice. The component letters stay as they are
    // here; the callers change them afterwards.
    for (int i = 0; i + 2 < d.GetTraceCount();) {
        QZ_WaveTrace& a = *d.GetTrace(i);
        QZ_WaveTrace& b = *d.GetTrace(i + 1);
        QZ_WaveTrace& z = *d.GetTrace(i + 2);
        double az = 0.0;
        if (ComponentOf(a) != first || ComponentOf(b) != second || ComponentOf(z) != 'Z' ||
            !PropagationAzimuth(z, az)) {
            ++i;
            continue;
        }
        // Only the length common to all three traces is turned. Samples of a longer trace beyond
        // it keep their old direction.
        const int n = std::min({a.GetSampleCount(), b.GetSampleCount(), z.GetSampleCount()});
        const double c = std::cos(az * kDegree), s = std::sin(az * kDegree);
        float* x = a.GetSamples();
        float* y = b.GetSamples();
        for (int j = 0; j < n; ++j)
            turn(x[j], y[j], c, s);
        ++count;
        i += 3;
    }
    return count;
}

// The 5-character code of the lists: CODE and three blanks, cut to 5.
std::string Code5(const CStationObj& s) {
    return (s.CODE + "   ").substr(0, 5);
}

// Succeeds only when the file opens, every byte is written and the commit works; an earlier return
// leaves the save uncommitted. An empty text skips the write but is still committed.
bool WriteText(const std::string& path, const std::string& text) {
    SaveFile out(path);
    if (!out.File())
        return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out.File()) != text.size())
        return false;
    return out.Commit();
}

// The cast matters because std::isspace is undefined for negative char values, which accented
// letters can have.
std::string TrimRight(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// Drops the traces a cut left without samples (they could not be cloned for undo).
void DropEmptyTraces(QZ_WaveData& d) {
    // Runs from the back so that a deletion does not shift the indices still to be visited.
    for (int i = d.GetTraceCount() - 1; i >= 0; --i)
        if (d.GetTraceSampleCount(i) <= 0)
            d.DeleteTrace(i);
}

// Reference time of a SAC header as civil fields.
struct Reference {
    int year = 0, jday = 0, hour = 0, minute = 0, second = 0, msec = 0;
};

// Cuts each trace with a usable SAC header to the window ta .. tb and gives it the reference time
// of the first trace. With delta 0.5, ta 5 and tb 25, e is -10, so ten samples are dropped, and n
// is 40. A negative ta pads instead: -2 gives four leading samples. fromO only selects whether o
// or b moves by ta. Returns the number of traces left, or 0 when the first trace has no SAC
// header.
int CutSacRelative(QZ_WaveData& d, float ta, float tb, bool fromO) {
    const QZ_WaveTrace* t0 = d.GetTrace(0);
    if (!t0 || !t0->GetSacHeader())
        return 0;
    const SacHeader& r = *t0->GetSacHeader();
    Reference ref{r.nzyear, r.nzjday, r.nzhour, r.nzmin, r.nzsec, r.nzmsec};
    int month = 1, day = 1;
    // SAC stores the day of the year, while the file header wants month and day.
    MonthDayOfYear(ref.jday, ref.year, month, day);
    FileHeader& f = *d.GetFileHeader();
    const double seconds = ref.second + ref.msec / 1000.0;
    SetHeaderText(f.ACQUISITION_DATE, Format("%04d/%02d/%02d", ref.year, month, day));
    SetHeaderText(f.ACQUISITION_TIME, Format("%02d:%02d:%07.4f", ref.hour, ref.minute, seconds));
    // The fraction of the second in microseconds: 12 s and 250 ms give 250000. The clamp keeps it
    // below a full second.
    f.TIME_SEC_USEC[1] =
        static_cast<std::uint32_t>(std::clamp((seconds - std::floor(seconds)) * 1e6, 0.0, 999999.0));
    for (int i = 0; i < d.GetTraceCount(); ++i) {
        QZ_WaveTrace& t = *d.GetTrace(i);
        SacHeader* h = t.GetSacHeader();
        // Written as a negated comparison so that a NaN interval is skipped along with zero and
        // negative ones; the divisions below need a positive delta.
        if (!h || !(h->delta > 0.0f))
            continue;
        const int e = -static_cast<int>(ta / h->delta);
        // The start is moved before the length is set. Resizing first would count n from the old
        // start and cut off the end of the window.
        ShiftSamples(d, e, i, i);
        const int n = std::max(0, static_cast<int>((tb - ta) / h->delta));
        if (!t.Resize(n))
            continue;
        if (fromO)
            h->o += ta;
        else
            h->b += ta;
        h->nzyear = ref.year;
        h->nzjday = ref.jday;
        h->nzhour = ref.hour;
        h->nzmin = ref.minute;
        h->nzsec = ref.second;
        h->nzmsec = ref.msec;
        TraceHeader& th = t.GetHeader();
        th.DELAY = 0.0;
        // 0 means no pick, so only picks that are set move with the samples.
        if (th.PICKUP > 0)
            th.PICKUP += e;
        if (th.PICKUP_S > 0)
            th.PICKUP_S += e;
    }
    // Done after the loop, since deleting inside it would shift the indices. A window with tb <=
    // ta leaves traces empty, and they go here.
    DropEmptyTraces(d);
    d.AddModification();
    return d.GetTraceCount();
}

} // namespace

// Turns each E, N, Z triplet into R, T, Z and returns how many were turned. Only the first trace
// is looked at to decide that the record is already rotated. The samples are turned in one pass
// and the letters changed in a second.
int QZ_WaveData::RotateToRtz() {
    if (traces.empty() || ComponentOf(*traces[0]) == 'R')
        return 0;
    // R along the propagation direction, T clockwise from it.
    const int c = RotateTriplets(*this, 'E', 'N', [](float& e, float& n, double cs, double sn) {
        // For propagation due east, az 90, this gives r = e and t = -n, so T points south. Both
        // results are computed before either is stored, because e and n refer to the samples
        // themselves.
        const double r = n * cs + e * sn;
        const double t = -n * sn + e * cs;
        e = static_cast<float>(r);
        n = static_cast<float>(t);
    });
    if (c == 0)
        return 0;
    // Repeats the walk of RotateTriplets with the same tests and steps over letters that are still
    // unchanged, so it finds exactly the triplets that were turned. The extra 2 added to i, with
    // the loop's own step, skips the whole triplet.
    for (int i = 0; i + 2 < GetTraceCount(); ++i)
        if (ComponentOf(*traces[i]) == 'E' && ComponentOf(*traces[i + 1]) == 'N' &&
            ComponentOf(*traces[i + 2]) == 'Z') {
            double az;
            // The azimuth itself is not used. The call repeats the station test, so a triplet that
            // was not turned keeps its E and N letters.
            if (!PropagationAzimuth(*traces[i + 2], az))
                continue;
            SetComponent(*traces[i], 'R');
            SetComponent(*traces[i + 1], 'T');
            i += 2;
        }
    ++modCount;
    return c;
}

// The inverse of RotateToRtz, built the same way. It restores the original axes only while the
// azimuth is the same as before, so station and event coordinates must not change between the two
// calls.
int QZ_WaveData::RotateToEnz() {
    if (traces.empty() || ComponentOf(*traces[0]) == 'E')
        return 0;
    const int c = RotateTriplets(*this, 'R', 'T', [](float& r, float& t, double cs, double sn) {
        // The transpose of the rotation in RotateToRtz. At az 90 it gives e = r and n = -t, which
        // undoes the example there.
        const double e = r * sn + t * cs;
        const double n = r * cs - t * sn;
        r = static_cast<float>(e);
        t = static_cast<float>(n);
    });
    if (c == 0)
        return 0;
    for (int i = 0; i + 2 < GetTraceCount(); ++i)
        if (ComponentOf(*traces[i]) == 'R' && ComponentOf(*traces[i + 1]) == 'T' &&
            ComponentOf(*traces[i + 2]) == 'Z') {
            double az;
            if (!PropagationAzimuth(*traces[i + 2], az))
                continue;
            SetComponent(*traces[i], 'E');
            SetComponent(*traces[i + 1], 'N');
            i += 2;
        }
    ++modCount;
    return c;
}

SacHeader QZ_WaveData::BuildSacHeader(float delta, int npts, float b) const {
    SacHeader h = InitSacHeader(delta, npts, b);
    // Treats the text fields as one block starting at kstnm, which relies on their lying next to
    // each other in SacHeader. Each copy writes eight bytes: the SAC mark for unset text, a blank
    // and the ending zero.
    char* texts = h.kstnm;
    for (int k = 0; k < kSacTextBytes / 8; ++k)
        std::memcpy(texts + 8 * k, "-12345 ", 8);
    // kevnm is sixteen bytes long, so the loop above has put the mark into it twice. This
    // overwrites both halves with a single mark padded with blanks.
    std::memcpy(h.kevnm, "-12345         ", 16);
    return h;
}

// Gives a SAC header to every trace that lacks one, from the record's start time, the trace header
// and the station. Existing SAC headers are kept, but the codes of their stations are still
// trimmed. The return value is always 0.
int QZ_WaveData::MakeSacHeaders() {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0.0f;
    // Fields that do not parse keep the 0 they were set to.
    std::sscanf(header.ACQUISITION_DATE, "%4d/%2d/%2d", &year, &month, &day);
    std::sscanf(header.ACQUISITION_TIME, "%2d:%2d:%f", &hour, &minute, &second);
    double seconds = second;
    // A positive microsecond count replaces the fraction read from the text: 12.3 with 250000
    // becomes 12.25.
    if (header.TIME_SEC_USEC[1] > 0)
        seconds = std::floor(seconds) + header.TIME_SEC_USEC[1] * 1e-6;
    const int jday = DayOfYear(year, month, day);
    // The reference second comes from the start time itself (the whole seconds of TIME_SEC_USEC are
    // not a time of day in every record).
    int nzsec = static_cast<int>(std::floor(seconds));
    int nzmsec = static_cast<int>(std::lround((seconds - nzsec) * 1000.0));
    // Rounding can reach 1000, as for 12.9996 s. It is held at 999 rather than carried into the
    // seconds.
    if (nzmsec > 999)
        nzmsec = 999;
    for (const auto& t : traces) {
        CStationObj* s = t->GetStation();
        if (s) {
            s->NET = TrimRight(s->NET);
            s->CODE = TrimRight(s->CODE);
            s->stationId = s->NET + s->CODE;
        }
        if (t->GetSacHeader())
            continue;
        const TraceHeader& th = t->GetHeader();
        const int npts = th.SAMPLES;
        SacHeader h =
            BuildSacHeader(static_cast<float>(th.SAMPLE_INTERVAL), npts, static_cast<float>(th.DELAY));
        h.nzyear = year;
        h.nzjday = jday;
        h.nzhour = hour;
        h.nzmin = minute;
        h.nzsec = nzsec;
        h.nzmsec = nzmsec;
        if (s) {
            // SAC codes are eight characters, their fields not ended.
            SetSacFieldText(h.knetwk, s->NET);
            SetSacFieldText(h.kstnm, s->CODE);
            h.stla = s->latitude;
            h.stlo = s->longitude;
            h.stel = s->elevation;
        }
        SetSacFieldText(h.kcmpnm, t->GetChannelName());
        h.stdp = 0.0f;
        // SOURCE_LOCATION holds longitude first, then latitude, then depth, hence the crossed
        // indices.
        h.evla = static_cast<float>(th.SOURCE_LOCATION[1]);
        h.evlo = static_cast<float>(th.SOURCE_LOCATION[0]);
        h.evdp = static_cast<float>(th.SOURCE_LOCATION[2]);
        h.evel = 0.0f;
        h.user0 = static_cast<float>(th.SOU_MAG);
        std::memcpy(h.kuser0, "mag\0\0\0\0\0", 8);
        if (s) {
            // az at the event towards the station, baz at the station towards the event.
            h.az = Azimuth(h.evlo, h.evla, h.stlo, h.stla);
            h.baz = Azimuth(h.stlo, h.stla, h.evlo, h.evla);
            h.dist = GreatCircleDistance(h.evlo, h.evla, h.stlo, h.stla) * 0.001f;
            // Marks the station as not measured: WritePolarityList passes over stations whose ampP
            // is 0 until MeasureSacAmplitudes sets it.
            s->ampP = 0.0f;
        }
        h.idep = 7;
        h.user3 = 0.0f;
        t->SetSacHeader(h);
    }
    return 0;
}

// Works in two passes. The first measures a one-second window at the t1 (P) and t2 (S) picks of
// each trace and stores ratios and polarities in the headers. The second combines the components
// of each station into its amplitudes, angles and ratios. Returns the number of stations that have
// a Z trace.
int QZ_WaveData::MeasureSacAmplitudes() {
    for (const auto& t : traces) {
        SacHeader* h = t->GetSacHeader();
        if (!h || !(h->delta > 0.0f))
            continue;
        // The number of samples in one second: 100 for a delta of 0.01.
        const int width = static_cast<int>(1.0 / h->delta);
        float lo, hi, halfPP, offset, ratio;
        int polarity;
        // Leaves its results in the variables declared above, so amplitude() and ratio are
        // meaningful only right after a call that returned true.
        auto measure = [&](float pick) {
            if (!Defined(pick))
                return false;
            // Turns the pick time into a sample index: with b -5 and delta 0.5, a pick at 10 is
            // sample 30. The range is checked before the cast to int.
            const double p = (static_cast<double>(pick) - h->b) / h->delta;
            if (p < 0.0 || p >= t->GetSampleCount())
                return false;
            const int from = static_cast<int>(p);
            return t->WindowAmplitude(from, from + width, &lo, &hi, &halfPP, &offset, &ratio, &polarity) == 1;
        };
        // Takes the extreme on the side of the first motion, or half the peak-to-peak value when
        // the polarity is 0: lo -3 and hi 5 then give 4.
        auto amplitude = [&] { return polarity < 0 ? lo : polarity > 0 ? hi : (hi - lo) / 2.0f; };
        TraceHeader& th = t->GetHeader();
        if (measure(h->t1)) {
            t->SetAmpPickup(amplitude());
            th.NSRATIO = ratio;
            h->user3 = ratio;
            th.P_POLARITY = static_cast<std::int16_t>(polarity);
            h->user5 = static_cast<float>(polarity);
        }
        if (measure(h->t2)) {
            t->SetAmpPickupS(amplitude());
            th.SN_S = ratio;
            h->user4 = ratio;
            th.S_POLARITY = static_cast<std::int16_t>(polarity);
            if (h->kcmpnm[0] == 'T')
                h->user6 = static_cast<float>(polarity);
        }
    }
    if (traces.empty())
        return 0;
    const double descale = traces.back()->GetDescale();
    // A missing trace or an unset field counts as 0 and adds nothing to the vector sums. A trace
    // passed in must have a SAC header; MakeSacHeaders provides one where it is lacking.
    auto value = [](const QZ_WaveTrace* t, float SacHeader::*field) {
        if (!t)
            return 0.0;
        const float v = t->GetSacHeader()->*field;
        return Defined(v) ? static_cast<double>(v) : 0.0;
    };
    int count = 0;
    for (const auto& s : stations) {
        const QZ_WaveTrace* z = FindTraceOfStation(s.get(), 'Z');
        if (!z)
            continue;
        // Uses the rotated components when present and otherwise the unrotated ones, so the record
        // may be in either system.
        const QZ_WaveTrace* r = FindTraceOfStation(s.get(), 'R');
        if (!r)
            r = FindTraceOfStation(s.get(), 'E');
        const QZ_WaveTrace* t = FindTraceOfStation(s.get(), 'T');
        if (!t)
            t = FindTraceOfStation(s.get(), 'N');
        const double p =
            std::sqrt(std::pow(value(r, &SacHeader::user1), 2) + std::pow(value(t, &SacHeader::user1), 2) +
                      std::pow(value(z, &SacHeader::user1), 2));
        // The vector length takes its sign from the P polarity on Z: components 3, 0 and 4 with
        // polarity -1 give -5 before descaling. Polarity 0 makes ampP 0, which keeps the station
        // out of the polarity list.
        s->ampP = static_cast<float>(p * descale * value(z, &SacHeader::user5));
        QZ_Vector3D v(value(r, &SacHeader::user2), value(t, &SacHeader::user2), value(z, &SacHeader::user2));
        s->ampS = static_cast<float>(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * descale);
        double phi = 0.0, theta = 0.0;
        // A zero vector has no direction and cannot be normalized, so the angles stay 0.
        if (v.x != 0.0 || v.y != 0.0 || v.z != 0.0) {
            v.Normalize();
            v.GetAnglesDeg(phi, theta);
        }
        s->auxA = static_cast<float>(phi);
        s->auxB = static_cast<float>(theta);
        s->bestSnP = static_cast<float>(value(z, &SacHeader::user3));
        s->bestSnS = static_cast<float>(value(t, &SacHeader::user4));
        s->counters[0] = static_cast<std::int16_t>(value(z, &SacHeader::user5));
        ++count;
    }
    return count;
}

// Writes one line per trace that has a station, so a three-component station appears three times.
// On success it returns the count of all traces, including those skipped for want of a station; on
// a failed write, 0.
int QZ_WaveData::WriteStationList(const std::string& path) const {
    std::string text;
    for (const auto& t : traces) {
        const CStationObj* s = t->GetStation();
        if (!s)
            continue;
        text +=
            Format("%s %s %s %9.5f %10.5f %5.0f\n", s->NET.c_str(), Code5(*s).c_str(),
                   HeaderText(t->GetHeader().CHANNEL_NAME).c_str(), s->latitude, s->longitude, s->elevation);
    }
    return WriteText(path, text) ? GetTraceCount() : 0;
}

// Lists the marked stations that have a Z trace. Mode 0 uses the values stored by
// MeasureSacAmplitudes; other modes run analysis for each station and need it to be set. Returns
// the number of stations written, 0 without an event or when the write fails.
int QZ_WaveData::WriteAmplitudeList(const std::string& path, int mode, float optionA, float optionB,
                                    AmplitudeRatioAnalysis analysis) {
    if (!readerLink || (mode != 0 && !analysis))
        return 0;
    std::string lines;
    int count = 0;
    for (const auto& s : stations) {
        const QZ_WaveTrace* z = FindTraceOfStation(s.get(), 'Z');
        if (!s->marked || !z)
            continue;
        float snP = s->bestSnP, snS = s->bestSnS, ampP = s->ampP, ampS = s->ampS;
        if (mode != 0) {
            QZ_MultiVarObj table;
            table.Resize(12, 120);
            float meanSP = 0.0f;
            // A station whose analysis fails is left out of both the lines and the count.
            if (!analysis(*this, s.get(), optionA, optionB, table, &meanSP))
                continue;
            std::string titles;
            for (int k = 0; k < std::min(table.titleCount, QZ_MultiVarObj::kTitleLines); ++k)
                titles += table.titles[k] + "\n";
            // The results are read back from the title text of the table; a key that is not found
            // gives 0.
            snP = ScanFloatAfterKey(titles.c_str(), "P-SN=", 0.0f);
            snS = ScanFloatAfterKey(titles.c_str(), "S-SN=", 0.0f);
            ampP = ScanFloatAfterKey(titles.c_str(), "P-AMP=", 0.0f);
            // Mode 1 reads the S amplitude directly, the others derive it from the mean S/P ratio:
            // 0.002 with a ratio of 3 gives 0.006, printed as 6.000.
            ampS = mode == 1 ? ScanFloatAfterKey(titles.c_str(), "S-AMP=", 0.0f) : ampP * meanSP;
        }
        lines += Format("%s%s %s %7.2f %7.2f %10.3f %10.3f %10.3f %10.3f\n", Code5(*s).c_str(),
                        HeaderText(z->GetHeader().CHANNEL_NAME).c_str(), s->NET.c_str(), s->azimuth,
                        180.0f - s->spare1, snP, snS, ampP * 1000.0, ampS * 1000.0);
        ++count;
    }
    // The station count is known before the first line is written, so it never runs into the next.
    const std::string text = Format("%8d  %3d\n", readerLink->eventNumber, count) + lines;
    return WriteText(path, text) ? count : 0;
}

// Writes the event line, then one line for each marked station with a Z trace and a nonzero ampP,
// whose sign gives U or D. Run MeasureSacAmplitudes first, since it sets that sign.
int QZ_WaveData::WritePolarityList(const std::string& path) const {
    if (!readerLink)
        return 0;
    const HypocentreRecord& e = *readerLink;
    std::string text = Format("%4d%02d%02d%02d%02d%5.2f %8.4f %9.4f %5.2f %5.2f %5.2f %5.2f %8d\n", e.year,
                              e.month, e.day, e.hour, e.minute, e.second, e.latitude, e.longitude, e.depth,
                              e.extraA, e.extraB, e.magnitude, e.eventNumber);
    int count = 0;
    for (const auto& s : stations) {
        const QZ_WaveTrace* z = FindTraceOfStation(s.get(), 'Z');
        if (!s->marked || !z || s->ampP == 0.0f)
            continue;
        text += Format("%s %s %s I %c\n", Code5(*s).c_str(), s->NET.c_str(),
                       HeaderText(z->GetHeader().CHANNEL_NAME).c_str(), s->ampP > 0.0f ? 'U' : 'D');
        ++count;
    }
    return WriteText(path, text) ? count : 0;
}

// An entry applies when its name occurs anywhere in LINE_ID and its component letter matches. The
// search does not stop at a match, so the last fitting entry wins; a trace without one keeps its
// code.
void QZ_WaveData::SetChannelCodes(const std::vector<ChannelCodeEntry>& entries) {
    for (const auto& t : traces) {
        TraceHeader& h = t->GetHeader();
        const std::string lineId = HeaderText(h.LINE_ID);
        for (const ChannelCodeEntry& e : entries)
            if (lineId.find(e.name) != std::string::npos && e.component == h.CHANNEL_NAME[2])
                h.channelCode = e.code;
    }
}

// Cuts to t0 .. t1 on the time scale of b and e, and never lengthens a trace. With b 0, delta 0.5,
// t0 5 and t1 25, ten samples are dropped and forty kept.
int QZ_WaveData::CutSacWindow(float t0, float t1) {
    for (int i = 0; i < GetTraceCount(); ++i) {
        QZ_WaveTrace& t = *traces[static_cast<std::size_t>(i)];
        SacHeader* h = t.GetSacHeader();
        if (!h || !(h->delta > 0.0f))
            continue;
        TraceHeader& th = t.GetHeader();
        if (t0 > h->b) {
            // Limited to the sample count, so a window that starts after the end empties the
            // trace, and DropEmptyTraces then removes it.
            const double k = std::min<double>((t0 - h->b) / h->delta, t.GetSampleCount());
            const int drop = static_cast<int>(k);
            ShiftSamples(*this, -drop, i, i);
            h->b = t0;
            th.DELAY = t0;
            // The picks keep pointing at the same samples.
            th.PICKUP = th.PICKUP > drop ? th.PICKUP - drop : 0;
            // With 10 samples dropped, a pick at 50 moves to 40, and one at 8 becomes 0, no pick.
            th.PICKUP_S = th.PICKUP_S > drop ? th.PICKUP_S - drop : 0;
        }
        if (t1 < h->e) {
            h->e = t1;
            // Counts from b as updated by the start cut, so that cut has to come first. A t1
            // before b gives 0 samples.
            const double n = std::clamp<double>((t1 - h->b) / h->delta, 0.0, t.GetSampleCount());
            t.Resize(static_cast<int>(n));
        }
        h->npts = t.GetSampleCount();
    }
    DropEmptyTraces(*this);
    ++modCount;
    return GetTraceCount();
}

int QZ_WaveData::CutSacRelativeB(float ta, float tb) {
    return CutSacRelative(*this, ta, tb, false);
}

int QZ_WaveData::CutSacRelativeO(float ta, float tb) {
    return CutSacRelative(*this, ta, tb, true);
}

// Pairs traces by position, not by station, so both records need the same trace order. Unpaired
// traces and samples beyond the shorter of a pair stay unchanged.
int QZ_WaveData::SubtractData(const QZ_WaveData& other) {
    if (traces.empty())
        return 0;
    const int n = std::min(GetTraceCount(), other.GetTraceCount());
    for (int i = 0; i < n; ++i) {
        const int m = std::min(GetTraceSampleCount(i), other.GetTraceSampleCount(i));
        float* x = GetTraceSamples(i);
        const float* y = other.GetTraceSamples(i);
        for (int j = 0; j < m; ++j)
            x[j] -= y[j];
    }
    ++modCount;
    return 1;
}

int QZ_WaveData::DecimateAll(int k) {
    for (const auto& t : traces)
        t->Decimate(k);
    ++modCount;
    return ResetDisplay();
}

// Resamples each trace to interval dt over the same time span. From 0.5 s to 0.25 s, 1000 samples
// become 2000 and a pick at 300 moves to 600.
int QZ_WaveData::ResampleAll(float dt) {
    for (const auto& t : traces) {
        TraceHeader& h = t->GetHeader();
        const double si = h.SAMPLE_INTERVAL;
        // A trace within one percent of the wanted interval is left alone and keeps its own
        // SAMPLE_INTERVAL.
        if (!(dt > 0.0f) || std::fabs(dt - si) < 0.01 * si)
            continue;
        const int n = h.SAMPLES;
        // The quotient is rounded to float before the floor. 0.2 divided by the float 0.1 falls a
        // hair under 2, which would otherwise turn 1000 samples into 1999.
        const double m = std::floor(n * static_cast<float>(si / dt));
        if (m > std::numeric_limits<int>::max() / 2)
            continue;
        const int nn = static_cast<int>(m);
        // Resampling is done in place, so a longer result needs its room beforehand, while a
        // shorter one is cut only afterwards, when all n input samples have been used. If the
        // trace cannot grow, it is skipped unchanged.
        if (nn > n && !t->Resize(nn))
            continue;
        if (n > 0 && nn > 0)
            ResampleSeries(t->GetSamples(), n, nn);
        if (nn < n)
            t->Resize(nn);
        const double f = si / dt;
        h.SAMPLE_INTERVAL = dt;
        h.PICKUP = static_cast<std::int32_t>(h.PICKUP * f);
        h.PICKUP_S = static_cast<std::int32_t>(h.PICKUP_S * f);
        if (SacHeader* s = t->GetSacHeader()) {
            s->npts = nn;
            s->delta = dt;
        }
    }
    ++modCount;
    return ResetDisplay();
}
