// Record-by-record operations of an AE experiment: six-pair pick-and-locate, the event table, the
// event records rebuilt from the notes and written back into them, and the template marking.
#include "acquisition/experiment_records.h"

#include "ae/ae_hypo.h"
#include "ae/ae_record_link.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "formats/format_parts.h"
#include "formats/seg2.h"
#include "platform/prompt.h"
#include "tables/multi_var.h"
#include "wave/auto_pick.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Two opposite sensors on each of three axes. SixPairLocation needs all six times, and an event
// counts as located in the notes when its M is above 5.
constexpr int kPairs = 6;
constexpr int kTableRows = 10000;
constexpr int kTableColumns = 18;

std::string Comments(const QZ_WaveData& r) {
    return HeaderText(r.GetFileHeader()->COMMENTS);
}

void SetComments(QZ_WaveData& r, const std::string& text) {
    SetHeaderText(r.GetFileHeader()->COMMENTS, text);
}

// A key missing from the notes reads as 0, so callers cannot tell a missing value from a real
// zero.
float NoteFloat(const std::string& notes, const char* key) {
    return ScanFloatAfterKey(notes.c_str(), key, 0.0f);
}

int NoteM(const std::string& notes) {
    return ScanIntAfterKey(notes.c_str(), "M=", 0);
}

bool IsDetected(const std::string& notes) {
    // The first letters are left out so that "Detected" and "detected" both match.
    return notes.find("tected") != std::string::npos;
}

struct Pick {
    // The zeros stand for a missing trace as well; their signal-to-noise ratio of 0 fails the
    // limit of 3 in RelocateEvent.
    double tp = 0, amplitude = 0, snr = 0;
};

// Trace i's pick; a trace the record lacks has none.
Pick PickOf(const QZ_WaveData& r, int i) {
    const QZ_WaveTrace* t = r.GetTrace(i);
    if (!t)
        return {};
    return {t->GetPickTimeP(), t->GetAmpPickup(), t->GetSnRatio()};
}

// The six picks into the event record's first slots, zeros with order = slot for the other channels.
void FillSlots(AEEventRecord& e, const QZ_WaveData& r, int channels) {
    for (int i = 0; i < kPairs; ++i) {
        const Pick p = PickOf(r, i);
        e.arrival[i] = static_cast<float>(p.tp);
        e.amplitude[i] = static_cast<float>(p.amplitude);
        e.quality[i] = static_cast<float>(p.snr);
        e.travelTime[i] = 0.0f;
        e.polarity[i] = 0;
        e.order[i] = static_cast<std::int8_t>(i);
    }
    // Slots above the six are cleared up to the channel count, but not past the arrays'
    // kAeMaxChannels entries.
    for (int j = kPairs; j < channels && j < kAeMaxChannels; ++j) {
        e.arrival[j] = e.amplitude[j] = e.quality[j] = e.travelTime[j] = 0.0f;
        e.polarity[j] = 0;
        e.order[j] = static_cast<std::int8_t>(j);
    }
}

int MagnitudeWindow(const QZ_WaveData& r) {
    const QZ_WaveTrace* t = r.GetTrace(0);
    // The negated comparison also catches an interval that is not a number. The window is ten time
    // units long: at 5 samples per unit it is 50 samples.
    if (!t || !(t->GetSampleInterval() > 0))
        return 0;
    return static_cast<int>(10.0 * t->GetSampleRate());
}

// The numbered-file name split at its six digits; false without them.
bool SplitNumbered(const std::string& path, std::string& folder, std::string& base, int& number,
                   std::string& ending) {
    // "run_000123.sg2" gives base "run_", number 123 and ending ".sg2". The ending is part of the
    // name's identity, so NextRecord does not mix files of different types.
    folder = GetFolderOfPath(path);
    const std::string name = GetFileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    const std::size_t stem = dot == std::string::npos ? name.size() : dot;
    // Checked before the subtraction below, which is unsigned and would wrap for a shorter name.
    if (stem < 6)
        return false;
    for (std::size_t k = stem - 6; k < stem; ++k)
        if (name[k] < '0' || name[k] > '9')
            return false;
    base = name.substr(0, stem - 6);
    ending = name.substr(stem);
    number = std::atoi(name.c_str() + stem - 6);
    return true;
}

} // namespace

