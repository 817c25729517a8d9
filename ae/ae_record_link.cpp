/*
 * Copies events between the engine's AEEventRecord and the interface's AEEventValues, and passes
 * the locator calls on to one CAEHypo. Calls go through hypo_, whether the engine belongs to the
 * caller or to own_. SetEvent and SetPick change the engine's current record, Locate works on that
 * record, and StoreEvent writes it to the event file. Slot and sensor indices are checked here
 * because the engine does not check them.
 */
#include "ae/ae_record_link.h"

#include <algorithm>

// Not every field has a counterpart: amplitudeMeasure, the mechanism results and recordNumber, for
// example, are not carried. The loop stops at the shorter of the two array sizes, so neither side
// is overrun.
AEEventValues EventValuesOf(const AEEventRecord& r) {
    AEEventValues v;
    v.year = r.year;
    v.month = r.month;
    v.day = r.day;
    v.hour = r.hour;
    v.minute = r.minute;
    v.second = r.second;
    v.M = r.M;
    v.seconds = r.seconds;
    v.microseconds = r.microseconds;
    v.magnitude = r.magnitude;
    v.x = r.x;
    v.y = r.y;
    v.z = r.z;
    v.t0 = r.t0;
    v.dX = r.dX;
    v.dY = r.dY;
    v.dZ = r.dZ;
    v.type = r.type;
    v.CC = r.CC;
    v.snr1 = r.snr1;
    v.snr2 = r.snr2;
    v.V[0] = r.velocity.x;
    v.V[1] = r.velocity.y;
    v.V[2] = r.velocity.z;
    for (int k = 0; k < kAEEventEntries && k < kAeMaxChannels; ++k) {
        v.arrival[k] = r.arrival[k];
        v.quality[k] = r.quality[k];
        v.amplitude[k] = r.amplitude[k];
        v.travelTime[k] = r.travelTime[k];
        v.polarity[k] = r.polarity[k];
        v.order[k] = r.order[k];
    }
    return v;
}

// Fields without a counterpart keep what r already held. Storing values read from another record
// therefore leaves r's own mechanism and recordNumber in place.
void StoreEventValues(const AEEventValues& v, AEEventRecord& r) {
    r.year = v.year;
    r.month = v.month;
    r.day = v.day;
    r.hour = v.hour;
    r.minute = v.minute;
    r.second = v.second;
    // M is wider in the values than in the record's signed byte; 200 is stored as 127 instead of
    // wrapping to a negative count.
    r.M = static_cast<std::int8_t>(std::clamp(v.M, -128, 127));
    r.seconds = v.seconds;
    r.microseconds = v.microseconds;
    r.magnitude = v.magnitude;
    r.x = v.x;
    r.y = v.y;
    r.z = v.z;
    r.t0 = v.t0;
    r.dX = v.dX;
    r.dY = v.dY;
    r.dZ = v.dZ;
    r.type = static_cast<std::uint8_t>(v.type);
    r.CC = v.CC;
    r.snr1 = v.snr1;
    r.snr2 = v.snr2;
    r.velocity = {v.V[0], v.V[1], v.V[2]};
    for (int k = 0; k < kAEEventEntries && k < kAeMaxChannels; ++k) {
        r.arrival[k] = v.arrival[k];
        r.quality[k] = v.quality[k];
        r.amplitude[k] = v.amplitude[k];
        r.travelTime[k] = v.travelTime[k];
        r.polarity[k] = v.polarity[k];
        r.order[k] = v.order[k];
    }
}

// own_ stays null here, so the destructor leaves the caller's engine alone.
AEHypoLocator::AEHypoLocator(CAEHypo& hypo) : hypo_(&hypo) {}

// own_ is declared before hypo_ and so is initialised first; swapping the two members would make
// hypo_ read an unset pointer.
AEHypoLocator::AEHypoLocator() : own_(std::make_unique<CAEHypo>()), hypo_(own_.get()) {}

AEHypoLocator::~AEHypoLocator() = default;

