/*
 * Writes traces as single SAC files and brings a record's SAC headers into line with its start
 * time. The record writers read the start from the file header's date and time texts, fill the
 * station and event fields, then the time base of the chosen samples, then the reference time, and
 * hand the result to WriteSacFile with a scaling factor. CountSacFilesWritten and
 * SyncSacHeadersToTime work on the headers the traces keep, making them where absent, while
 * WriteSacTraceSelection builds a fresh one per file. WriteSacFromCode needs no record, just
 * samples and a code text.
 */
#include "formats/sac_write.h"

#include "core/text.h"
#include "core/time_calendar.h"
#include "formats/sac.h"
#include "wave/hypocentre.h"
#include "wave/record_edit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::string TrimRight(std::string s) {
    // The cast is needed because isspace is undefined for negative values, which a signed char
    // gives for bytes above 127.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// "NET.CODE" of the trace's station, or its list position + 1.
std::string TraceId(const QZ_WaveTrace& t, int i) {
    if (const CStationObj* s = t.GetStation())
        return SafeFileNamePart(TrimRight(s->NET)) + "." + SafeFileNamePart(TrimRight(s->CODE));
    return Format("%02d", i + 1);
}

std::string Channel(const QZ_WaveTrace& t) {
    return SafeFileNamePart(t.GetChannelName());
}

// The record's start: date and time texts with the microseconds.
struct Start {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
};

// timeFormat just selects the branch, as sscanf needs a target of the matching type. "%2d:%2d:%f"
// keeps the fraction; with another format "12:34:56.78" gives 56. Fields that do not parse stay 0.
Start ReadStart(const FileHeader& f, const char* timeFormat) {
    Start s;
    std::sscanf(f.ACQUISITION_DATE, "%4d/%2d/%2d", &s.year, &s.month, &s.day);
    if (std::strcmp(timeFormat, "%2d:%2d:%f") == 0) {
        float second = 0.0f;
        std::sscanf(f.ACQUISITION_TIME, "%2d:%2d:%f", &s.hour, &s.minute, &second);
        s.second = second;
    } else {
        int second = 0;
        std::sscanf(f.ACQUISITION_TIME, "%2d:%2d:%2d", &s.hour, &s.minute, &second);
        s.second = second;
    }
    return s;
}

// Steps b and e of the writers: station, event, magnitude and orientation from the record.
void FillFromRecord(SacHeader& h, const QZ_WaveTrace& t) {
    const TraceHeader& th = t.GetHeader();
    if (CStationObj* s = t.GetStation()) {
        // The trimmed codes are stored back in the station itself, so filling a header also
        // changes the record.
        s->NET = TrimRight(s->NET);
        s->CODE = TrimRight(s->CODE);
        SetSacFieldText(h.knetwk, s->NET);
        SetSacFieldText(h.kstnm, s->CODE);
        SetSacFieldText(h.kcmpnm, t.GetChannelName());
        SetSacFieldText(h.kinst, s->RECORDER);
        h.stlo = s->longitude;
        h.stla = s->latitude;
        h.stdp = 0.0f;
        h.stel = s->elevation;
    }
    h.idep = 7;
    // SOURCE_LOCATION is in the order longitude, latitude, depth.
    h.evlo = static_cast<float>(th.SOURCE_LOCATION[0]);
    h.evla = static_cast<float>(th.SOURCE_LOCATION[1]);
    h.evdp = static_cast<float>(th.SOURCE_LOCATION[2]);
    h.user0 = static_cast<float>(th.SOU_MAG);
    // The third character of the channel name gives the orientation. Other letters, lower case
    // included, leave the header's angles as they were.
    switch (th.CHANNEL_NAME[2]) {
    case 'Z':
        h.cmpinc = -90.0f;
        h.cmpaz = 0.0f;
        break;
    case 'N':
        h.cmpinc = 0.0f;
        h.cmpaz = 0.0f;
        break;
    case 'E':
        h.cmpinc = 0.0f;
        h.cmpaz = 90.0f;
        break;
    default:
        break;
    }
}

