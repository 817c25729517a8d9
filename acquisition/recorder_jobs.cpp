/*
 * Runs batch jobs over numbered recorder files: a loop builds the next name from a counter, reads
 * the file into a record that is reused from file to file, changes or combines it and saves it.
 * The two shot combinations hand their per-event work to RunEvents, which decides when the series
 * has ended, and two folder conversions hand theirs to ConvertEachSeg2File. Where a series may
 * have gaps, a missing number is passed over, and a bound on the misses or on the distance run
 * ends the loop. The results are counts, with 0 also standing for a job that could not start.
 */
#include "acquisition/recorder_jobs.h"

#include "core/paths.h"
#include "core/save_file.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "formats/long_record.h"
#include "formats/seg2.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr std::size_t kShotTail = 14; // "000000_s01.sg2"

// The prefix and event number of "<P>%06d_s%02d.sg2"; false for a shorter name.
bool SplitShotName(const std::string& path, std::string& prefix, int& event) {
    if (GetFileNameOfPath(path).size() < kShotTail)
        return false;
    // For "/d/AE000012_s03.sg2" the prefix is "/d/AE", folder included, and the event is 12.
    prefix = path.substr(0, path.size() - kShotTail);
    event = std::atoi(path.substr(path.size() - kShotTail, 6).c_str());
    return true;
}

std::string ShotName(int event, int source) {
    return Format("%06d_s%02d.sg2", event, source);
}

// Incomplete counts towards the misses RunEvents puts up with; End stops the run at once.
enum class EventResult { Saved, Incomplete, End };

// Events from first upward until more than 100 in a row were incomplete or one ends the run.
int RunEvents(int first, const std::function<EventResult(int)>& event) {
    int written = 0;
    int misses = 0;
    for (int e = first; e <= 999999; ++e) {
        const EventResult r = event(e);
        if (r == EventResult::End)
            break;
        if (r == EventResult::Saved) {
            ++written;
            misses = 0;
            continue;
        }
        // The count is tested before it grows: 101 incomplete events in a row are passed over and
        // the next one ends the run.
        if (misses > 100)
            break;
        ++misses;
    }
    return written;
}

// Takes over the whole file header of from and then replaces just the two counts; h is a copy, so
// from stays as read.
void SetGatherHeader(QZ_WaveData& out, const QZ_WaveData& from, int sources, int receivers) {
    FileHeader h = *from.GetFileHeader();
    h.NUMBER_SOURCES = static_cast<std::int16_t>(sources);
    h.NUMBER_RECEIVERS = static_cast<std::int16_t>(receivers);
    out.SetFileHeader(h);
}

// A rename that never replaces a file, shown in the status when done.
bool RenameShown(const std::string& from, const std::string& to, const std::string& shown,
                 const FolderJobHooks& hooks) {
    if (!MoveFileKeepingTarget(from, to))
        return false;
    hooks.Show(shown);
    return true;
}

} // namespace

int CombineSourceFiles(const std::string& firstFile, const std::string& outFolder, const FolderJobHooks& hooks) {
    std::string prefix;
    int first = 0;
    QZ_WaveDataSeg2 reader;
    if (!SplitShotName(firstFile, prefix, first) || !reader.Read(firstFile, 1, 0, 0) || reader.GetTraceCount() == 0)
        return 0;
    // The first file fixes the number of sources, the traces per source and the trace length for
    // the whole run.
    const int n = reader.GetTraceCount();
    const int length = reader.GetTraceSampleCount(0);
    // One output record serves the whole run. It is saved only after all n sources of an event
    // were copied in, so traces left by an incomplete event are overwritten before the next save.
    QZ_WaveDataSeg2 out;
    if (!out.CreateTraces(n * n, length))
        return 0;
    return RunEvents(first, [&](int e) {
        for (int s = 1; s <= n; ++s) {
            const std::string name = ShotName(e, s);
            if (!reader.Read(prefix + name, 1, 0, 0))
                return EventResult::Incomplete;
            if (s == 1)
                SetGatherHeader(out, reader, n, n);
            const std::string lineId = StartTimeText(reader);
            // Trace k of source s goes to (s - 1) * n + k: with n = 12, trace 3 of source 2
            // becomes trace 15. A copy that fails ends the run with this event unsaved.
            for (int k = 0; k < n; ++k)
                if (!CopyTraceInto(out, (s - 1) * n + k, reader, k, Format("%s (Trc:%2d)", name.c_str(), k),
                                   lineId, length))
                    return EventResult::End;
        }
        const std::string outName = Format("%06d.sg2", e);
        // A failed save counts as a miss, so an output folder that cannot be written ends the run
        // long before number 999999.
        if (!SaveSeg2(out, outFolder + outName, 0, 0, 1))
            return EventResult::Incomplete;
        hooks.Show(outName + " saved!");
        return EventResult::Saved;
    });
}