// Passing false also makes the engine open or create the event file beside the pad, so a false
// result can mean that the user declined this.
bool AEHypoLocator::ReadPad(const std::string& path) {
    return hypo_->ReadPad(path, false) != 0;
}

bool AEHypoLocator::HasSensorSet() const {
    return hypo_->GetChannelCount() > 0;
}

int AEHypoLocator::GetSensorCount() const {
    return std::min(hypo_->GetChannelCount(), kAeMaxSensors);
}

// The bound is the array capacity of 144, not the channel count: with 8 channels, index 10 still
// returns the position stored there.
void AEHypoLocator::GetSensorPosition(int i, double xyz[3]) const {
    if (i < 0 || i >= kAeMaxSensors) {
        xyz[0] = xyz[1] = xyz[2] = 0.0;
        return;
    }
    const Point3D& p = hypo_->GetSensorPosition(i);
    xyz[0] = p.x;
    xyz[1] = p.y;
    xyz[2] = p.z;
}

std::string AEHypoLocator::GetSensorName(int i) const {
    return i >= 0 && i < kAeMaxSensors ? hypo_->GetSensorSet()->names[i] : std::string();
}

float AEHypoLocator::GetSensorFactor(int i) const {
    return i >= 0 && i < kAeMaxSensors ? hypo_->GetSensorFactors()[i] : 0.0f;
}

float AEHypoLocator::GetSensorConversion(int i) const {
    return i >= 0 && i < kAeMaxSensors ? hypo_->GetSensorSet()->conversion[i] : 0.0f;
}

int AEHypoLocator::GetSensorAdChannel(int i) const {
    return i >= 0 && i < kAeMaxSensors ? hypo_->GetSensorSet()->adChannels[i] : -1;
}

TriggerSettings* AEHypoLocator::GetTriggerSettings() {
    return &hypo_->GetSensorSet()->trigger;
}

int AEHypoLocator::GetLocationMethod() const {
    return hypo_->GetLocationOptions()->mode;
}

int AEHypoLocator::GetPickingParameter() const {
    return hypo_->GetLocationOptions()->RORDER;
}

AEEventValues AEHypoLocator::GetEvent() const {
    return EventValuesOf(*hypo_->GetEventRecord());
}

void AEHypoLocator::SetEvent(const AEEventValues& event) {
    StoreEventValues(event, *hypo_->GetEventRecord());
}

void AEHypoLocator::ClearEvent() {
    *hypo_->GetEventRecord() = AEEventRecord{};
}

void AEHypoLocator::SetPick(float arrival, float amplitude, float travelTime, float quality,
                            std::int8_t polarity, int channel) {
    // The engine does not check its slots.
    if (channel >= 0 && channel < kAeMaxChannels)
        hypo_->SetPick(arrival, amplitude, travelTime, quality, polarity, channel);
}

// Reference -1 selects the earliest arrival. The residual array needs 128 entries, one per slot.
int AEHypoLocator::Locate(float* residuals) {
    return hypo_->Locate(residuals, -1);
}

// Despite the parameter's name, the engine writes six travel times into the array.
int AEHypoLocator::LocateByOppositePairs(float* residuals) {
    return hypo_->LocateByOppositePairs(residuals);
}

bool AEHypoLocator::IsEventFileOpen() const {
    return hypo_->HasEventFile();
}

// Reading into a local record leaves the engine's current event as it was, and out changes only on
// success.
bool AEHypoLocator::ReadEventRecord(int n, AEEventValues& out) {
    AEEventRecord r;
    if (!hypo_->GetAEH(n, &r))
        return false;
    out = EventValuesOf(r);
    return true;
}

// With true, the engine returns 0 without writing when the record carries the protection bit.
int AEHypoLocator::StoreEvent(int n) {
    return hypo_->PutAEH(n, true);
}

void InstallAEHypoLocatorFactory() {
    SetAELocatorFactory([]() -> std::unique_ptr<AELocator> { return std::make_unique<AEHypoLocator>(); });
}