bool SaveRecordReported(QZ_WaveData& r, int variant) {
    if (r.SaveInPlace(variant))
        return true;
    platform::ShowMessage(Format("Failure to save %s", r.GetPathName().c_str()), platform::PromptIcon::Error);
    return false;
}

// The record is saved, that file is renamed to the prefixed name, and the record is saved again
// under its old path, so both files exist afterwards and the path is unchanged. The answer is
// false only when the first save failed; later failures are shown to the user but still give true.
bool SaveKeepingCopy(QZ_WaveData& r, const std::string& prefix) {
    if (!SaveRecordReported(r, 0))
        return false;
    const std::string path = r.GetPathName();
    const std::string copy = GetFolderOfPath(path) + prefix + GetFileNameOfPath(path);
    if (!MoveFileKeepingTarget(path, copy))
        platform::ShowMessage(Format("Failure to rename %s to %s", path.c_str(), copy.c_str()),
                              platform::PromptIcon::Error);
    SaveRecordReported(r, 0);
    return true;
}

// ---- The folder of numbered records ----

NumberedRecordFolder::NumberedRecordFolder(AELocator* locator)
    : record_(std::make_unique<QZ_WaveDataSeg2>(locator)) {}

NumberedRecordFolder::~NumberedRecordFolder() = default;

int NumberedRecordFolder::Open(const std::string& path) {
    std::string folder, base, ending;
    int number = 0;
    // The name is checked first, so a file without six digits is refused before the record is read
    // into.
    if (!SplitNumbered(path, folder, base, number, ending) || record_->Read(path, 1, 0, 0) <= 0)
        return 0;
    record_->SetPathName(path);
    record_->eventNumber = number;
    loaded_ = true;
    return 1;
}

QZ_WaveData* NumberedRecordFolder::GetRecord() {
    return loaded_ ? record_.get() : nullptr;
}

int NumberedRecordFolder::NextRecord() {
    if (!loaded_)
        return 0;
    std::string folder, base, ending;
    int number = 0;
    // The position in the folder is not stored: it is the number in the path of the loaded record.
    // Whoever changes that path moves the walk.
    if (!SplitNumbered(record_->GetPathName(), folder, base, number, ending))
        return 0;
    // Later numbers of the same name in ascending order; the folder is looked at again every step, so
    // files renamed or added meanwhile count.
    std::vector<std::pair<int, std::string>> later;
    // With the error code a folder that cannot be opened gives an empty list and the answer 0, not
    // an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        // The base has to be equal, so copies named "T_run_000013.sg2" are passed over while
        // walking "run_" files.
        const std::string name = entry.path().filename().string();
        std::string f2, b2, e2;
        int n2 = 0;
        if (SplitNumbered(folder + name, f2, b2, n2, e2) && b2 == base && e2 == ending && n2 > number &&
            name.size() == base.size() + 6 + ending.size())
            later.emplace_back(n2, folder + name);
    }
    // Pairs sort by number first, so the nearest later number is tried first; gaps are allowed.
    std::sort(later.begin(), later.end());
    for (const auto& [n, path] : later) {
        // A file that cannot be read is skipped: after 12, with 13 unreadable and 15 good, the
        // walk goes to 15. Path and event number are set only after a successful read.
        if (record_->Read(path, 1, 0, 0) <= 0)
            continue;
        record_->SetPathName(path);
        record_->eventNumber = n;
        return 1;
    }
    return 0;
}

// ---- Pieces ----

