/*
 * Puts traces and stations of a record in order: components by the third letter of their channel
 * name, traces by station, stations by a chosen key, and it refreshes station data from the trace
 * headers. Traces refer to stations by plain pointer while the record's lists own both, so the
 * reordering moves owning pointers and the objects stay where they are. GroupByStation follows the
 * order of the station list, so sorting the stations first decides the order of the groups.
 */
#include "wave/station_grouping.h"

#include "core/sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// "BHZ" gives 'Z'. The first two characters are tested so that nothing is read past the end of a
// shorter name; "BH" gives the terminator, which sorts before every letter.
char ComponentLetter(const QZ_WaveTrace& trace) {
    const char* name = trace.GetHeader().CHANNEL_NAME;
    if (name[0] == '\0' || name[1] == '\0')
        return '\0';
    return name[2];
}

namespace {

bool Below(const QZ_WaveTrace& a, const QZ_WaveTrace& b) {
    // Compared as unsigned bytes, so the order does not depend on whether plain char is signed.
    return static_cast<unsigned char>(ComponentLetter(a)) < static_cast<unsigned char>(ComponentLetter(b));
}

// The three-step exchange of two or three traces by component letter, through an exchange function
// that re-reads the letters after each step.
template <class Letter, class Exchange> void OrderThree(int count, Letter below, Exchange exchange) {
    if (count < 2)
        return;
    // Letters Z, N, E become N, Z, E, then N, E, Z, then E, N, Z. Only a strictly lower letter
    // moves forward, so traces with equal letters keep their order.
    if (below(1, 0))
        exchange(0, 1);
    if (count >= 3) {
        if (below(2, 1))
            exchange(1, 2);
        if (below(1, 0))
            exchange(0, 1);
    }
}

// The sample count is held twice when a SAC header is present; changing it through this function
// keeps the two equal.
void SetSampleCount(QZ_WaveTrace& t, std::int32_t n) {
    TraceHeader& h = t.GetHeader();
    h.SAMPLES = n;
    if (h.sacHeader)
        h.sacHeader->npts = n;
}

} // namespace

void QZ_WaveData::SwapTraces(int i, int j) {
    if (!GetTrace(i) || !GetTrace(j))
        return;
    std::swap(traces[static_cast<std::size_t>(i)], traces[static_cast<std::size_t>(j)]);
}

// The positions stay as given and the traces change places among them. Positions after the third
// are ignored, and if one of those used has no trace, nothing is moved.
void QZ_WaveData::SortComponentsInPlace(const int* positions, int count) {
    if (!positions || count < 2)
        return;
    const int used = std::min(count, 3);
    for (int k = 0; k < used; ++k)
        if (!GetTrace(positions[k]))
            return;
    OrderThree(
        used, [&](int a, int b) { return Below(*GetTrace(positions[a]), *GetTrace(positions[b])); },
        [&](int a, int b) { SwapTraces(positions[a], positions[b]); });
}

