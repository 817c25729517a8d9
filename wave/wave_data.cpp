/*
 * Holds a waveform record in memory and keeps its header, trace list and station list consistent
 * while they are filled, copied, swapped, edited and restored. The header's trace count follows
 * the trace list through SyncTraceCount. Traces hold plain pointers to stations of the same
 * record, so cloning, undoing and inserting re-link them, and deleting a station clears the links
 * to it. SaveUndo stores a Clone, and Undo later builds fresh traces from that copy. The device
 * and reading operations are neutral defaults for a record without a device or format, and saving
 * goes through one writer function that must be installed beforehand.
 */
#include "wave/wave_data.h"

#include "core/time_calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

void SetHeaderText(char* field, std::size_t width, const std::string& text) {
    // With width 0, width - 1 would wrap round to the largest size_t and the copy would run past
    // the field.
    if (width == 0)
        return;
    const std::size_t n = std::min(text.size(), width - 1);
    // Zeroing the whole field first supplies the terminator and removes remains of a longer
    // earlier text. In a field of 8, a text of 10 characters keeps its first 7 and the last byte
    // stays 0.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), n);
}

std::string HeaderText(const char* field, std::size_t width) {
    // The search is bounded by width, so a field filled to its last byte without a terminator
    // gives all its characters instead of reading on into the next field.
    const void* end = std::memchr(field, 0, width);
    const std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : width;
    return std::string(field, n);
}

bool RecordStartDay(const FileHeader& header, double* day) {
    int year = 0, month = 0, date = 0, hour = 0, minute = 0;
    float second = 0.0f;
    // All three date numbers must convert and lie in range before anything is written to day, so a
    // caller's value survives a failure.
    if (std::sscanf(HeaderText(header.ACQUISITION_DATE).c_str(), "%4d/%2d/%2d", &year, &month, &date) != 3 ||
        year < 1 || year > 9999 || month < 1 || month > 12 || date < 1 || date > 31)
        return false;
    // The count of converted values is ignored on purpose: parts that do not read keep their 0. An
    // empty time means midnight, and "12:30" means 12:30:00.
    std::sscanf(HeaderText(header.ACQUISITION_TIME).c_str(), "%2d:%2d:%f", &hour, &minute, &second);
    // %f also accepts "nan" and "inf", and clamp would let a NaN through, hence the test for
    // finite values. The upper limit of 61 leaves room for a leap second such as 60.5.
    double seconds = std::isfinite(second) ? std::clamp<double>(second, 0.0, 61.0) : 0.0;
    // Microseconds replace the fraction read from the text rather than adding to it: "10:20:30.5"
    // with 250000 microseconds gives 30.25 seconds. With 0 or an out-of-range value the text's own
    // fraction stays.
    if (header.TIME_SEC_USEC[1] > 0 && header.TIME_SEC_USEC[1] < 1000000)
        seconds = std::floor(seconds) + header.TIME_SEC_USEC[1] * 1e-6;
    *day = JulianDay(year, month, date, std::clamp(hour, 0, 23), std::clamp(minute, 0, 59), 0.0f, 0.0f) +
           seconds / 86400.0;
    return true;
}

// The drawing table gets its full size at once, so every possible list position has an entry in
// the array GetDrawnTraces returns.
QZ_WaveData::QZ_WaveData() : drawnTraces(kMaxTraces) {}

const char* QZ_WaveData::GetRuntimeClassName() const {
    return "QZ_WaveData";
}

QZ_WaveData::~QZ_WaveData() {
    // Traces point to stations: they go first.
    traces.clear();
    // The explicit order matters because members are destroyed in reverse order of declaration,
    // which by itself would release the stations before the traces.
    stations.clear();
    currentStation = nullptr;
    undo.reset();
}

void QZ_WaveData::Serialize() {}