void SixPairLocation(const double tp[6], const ExperimentSettings& s, double& x, double& y, double& z,
                     double& t0) {
    // On one axis the rays are H - x and H + x long, so the two times differ by 2x / V. With V =
    // 5, H = 25 and times 10 and 12, x is (12 - 10) * 5 * 0.5 = 5 and t0 is 12 - 30 / 5 = 6, which
    // also fits the other sensor: 6 + 20 / 5 = 10. The three axes each give such a t0, and their
    // mean is returned.
    const double V[3] = {s.velocity[0], s.velocity[1], s.velocity[2]};
    x = (tp[1] - tp[0]) * V[0] * 0.5;
    y = (tp[3] - tp[2]) * V[1] * 0.5;
    z = (tp[5] - tp[4]) * V[2] * 0.5;
    // Traces 1, 3 and 5 sit on the negative faces: their rays run H + x (y, z) through the sample.
    t0 = ((tp[1] - (s.sampleHalf[0] + x) / V[0]) + (tp[3] - (s.sampleHalf[1] + y) / V[1]) +
          (tp[5] - (s.sampleHalf[2] + z) / V[2])) /
         3.0;
}

void SecondPassWindow(const double* sortedGood, int count, double rate, std::int64_t& start,
                      std::int64_t& length) {
    // Needs at least two times in ascending order. The second latest is used, so a single late
    // outlier does not move the window. For 20, 21, 22, 23 at 5 samples per unit, g is 22, the
    // start is 5 * 17 = 85 and the length 75 samples, that is from 17 to 32.
    const double g = sortedGood[count - 2];
    const double first = rate * (g - 5.0);
    start = first > 0 ? static_cast<std::int64_t>(first) : 0;
    length = static_cast<std::int64_t>(rate * 15.0);
}

// The mean half peak-to-peak amplitude at the picks, as a natural logarithm less 2.25: a mean of
// 100 gives 4.61 - 2.25 = 2.36. A missing trace adds nothing, but the sum is still divided by six.
double EventMagnitude(const QZ_WaveData& record, int w) {
    double sum = 0.0;
    for (int i = 0; i < kPairs; ++i)
        if (const QZ_WaveTrace* t = record.GetTrace(i))
            sum += t->HalfPeakToPeak(t->GetPickP(), w);
    return std::log(sum / kPairs) - 2.25;
}

// Null when the record is not an AE record or its locator is of another kind. RelocateEvent then
// leaves out the event record, while RebuildEventRecords ends its walk.
CAEHypo* EngineOf(QZ_WaveData& record) {
    auto* ae = dynamic_cast<QZ_WaveDataAE*>(&record);
    auto* link = ae ? dynamic_cast<AEHypoLocator*>(ae->GetLocator()) : nullptr;
    return link ? &link->GetHypo() : nullptr;
}

// ---- Pick and locate one record ----

