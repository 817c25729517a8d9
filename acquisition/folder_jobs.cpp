/*
 * Runs batch jobs on wave files: shifting records in place, regrouping shot files by receiver,
 * renaming pulse records, and writing SAC output from other formats or from corrected sets. The
 * folder jobs list the names first, then load, change and write one file at a time, passing over a
 * file that does not load. The jobs on numbered files instead build each name from the first
 * file's prefix and a number, and take the first name that does not read as the end of the series.
 * They gather traces through CopyTraceInto, which needs the destination trace to exist already
 * with room for the samples.
 */
#include "acquisition/folder_jobs.h"

#include "core/paths.h"
#include "core/text.h"
#include "formats/sac_set.h"
#include "formats/sac_write.h"
#include "formats/seed_record.h"
#include "formats/seg2.h"
#include "formats/text_wave.h"
#include "wave/station.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

std::string NumberList(int from, int to, const char* separator) {
    std::string list;
    // The separator goes before each number but the first, so 1 to 4 with "," gives "1,2,3,4". A
    // from above to gives an empty list.
    for (int i = from; i <= to; ++i)
        list += (i == from ? std::string() : std::string(separator)) + std::to_string(i);
    return list;
}

int KeptSeg2Code(const QZ_WaveData& record) {
    const int code = record.GetTraceCount() > 0 ? record.GetTraceHeader(0).FORMAT : 0;
    // Keeps the format of the first trace when it is 1, 2 or 4. Any other format, or a record
    // without traces, falls back to 4.
    return code == 1 || code == 2 || code == 4 ? code : 4;
}

void ShiftTraceSamples(QZ_WaveData& record, double shift) {
    for (int t = 0; t < record.GetTraceCount(); ++t) {
        const double dt = record.GetTraceSampleInterval(t);
        const int n = record.GetTraceSampleCount(t);
        if (!(dt > 0.0) || n <= 0)
            continue;
        const double places = shift / dt;
        // Written as a negation so that a NaN quotient also lands here. Past this test the shift
        // is shorter than the trace, which keeps the cast and the copies below in range.
        if (!(std::abs(places) < n)) {
            std::fill_n(record.GetTraceSamples(t), n, 0.0f);
            continue;
        }
        const int k = static_cast<int>(places);
        float* y = record.GetTraceSamples(t);
        if (k > 0) {
            // The ranges overlap and the data moves to later samples, hence the backward copy.
            // With k = 2, {1,2,3,4,5} becomes {0,0,1,2,3}.
            std::copy_backward(y, y + n - k, y + n);
            std::fill_n(y, k, 0.0f);
        } else if (k < 0) {
            // k is negative, so y - k points ahead of y and a forward copy is right. With k = -2,
            // {1,2,3,4,5} becomes {3,4,5,0,0}.
            std::copy(y - k, y + n, y);
            std::fill_n(y + n + k, -k, 0.0f);
        }
    }
}

int DelayCorrectFolder(const std::string& folder, double shift) {
    int written = 0;
    QZ_WaveDataSeg2 record;
    // The folder must end with its separator, because names are appended directly. Each file is
    // overwritten with its shifted samples, so a second run over the same folder shifts them
    // again.
    for (const std::string& name : Seg2FilesIn(folder)) {
        if (!record.Read(folder + name, 1, 0, 0))
            continue;
        const int code = KeptSeg2Code(record);
        ShiftTraceSamples(record, shift);
        written += SaveSeg2(record, folder + name, 0, 0, code);
    }
    return written;
}