int CombineCrossedHalves(const std::string& firstFile, const std::string& outFolder, const FolderJobHooks& hooks) {
    std::string prefix;
    int first = 0;
    QZ_WaveDataSeg2 a;
    QZ_WaveDataSeg2 b;
    if (!SplitShotName(firstFile, prefix, first) || !a.Read(firstFile, 1, 0, 0) || a.GetTraceCount() < 2)
        return 0;
    // An odd last trace is left out: 17 traces give m = 8.
    const int m = a.GetTraceCount() / 2;
    const int length = a.GetTraceSampleCount(0);
    const std::string outBase = outFolder + GetFileNameOfPath(prefix);
    QZ_WaveDataSeg2 out;
    if (!out.CreateTraces(m * m, length))
        return 0;
    return RunEvents(first, [&](int e) {
        for (int w = 0; w < m; ++w) {
            const std::string nameA = ShotName(e, w + 1);
            const std::string nameB = ShotName(e, w + m + 1);
            if (!a.Read(prefix + nameA, 1, 0, 0) || !b.Read(prefix + nameB, 1, 0, 0))
                return EventResult::Incomplete;
            // A later file may hold fewer traces than the first, and the loop below reaches trace
            // 2m - 1 of a and m - 1 of b.
            if (a.GetTraceCount() < 2 * m || b.GetTraceCount() < m)
                return EventResult::End;
            if (w == 0)
                SetGatherHeader(out, a, m, m);
            const std::string lineId = StartTimeText(a) + "," + StartTimeText(b);
            for (int k = 0; k < m; ++k) {
                // With m = 8, w = 2 and k = 3, trace 19 is the mean of trace 11 of source 3 and
                // trace 3 of source 11.
                const int to = w * m + k;
                CopyTraceInto(out, to, a, k + m,
                              Format("%s(%2d)+%s(%2d)", nameA.c_str(), k + m, nameB.c_str(), k), lineId,
                              length);
                float* y = out.GetTraceSamples(to);
                const float* yb = b.GetTraceSamples(k);
                // Where the second trace is shorter, zeros stand in for its missing samples and
                // the halving still applies.
                const int have = std::min(length, b.GetTraceSampleCount(k));
                for (int j = 0; j < length; ++j)
                    y[j] = (y[j] + (j < have ? yb[j] : 0.0f)) * 0.5f;
            }
        }
        const std::string outName = Format("%06d.sg2", e);
        if (!SaveSeg2(out, outBase + outName, 0, 0, 1))
            return EventResult::Incomplete;
        hooks.Show(outName + " saved!");
        return EventResult::Saved;
    });
}

// Without halves the pattern is fixed and traceCount has no effect. With halves, 24 traces give
// sources 1 to 12 and receivers 13 to 24.
ShootPattern ShootPatternPreset(bool halves, int traceCount) {
    if (!halves)
        return {"1, 9, 2, 10, 3, 11, 4, 12, 5, -6, -7, -8", "9, 10, 11, 12, 13, 14, 15, 16, 17", "S2R_"};
    const int h = traceCount / 2;
    return {NumberList(1, h, " ,"), NumberList(h + 1, 2 * h, " ,"), "L2R_"};
}

