// The session's picks and AE location: the mouse pick, automatic picking, locating the shown
// window's event and the AE record's own files.
#include "session/record_session.h"

#include "ae/ae_hypo.h"
#include "ae/ae_record_link.h"
#include "core/text.h"
#include "formats/ae_locator.h"
#include "formats/ae_record.h"
#include "platform/status.h"
#include "wave/auto_pick.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The set-up's specimen shape that locates straight from the shown window ("D-DIA").
constexpr int kShapeDDia = 10;

} // namespace

// Sets the pick first and then measures the amplitude at the same sample. Either output may be
// null; without a selected trace both stay untouched.
ViewUpdateHint RecordSession::PickSelectedTrace(std::int64_t sample, float* amplitude, float* delay) {
    return Edit(kHintRecordChanged, [&] {
        QZ_WaveTrace* t = GetSelectedTrace();
        if (!t)
            return false;
        const int index = static_cast<int>(sample);
        t->SetPickP(index, 10.0f);
        float td = 0.0f;
        const float a = MeasurePickAmplitude(*t, index, &td);
        if (amplitude)
            *amplitude = a;
        if (delay)
            *delay = td;
        return true;
    });
}

ViewUpdateHint RecordSession::LocateFromPicks() {
    QZ_WaveDataAE* ae = GetAeRecord();
    AELocator* locator = GetRecordLocator();
    if (!locator)
        return kHintNone;
    return Edit(kHintRecordChanged, [&] {
        // Only this kind of locator has these options; for others the cast gives null and the
        // block is skipped. They are set before LocateFromPicks so that they apply to this run.
        if (auto* hypo = dynamic_cast<AEHypoLocator*>(locator)) {
            LocationOptions* o = hypo->GetHypo().GetLocationOptions();
            o->mode = 5;
            o->nx = o->ny = o->nz = 50;
            o->hDim = 0.5f;
            o->minQuality = 2.0f;
        }
        ae->LocateFromPicks(false);
        return true;
    });
}

// Copies the traces' picks into the locator's event, channel by channel. It needs a target and
// picks already set on the traces, since the amplitude is measured at each trace's present P pick.
// Callers go in only while the event file is open.
void RecordSession::StorePicks(AELocator& locator) {
    QZ_WaveData& d = *target_;
    // As many channels as the set-up has sensors and its event record has slots.
    const int n = std::min({d.GetTraceCount(), locator.GetSensorCount(), kAEEventEntries});
    for (int i = 0; i < n; ++i) {
        QZ_WaveTrace& t = *d.GetTrace(i);
        double r[3];
        locator.GetSensorPosition(i, r);
        // The set-up's sensor position replaces the receiver position the trace had.
        t.SetReceiverXyz(r[0], r[1], r[2]);
        float delay = 0.0f;
        const float amplitude = MeasurePickAmplitude(t, t.GetPickP(), &delay);
        // The sign of the sensor factor is dropped, so a factor of -2 with a signal-to-noise ratio
        // of 5 gives a quality of 10.
        const float quality = std::fabs(locator.GetSensorFactor(i)) * static_cast<float>(t.GetSnRatio());
        locator.SetPick(static_cast<float>(t.GetPickTimeP()), amplitude, 0.0f, quality,
                        static_cast<std::int8_t>(std::clamp(t.GetPolarity(), -1, 1)), i);
    }
}

// Picks every trace within the shown window, then hands the picks to the locator if its event file
// is open. Picking comes first because StorePicks reads its results.
void RecordSession::PickShownWindow() {
    QZ_WaveData& d = *target_;
    const WaveDisplay& w = *d.GetDisplay();
    // With a reducing velocity each trace has its own starting sample, so the traces are picked
    // one by one; a velocity near zero means a common window and would also spoil the division
    // below.
    if (std::fabs(w.reduceVelocity) > 0.001f) {
        for (int i = 0; i < d.GetTraceCount(); ++i) {
            QZ_WaveTrace& t = *d.GetTrace(i);
            const double dt = t.GetSampleInterval();
            // A distance of 300 at velocity 3000 and interval 0.001 moves the start by 100
            // samples. With a time scale of 100 the next line takes off 20, leaving 80. A negative
            // result becomes 0, so no search starts before the shown window.
            int shift = dt > 0 ? static_cast<int>(t.SourceDistance() / w.reduceVelocity / dt) : 0;
            shift -= static_cast<int>(2000.0f / w.timeScale);
            shift = std::max(shift, 0);
            PickArAic(t, static_cast<int>(w.firstSample) + shift, static_cast<int>(w.sampleCount));
        }
    } else {
        ::AutoPick(d, static_cast<int>(w.firstSample), static_cast<int>(w.sampleCount));
    }
    if (AELocator* locator = GetRecordLocator(); locator && locator->IsEventFileOpen())
        StorePicks(*locator);
}

ViewUpdateHint RecordSession::AutoPickup() {
    return Edit(kHintWaves, [&] {
        PickShownWindow();
        return true;
    });
}