// Reorders the caller's array, not the record, then cuts the traces themselves to a common start
// and duration. Only the first three entries are ordered, but all of them are cut.
void QZ_WaveData::AlignComponents(QZ_WaveTrace** traceArray, int count) {
    if (!traceArray || count < 2)
        return;
    for (int k = 0; k < count; ++k)
        if (!traceArray[k])
            return;
    OrderThree(
        std::min(count, 3), [&](int a, int b) { return Below(*traceArray[a], *traceArray[b]); },
        [&](int a, int b) { std::swap(traceArray[a], traceArray[b]); });

    double latest = 0.0;
    for (int k = 0; k < count; ++k)
        latest = std::max(latest, traceArray[k]->GetHeader().TIME_BEGIN);

    // A trace without a positive sample interval has no time axis: it keeps its samples and takes no
    // part in the common duration.
    for (int k = 0; k < count; ++k) {
        QZ_WaveTrace& t = *traceArray[k];
        const TraceHeader& h = t.GetHeader();
        if (!(h.SAMPLE_INTERVAL > 0.0))
            continue;
        // Start times are in days, hence the 86400. The count is truncated, so a trace starting
        // 2.6 samples early loses 2 and the remaining part of a sample is absorbed when its start
        // time is overwritten below.
        const double b = std::trunc((latest - h.TIME_BEGIN) * 86400.0 / h.SAMPLE_INTERVAL);
        if (!(b > 0.0))
            continue;
        // The trace ends before the common start. Its zero length makes the shortest duration 0,
        // which empties every other trace that has a sample interval. Comparing as double also
        // keeps a huge count away from the integer conversion.
        if (b >= static_cast<double>(h.SAMPLES)) {
            SetSampleCount(t, 0);
            continue;
        }
        const std::int32_t drop = static_cast<std::int32_t>(b);
        const std::int32_t keep = h.SAMPLES - drop;
        float* x = t.GetSamples();
        // Source and destination overlap when less than half is dropped, so memcpy would not do.
        std::memmove(x, x + drop, static_cast<std::size_t>(keep) * sizeof(float));
        SetSampleCount(t, keep);
    }

    // The common length is a time, not a count: with 100 s as the shortest, a trace at 0.5 s keeps
    // 200 samples and one at 0.25 s keeps 400.
    double shortest = 1e10;
    for (int k = 0; k < count; ++k) {
        const TraceHeader& h = traceArray[k]->GetHeader();
        if (h.SAMPLE_INTERVAL > 0.0)
            shortest = std::min(shortest, static_cast<double>(h.SAMPLES) * h.SAMPLE_INTERVAL);
    }
    for (int k = 0; k < count; ++k) {
        QZ_WaveTrace& t = *traceArray[k];
        TraceHeader& h = t.GetHeader();
        if (h.SAMPLE_INTERVAL > 0.0) {
            // Never more samples than the trace holds (rounding of the division).
            const double n = std::floor(shortest / h.SAMPLE_INTERVAL);
            SetSampleCount(t, static_cast<std::int32_t>(std::clamp(n, 0.0, static_cast<double>(h.SAMPLES))));
        }
        h.TIME_BEGIN = latest;
    }
}

void QZ_WaveData::GroupByStation(int from) {
    if (traces.size() < 2 || stations.empty())
        return;
    from = std::max(from, 0);
    if (static_cast<std::size_t>(from) >= traces.size())
        return;

    // The traces from this position on are moved out and appended again one by one, so until the
    // end of the function the record holds only part of its traces.
    TraceList tail;
    tail.reserve(traces.size() - static_cast<std::size_t>(from));
    for (std::size_t i = static_cast<std::size_t>(from); i < traces.size(); ++i)
        tail.push_back(std::move(traces[i]));
    traces.resize(static_cast<std::size_t>(from));

    // Numbering starts at 0 with the first regrouped trace; traces before the start position keep
    // their numbers.
    std::uint16_t channel = 0;
    auto append = [&](std::unique_ptr<QZ_WaveTrace> t) {
        t->SetChannelNumber(channel++);
        traces.push_back(std::move(t));
    };
    std::vector<std::size_t> gathered;
    for (const auto& s : stations) {
        gathered.clear();
        for (std::size_t k = 0; k < tail.size(); ++k)
            if (tail[k] && tail[k]->GetStation() == s.get())
                gathered.push_back(k);
        // Only a complete set of three is put in component order; any other number of traces stays
        // in record order. The exchange touches the gathered indices, not the traces.
        if (gathered.size() == 3)
            OrderThree(
                3, [&](int a, int b) { return Below(*tail[gathered[a]], *tail[gathered[b]]); },
                [&](int a, int b) { std::swap(gathered[a], gathered[b]); });
        for (std::size_t k : gathered)
            append(std::move(tail[k]));
    }
    // Traces of no listed station stay in the record, after the grouped ones.
    for (auto& t : tail)
        if (t)
            append(std::move(t));
    // Null entries were not appended, so the list may have become shorter.
    SyncTraceCount();
}