int RelocateEvent(ExperimentRecords& records, const ExperimentSettings& s, ExperimentSheet& sheet) {
    QZ_WaveData* r = records.GetRecord();
    if (!r || r->GetTraceCount() == 0)
        return 1;
    SetComments(*r, "Unlocated: M=0");
    // Picking is done on filtered samples, but the file is to keep the unfiltered ones: they are
    // backed up here and restored before the save below. Without saving no backup is made, and the
    // record stays filtered in memory.
    if (s.filter) {
        if (s.save)
            r->SaveBackups();
        BandPassAll(*r, s.lowCorner, s.highCorner);
    }
    std::int64_t start = s.windowStart, length = s.windowLength;
    int good = 0;
    bool located = false;
    // At most two passes: the first with the window of the settings, the second with the one
    // SecondPassWindow may have set. The sheet shows the picks of the last pass made.
    for (int pass = 0; pass < 2 && !located; ++pass) {
        AutoPick(*r, static_cast<int>(std::clamp<std::int64_t>(start, 0, INT32_MAX)),
                 static_cast<int>(std::clamp<std::int64_t>(length, 0, INT32_MAX)));
        std::vector<double> goodTimes;
        for (int i = 0; i < kPairs; ++i) {
            const Pick p = PickOf(*r, i);
            sheet.tp[i] = p.tp;
            sheet.amplitude[i] = p.amplitude;
            sheet.snr[i] = p.snr;
            if (p.snr > 3.0)
                goodTimes.push_back(p.tp);
        }
        good = static_cast<int>(goodTimes.size());
        // A location needs all six picks above the limit. The sheet gets the result even when it
        // lies outside the medium and is rejected just below.
        if (good == kPairs) {
            double x, y, z, t0;
            SixPairLocation(sheet.tp, s, x, y, z, t0);
            sheet.x = x;
            sheet.y = y;
            sheet.z = z;
            sheet.t0 = t0;
            if (std::fabs(x) < s.mediumHalf[0] && std::fabs(y) < s.mediumHalf[1] &&
                std::fabs(z) < s.mediumHalf[2]) {
                // "iter" in the notes is the pass: 0 for the first window, 1 for the second. The
                // keys written here are the ones WriteEventTable, RebuildEventRecords and
                // MarkTemplate read back.
                located = true;
                SetComments(
                    *r, Format("Located: M=6, t0=%.4f, x=%.4f, y=%.4f, z=%.4f, iter=%d", t0, x, y, z, pass));
                ++sheet.count;
                if (CAEHypo* engine = EngineOf(*r)) {
                    AEEventRecord& e = *engine->GetEventRecord();
                    e.M = 6;
                    e.t0 = static_cast<float>(t0);
                    e.x = static_cast<float>(x);
                    e.y = static_cast<float>(y);
                    e.z = static_cast<float>(z);
                    e.dX = e.dY = e.dZ = 0.0f;
                    FillSlots(e, *r, engine->GetChannelCount());
                    engine->PutAEH(r->GetEventNumber(), true);
                }
                break;
            }
        }
        // Four or five good picks, or six with a point outside the medium, give enough times to
        // set a new window; with fewer the window stays as it was.
        if (pass == 0 && good > 3) {
            std::sort(goodTimes.begin(), goodTimes.end());
            SecondPassWindow(goodTimes.data(), good, r->GetTrace(0)->GetSampleRate(), start, length);
        }
    }
    // M=0 makes the later walks take the event as not located; the number in brackets is the count
    // of good picks.
    if (!located)
        SetComments(*r, Format("Unlocated: M=0 (%d)", good));
    sheet.eventNumber = r->GetEventNumber();
    if (s.save) {
        if (s.filter)
            r->RestoreBackups();
        SaveRecordReported(*r, 0);
    }
    // The answer tells whether the six picks were good, not whether the point was inside the
    // medium; sheet.count rises only for a located event.
    return good == kPairs ? 1 : 0;
}

// ---- The event table ----