// Locates the event in the shown window, dates it from the file header and marks the traces with
// the result. The order is fixed: the locator must have finished before its event is read, and the
// event must be set before it is stored.
ViewUpdateHint RecordSession::LocateEvent(bool autoSave, ViewUpdateHint* pickupHint) {
    QZ_WaveDataAE* ae = GetAeRecord();
    AELocator* locator = GetRecordLocator();
    // Cleared before any return, so the caller sees a pick hint only when picking really took
    // place.
    if (pickupHint)
        *pickupHint = kHintNone;
    if (!locator)
        return kHintNone;
    return Edit(kHintRecordChanged, [&] {
        const WaveDisplay& w = *ae->GetDisplay();
        const std::int64_t first = w.firstSample;
        const std::int64_t count = w.sampleCount;
        auto* hypo = dynamic_cast<AEHypoLocator*>(locator);
        // This shape is located straight from the sample range, without PickShownWindow, so
        // pickupHint stays at kHintNone.
        if (hypo && hypo->GetHypo().GetSensorSet()->shape == kShapeDDia) {
            ae->LocateHypocenter(static_cast<int>(first), static_cast<int>(first + count), 1, autoSave);
        } else {
            PickShownWindow();
            if (pickupHint)
                *pickupHint = kHintWaves;
            if (locator->IsEventFileOpen())
                StorePicks(*locator);
            float residuals[kAEEventEntries] = {};
            locator->Locate(residuals);
        }
        // A local copy is changed, and SetEvent below hands it back to the locator.
        AEEventValues e = locator->GetEvent();
        const FileHeader& f = *ae->GetFileHeader();
        // The zeros remain for any part of the text that does not parse.
        int date[3] = {0, 0, 0}, time[3] = {0, 0, 0};
        std::sscanf(HeaderText(f.ACQUISITION_DATE).c_str(), "%d/%d/%d", &date[0], &date[1], &date[2]);
        std::sscanf(HeaderText(f.ACQUISITION_TIME).c_str(), "%d:%d:%d", &time[0], &time[1], &time[2]);
        // The year must fit 8 bits: 2009 is kept as 109, whereas a plain cast would leave 217.
        // Smaller years pass unchanged.
        if (date[0] > 1900)
            date[0] -= 1900;
        e.year = static_cast<std::uint8_t>(date[0]);
        e.month = static_cast<std::uint8_t>(date[1]);
        e.day = static_cast<std::uint8_t>(date[2]);
        e.hour = static_cast<std::uint8_t>(time[0]);
        e.minute = static_cast<std::uint8_t>(time[1]);
        e.second = static_cast<std::uint8_t>(time[2]);
        e.seconds = static_cast<std::int32_t>(f.TIME_SEC_USEC[0]);
        e.microseconds = static_cast<std::int32_t>(f.TIME_SEC_USEC[1]);
        locator->SetEvent(e);
        if (e.M > 0) {
            // The event record has slots for kAEEventEntries channels; traces beyond them get nothing.
            const int n = std::min(ae->GetTraceCount(), kAEEventEntries);
            // order[i] names the trace that travelTime[i] belongs to, so both are read with the
            // same i. With M = 6 and 8 traces, the first six in that order get STACK 1 and the
            // other two 0. A t0 of 0.012 and a travel time of 0.003 put the model arrival at
            // 0.015.
            for (int i = 0; i < n; ++i) {
                QZ_WaveTrace* t = ae->GetTrace(e.order[i]);
                if (!t)
                    continue;
                t->SetModelArrival(e.t0 + e.travelTime[i]);
                t->GetHeader().STACK = static_cast<std::int16_t>(i < e.M ? 1 : 0);
            }
            SetHeaderText(ae->GetFileHeader()->COMMENTS,
                          Format("Located M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f", e.M,
                                 static_cast<double>(e.t0), static_cast<double>(e.x),
                                 static_cast<double>(e.y), static_cast<double>(e.z)));
        }
        if (autoSave)
            locator->StoreEvent(ae->GetEventNumber());
        return true;
    });
}

ViewUpdateHint RecordSession::MaskShootingTrace() {
    QZ_WaveDataAE* ae = GetAeRecord();
    if (!ae || !GetRecordLocator())
        return kHintNone;
    return Edit(kHintShootingMark, [&] {
        const int selected = selectedTrace_;
        ae->ApplyEventRecord(selected);
        // The index counts from 0 and the texts from 1, so index 4 gives "SHOOTING: 05". The note
        // is set before the save so that the file carries it.
        ae->SetNote(Format("SHOOTING: %02d", selected + 1));
        std::string name = ae->GetPathName();
        // Only the last three characters are replaced and the dot stays: "run1.sg2" becomes
        // "run1.s05".
        name = name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + Format("s%02d", selected + 1);
        ae->SaveAs(name, 1, 0, 0);
        return true;
    });
}

bool RecordSession::LoadPad(const std::string& path) {
    QZ_WaveDataAE* ae = GetAeRecord();
    return ae && ae->LoadPad(path);
}

// Applies the event record to each file of the series, starting with the current one, and saves it
// in place before moving on. It ends when NextRecord has nothing further.
void RecordSession::TransformAeHypo(const SeriesProgress& progress) {
    for (;;) {
        // Fetched on every pass, since NextRecord may put another record in place; one that is not
        // an AE record ends the walk.
        QZ_WaveDataAE* ae = GetAeRecord();
        if (!ae)
            return;
        const std::string path = ae->GetPathName();
        platform::SetStatusText(path, 0);
        ae->ApplyEventRecord(-1);
        ae->SaveInPlace(1);
        // The callback is optional and runs after the save, with the name taken before moving on.
        if (progress)
            progress(path);
        if (NextRecord() == kHintNone)
            return;
    }
}
