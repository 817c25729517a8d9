// The session's series of records, the automatic marking and renaming that walk them, and the
// reference and target files.
#include "session/record_session.h"

#include "ae/ae_hypo.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "formats/long_record.h"
#include "formats/registry.h"
#include "platform/beep.h"
#include "platform/input_wait.h"
#include "platform/prompt.h"
#include "platform/status.h"
#include "wave/wave_data.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr int kMostAppendedFiles = 60;
constexpr const char* kExitLoopQuestion = "Are you sure to exit the loop?";
// Window of a four-card set's event when the locator's settings say nothing else.
constexpr int kDefaultEventDepth = 2048;

// The text after the file name's last '.', empty when it has none.
std::string Extension(const std::string& path) {
    const std::string name = GetFileNameOfPath(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool Readable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// The long-record kinds whose readers make a new set of traces on every call (the reader's own
// choice by the words of the path); the raw kind reads into the traces it is given.
bool LongReaderMakesTraces(const std::string& path) {
    return path.find("saq") != std::string::npos || path.find("any") != std::string::npos;
}

// The window of an event of a long record or a four-card set: the locator's detection depth.
int EventWindowLength(CAEHypo* locator) {
    if (locator && locator->GetSensorSet()->trigger.Depth > 0)
        return locator->GetSensorSet()->trigger.Depth;
    return kDefaultEventDepth;
}

} // namespace

std::string EventFileName(const std::string& path, int n) {
    const std::string ext = Extension(path);
    char number[32];
    if (EqualsNoCase(ext, "wav")) {
        // <folder prefix><two-digit folder>/<six digits>.wav: 13 characters after the prefix.
        if (path.size() < 13)
            return {};
        std::string rest = path.substr(0, path.size() - 13);
        if (rest.empty() || rest.back() != '.') {
            // A one-digit folder: the cut took the '.' before it too.
            rest += '.';
            std::snprintf(number, sizeof number, "%-d/%06d.wav", n / 1000, n);
        } else {
            std::snprintf(number, sizeof number, "%02d/%06d.wav", n / 1000, n);
        }
        return rest + number;
    }
    // <stem ending in five digits>.<ext>: the digits must lie in the file name, not in its folder.
    const std::string name = GetFileNameOfPath(path);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot < 5)
        return {};
    const std::string rest = path.substr(0, path.size() - (name.size() - dot) - 5);
    std::snprintf(number, sizeof number, "%05d", n);
    return rest + number + "." + ext;
}

bool RecordSession::IsLongRecord() const {
    return EqualsNoCase(Extension(path_), "lng");
}

int RecordSession::ReadLongWindow(std::int64_t first, std::int64_t end) {
    const std::string path = target_->GetPathName();
    // The raw reader refreshes traces of the window's length in place (their headers stay); any
    // other read goes into new traces that then take the old ones' place, so that a step neither
    // piles up windows nor leaves stale samples past a shorter window's end.
    bool inPlace = !LongReaderMakesTraces(path) && target_->GetTraceCount() > 0;
    for (int i = 0; inPlace && i < target_->GetTraceCount(); ++i)
        inPlace = target_->GetTraceSampleCount(i) == end - first;
    if (inPlace)
        return QZ_WaveData_Long::ReadRecordInto(*target_, path, first, end);
    QZ_WaveData aside;
    if (!QZ_WaveData_Long::ReadRecordInto(aside, path, first, end))
        return 0;
    while (target_->GetTraceCount() > 0)
        target_->DeleteTrace(target_->GetTraceCount() - 1);
    while (aside.GetTraceCount() > 0)
        target_->AddTrace(aside.TakeTrace(0));
    target_->SetFileHeader(*aside.GetFileHeader());
    return 1;
}

int RecordSession::StepLongRecord(int step) {
    // Record k of length n is the window [k n, k n + n).
    const std::int64_t n = target_->GetTraceCount() > 0 ? target_->GetTraceSampleCount(0) : 0;
    const std::int64_t first = (static_cast<std::int64_t>(target_->eventNumber) + step) * n;
    // The number follows only a window that read: after a failed step past the end, Previous must
    // go back to the window before the one shown, not show the same one again.
    if (n < 1 || !ReadLongWindow(first, first + n))
        return 0;
    target_->eventNumber += step;
    return 1;
}

