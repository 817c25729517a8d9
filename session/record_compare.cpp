// The session's edits of the comparison pane: picks taken from the reference trace or placed by
// hand, the pick's weight, the relative amplitude and the reference waveform taken off the selected
// trace.
#include "session/record_session.h"

#include "wave/trace_compare.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <functional>

namespace {

// The reference's P pick moved from the reference window onto the selection, S/N ratio 10.
void PlaceMatchedPick(QZ_WaveTrace& selected, const QZ_WaveTrace& reference, std::int64_t selectionStart,
                      int referenceStart) {
    // Keeps the pick's offset within the window: a reference pick at 1200 in a window from 1000
    // lands at 5200 when the selection starts at 5000.
    const std::int64_t pick = selectionStart + (reference.GetPickP() - referenceStart);
    selected.SetPickP(static_cast<int>(pick), 10.0f);
    selected.SetSnRatio(10.0);
}

} // namespace

// Without a reference record the compare trace stands in. Callers must test the result for null.
QZ_WaveTrace* RecordSession::GetReferenceTrace() const {
    if (!reference_)
        return GetCompareTrace();
    // A reference record with no trace at the selected index has no reference trace.
    if (selectedTrace_ >= reference_->GetTraceCount())
        return nullptr;
    return reference_->GetTrace(selectedTrace_);
}

// Returning false from the edit function means nothing was changed, here because one of the two
// traces is missing.
ViewUpdateHint RecordSession::MatchReferencePick(int referenceStart) {
    return Edit(kHintCompareEdit, [&] {
        QZ_WaveTrace* s = GetSelectedTrace();
        const QZ_WaveTrace* r = GetReferenceTrace();
        if (!s || !r)
            return false;
        PlaceMatchedPick(*s, *r, GetDisplay()->compareFirst, referenceStart);
        return true;
    });
}

ViewUpdateHint RecordSession::TakeReferencePick(int referenceStart, double ratio) {
    return Edit(kHintTraceHeader, [&] {
        QZ_WaveTrace* s = GetSelectedTrace();
        const QZ_WaveTrace* r = GetReferenceTrace();
        if (!s || !r)
            return false;
        PlaceMatchedPick(*s, *r, GetDisplay()->compareFirst, referenceStart);
        // Must follow PlaceMatchedPick, which sets the ratio to 10; the reference's own ratio
        // replaces that value.
        s->SetSnRatio(r->GetSnRatio());
        s->SetAmpPickup(ratio);
        return true;
    });
}

// The sample is already an index in the selected trace, so no window offset is applied and no
// reference is needed.
ViewUpdateHint RecordSession::PlaceComparePick(std::int64_t sample) {
    return Edit(kHintCompareEdit, [&] {
        QZ_WaveTrace* s = GetSelectedTrace();
        if (!s)
            return false;
        s->SetPickP(static_cast<int>(sample), 10.0f);
        s->SetSnRatio(10.0);
        return true;
    });
}

// The weight is stored as the trace's S/N ratio; the pick's position stays as it is.
ViewUpdateHint RecordSession::SetPickWeight(double snRatio) {
    return Edit(kHintWaves | kHintCompare, [&] {
        QZ_WaveTrace* s = GetSelectedTrace();
        if (!s)
            return false;
        s->SetSnRatio(snRatio);
        return true;
    });
}

// Sets the same value that TakeReferencePick stores with a pick, but leaves pick and S/N ratio
// alone.
ViewUpdateHint RecordSession::SetRelativeAmplitude(double ratio) {
    return Edit(kHintTraceHeader, [&] {
        QZ_WaveTrace* s = GetSelectedTrace();
        if (!s)
            return false;
        s->SetAmpPickup(ratio);
        return true;
    });
}

ViewUpdateHint RecordSession::RemoveWavesUsingReference(int referenceStart) {
    return Edit(kHintWaves | kHintCompare, [&] {
        QZ_WaveTrace* s = GetSelectedTrace();
        const QZ_WaveTrace* r = GetReferenceTrace();
        if (!s || !r)
            return false;
        const WaveDisplay& d = *GetDisplay();
        // The length comes from the selection, with compareEnd exclusive: 5000 to 5400 handles 400
        // samples, read in the reference from referenceStart. The helper's result decides whether
        // the edit counts as made.
        return RemoveScaledReference(*s, d.compareFirst, *r, referenceStart, d.compareEnd - d.compareFirst);
    });
}

// Requires a reference record; the compare trace that GetReferenceTrace falls back on is not
// accepted here. It moves only the display and does not go through Edit.
bool RecordSession::ShowReferencePick() {
    const QZ_WaveTrace* r = reference_ ? GetReferenceTrace() : nullptr;
    if (!r || !GetDisplay())
        return false;
    // Leaves 50 samples of lead before the pick, stopping at the trace start: a pick at 1200 shows
    // from 1150, one at 30 from 0.
    GetDisplay()->firstSample = std::max(r->GetPickP() - 50, 0);
    return true;
}