// The time base of n samples from first: b is the trace's delay (plus the window's start when the
// reference time is the record's), the picks count from the window's first sample (none where the
// trace has none).
void SetWindow(SacHeader& h, const QZ_WaveTrace& t, int first, int n, bool fromRecordStart) {
    // Example with interval 0.01, DELAY 0, first 200, n 1000 and PICKUP 500: with fromRecordStart
    // b is 2.0, t1 5.0 and e 11.99; without it b is 0, t1 3.0 and e 9.99. Both mark the same
    // instants as long as the caller sets the matching reference time. A pick before the window
    // gives a time below b, and a pick of 0 leaves the header's old value.
    const TraceHeader& th = t.GetHeader();
    h.delta = static_cast<float>(th.SAMPLE_INTERVAL);
    h.npts = n;
    h.b = static_cast<float>(th.DELAY + (fromRecordStart ? first * th.SAMPLE_INTERVAL : 0.0));
    h.e = static_cast<float>(h.b + (n - 1) * th.SAMPLE_INTERVAL);
    if (th.PICKUP > 0)
        h.t1 = static_cast<float>((th.PICKUP - first) * th.SAMPLE_INTERVAL + h.b);
    if (th.PICKUP_S > 0)
        h.t2 = static_cast<float>((th.PICKUP_S - first) * th.SAMPLE_INTERVAL + h.b);
}

float Factor(const QZ_WaveTrace& t) {
    // A descale of 0.5 gives 500000.
    return static_cast<float>(t.GetDescale() * 1000000.0);
}

} // namespace

// Turns a code into one part of a file name, with no separators and no dot at either end. The
// length stays the same and single inner dots survive: "../a.b." becomes "___a.b_".
std::string SafeFileNamePart(std::string part) {
    for (char& c : part)
        if (c == '/' || c == '\\')
            c = '_';
    // Each round removes two dots, so the search ends; an odd one left over, as in "...", is
    // caught by the end checks below.
    for (std::size_t at; (at = part.find("..")) != std::string::npos;)
        part.replace(at, 2, "__");
    if (!part.empty() && part.front() == '.')
        part.front() = '_';
    if (!part.empty() && part.back() == '.')
        part.back() = '_';
    return part;
}

int WriteSacFiles(const std::string& folder, QZ_WaveData& record, int first, int count, int which) {
    // Counts in threes, rounded down: 7 files give 2, and a single trace gives 0 even when its
    // file was written.
    return CountSacFilesWritten(folder, record, first, count, which, nullptr) / 3;
}

int CountSacFilesWritten(const std::string& folder, QZ_WaveData& record, int first, int count, int which,
                         int* attempted) {
    if (attempted)
        *attempted = 0;
    if (record.GetTraceCount() == 0 || first < 0)
        return 0;
    const Start s = ReadStart(*record.GetFileHeader(), "%2d:%2d:%f");
    const double second = s.second + record.GetFileHeader()->TIME_SEC_USEC[1] * 0.000001;
    // The time of sample first, taken with trace 0's interval for every trace.
    const double jd = JulianDay(s.year, s.month, s.day, s.hour, s.minute, static_cast<float>(second), 0.0f) +
                      first * record.GetTraceSampleInterval(0) / 86400.0;
    DateTimeFields f;
    int whole = 0, msec = 0;
    SplitJulianDay(jd, record.timeOffset, f, whole, msec);
    const std::string dateTag = Format("%04d%02d%02d", f.year, f.month, f.day);
    // Seconds and milliseconds share the last five digits: 7 s and 45 ms give 07045.
    const std::string timeTag = Format("%04d_%02d_%02d_%02d_%02d_%05d", f.year, f.month, f.day, f.hour,
                                       f.minute, whole * 1000 + msec);
    // A folder path that already holds the date, such as 20240131, gets the short names without
    // the time. Names are appended directly, so folder must end with its separator.
    const bool named = folder.find(dateTag) != std::string::npos;
    int written = 0;
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        if (which >= 0 && which != i)
            continue;
        QZ_WaveTrace& t = *record.GetTrace(i);
        const TraceHeader& th = t.GetHeader();
        if (!t.GetSacHeader())
            t.SetSacHeader(InitSacHeader(static_cast<float>(th.SAMPLE_INTERVAL), th.SAMPLES,
                                         static_cast<float>(th.DELAY)));
        SacHeader& own = *t.GetSacHeader();
        FillFromRecord(own, t);
        // With 1000 samples and first 200, a count of 0 or of 900 gives 800. A first at or past
        // the end leaves nothing, and the trace is skipped without counting as attempted, though
        // its own header has been filled by then.
        const int available = t.GetSampleCount() - first;
        const int n = count <= 0 ? available : std::min(count, available);
        if (n <= 0)
            continue;
        if (attempted)
            ++*attempted;
        // A window goes to the file only; a whole trace keeps its written header.
        SacHeader out = own;
        // The reference time set next is already that of sample first, so b must not include the
        // offset again.
        SetWindow(out, t, first, n, false);
        SetSacReferenceFields(out, f, whole, msec);
        if (first == 0 && n == t.GetSampleCount())
            own = out;
        std::string name;
        // Here folder is the complete file name.
        if (which == -2)
            name = folder;
        else if (named)
            name = folder + TraceId(t, i) + "." + Channel(t) + ".sac";
        else
            name = folder + timeTag + "_" + TraceId(t, i) + "_" + Channel(t) + ".sac";
        if (WriteSacFile(name, out, t.GetSamples() + first, Factor(t)) == 0)
            ++written;
    }
    return written;
}