// Station links need no repair here, because the vectors exchange their pointers and each station
// object stays at its address. The selected index, display settings, path, undo copy and
// modification counter are not exchanged.
void QZ_WaveData::SwapContents(QZ_WaveData& other) {
    std::swap(header, other.header);
    traces.swap(other.traces);
    stations.swap(other.stations);
    std::swap(currentStation, other.currentStation);
    SyncTraceCount();
    other.SyncTraceCount();
}

// ---- Acquisition device: the answers of a file record ----

int QZ_WaveData::IsAcquisitionDevice() {
    return 0;
}
int QZ_WaveData::OpenDevice(int) {
    return 1;
}
int QZ_WaveData::PrepareAcquisition(int) {
    return 1;
}
bool QZ_WaveData::DeviceCommand(unsigned int, int, void*) {
    return false;
}
std::string QZ_WaveData::GetSourceName() {
    return "Waveform File";
}
bool QZ_WaveData::CanLocateWindow() {
    return false;
}

// Rotation and event stepping live with their own operations (wave/record_sac.cpp,
// wave/event_files.cpp); saving goes through the writers the formats install.
namespace {
// Shared by all records; while it is null, SaveAs returns 0 and leaves the modification counter
// alone.
RecordWriterByEnding g_writerByEnding = nullptr;
} // namespace

void SetRecordWriterByEnding(RecordWriterByEnding writer) {
    g_writerByEnding = writer;
}

int QZ_WaveData::SaveAs(const std::string& path, int variant, int firstSample, int sampleCount) {
    const int written =
        g_writerByEnding ? g_writerByEnding(*this, path, variant, firstSample, sampleCount) : 0;
    if (written)
        modCount = 0;
    return written;
}

int QZ_WaveData::AppendSamples(QZ_WaveData* other) {
    if (!other || other->header.traceCount != header.traceCount)
        return 0;
    // The header counts were compared above; taking the shorter of the two lists also keeps the
    // index valid in both.
    const std::size_t n = std::min(traces.size(), other->traces.size());
    bool all = true;
    for (std::size_t i = 0; i < n; ++i)
        all = traces[i]->AppendSamples(*other->traces[i]) && all;
    // Counted even after a failure, since other traces may already have grown.
    ++modCount;
    // A trace that could not grow would leave the record uneven: that is a failure, not a success.
    return all ? 1 : 0;
}

int QZ_WaveData::ReadWindow(const std::string&, int, double, float) {
    return 0;
}
int QZ_WaveData::ReadAroundTime(const std::string&, int, double, float, float) {
    return 0;
}
int QZ_WaveData::Read(const std::string&, int, std::int64_t, std::int64_t) {
    return 0;
}
int QZ_WaveData::LoadEvent(int) {
    return 0;
}
int QZ_WaveData::ReadWindows(const std::string&, float*, float*) {
    return 0;
}

// For "data/ev000123.dat" the extension is cut, the last five characters "00123" remain, and the
// result is 123.
int QZ_WaveData::GetEventNumber() {
    // The initial -1 means unknown, so 0 is a valid known number.
    if (eventNumber >= 0)
        return eventNumber;
    std::string stem = path;
    const std::size_t slash = stem.find_last_of("/\\");
    const std::size_t dot = stem.find_last_of('.');
    // A dot before the last separator belongs to a folder name: in "run.1/000045" nothing is cut
    // and the result is 45.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem.erase(dot);
    if (stem.size() > 5)
        stem.erase(0, stem.size() - 5);
    // atoi gives 0 when the remaining text does not begin with a number, so 0 can also mean that
    // the name holds none there.
    return std::atoi(stem.c_str());
}

int QZ_WaveData::AppendNextFile() {
    return 0;
}
int QZ_WaveData::ReadContinuous(const std::string&, const std::string&, int) {
    return 0;
}