namespace {

std::vector<int> IntList(const std::string& text) {
    std::vector<int> values;
    std::size_t at = 0;
    while (at <= text.size()) {
        // Without a further comma the field runs to the end of the text, and the next start lies
        // past it, which ends the loop. "1, ,3" gives {1,3}, while an explicit 0 is kept.
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string field = text.substr(at, end - at);
        // A field without digits (blanks only) adds nothing.
        if (field.find_first_of("0123456789") != std::string::npos)
            values.push_back(std::atoi(field.c_str()));
        at = end + 1;
    }
    return values;
}

// The start time of a record in seconds.
double StartSeconds(const QZ_WaveData& record) {
    const FileHeader& h = *record.GetFileHeader();
    return h.TIME_SEC_USEC[0] + h.TIME_SEC_USEC[1] * 1e-6;
}

// The number of "<prefix>%06d.sg2" and the prefix; false when the name is shorter than that.
bool SplitNumberedName(const std::string& path, std::string& prefix, int& number) {
    constexpr std::size_t kTail = 10; // "000000.sg2"
    // The length is tested on the file name alone, so the ten characters cut off never reach into
    // the folder. "run/A_000123.sg2" gives the prefix "run/A_" and the number 123.
    if (GetFileNameOfPath(path).size() < kTail)
        return false;
    prefix = path.substr(0, path.size() - kTail);
    number = std::atoi(path.substr(path.size() - kTail, 6).c_str());
    return true;
}

} // namespace

bool CopyTraceInto(QZ_WaveData& out, int to, const QZ_WaveData& in, int from, const std::string& note,
                   const std::string& lineId, int n) {
    if (from < 0 || from >= in.GetTraceCount() || to < 0 || to >= out.GetTraceCount())
        return false;
    TraceHeader& h = out.GetTraceHeader(to);
    // The whole header is copied from the source, but CAPACITY must go on describing the
    // destination's own trace, so it is set aside and put back.
    const int capacity = h.CAPACITY;
    h = in.GetTraceHeader(from);
    h.CAPACITY = capacity;
    h.SAMPLES = n;
    SetHeaderText(h.NOTE, note);
    SetHeaderText(h.LINE_ID, lineId);
    float* y = out.GetTraceSamples(to);
    // A longer source is cut at n and a shorter one padded with zeros: for n = 1000 and 800 source
    // samples, the last 200 become 0.
    const int have = std::min(n, in.GetTraceSampleCount(from));
    std::copy_n(in.GetTraceSamples(from), have, y);
    std::fill(y + have, y + n, 0.0f);
    return true;
}

std::string StartTimeText(const QZ_WaveData& record) {
    return Format("%14.6lf", StartSeconds(record));
}

int CombineShotGroups(const std::string& firstFile, const std::string& outBase, const std::string& sources,
                      const std::string& receivers, const FolderJobHooks& hooks) {
    std::string prefix;
    int base = 0;
    QZ_WaveDataSeg2 reader;
    if (!SplitNumberedName(firstFile, prefix, base) || !reader.Read(firstFile, 1, 0, 0) ||
        reader.GetTraceCount() == 0)
        return 0;
    // The first file's trace 0 sets the sample count for the whole run, and traces of other
    // lengths are fitted to it by CopyTraceInto.
    const int n = reader.GetTraceSampleCount(0);
    const std::vector<int> rec = IntList(receivers);
    const std::vector<int> src = IntList(sources);
    // Entries below 1 are placeholders: they are not read but still count in the group length g.
    // "1,0,3" makes two shots in a group of three files.
    const int shots = static_cast<int>(std::count_if(src.begin(), src.end(), [](int s) { return s > 0; }));
    const int g = static_cast<int>(src.size());
    const int r = static_cast<int>(rec.size());
    // With no positive source the group loop would read nothing and never end, since only a failed
    // read or copy stops it.
    if (shots == 0 || r == 0 || g == 0)
        return 0;
    QZ_WaveDataSeg2 out;
    if (!out.CreateTraces(shots * r, n))
        return 0;
    int written = 0;
    // There is no end condition here: the run stops at the first file that does not read, and the
    // group being filled is then dropped.
    for (int group = base;; group += g) {
        std::string note;
        int next = 0;
        for (int s : src) {
            if (s < 1)
                continue;
            // Source numbers count from 1 within the group, so source 3 in a group starting at 10
            // reads "000012.sg2".
            const std::string name = Format("%06d.sg2", group + s - 1);
            if (!reader.Read(prefix + name, 1, 0, 0))
                return written;
            if (next == 0) {
                FileHeader h = *reader.GetFileHeader();
                h.NUMBER_SOURCES = static_cast<std::int16_t>(shots);
                h.NUMBER_RECEIVERS = static_cast<std::int16_t>(r);
                out.SetFileHeader(h);
                note = HeaderText(h.ACQUISITION_DATE) + HeaderText(h.ACQUISITION_TIME);
            }
            const std::string lineId = StartTimeText(reader);
            // The traces lie shot after shot, with r receivers for each. The list counts channels
            // from 1, whereas the trace index and the note count from 0.
            for (int channel : rec) {
                // A receiver the file does not hold ends the run, this group unsaved.
                if (!CopyTraceInto(out, next++, reader, channel - 1,
                                   Format("%s (Trc:%2d)", name.c_str(), channel - 1), lineId, n))
                    return written;
            }
        }
        // The reader still holds the last shot of the group here, so the note runs from the first
        // shot's date and time to the last shot's time.
        out.SetNote(note + "->" + HeaderText(reader.GetFileHeader()->ACQUISITION_TIME));
        const std::string outName = Format("%06d.sg2", written);
        if (SaveSeg2(out, outBase + outName, 0, 0, 1))
            hooks.Show(outName + " saved!");
        ++written;
    }
}

