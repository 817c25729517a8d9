/*
 * Keeps the picks of the current event and derives from them what a location needs: usable
 * channels, channel weights and a velocity. Picks enter one slot per channel, with order recording
 * which channel a slot holds. Compaction then swaps the accepted slots to the front and returns
 * their number, and order moves with them. Weights and velocity are computed from the current
 * record together with the sensor set. Copies of records can also be kept in a short history of
 * limited length.
 */
#include "ae/ae_hypo.h"

#include <algorithm>
#include <cmath>
#include <utility>

SensorSet::SensorSet() {
    for (int i = 0; i < kAeMaxSensors; ++i) {
        conversion[i] = 1.83e-6f;
        adChannels[i] = i;
    }
    std::fill(std::begin(slots), std::end(slots), -1);
}

CAEHypo::CAEHypo() = default;

CAEHypo::~CAEHypo() = default;

// Slot c receives channel c, so setting a pick also undoes any earlier reordering of that slot.
// The caller must keep c within the record's arrays.
void CAEHypo::SetPick(float arrival, float amplitude, float travelTime, float quality, std::int8_t polarity,
                      int c) {
    current_.arrival[c] = arrival;
    current_.amplitude[c] = amplitude;
    current_.travelTime[c] = travelTime;
    current_.quality[c] = quality;
    current_.polarity[c] = polarity;
    current_.order[c] = static_cast<std::int8_t>(c);
}

void CAEHypo::SetPickSamples(float sample, float amplitude, float travelTime, float quality,
                             std::int8_t polarity, int c) {
    // Sample 500 at a sampling rate of 1000 becomes an arrival of 0.5.
    SetPick(sample / static_cast<float>(sensors_.samplingRate), amplitude, travelTime, quality, polarity, c);
}

void CAEHypo::SetPicks(const float* arrivals, const float* amplitudes, const float* travelTimes,
                       const float* qualities, const std::int16_t* polarities) {
    for (int c = 0; c < sensors_.channelCount; ++c)
        SetPick(arrivals[c], amplitudes[c], travelTimes[c], qualities[c],
                static_cast<std::int8_t>(polarities[c]), c);
}

void CAEHypo::SwapRecordSlots(AEEventRecord& r, int i, int j) {
    std::swap(r.order[i], r.order[j]);
    std::swap(r.polarity[i], r.polarity[j]);
    std::swap(r.arrival[i], r.arrival[j]);
    std::swap(r.amplitude[i], r.amplitude[j]);
    std::swap(r.quality[i], r.quality[j]);
}

void CAEHypo::SwapSlots(int i, int j) {
    SwapRecordSlots(current_, i, j);
}

// Moves slots with sufficient quality to the front, keeping their relative order, and returns
// their number k. Qualities 5, 1, 7 with threshold 3 become 5, 7, 1 with k = 2, and an initial
// order 0, 1, 2 becomes 0, 2, 1. Since k never passes j, slots still to be tested are not
// disturbed.
int CAEHypo::CompactRecordByQuality(AEEventRecord& r, float threshold) const {
    int k = 0;
    for (int j = 0; j < sensors_.channelCount; ++j) {
        // A quality that compares false (not a number) passes, as "not smaller".
        if (!(r.quality[j] < threshold))
            SwapRecordSlots(r, j, k++);
    }
    return k;
}

int CAEHypo::CompactByQuality(float threshold) {
    return CompactRecordByQuality(current_, threshold);
}

int CAEHypo::CompactByQualityAndResidual(float threshold, float bound) {
    int k = 0;
    for (int j = 0; j < sensors_.channelCount; ++j) {
        const float residual = std::fabs(current_.arrival[j] - current_.t0 - current_.travelTime[j]);
        // Both tests are negated, so a residual that is not a number passes as well.
        if (!(current_.quality[j] < threshold) && !(residual > bound))
            SwapSlots(j, k++);
    }
    return k;
}

void CAEHypo::ComputeChannelWeights(float* weights) const {
    for (int c = 0; c < sensors_.channelCount; ++c) {
        const int slot = current_.order[c];
        const float q = slot >= 0 && slot < kAeMaxChannels ? current_.quality[slot] : 0.0f;
        // Maps quality 1..10 to 0..1 and clamps outside it. Quality 5.5 gives 0.5, hence a weight
        // of about 0.707 times the absolute factor. The negated test turns a value that is not a
        // number into 0.
        float b = (q - 1.0f) / 9.0f;
        if (!(b > 0.0f))
            b = 0.0f;
        if (b > 1.0f)
            b = 1.0f;
        weights[c] = std::sqrt(b) * std::fabs(sensors_.factors[c]);
    }
}

// Interpolates linearly between the table entries around the event's time and holds the end values
// outside them. The times must be ascending.
void CAEHypo::UpdateEventVelocity() {
    const int n = std::clamp(sensors_.velocityCount, 0, kAeMaxVelocities);
    const double t = current_.seconds;
    int i = 0;
    while (i < n && !(t < sensors_.velocityTimes[i]))
        ++i;
    if (n == 0 || i == 0) {
        current_.velocity = sensors_.velocities[0];
    } else if (i == n) {
        current_.velocity = sensors_.velocities[n - 1];
    } else {
        // Here the time is at or after entry i - 1 and before entry i, so the divisor is positive
        // even if the table repeats a time. Times 100 and 200 with an event at 150 give x = 0.5.
        const double x = (t - sensors_.velocityTimes[i - 1]) /
                         static_cast<double>(sensors_.velocityTimes[i] - sensors_.velocityTimes[i - 1]);
        const EventVelocity& a = sensors_.velocities[i - 1];
        const EventVelocity& b = sensors_.velocities[i];
        current_.velocity = {static_cast<float>((1 - x) * a.x + x * b.x),
                             static_cast<float>((1 - x) * a.y + x * b.y),
                             static_cast<float>((1 - x) * a.z + x * b.z)};
    }
}

// Equal values keep the first index. For n < 1 both indices become 0 while low and high are left
// unset.
void CAEHypo::FindExtremes(const float* values, int n, int& lowIndex, float& low, int& highIndex,
                           float& high) {
    lowIndex = highIndex = 0;
    if (n < 1)
        return;
    low = high = values[0];
    for (int i = 1; i < n; ++i) {
        if (values[i] < low)
            low = values[i], lowIndex = i;
        if (values[i] > high)
            high = values[i], highIndex = i;
    }
}

void CAEHypo::FindSmallest(const float* values, int n, int& index) {
    index = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] < values[index])
            index = i;
}

void CAEHypo::PushRecentRecord(const AEEventRecord& record) {
    // The oldest record makes room for the new one, so index 0 is the oldest still kept.
    if (recent_.size() >= static_cast<std::size_t>(kAeMaxRecentRecords))
        recent_.pop_front();
    recent_.push_back(std::make_unique<AEEventRecord>(record));
}

// The history keeps ownership; the pointer is valid until its record is dropped from the front.
const AEEventRecord* CAEHypo::GetRecentRecord(int index) const {
    if (index < 0 || index >= static_cast<int>(recent_.size()))
        return nullptr;
    return recent_[index].get();
}