void QZ_WaveData::SetDepthIndex(int) {}
void QZ_WaveData::SetRateIndex(int) {}
void QZ_WaveData::SetChannelRange(int, int) {}
void QZ_WaveData::SetChannelCoupling(int, int) {}
void QZ_WaveData::SetChannelImpedance(int, int) {}
int QZ_WaveData::GetDepthIndex() {
    return 0;
}
int QZ_WaveData::GetRateIndex() {
    return 0;
}
int QZ_WaveData::GetChannelRange(int) {
    return 0;
}
int QZ_WaveData::GetChannelCoupling(int) {
    return 0;
}
int QZ_WaveData::GetChannelImpedance(int) {
    return 0;
}
int QZ_WaveData::GetDepthCount() {
    return 1;
}
int QZ_WaveData::GetRangeCount() {
    return 1;
}
int QZ_WaveData::GetRateCount() {
    return 1;
}

float QZ_WaveData::GetSamplingInterval() {
    const QZ_WaveTrace* t = GetTrace(0);
    return t ? static_cast<float>(t->GetSampleInterval()) : 0.0f;
}
int QZ_WaveData::GetDepthAt(int) {
    const QZ_WaveTrace* t = GetTrace(0);
    return t ? t->GetSampleCount() : 0;
}
int QZ_WaveData::GetRangeAt(int) {
    return -1;
}
float QZ_WaveData::GetIntervalAt(int) {
    return GetSamplingInterval();
}
std::int64_t QZ_WaveData::GetCurrentDepth() {
    const QZ_WaveTrace* t = GetTrace(0);
    return t ? t->GetSampleCount() : 0;
}
int QZ_WaveData::GetChannelRangeMv(int) {
    return -1;
}
int QZ_WaveData::GetChannelDelay(int channel) {
    const QZ_WaveTrace* t = GetTrace(channel);
    return t ? t->GetDelayInSamples() : 0;
}

void QZ_WaveData::CouplingText(std::string* out, int code) {
    static const char* const texts[] = {"0: AC", "1: DC", "2: GRD"};
    // Codes outside the table, negative ones included, give empty text instead of indexing past
    // the array.
    if (out)
        *out = (code >= 0 && code < 3) ? texts[code] : "";
}

void QZ_WaveData::ImpedanceText(std::string* out, int code) {
    static const char* const texts[] = {"0: 50 Ohm", "1: 1 MOhm"};
    if (out)
        *out = (code >= 0 && code < 2) ? texts[code] : "";
}

// ---- Construction and contents ----

void QZ_WaveData::Clear(bool keepStations) {
    traces.clear();
    // Runs after the traces are gone, so the count it writes into the fresh header is 0.
    ResetFileHeader();
    if (!keepStations) {
        stations.clear();
        // Cleared together with the stations, as it would otherwise point to a deleted one. When
        // the stations are kept, the current station stays valid and selected.
        currentStation = nullptr;
    }
}

void QZ_WaveData::ResetFileHeader() {
    header = FileHeader();
    SyncTraceCount();
}

void QZ_WaveData::SetFileHeader(const FileHeader& h) {
    header = h;
    // h may come from another record with a different count; this puts back the length of this
    // record's own list.
    SyncTraceCount();
}

int QZ_WaveData::AppendNewTraces(int count, int n, const TraceHeader* h) {
    // Comparing with the free places avoids a sum that could overflow for a huge count. With 8190
    // traces present, a count of 3 exceeds the 2 free places and nothing changes.
    if (count > kMaxTraces - static_cast<int>(traces.size()))
        return 0;
    // Kept because the header is reset before the first allocation, which may fail later.
    const FileHeader oldHeader = header;
    const std::size_t oldSize = traces.size();
    ResetFileHeader();
    SyncTraceCount();
    const int wanted = h ? h->SAMPLES : n;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<QZ_WaveTrace> t(h ? new (std::nothrow) QZ_WaveTrace(*h)
                                          : new (std::nothrow) QZ_WaveTrace(n));
        // A trace object can exist although its sample buffer could not be allocated. Missing
        // samples count as a failure only when some were wanted, so traces of length 0 are
        // accepted.
        if (!t || (wanted > 0 && !t->GetSamples())) {
            // Out of memory: the record goes back to what it was.
            traces.resize(oldSize);
            header = oldHeader;
            return 0;
        }
        // The list size before the push is the new trace's position, so numbering continues after
        // the existing traces: with 3 present, the first new one gets number 3.
        t->SetChannelNumber(static_cast<std::uint16_t>(traces.size()));
        traces.push_back(std::move(t));
        SyncTraceCount();
    }
    return 1;
}