// Pairs files by their order, not by equal numbers: 000000 and 000002 of the first recorder go
// with 000000 and 000001 of the second. c1 and c2 move past a number as soon as it is tried; c3 is
// the next output number.
int CombineTwoSystems(const std::string& folder1, const std::string& folder2, const std::string& outFolder,
                      const FolderJobHooks& hooks) {
    QZ_WaveDataSeg2 record;
    int c1 = 0, c2 = 0, c3 = 0;
    int missing1 = 0;
    while (c1 <= 999999) {
        if (!record.Read(folder1 + Format("%06d.sg2", c1++), 1, 0, 0)) {
            // The first recorder's series has ended.
            if (++missing1 >= 100)
                break;
            continue;
        }
        missing1 = 0;
        // The second argument is 0 here because the record already holds the first recorder's
        // traces and these are to follow them. After 000000 of the first recorder c1 is 1, and the
        // search gives up once 000101 is missing too, with c2 at 102.
        while (!record.Read(folder2 + Format("%06d.sg2", c2++), 0, 0, 0))
            if (c2 - c1 > 100)
                return c3;
        SaveSeg2(record, outFolder + Format("%06d.sg2", c3++), 0, 0, 1);
        hooks.Show(Format("1:%d 2:%d ==> %d", c1, c2, c3));
        if (hooks.Stop())
            break;
    }
    return c3;
}

int RenumberFiles(const std::string& firstFile, bool marked, const FolderJobHooks& hooks) {
    // Six digits, a dot and a three-letter ending make 10 characters; the "X_" of a marked file
    // adds 2.
    const std::size_t cut = marked ? 12 : 10;
    const std::string name = GetFileNameOfPath(firstFile);
    const std::size_t dot = firstFile.rfind('.');
    if (name.size() < cut || dot == std::string::npos)
        return 0;
    const std::string ext = firstFile.substr(dot + 1);
    const std::string prefix = firstFile.substr(0, firstFile.size() - cut);
    int i = std::atoi(firstFile.substr(firstFile.size() - 10).c_str());
    int j = 0;
    int renamed = 0;
    // i walks the old numbers and j is the next new one, so files 000003 and 000005 become 000000
    // and 000001. As j grows only when a file is found, i - j is the sum of all gaps so far,
    // including the numbers before the first file.
    for (; i - j < 60000; ++i) {
        const std::string from = prefix + Format(marked ? "X_%06d.%s" : "%06d.%s", i, ext.c_str());
        if (hooks.Stop())
            break;
        if (!FileExists(from))
            continue;
        const std::string to = prefix + Format("%06d.%s", j, ext.c_str());
        // A file that already has its number counts as renamed. When the move is refused, j still
        // moves on and the next file tries the number after it.
        if (from == to || MoveFileKeepingTarget(from, to)) {
            ++renamed;
            hooks.Show(Format("Renumber %d to %d", i, j));
        }
        ++j;
    }
    return renamed;
}

namespace {

// Each readable SEG-2 file of the folder converted in turn by convert(record, path), which answers
// what it saved; the run ends early when the user stops it.
template <typename Convert>
int ConvertEachSeg2File(const std::string& folder, const FolderJobHooks& hooks, Convert convert) {
    QZ_WaveDataSeg2 record;
    int saved = 0;
    for (const std::string& name : Seg2FilesIn(folder)) {
        hooks.Show(Format("Converting %s.. Click to stop!", name.c_str()));
        if (!record.Read(folder + name, 1, 0, 0))
            continue;
        // The answer of convert is added to the count, so a conversion that did not save has to
        // answer 0.
        saved += convert(record, folder + name);
        if (hooks.Stop())
            break;
    }
    return saved;
}

} // namespace

int RemoveUnusedTraces(const std::string& folder, const FolderJobHooks& hooks) {
    return ConvertEachSeg2File(folder, hooks, [](QZ_WaveDataSeg2& record, const std::string& path) {
        // The code is taken from the record as read, before it is changed. Traces count from 0, so
        // 4 is the fifth. As the file is overwritten, a second run would take out the trace that
        // is fifth by then.
        const int code = KeptSeg2Code(record);
        record.DeleteTrace(4);
        return SaveSeg2(record, path, 0, 0, code);
    });
}

