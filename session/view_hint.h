#pragma once
// The update hint: a bit set with one bit per receiving pane. The document sends it to every view
// (no sending view, no hint object); a pane acts when the hint is 0 or holds its bit, the graph view
// only on its own bit. The framework's initial update of a view is an update with hint 0.
//
// The record session answers one of these for every edit, and kHintNone when no view needs telling.

enum ViewUpdateHint : long {
    // Nothing to send: the edit failed, or its command updates no view. Never sent to a view; test a
    // hint against it, never as a truth value (kHintAll is 0).
    kHintNone = -1,
    // Every view.
    kHintAll = 0,

    // The panes' own bits.
    kHintWaves = 0x1,          // CWavesView: extents, cached picture, redraw, "Wave" tab in front
    kHintSpectrum = 0x2,       // CSpectrumView: spectra again, redraw
    kHintCompare = 0x4,        // CCompView: redraw
    kHintTrace = 0x8,          // CTraceView: redraw
    kHintTrace3 = 0x10,        // CTrace3View: redraw
    kHintTrace3Window = 0x20,  // CTrace3View: its window to the particle-motion position
    kHintMotion = 0x40,        // CMotionView: redraw
    kHint2Dary = 0x80,         // C2DaryView: redraw
    kHintTraceHeader = 0x100,  // header grid: the selected trace's rows (trace mode)
    kHintFileHeader = 0x200,   // header grid: the file-header rows (file mode)
    kHintWavelet = 0x400,      // CWLTView: redraw
    kHintGraph = 0x800,        // CGraphView: re-render (not on hint 0)
    kHintMotionForm = 0x1000,  // CFrmVwMotion: controls from MotionSettings
    kHintDataChanged = 0x4000, // header grid rebuilt; with kHintSpectrum the record counts an edit

    // What the commands send, by the values the panes have always been sent.
    kHintFiltered = kHintWaves | kHintSpectrum | kHintTrace,               // 0xb = 11: filtering
    kHintCompareEdit = kHintWaves | kHintCompare | kHintTraceHeader,       // 0x105 = 261: comparison pane
    kHintTracesChanged = kHintWaves | kHintTrace | kHintTraceHeader,       // 0x109 = 265: trace edits
    kHintSelectionChanged = kHintSpectrum | kHintTrace | kHintTraceHeader, // 0x10a = 266: another trace
    kHintTraceEdit = kHintWaves | kHintCompare | kHintTrace | kHintTraceHeader, // 0x10d = 269: trace pane
    kHintShootingMark = kHintTrace | kHintTraceHeader | kHintFileHeader,        // 0x308 = 776
    kHintRecordChanged = kHintShootingMark | kHintWaves, // 0x309 = 777: new record, picks, location, undo
    kHintSpectrumDataChanged = kHintSpectrum | kHintDataChanged, // 0x4002: the panel's spectrum rows
    kHintMotionApply = kHintTrace3 | kHintMotion,                 // 0x50: the motion form's "&OK"
    kHintMotionEdit = kHintMotionForm | kHintMotion | kHintTrace3, // 0x1050: motion commands
    kHintMotionWindowDrag = kHintMotionEdit | kHint2Dary,          // 0x10d0 = 4304: strip drag released
};

constexpr ViewUpdateHint operator|(ViewUpdateHint a, ViewUpdateHint b) {
    return static_cast<ViewUpdateHint>(static_cast<long>(a) | static_cast<long>(b));
}

// Whether a pane of that bit acts on the hint.
inline bool HintReaches(long hint, long bit) {
    return hint == 0 || (hint & bit) != 0;
}