int QZ_WaveData::CreateTraces(int count, int n) {
    return AppendNewTraces(count, n, nullptr);
}

int QZ_WaveData::CreateTracesFromHeader(int count, const TraceHeader& h) {
    return AppendNewTraces(count, 0, &h);
}

// Copies header, stations and traces only; path, selection, display settings and modification
// counter of the copy start at their defaults, and it has no undo copy of its own. Any failed
// allocation discards the partial copy and gives null.
std::unique_ptr<QZ_WaveData> QZ_WaveData::Clone() const {
    std::unique_ptr<QZ_WaveData> copy(new (std::nothrow) QZ_WaveData());
    if (!copy)
        return nullptr;
    copy->header = header;
    // The copy owns station copies of its own, so that its traces keep their station identity.
    std::unordered_map<const CStationObj*, CStationObj*> stationOf;
    for (const auto& s : stations) {
        std::unique_ptr<CStationObj> c = CStationObj::Clone(*s);
        if (!c)
            return nullptr;
        // Maps each original station to its copy, so the trace loop can translate links by
        // address. Stations must therefore be copied before traces.
        stationOf[s.get()] = c.get();
        copy->stations.push_back(std::move(c));
    }
    for (const auto& t : traces) {
        std::unique_ptr<QZ_WaveTrace> c = t->Clone();
        if (!c)
            return nullptr;
        const auto it = stationOf.find(t->GetStation());
        // A trace without a station finds no entry in the map and stays without one.
        c->SetStation(it != stationOf.end() ? it->second : nullptr);
        copy->traces.push_back(std::move(c));
    }
    copy->SyncTraceCount();
    return copy;
}

bool QZ_WaveData::SaveUndo() {
    // Releasing the old copy first avoids holding two at once. If the new clone then fails, no
    // undo copy is left.
    undo.reset();
    undo = Clone();
    return undo != nullptr;
}

bool QZ_WaveData::Undo() {
    if (!undo)
        return false;
    // Gives each station of the undo copy its list position, the first place to look for its
    // counterpart in the record.
    std::unordered_map<const CStationObj*, std::size_t> undoIndex;
    for (std::size_t k = 0; k < undo->stations.size(); ++k)
        undoIndex[undo->stations[k].get()] = k;
    // Build everything first: a failed clone leaves the record as it is.
    TraceList restored;
    restored.reserve(undo->traces.size());
    for (const auto& t : undo->traces) {
        std::unique_ptr<QZ_WaveTrace> c = t->Clone();
        if (!c)
            return false;
        // The undo copy holds station copies: link to the record's own station of the same identity,
        // preferring the one at the same list position.
        CStationObj* link = nullptr;
        const CStationObj* was = t->GetStation();
        const auto it = was ? undoIndex.find(was) : undoIndex.end();
        if (it != undoIndex.end()) {
            // Trying the same position first keeps the right station when several share one
            // stationId. If the first of three stations was deleted since, a trace of the third
            // finds position 2 out of range, and the search below finds its station at position 1.
            if (it->second < stations.size() && stations[it->second]->stationId == was->stationId)
                link = stations[it->second].get();
            for (std::size_t k = 0; !link && k < stations.size(); ++k)
                if (stations[k]->stationId == was->stationId)
                    link = stations[k].get();
        }
        c->SetStation(link);
        restored.push_back(std::move(c));
    }
    // From here on nothing needs cloning. The stations stay, because the restored traces already
    // point to them, and the header comes after the list so that its count is taken from the
    // restored traces.
    Clear(true);
    traces = std::move(restored);
    SetFileHeader(undo->header);
    ResetDisplay();
    return true;
}

