#pragma once
// The utility panel's grid as far as the waveform window's panes reach it so far: after the user
// re-places the shown window with the mouse, a pane hands the record's display settings to the
// panel's "Opt, A/D" sheet. Until the panel's sheets are built it keeps each hand-over's direction,
// so that what the panes ask of it can be seen.

#include <vector>

class CGridUtility {
public:
    // Sheet 0 and the target's display settings: toRecord set, the cells into the record; clear, the
    // record into the cells. Answers 1.
    int SyncDisplay(int toRecord) {
        syncDirections.push_back(toRecord);
        return 1;
    }

    std::vector<int> syncDirections;
};