int WriteEventTable(ExperimentRecords& records, QZ_MultiVarObj& table, ExperimentSheet& sheet) {
    QZ_WaveData* r = records.GetRecord();
    if (!r || !r->GetTrace(0))
        return 1;
    // The window comes from the first record and is used for all rows, which assumes one sample
    // rate for the whole experiment.
    const int w = MagnitudeWindow(*r);
    // Taken before the walk, since NextRecord loads the next file into the record.
    const std::string folder = GetFolderOfPath(r->GetPathName());
    std::vector<std::vector<double>> rows;
    int lastEvent = r->GetEventNumber();
    do {
        QZ_WaveData& rec = *records.GetRecord();
        lastEvent = rec.GetEventNumber();
        const std::string notes = Comments(rec);
        // In a do-while loop continue goes to the condition, so NextRecord still runs and a
        // skipped record does not stall the walk. Its event number is already in lastEvent.
        if (NoteM(notes) <= 5 && !IsDetected(notes))
            continue;
        std::vector<double> row(14, 0.0);
        row[0] = static_cast<double>(rows.size());
        row[1] = rec.GetEventNumber();
        const FileHeader& h = *rec.GetFileHeader();
        // Seconds and microseconds are joined: 12 and 500000 give 12.5.
        row[2] = h.TIME_SEC_USEC[0] + h.TIME_SEC_USEC[1] * 1e-6;
        row[3] = NoteFloat(notes, "x=");
        row[4] = NoteFloat(notes, "y=");
        row[5] = NoteFloat(notes, "z=");
        row[6] = EventMagnitude(rec, w);
        row[7] = NoteFloat(notes, "CC=");
        for (int i = 0; i < kPairs; ++i)
            row[8 + i] = PickOf(rec, i).tp;
        rows.push_back(std::move(row));
    } while (records.NextRecord());

    const int n = static_cast<int>(rows.size());
    // Room for the usual 10000 rows; a longer experiment gets a longer table.
    if (!table.Resize(kTableColumns, std::max(kTableRows, n)))
        return 0;
    // The data pointers are fetched after Resize. The table is stored by column and the collected
    // rows by event, hence the swapped indices.
    double** v = table.GetData();
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 14; ++c)
            v[c][k] = rows[k][c];
    QZ_Var1D* vars = table.GetVars();
    // The last row sets the upper end of the event and time axes, with 0 for an empty table.
    const double lastAe = n ? rows[n - 1][1] : 0.0;
    const double lastTime = n ? rows[n - 1][2] : 0.0;
    vars[0].Setup(n, 0, n, "#", "", 1);
    vars[1].Setup(n, 0, lastAe, "AE#", "", 0);
    vars[1].plotFlags = 1;
    vars[2].Setup(n, 0, lastTime, "time", "s", 0);
    vars[2].plotFlags = 2;
    const char* xyz[3] = {"x", "y", "z"};
    for (int c = 0; c < 3; ++c) {
        vars[3 + c].Setup(n, -3, 3, xyz[c], "mm", 2);
        vars[3 + c].plotFlags = 1;
    }
    vars[6].Setup(n, 0, 5, "Mb", " ", 0);
    vars[6].plotFlags = 12;
    vars[7].Setup(n, 0, 1, "CC", " ", 0);
    vars[7].plotFlags = 1;
    for (int i = 0; i < kPairs; ++i) {
        vars[8 + i].SetAutoRange(n, Format("tp(%d)", i + 1), "us", 0);
        vars[8 + i].plotFlags = 1;
    }
    table.columnsInUse = 14;
    table.rowsInUse = n;
    table.titles[0] = Format("Sg2: %s", folder.c_str());
    table.titleCount = 1;
    sheet.count = n;
    sheet.eventNumber = lastEvent;
    return n;
}

// ---- Event records from the notes, and back ----