int ConvertSeg2FolderToText(const std::string& folder, const FolderJobHooks& hooks) {
    const double jd1900 = JulianDay(1900, 1, 1, 0, 0, 0.0f, 0.0f);
    const int saved =
        ConvertEachSeg2File(folder, hooks, [jd1900](QZ_WaveDataSeg2& record, const std::string& path) {
            if (record.GetTraceCount() > 0 && record.GetTraceHeader(0).TIME_BEGIN > jd1900)
                record.SetNote(FormatJulianDay(record.GetTraceHeader(0).TIME_BEGIN, 0.0f));
            // Only the three letters of the ending are replaced: "000012.sg2" becomes
            // "000012.txt".
            return record.SaveAs(path.substr(0, path.size() - 3) + "txt", 0, 0, 0);
        });
    hooks.Show("Converting SG2 to TXT completed!");
    return saved;
}

int AutoMarkFolder(const std::string& folder, int window, const FolderJobHooks& hooks) {
    QZ_WaveDataSeg2 record;
    record.autoMarkWindow = window;
    int renamed = 0;
    // last is the number of the last file read: after 000012 the search goes on to 001011, and
    // with no file at all it ends after 000999.
    for (int i = 0, last = 0; i - last < 1000; ++i) {
        const std::string path = folder + Format("%06d.sg2", i);
        if (!FileExists(path) || !record.Read(path, 1, 0, 0))
            continue;
        last = i;
        const int kind = record.ClassifyEvent(0, 2.0f, 5.0f);
        // Files of other classes keep their names. Renamed ones no longer fit "%06d.sg2", so a
        // later run does not take them up again.
        if (kind != 1 && kind != 2)
            continue;
        const std::string to = folder + Format(kind == 2 ? "X_%06d.sg2" : "S_%06d.sg2", i);
        renamed += RenameShown(path, to, to, hooks) ? 1 : 0;
    }
    return renamed;
}

int ImportCsb(const std::string& folder) {
    constexpr int kFiles = 7;
    constexpr int kEvents = 500;
    // One value per trace, in trace order: channel c of file f is trace 2 * f + c, so the second
    // channel of file d (f = 3) is trace 7 and gets 35.
    constexpr double kZ[2 * kFiles] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 70, 75};
    std::ifstream in[kFiles];
    int p = 0;
    for (int f = 0; f < kFiles; ++f) {
        in[f].open(folder + Format("br01f01%c.ae", 'a' + f), std::ios::binary);
        unsigned char word[2] = {};
        in[f].seekg(370);
        if (!in[f] || !in[f].read(reinterpret_cast<char*>(word), 2))
            return 0;
        // Two bytes, low one first, read as a signed number; a negative value is caught by the
        // range check below.
        p = static_cast<std::int16_t>(word[0] | (word[1] << 8));
        in[f].seekg(486);
    }
    // p sizes every trace: outside 1 .. 20 the header is not one of these files.
    if (p < 1 || p > 20)
        return 0;
    // p = 11 gives 2048 samples, so 4096 bytes for each channel block.
    const int ns = 1 << p;
    QZ_WaveDataSeg2 record;
    if (!record.CreateTraces(2 * kFiles, ns))
        return 0;
    FileHeader* h = record.GetFileHeader();
    SetHeaderText(h->TIMEUNITS, "usec");
    SetHeaderText(h->WAVEUNITS, "V");
    for (int t = 0; t < 2 * kFiles; ++t) {
        TraceHeader& th = record.GetTraceHeader(t);
        th.SAMPLE_INTERVAL = 0.05;
        th.DESCALING_FACTOR = 0.001;
        th.RECEIVER_LOCATION[2] = kZ[t];
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(ns) * 2);
    int written = 0;
    // The seven streams advance together: for each event a file yields 8 bytes that are skipped
    // and then one block of samples for each of its two channels.
    for (int e = 0; e < kEvents; ++e) {
        for (int f = 0; f < kFiles; ++f) {
            in[f].seekg(8, std::ios::cur);
            for (int c = 0; c < 2; ++c) {
                // A short file ends the import: what it would give is no event.
                if (!in[f].read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
                    return written;
                float* y = record.GetTraceSamples(2 * f + c);
                // Samples are unsigned 16-bit values, low byte first, with zero at 32768: the
                // bytes 00 80 give 0, 00 00 give -32768 and FF FF give 32767.
                for (int i = 0; i < ns; ++i)
                    y[i] = static_cast<float>((bytes[2 * i] | (bytes[2 * i + 1] << 8)) - 32768);
                record.GetTrace(2 * f + c)->UpdateRange(false);
            }
        }
        // "%06d.dat" saved by its ending becomes SEG-2 with the ending "sg2", in the save format.
        if (record.SaveTo(folder + Format("%06d.sg2", e)))
            ++written;
    }
    return written;
}