int CombineSeg2Files(const std::string& firstFile, const std::string& outFolder, const std::string& sources,
                     const std::string& receivers, const FolderJobHooks& hooks) {
    return CombineShotGroups(firstFile, outFolder + "S2R_", sources, receivers, hooks);
}

std::string CollectReceiverTraces(const std::string& firstFile, const std::string& outFolder, int iS, int iR,
                                  int nS, const FolderJobHooks& hooks) {
    std::string prefix;
    int first = 0;
    QZ_WaveDataSeg2 reader;
    if (!SplitNumberedName(firstFile, prefix, first) || !reader.Read(firstFile, 1, 0, 0) ||
        reader.GetTraceCount() == 0)
        return {};
    const int n = reader.GetTraceSampleCount(0);
    QZ_WaveDataSeg2 out;
    FileHeader h = *reader.GetFileHeader();
    h.NUMBER_SOURCES = static_cast<std::int16_t>(nS);
    h.NUMBER_RECEIVERS = 1;
    out.SetFileHeader(h);
    const std::string noteStart = HeaderText(h.ACQUISITION_DATE) + HeaderText(h.ACQUISITION_TIME);
    std::string lastTried;
    // nS below 1 would read the same shot for ever.
    const int step = std::max(1, nS);
    for (int k = 0;; k += step) {
        const std::string name = Format("%06d.sg2", iS + k);
        lastTried = name;
        if (!reader.Read(prefix + name, 1, 0, 0))
            break;
        // iR counts from 0, unlike the receiver list of CombineShotGroups. A file lacking that
        // trace abandons the whole collection, including the traces already gathered.
        if (iR < 0 || iR >= reader.GetTraceCount())
            return {};
        auto trace = std::make_unique<QZ_WaveTrace>(n);
        if (!out.AddTrace(std::move(trace)))
            break;
        // The new trace has to be in the output before this call, because CopyTraceInto refuses an
        // index beyond the trace count and fills the trace in place.
        CopyTraceInto(out, out.GetTraceCount() - 1, reader, iR, Format("%s (Trc:%2d)", name.c_str(), iR),
                      StartTimeText(reader), n);
    }
    if (out.GetTraceCount() == 0)
        return {};
    out.SetNote(noteStart + "->" + HeaderText(reader.GetFileHeader()->ACQUISITION_TIME));
    const std::string path =
        outFolder + Format("%s_%02d_%02d.sg2", GetFileNameOfPath(prefix).c_str(), iS, iR);
    if (!SaveSeg2(out, path, 0, 0, 1))
        return {};
    hooks.Show(lastTried + " saved!");
    return path;
}