int RebuildEventRecords(ExperimentRecords& records, ExperimentSheet& sheet) {
    QZ_WaveData* first = records.GetRecord();
    if (!first || first->GetTraceCount() == 0)
        return 1;
    int counted = 0;
    do {
        QZ_WaveData& rec = *records.GetRecord();
        CAEHypo* engine = EngineOf(rec);
        if (!engine)
            return counted;
        const int n = rec.GetEventNumber();
        sheet.eventNumber = n;
        // The reference is to the engine's one working record, which GetAEH fills and PutAEH
        // writes, so the changes below need no copying back.
        AEEventRecord& e = *engine->GetEventRecord();
        // A record not yet in the file starts empty, not as the event read before it.
        if (!engine->GetAEH(n, nullptr))
            e = AEEventRecord{};
        const std::string notes = Comments(rec);
        int M = NoteM(notes);
        const float CC = NoteFloat(notes, "CC=");
        const bool detected = IsDetected(notes);
        // CC replaces the M of the notes: 0.30 gives floor(6.5) = 6, above 5, so M becomes 6; 0.25
        // gives floor(5.5) = 5 and M becomes 0.
        if (detected) {
            // The detector's strength is its correlation; the record holds the six picks it was given.
            M = static_cast<int>(std::floor(CC * 20.0f + 0.5f)) > 5 ? kPairs : 0;
            e.CC = CC;
        }
        // Clamped before the cast, or an M of 300 in the notes would wrap to 44.
        e.M = static_cast<std::int8_t>(std::clamp(M, -128, 127));
        const FileHeader& h = *rec.GetFileHeader();
        // These values stay for any part of the date or time that cannot be read. The year is
        // stored as an offset, so 2024 becomes 124.
        int year = 1900, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        std::sscanf(h.ACQUISITION_DATE, "%4d/%2d/%2d", &year, &month, &day);
        std::sscanf(h.ACQUISITION_TIME, "%2d:%2d:%2d", &hour, &minute, &second);
        e.year = static_cast<std::uint8_t>(year - 1900);
        e.month = static_cast<std::uint8_t>(month);
        e.day = static_cast<std::uint8_t>(day);
        e.hour = static_cast<std::uint8_t>(hour);
        e.minute = static_cast<std::uint8_t>(minute);
        e.second = static_cast<std::uint8_t>(second);
        e.seconds = static_cast<std::int32_t>(h.TIME_SEC_USEC[0]);
        e.microseconds = static_cast<std::int32_t>(h.TIME_SEC_USEC[1]);
        // An event without a location is stored too, with its date and M renewed; its position,
        // picks and magnitude stay as GetAEH read them, or zero for a new one.
        if (e.M > 5) {
            e.t0 = NoteFloat(notes, "t0=");
            e.x = NoteFloat(notes, "x=");
            e.y = NoteFloat(notes, "y=");
            e.z = NoteFloat(notes, "z=");
            e.dX = NoteFloat(notes, "dX=");
            e.dY = NoteFloat(notes, "dY=");
            e.dZ = NoteFloat(notes, "dZ=");
            // Notes without "CC=" read as 0 and so give type 1; a CC of 0.995 gives 8.
            e.type = CC > 0.99f ? 8 : 1;
            FillSlots(e, rec, engine->GetChannelCount());
            e.magnitude = static_cast<float>(EventMagnitude(rec, MagnitudeWindow(rec)));
            ++counted;
        }
        engine->PutAEH(n, true);
    } while (records.NextRecord());
    return counted;
}

int ApplyEventRecordsToAll(ExperimentRecords& records) {
    QZ_WaveData* first = records.GetRecord();
    if (!first || first->GetTraceCount() == 0)
        return 1;
    do {
        QZ_WaveData& rec = *records.GetRecord();
        // A record of another kind gets no event record applied but is still saved. A failed save
        // is shown and the walk goes on.
        if (auto* ae = dynamic_cast<QZ_WaveDataAE*>(&rec))
            ae->ApplyEventRecord(-1);
        SaveRecordReported(rec, 1);
    } while (records.NextRecord());
    return 0;
}

// ---- Templates ----

int MarkTemplate(ExperimentRecords& records, ExperimentSheet& sheet) {
    QZ_WaveData* first = records.GetRecord();
    if (!first || first->GetTraceCount() == 0)
        return 1;
    int counted = 0;
    do {
        QZ_WaveData& rec = *records.GetRecord();
        sheet.eventNumber = rec.GetEventNumber();
        const std::string notes = Comments(rec);
        // Notes written by this function contain M=6 as well, so a second run takes its own
        // templates again.
        if (NoteM(notes) <= 5)
            continue;
        const float x = NoteFloat(notes, "x="), y = NoteFloat(notes, "y="), z = NoteFloat(notes, "z=");
        // Counted before the position is tested, so the count includes located events that are too
        // far out to become templates.
        sheet.count = ++counted;
        // Strictly inside a cube from -3 to 3 on each axis; a coordinate missing from the notes
        // reads as 0 and passes.
        if (!(std::fabs(x) < 3 && std::fabs(y) < 3 && std::fabs(z) < 3))
            continue;
        // The old notes are replaced as a whole: t0 is set to 0.0, and other values such as "CC="
        // are gone from the record.
        SetComments(rec, Format("Template: M=6, t0=0.0, x=%.4f, y=%.4f, z=%.4f", x, y, z));
        // The record keeps its own path, so NextRecord goes on from the original number, and the
        // "T_" copy has another base and is not visited in this walk.
        SaveKeepingCopy(rec, "T_");
    } while (records.NextRecord());
    return counted;
}