int ContinuousToEvents(const std::string& lngPath, const std::string& outFolder, const FolderJobHooks& hooks) {
    QZ_WaveDataSeg2 record;
    if (!QZ_WaveData_Long::ReadRecordInto(record, lngPath, 0, 4096))
        return 0;
    // Count and next file number at once: noise windows use no number, so the names have no gaps.
    int c = 0;
    while (record.GetTraceCount() > 0) {
        if (record.ClassifyEvent(0, 2.0f, 5.0f) != 2) {
            record.saveFormat = 1;
            c += SaveSeg2(record, outFolder + Format("%06d.sg2", c), 0, 0, 1);
        }
        // Position and length must be taken before the next read replaces the record. A window at
        // 4096 with 4096 samples is followed by 8192 to 12288.
        const std::int64_t s = record.GetFileHeader()->loadedFirstSample;
        const std::int64_t n = record.GetTraceSampleCount(0);
        if (n <= 0 || !QZ_WaveData_Long::ReadRecordInto(record, lngPath, s + n, s + 2 * n))
            break;
        hooks.Show(Format("AENo. %d saved", c));
        if (hooks.Stop())
            break;
    }
    return c;
}

int ShiftEventTimes(const std::string& inFolder, const std::string& outFolder, const FolderJobHooks& hooks) {
    QZ_WaveDataSeg2 record;
    // Counts over the whole run and is not set back by a file that reads.
    int failed = 0;
    int saved = 0;
    for (int i = 3559; failed <= 1000 && i <= 999999; ++i) {
        const std::string name = Format("%06d.sg2", i);
        if (!record.Read(inFolder + name, 1, 0, 0)) {
            ++failed;
            continue;
        }
        const FileHeader* h = record.GetFileHeader();
        // The sums are made in 64 bits and whole seconds carried over: 100000 plus 955562
        // microseconds leave 55562 and add one second.
        std::uint64_t sec = h->TIME_SEC_USEC[0] + 141022ULL;
        std::uint64_t usec = h->TIME_SEC_USEC[1] + 955562ULL;
        sec += usec / 1000000;
        usec %= 1000000;
        record.SetFileTime(static_cast<std::uint32_t>(sec), static_cast<std::uint32_t>(usec));
        saved += SaveSeg2(record, outFolder + name, 0, 0, 1);
        if (hooks.Stop())
            break;
    }
    return saved;
}

int ConvertCsvPairs(const std::string& inPath, const std::string& outPath) {
    std::ifstream in(inPath);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; rows.size() < 2 && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, ',');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    if (rows.size() < 2)
        return 0;
    std::string text;
    // The rows "a,b" and "1,2" give "a 0, 0, 0 1" and "b 0, 0, 0 2". The first row sets the number
    // of lines; surplus fields of the second are dropped.
    for (std::size_t i = 0; i < rows[0].size(); ++i)
        text += rows[0][i] + " 0, 0, 0 " + (i < rows[1].size() ? rows[1][i] : std::string()) + "\n";
    SaveFile out(outPath);
    if (!out.IsOpen() || std::fputs(text.c_str(), out.File()) < 0 || !out.Commit())
        return 0;
    return static_cast<int>(rows[0].size());
}