ViewUpdateHint RecordSession::StepRecord(int step, int action) {
    if (!target_)
        return kHintNone;
    if (IsLongRecord()) {
        if (!StepLongRecord(step))
            return kHintNone;
        ForgetReplacedEdits();
        return kHintRecordChanged;
    }
    if (target_->OpenNextEvent(step, action) < 0)
        return kHintNone;
    ForgetReplacedEdits();
    NamePath(target_->GetPathName());
    NameTitle(GetFileNameOfPath(target_->GetPathName()));
    return kHintRecordChanged;
}

ViewUpdateHint RecordSession::LoadEvent(int n) {
    if (!target_)
        return kHintNone;
    const std::string path = path_;
    const std::string ext = Extension(path);
    if (IsLongRecord()) {
        const std::int64_t length = EventWindowLength(locator_.get());
        if (!ReadLongWindow(n * length, n * length + length))
            return kHintNone;
        ForgetReplacedEdits();
        target_->eventNumber = n;
        return kHintRecordChanged;
    }
    if (path.find("A.dat") != std::string::npos) {
        const int depth = EventWindowLength(locator_.get());
        const std::int64_t first = static_cast<std::int64_t>(n) * depth;
        // The read replaces the traces only when the window loaded: the record is not cleared first,
        // so that a failed read leaves it whole under its path.
        const int read = target_->Read(target_->GetPathName(), 1, first, first + depth);
        target_->eventNumber = n;
        if (!read)
            return kHintNone;
        ForgetReplacedEdits();
        return kHintRecordChanged;
    }
    if (EqualsNoCase(ext, "bin") || EqualsNoCase(ext, "dbr")) {
        const int read = target_->LoadEvent(n);
        target_->eventNumber = n;
        if (!read)
            return kHintNone;
        ForgetReplacedEdits();
        return kHintRecordChanged;
    }
    const std::string name = EventFileName(path, n);
    if (name.empty() || !Readable(name)) {
        platform::Beep(platform::BeepKind::Stop);
        return kHintNone;
    }
    // The path follows only a file that read: the record the read left in place must not be saved
    // under the other file's name.
    if (!target_->Read(name, 1, 0, 0))
        return kHintNone;
    ForgetReplacedEdits();
    NamePath(name);
    NameTitle(name);
    target_->SetPathName(name);
    target_->eventNumber = n;
    return kHintRecordChanged;
}

ViewUpdateHint RecordSession::LoadEventNumber(int n) {
    if (LoadEvent(n) == kHintNone)
        return kHintNone;
    // LoadEvent may have put another record in the target's place.
    return Edit(kHintRecordChanged, [] { return true; });
}

std::int64_t RecordSession::TargetFileWords() const {
    if (!target_)
        return 0;
    std::error_code error;
    const auto bytes = std::filesystem::file_size(target_->GetPathName(), error);
    return error ? 0 : static_cast<std::int64_t>(bytes / 2);
}

ViewUpdateHint RecordSession::AppendNextFiles() {
    if (!target_)
        return kHintNone;
    for (int calls = 0; calls < kMostAppendedFiles && target_->AppendNextFile(); ++calls) {
    }
    NamePath(target_->GetPathName());
    NameTitle(GetFileNameOfPath(target_->GetPathName()));
    return kHintRecordChanged;
}

ViewUpdateHint RecordSession::SeekNextEvent(int pos) {
    if (!target_ || !target_->SeekNextEvent(pos))
        return kHintNone;
    ForgetReplacedEdits();
    NameTitle(target_->GetPathName());
    return kHintRecordChanged;
}

// ---- Marking and renaming along the series ----