// The first pass trims identifiers, drops stations without traces and takes over the component
// name; the second takes picks and amplitudes from the SAC headers. A trace that points to a
// station also matches it by identifier, so no trace is left pointing to a station that is
// dropped.
void QZ_WaveData::UpdateStations(std::uint8_t mark) {
    for (std::size_t k = 0; k < stations.size();) {
        CStationObj& s = *stations[k];
        s.marked = mark;
        const std::size_t end = s.stationId.find_last_not_of(' ');
        s.stationId.erase(end == std::string::npos ? 0 : end + 1);
        const QZ_WaveTrace* found = nullptr;
        for (const auto& t : traces) {
            if (t->GetStation() && t->GetStation()->stationId == s.stationId) {
                found = t.get();
                break;
            }
        }
        if (!found) {
            // Must come before the erase, which destroys the station and would leave this pointer
            // dangling.
            if (currentStation == &s)
                currentStation = nullptr;
            stations.erase(stations.begin() + static_cast<std::ptrdiff_t>(k));
            // The next station has moved into position k, so k is not advanced.
            continue;
        }
        const SacHeader* sac = found->GetSacHeader();
        const char* name = sac ? sac->kcmpnm : found->GetHeader().CHANNEL_NAME;
        char component[8] = {};
        std::size_t n = 0;
        // At most 7 characters are taken, since a SAC name field can fill its 8 bytes without a
        // terminator. The zeroed buffer supplies the terminator and clears the rest of the old
        // name.
        while (n < 7 && name[n] != '\0')
            ++n;
        std::memcpy(component, name, n);
        std::memcpy(s.componentName, component, sizeof component);
        ++k;
    }

    for (auto& sp : stations) {
        CStationObj& s = *sp;
        const SacHeader* three[3];
        int n = 0;
        // Takes the first three traces of the station in record order and ignores further ones.
        for (const auto& t : traces)
            if (n < 3 && t->GetStation() == &s)
                three[n++] = t->GetSacHeader();
        // Fewer than three traces, or one without a SAC header: the station keeps its values.
        if (n < 3 || !three[0] || !three[1] || !three[2])
            continue;
        // P and S are chosen separately, so they may come from different traces; on a tie the
        // earlier trace wins. The SAC marker for an undefined value, -12345, is below the starting
        // -1, so with no defined ratio the old pick and amplitude remain.
        s.bestSnP = -1.0f;
        s.bestSnS = -1.0f;
        for (const SacHeader* h : three) {
            const float gain = *SacFloatWord(*h, 66);
            if (h->user3 > s.bestSnP) {
                s.bestSnP = h->user3;
                s.pickP = h->t1;
                s.ampP = h->user1 * gain;
            }
            if (h->user4 > s.bestSnS) {
                s.bestSnS = h->user4;
                s.pickS = h->t2;
                s.ampS = h->user2 * gain;
            }
        }
        // These come from the third trace whichever trace won the picks, so the order of the
        // traces in the record matters here.
        s.azimuth = three[2]->az;
        s.spare1 = three[2]->xminimum;
        s.spare2 = three[2]->xmaximum;
    }
}

// Key 1 sorts by P pick, 2 by distance and any other value by azimuth.
void QZ_WaveData::SortStations(int key) {
    const int n = static_cast<int>(stations.size());
    if (n < 2)
        return;
    std::vector<float> keys(static_cast<std::size_t>(n));
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CStationObj& s = *stations[static_cast<std::size_t>(i)];
        keys[static_cast<std::size_t>(i)] = key == 1 ? s.pickP : key == 2 ? s.distance : s.azimuth;
        order[static_cast<std::size_t>(i)] = i;
    }
    // The indices are rearranged along with the keys, so each entry then tells which old position
    // belongs there. The loop below relies on every index occurring once, as it empties the old
    // entry it takes.
    SortFloatWithIndex(n, keys.data(), order.data());
    StationList sorted;
    sorted.reserve(stations.size());
    for (int i : order)
        sorted.push_back(std::move(stations[static_cast<std::size_t>(i)]));
    stations = std::move(sorted);
}