bool QZ_WaveData::SaveBackups() {
    for (auto& t : traces)
        t->SaveBackup();
    return true;
}

bool QZ_WaveData::RestoreBackups() {
    for (auto& t : traces)
        t->RestoreBackup();
    return true;
}

bool QZ_WaveData::AddTrace(std::unique_ptr<QZ_WaveTrace> t) {
    return InsertTrace(static_cast<int>(traces.size()), std::move(t));
}

bool QZ_WaveData::InsertTrace(int pos, std::unique_ptr<QZ_WaveTrace> t) {
    // A position equal to the list size is allowed and appends, which AddTrace relies on. On
    // refusal the trace is destroyed with the parameter, so the caller does not get it back.
    if (!t || traces.size() >= static_cast<std::size_t>(kMaxTraces) || pos < 0 ||
        static_cast<std::size_t>(pos) > traces.size())
        return false;
    // A trace from another record (a copy, the undo record) must not point into that record's stations.
    if (CStationObj* s = t->GetStation()) {
        CStationObj* own = nullptr;
        // A link is compared by address first, so a trace already tied to a station of this record
        // keeps exactly that one even when stationId values repeat.
        for (const auto& k : stations)
            if (k.get() == s)
                own = s;
        for (std::size_t k = 0; !own && k < stations.size(); ++k)
            if (stations[k]->stationId == s->stationId)
                own = stations[k].get();
        t->SetStation(own);
    }
    if (SacHeader* sac = t->GetSacHeader())
        sac->npts = t->GetSampleCount();
    traces.insert(traces.begin() + pos, std::move(t));
    SyncTraceCount();
    return true;
}

std::unique_ptr<QZ_WaveTrace> QZ_WaveData::TakeTrace(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= traces.size())
        return nullptr;
    std::unique_ptr<QZ_WaveTrace> t = std::move(traces[static_cast<std::size_t>(i)]);
    // The slot is already empty after the move; erasing it shifts later traces down by one, so
    // positions a caller noted beyond i are outdated.
    traces.erase(traces.begin() + i);
    SyncTraceCount();
    return t;
}

bool QZ_WaveData::DeleteTrace(int i) {
    // The trace handed over is a temporary and is destroyed at the end of this statement.
    return TakeTrace(i) != nullptr;
}

const CStationObj* QZ_WaveData::GetStation(int k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= stations.size())
        return nullptr;
    return stations[static_cast<std::size_t>(k)].get();
}

CStationObj* QZ_WaveData::GetStation(int k) {
    // Reuses the range check of the const overload; casting const away is fine because this object
    // is not const here.
    return const_cast<CStationObj*>(std::as_const(*this).GetStation(k));
}

CStationObj* QZ_WaveData::AddStation(std::unique_ptr<CStationObj> s) {
    if (!s)
        return nullptr;
    stations.push_back(std::move(s));
    // The station is held by pointer, so the returned address stays valid when the list grows,
    // until the station is deleted.
    return stations.back().get();
}

bool QZ_WaveData::DeleteStation(int k) {
    CStationObj* s = GetStation(k);
    if (!s)
        return false;
    // Links are cleared while the station still exists; after the erase they would dangle.
    for (const auto& t : traces)
        if (t->GetStation() == s)
            t->SetStation(nullptr);
    if (currentStation == s)
        currentStation = nullptr;
    stations.erase(stations.begin() + k);
    return true;
}

// ---- Access ----

const QZ_WaveTrace* QZ_WaveData::GetTrace(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= traces.size())
        return nullptr;
    return traces[static_cast<std::size_t>(i)].get();
}

QZ_WaveTrace* QZ_WaveData::GetTrace(int i) {
    return const_cast<QZ_WaveTrace*>(std::as_const(*this).GetTrace(i));
}

const TraceHeader& QZ_WaveData::GetTraceHeader(int i) const {
    // There is no range check here or in the accessors below, so callers must pass an existing
    // index. as_const selects the trace's const overload, since a unique_ptr does not pass its own
    // constness on to its target.
    return std::as_const(*traces[static_cast<std::size_t>(i)]).GetHeader();
}