int RecordSession::AutoMarkSeries(MarkKind kind, const SeriesProgress& progress) {
    QZ_WaveData* d = target_.get();
    if (!d)
        return 0;
    const bool stoppable = kind != MarkKind::Noise;
    const std::string start = d->GetPathName();
    const std::string folder = GetFolderOfPath(start);
    int renamed = 0;
    while (d->OpenNextEvent(1, 0) != -1) {
        const int number = d->eventNumber;
        const char* prefix = nullptr;
        if (kind == MarkKind::Vm) {
            if (d->IsStrongEvent(960, 23))
                prefix = "S_";
        } else {
            const int cls = d->ClassifyEvent(0, 2.0f, 5.0f);
            if (cls == 2)
                prefix = "X_";
            else if (cls == 1 && kind == MarkKind::Both)
                prefix = "S_";
        }
        if (!prefix)
            continue;
        char file[32];
        std::snprintf(file, sizeof file, "%s%06d.sg2", prefix, number);
        const std::string name = folder + file;
        // The record keeps its numbered name, by which the next file is found.
        if (MoveFileKeepingTarget(d->GetPathName(), name))
            ++renamed;
        platform::SetStatusText(name, 0);
        if (progress)
            progress(name);
        if (stoppable && platform::InputWaiting() && platform::AskYesNo(kExitLoopQuestion))
            break;
    }
    ForgetReplacedEditsIfMoved(start);
    return renamed;
}

int RecordSession::RenameShootingRun(const std::string& list, int* runNumber,
                                     const SeriesProgress& progress) {
    if (!target_ || !runNumber)
        return 0;
    std::vector<int> channels;
    for (const char* p = list.c_str(); p && *p;) {
        int value = 0;
        const char* next = ScanIntField(p, ',', value);
        if (next == p)
            break;
        channels.push_back(value);
        p = next;
    }
    if (channels.empty())
        return 0;
    const std::string path = target_->GetPathName();
    const std::string folder = GetFolderOfPath(path);
    const std::size_t dot = path.find_last_of('.');
    const std::string ending = dot == std::string::npos || dot < folder.size() ? "" : path.substr(dot + 1);
    int renamed = 0;
    for (;;) {
        for (const int channel : channels) {
            char file[32];
            std::snprintf(file, sizeof file, "%03d_P%02d.", *runNumber, channel);
            const std::string name = folder + file + ending;
            if (MoveFileKeepingTarget(target_->GetPathName(), name))
                ++renamed;
            const bool stepped = NextRecord() != kHintNone;
            if (progress)
                progress(name);
            if (!stepped)
                return renamed;
        }
        ++*runNumber;
    }
}

// ---- Reference and target ----

std::string RecordSession::PairTitle() const {
    const std::string target = target_ ? GetFileNameOfPath(target_->GetPathName()) : std::string();
    if (!reference_)
        return target;
    return GetFileNameOfPath(reference_->GetPathName()) + " - " + target;
}

bool RecordSession::OpenTarget(const std::string& path) {
    if (!AskSaveTarget())
        return false;
    // Read aside: a file that does not read leaves the target, its path and the title as they were,
    // so that the next save cannot write an empty record over the user's file.
    OpenedRecord opened = OpenRecordFile(path);
    if (!opened.record)
        return false;
    opened.record->SetPathName(path);
    target_ = std::move(opened.record);
    NamePath(path);
    ResetView();
    NameTitle(PairTitle());
    return true;
}

bool RecordSession::OpenReference(const std::string& path) {
    reference_.reset();
    OpenedRecord opened = OpenRecordFile(path);
    if (!opened.record) {
        // The replaced reference is gone; an empty record stands in its place until the next load.
        reference_ = std::make_unique<QZ_WaveData>();
        return false;
    }
    reference_ = std::move(opened.record);
    reference_->ResetDisplay();
    reference_->SetPathName(path);
    NameTitle(PairTitle());
    return true;
}

bool RecordSession::SwapTargetReference() {
    if (!reference_ || !target_)
        return false;
    if (!AskSaveTarget())
        return false;
    const WaveDisplay display = *target_->GetDisplay();
    std::swap(target_, reference_);
    *target_->GetDisplay() = display;
    NamePath(target_->GetPathName());
    NameTitle("Ref:" + GetFileNameOfPath(reference_->GetPathName()) +
              " - Trg:" + GetFileNameOfPath(target_->GetPathName()));
    return true;
}