int MarkPulseRecords(QZ_WaveData* record, const std::function<QZ_WaveData*()>& next, int channel, float level,
                     const FolderJobHooks& hooks) {
    int renamed = 0;
    for (; record; record = next ? next() : nullptr) {
        // The test needs three adjacent traces starting at channel. A record without them is
        // skipped, and the loop step still fetches the next one.
        if (channel < 0 || channel + 2 >= record->GetTraceCount())
            continue;
        const double a = record->GetTraceHeader(channel).MAX;
        const double b = record->GetTraceHeader(channel + 1).MAX;
        const double c = record->GetTraceHeader(channel + 2).MAX;
        // The pulse must stand out on the first trace alone: with level 100 its MAX must exceed
        // 100 while the two others stay below 50. Equality fails on either side.
        if (!(level < a && b < level / 2 && c < level / 2))
            continue;
        const std::string path = record->GetPathName();
        const std::string marked = "P_" + GetFileNameOfPath(path);
        if (MoveFileKeepingTarget(path, GetFolderOfPath(path) + marked)) {
            ++renamed;
            hooks.Show(marked);
        }
    }
    return renamed;
}

namespace {

// The plain files of a folder (names not beginning with '.'), in name order.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error code overload turns an unreadable folder into an empty list instead of an
    // exception. Collecting all names before returning also keeps files that a job writes into the
    // same folder out of its own loop.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && entry.is_regular_file(error))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool EndsNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
            return false;
    return true;
}

constexpr float kGainUnit = 0.596046f;
constexpr SacCorrectionStation kSacStations[] = {
    {"OT2", true, {0.612f, 0.578f, 0.649f}, 1200.0f}, {"OT1", true, {0.611f, 0.567f, 0.589f}, 38.0f},
    {"HAL", true, {0.6f, 0.536f, 0.592f}, 58.0f},     {"STJ", true, {0.609f, 0.654f, 0.576f}, 40.0f},
    {"SCH", true, {0.591f, 0.609f, 0.608f}, 63.0f},   {"RI2", true, {0.531f, 0.609f, 0.637f}, 86.0f},
    {"BA1", false, {0.0f, 0.0f, 0.0f}, 500.0f},
};

std::string StationName(const SacHeader& h) {
    // The header field has a fixed width and may be filled without a terminator, so strnlen bounds
    // the read.
    return std::string(h.kstnm, strnlen(h.kstnm, sizeof h.kstnm));
}

} // namespace

int ConvertMiniSeedFolder(const std::string& folder) {
    int converted = 0;
    for (const std::string& name : FilesIn(folder)) {
        if (!EndsNoCase(name, "mseed") && !EndsNoCase(name, "miniseed"))
            continue;
        QZ_WaveDataSeed record;
        if (!record.ReadMiniSeed(folder + name, 0.0, 1e10) || record.GetTraceCount() == 0)
            continue;
        record.MakeSacHeaders();
        // The comparison adds 1 for each input file that produced output, however many SAC files
        // came out of it.
        converted += CountSacFilesWritten(folder + GetFileNameOfPath(name, true) + ".sac", record, 0, 0, -2, nullptr) > 0;
    }
    return converted;
}

int ConvertTextFolderToSacSets(const std::string& inFolder, const std::string& outFolder) {
    int written = 0;
    for (const std::string& name : FilesIn(inFolder)) {
        QZ_WaveDataTxt record;
        if (record.Read(inFolder + name, 1, 0, 0) <= 0)
            continue;
        record.MakeSacHeaders();
        // The writer answers 0 for success, which is turned into a count of 1. The input name is
        // kept whole, so "a.txt" becomes "a.txt.sacs".
        written += WriteSacEventFolder(outFolder + name + ".sacs", &record, 0, 0, -1, true, false) == 0 ? 1 : 0;
    }
    return written;
}