TraceHeader& QZ_WaveData::GetTraceHeader(int i) {
    return traces[static_cast<std::size_t>(i)]->GetHeader();
}

const float* QZ_WaveData::GetTraceSamples(int i) const {
    return std::as_const(*traces[static_cast<std::size_t>(i)]).GetSamples();
}

float* QZ_WaveData::GetTraceSamples(int i) {
    return traces[static_cast<std::size_t>(i)]->GetSamples();
}

int QZ_WaveData::GetTraceSampleCount(int i) const {
    return traces[static_cast<std::size_t>(i)]->GetSampleCount();
}

double QZ_WaveData::GetTraceSampleInterval(int i) const {
    return traces[static_cast<std::size_t>(i)]->GetSampleInterval();
}

void QZ_WaveData::SetFileTime(std::uint32_t seconds, std::uint32_t microseconds) {
    header.TIME_SEC_USEC[0] = seconds;
    header.TIME_SEC_USEC[1] = microseconds;
}

void QZ_WaveData::SetSelectedIndex(int i) {
    selectedTrace = (i >= 0 && i < header.traceCount) ? i : 0;
    // Uses i itself and not the corrected selectedTrace: for i = -1 the selected trace becomes 0
    // but there is no current station.
    const QZ_WaveTrace* t = GetTrace(i);
    currentStation = t ? t->GetStation() : nullptr;
}

int QZ_WaveData::SelectStation(int k) {
    selectedTrace = 0;
    currentStation = nullptr;
    if (k >= 0 && static_cast<std::size_t>(k) < stations.size()) {
        currentStation = stations[static_cast<std::size_t>(k)].get();
        // Stays in place when no trace belongs to the station. With 6 traces the result is then 6,
        // an index for which GetTrace returns null.
        selectedTrace = header.traceCount;
        for (std::size_t i = 0; i < traces.size(); ++i) {
            if (traces[i]->GetStation() == currentStation) {
                selectedTrace = static_cast<int>(i);
                break;
            }
        }
    }
    return selectedTrace;
}

int QZ_WaveData::SelectStationById(const CStationObj* s) {
    if (!s)
        return SelectStation(0);
    for (std::size_t k = 0; k < stations.size(); ++k)
        if (stations[k]->stationId == s->stationId)
            return SelectStation(static_cast<int>(k));
    // An unknown identity selects trace 0 and leaves no current station.
    return SelectStation(-1);
}

const QZ_WaveTrace* QZ_WaveData::FindTraceOfStation(const CStationObj* s, char component) const {
    for (const auto& t : traces) {
        const SacHeader* sac = t->GetSacHeader();
        // The station is compared by address, so s must be this record's own; a null s matches
        // traces without a station. For the component name "BHZ" the character tested is 'Z'.
        if (t->GetStation() == s && sac && sac->kcmpnm[2] == component)
            return t.get();
    }
    return nullptr;
}

const QZ_WaveTrace* QZ_WaveData::FindTraceByComponent(const std::string& letters, int fallback) const {
    for (const auto& t : traces) {
        const char c = t->GetHeader().CHANNEL_NAME[2];
        // letters is a set of alternatives, so "Z3" accepts either character. A zero in the third
        // place means there is no component letter, and the trace is passed over.
        if (c != '\0' && letters.find(c) != std::string::npos)
            return t.get();
    }
    return GetTrace(fallback);
}

const QZ_WaveTrace* QZ_WaveData::FindTraceByChannelName(const std::string& part, int fallback) const {
    for (const auto& t : traces)
        if (HeaderText(t->GetHeader().CHANNEL_NAME).find(part) != std::string::npos)
            return t.get();
    return GetTrace(fallback);
}

int QZ_WaveData::CountMarkedTraces() const {
    int n = 0;
    for (const auto& t : traces)
        if (t->IsStationMarked())
            ++n;
    return n;
}