int WriteSacTraceSelection(const std::string& folder, QZ_WaveData& record, int first, int count,
                           const std::vector<std::int16_t>& positions, std::string* lastName) {
    const FileHeader& fh = *record.GetFileHeader();
    const Start s = ReadStart(fh, "%2d:%2d:%2d");
    const int whole = static_cast<int>(s.second);
    // Rounding can reach 1000, as 999600 microseconds do; the limit keeps the value in three
    // digits and below a full second.
    const int msec = std::min(999, static_cast<int>(std::lround(fh.TIME_SEC_USEC[1] * 0.001)));
    const std::string tag =
        Format("%04d_%02d_%02d_%02d_%02d_%02d%03d", s.year, s.month, s.day, s.hour, s.minute, whole, msec);
    DateTimeFields f;
    f.year = s.year;
    f.month = s.month;
    f.day = s.day;
    f.hour = s.hour;
    f.minute = s.minute;
    int written = 0;
    for (const std::int16_t p : positions) {
        if (p < 0 || p >= record.GetTraceCount() || first < 0)
            continue;
        QZ_WaveTrace& t = *record.GetTrace(p);
        // Without lastName the note marks a trace as done, so a repeated position or a later call
        // passes over it. With lastName the note is neither read nor set.
        if (!lastName) {
            if (HeaderText(t.GetHeader().NOTE).find("saved to sac") != std::string::npos)
                continue;
            t.SetNote("saved to sac");
        }
        // Never past the trace's samples.
        const int n = std::min(count, t.GetSampleCount()) - first;
        // count is measured from the trace's start, not from first: with 1000 samples, first 200
        // and count 500 give 300.
        if (n <= 0)
            continue;
        SacHeader h = InitSacHeader(static_cast<float>(t.GetSampleInterval()), n, 0.0f);
        FillFromRecord(h, t);
        // The reference time stays the record's start, so b carries the window's offset.
        SetWindow(h, t, first, n, true);
        SetSacReferenceFields(h, f, whole, msec);
        // The tag is the record's start, not the window's, so two windows of one trace get the
        // same name.
        const std::string name = folder + tag + "_" + TraceId(t, p) + "_" + Channel(t) + ".sac";
        if (WriteSacFile(name, h, t.GetSamples() + first, Factor(t)) == 0) {
            ++written;
            if (lastName)
                *lastName = name;
        }
    }
    return written;
}