const SacCorrectionStation* FindSacCorrectionStation(const std::string& stationName) {
    for (const SacCorrectionStation& s : kSacStations)
        if (stationName.find(s.code) != std::string::npos)
            return &s;
    return nullptr;
}

int CorrectSacSetFolder(const std::string& inFolder, const std::string& outFolder) {
    int written = 0;
    for (const std::string& name : FilesIn(inFolder)) {
        if (!EndsNoCase(name, ".sacs"))
            continue;
        QZ_WaveDataSAC_Ex record;
        if (record.Read(inFolder + name, 1, 0, 0) < 1)
            continue;
        // The index stays at 18 because each deletion moves the later traces down, so four passes
        // take out what were traces 18 to 21.
        for (int k = 0; k < 4; ++k)
            record.DeleteTrace(18);
        const int count = std::min(18, record.GetTraceCount());
        std::set<const CStationObj*> negated;
        for (int t = 0; t < count; ++t) {
            QZ_WaveTrace* trace = record.GetTrace(t);
            SacHeader* h = trace->GetSacHeader();
            if (!h)
                continue;
            // The set writer takes the station's elevation and recorder into the header.
            if (CStationObj* station = trace->GetStation()) {
                // Several traces may share one station object. Without the set, a second trace of
                // the same station would turn the elevation's sign back.
                if (!negated.count(station)) {
                    station->elevation *= -1.0f;
                    negated.insert(station);
                }
                station->RECORDER = "XYZ";
            }
            if (const SacCorrectionStation* s = FindSacCorrectionStation(StationName(*h)))
                h->unused1 = h->unused2 = s->depth;
            // SAC text fields are padded with blanks rather than ended by a zero, so the field is
            // blanked before the three letters go in.
            std::memset(h->kinst, ' ', sizeof h->kinst);
            std::memcpy(h->kinst, "XYZ", 3);
        }
        // Traces are taken in threes as the components of one station, and an incomplete last
        // group is left as it is.
        for (int c = 0; c + 2 < count; c += 3) {
            const SacHeader* h = record.GetTrace(c)->GetSacHeader();
            if (!h)
                continue;
            const SacCorrectionStation* s = FindSacCorrectionStation(StationName(*h));
            float* x = record.GetTraceSamples(c);
            float* y = record.GetTraceSamples(c + 1);
            float* z = record.GetTraceSamples(c + 2);
            // The shortest of the three traces sets the range, as each step needs a sample from
            // all of them.
            const int n = std::min({record.GetTraceSampleCount(c), record.GetTraceSampleCount(c + 1),
                                    record.GetTraceSampleCount(c + 2)});
            const float sqrt2 = std::sqrt(2.0f), sqrt3 = std::sqrt(3.0f), sqrt6 = std::sqrt(6.0f);
            for (int i = 0; i < n; ++i) {
                // Gains come before the rotation because the rotation mixes the three components.
                // A gain of 0.612 multiplies its samples by about 1.027.
                if (s && s->hasGains) {
                    x[i] *= s->gain[0] / kGainUnit;
                    y[i] *= s->gain[1] / kGainUnit;
                    z[i] *= s->gain[2] / kGainUnit;
                }
                // The first group, traces 0 to 2, is not rotated. The rotation keeps the vector's
                // length: a = b = d = 1 gives x = 0, y = 0 and z = 1.732. The copies are needed
                // because x[i] is overwritten before y and z are computed.
                if (c > 2) {
                    const float a = x[i], b = y[i], d = z[i];
                    x[i] = (2 * a - b - d) / sqrt6;
                    y[i] = (sqrt3 * b - sqrt3 * d) / sqrt6;
                    z[i] = sqrt2 * (a + b + d) / sqrt6;
                }
            }
        }
        written += WriteSacEventFolder(outFolder + name, &record, 0, 0, -1, true, false) == 0 ? 1 : 0;
    }
    return written;
}