int WriteSacFromCode(const std::string& path, const float* samples, const std::string& code, int npts,
                     float delta, double start) {
    SacHeader h = InitSacHeader(delta, npts, 0.0f);
    h.idep = 7;
    h.b = 0.0f;
    h.e = h.b + static_cast<float>(npts - 1) * delta;
    SetSacReferenceTime(h, start);
    // Clearing the whole field pads short text with zeros. The lengths used are at most 5, so the
    // copy fits in 8 bytes. The check on from matters because substr throws when it lies past the
    // end.
    auto put = [](char(&field)[8], const std::string& text, std::size_t from, std::size_t length) {
        std::memset(field, 0, sizeof field);
        const std::string part = from < text.size() ? text.substr(from, length) : std::string();
        std::memcpy(field, part.data(), part.size());
    };
    // Two network characters and three for the component leave the rest to the station:
    // "XXABCDEHZ" has 9, giving XX, ABCD and EHZ. Lengths other than 8 and 9 are split as if the
    // station had 5.
    const std::size_t stationLength = code.size() == 8 ? 3 : code.size() == 9 ? 4 : 5;
    put(h.knetwk, code, 0, 2);
    put(h.kstnm, code, 2, stationLength);
    put(h.kcmpnm, code, 2 + stationLength, 3);
    // WriteSacFile reports success as 0, this function as 1.
    return WriteSacFile(path, h, samples, 1000000.0f) == 0 ? 1 : 0;
}

int SyncSacHeadersToTime(QZ_WaveData& record, float hours, int rate, double time) {
    record.UpdateStations(1);
    FileHeader& fh = *record.GetFileHeader();
    const Start s = ReadStart(fh, "%2d:%2d:%2d");
    double jd = JulianDay(s.year, s.month, s.day, s.hour, s.minute,
                          static_cast<float>(s.second + fh.TIME_SEC_USEC[1] * 0.000001), 0.0f) +
                hours / 24.0;
    if (time > 0.0) {
        // The distance to the wanted start in whole samples: a record starting 2.505 s after time
        // at rate 100 gives 250. Below ten seconds the samples are shifted and time becomes the
        // start; otherwise, or with rate 0, the record keeps its own start.
        const double shift = std::trunc((jd - time) * 86400.0 * rate);
        if (std::fabs(shift) < 10.0 * rate) {
            ShiftSamples(record, static_cast<int>(shift), 0, record.GetTraceCount() - 1);
            jd = time;
        }
    }
    DateTimeFields f;
    int whole = 0, msec = 0;
    SplitJulianDay(jd, 0.0f, f, whole, msec);
    // The texts are padded with blanks, as in "2024/ 1/ 5", which the sscanf in ReadStart reads
    // back. The time text holds whole seconds and TIME_SEC_USEC the milliseconds; anything finer
    // is dropped.
    SetHeaderText(fh.ACQUISITION_DATE, Format("%4d/%2d/%2d", f.year, f.month, f.day));
    SetHeaderText(fh.ACQUISITION_TIME, Format("%2d:%2d:%2d", f.hour, f.minute, whole));
    fh.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(msec * 1000);
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        QZ_WaveTrace& t = *record.GetTrace(i);
        const TraceHeader& th = t.GetHeader();
        if (!t.GetSacHeader())
            t.SetSacHeader(InitSacHeader(static_cast<float>(th.SAMPLE_INTERVAL), th.SAMPLES,
                                         static_cast<float>(th.DELAY)));
        SacHeader& h = *t.GetSacHeader();
        SetSacReferenceFields(h, f, whole, msec);
        h.npts = th.SAMPLES;
        h.delta = static_cast<float>(th.SAMPLE_INTERVAL);
        if (const CStationObj* st = t.GetStation()) {
            SetSacFieldText(h.knetwk, st->NET);
            SetSacFieldText(h.kstnm, st->CODE);
            h.stlo = st->longitude;
            h.stla = st->latitude;
            h.stel = st->elevation;
        }
        SetSacFieldText(h.kcmpnm, t.GetChannelName());
        // Needs the npts and delta set above; b is kept from the trace's header.
        h.e = h.b + static_cast<float>(h.npts - 1) * h.delta;
        // Without a linked hypocentre the header's event fields stay as they were. The "mag" label
        // marks user0 as a magnitude.
        if (const HypocentreRecord* e = record.readerLink.get()) {
            h.evla = static_cast<float>(e->latitude);
            h.evlo = static_cast<float>(e->longitude);
            h.evdp = e->depth;
            h.evel = 0.0f;
            h.user0 = e->magnitude;
            SetSacFieldText(h.kuser0, "mag");
        }
    }
    return record.GetTraceCount();
}
