#pragma once
// The "Utilities" pane of the waveform window: the utility panel's grid (control id 1234) filling
// the pane. The sheets are built once, at the pane's initial update; document updates leave them
// as they are. File > Print, print directly and Print Preview print the panel's current sheet.

#include "acquisition/ui/grid_utility.h"
#include "tables/ui/grid_pane.h"

class CGridUtiView : public GridPane {
    Q_OBJECT

public:
    CGridUtiView();
    ~CGridUtiView() override;

    CGridUtility* GetGrid() { return &static_cast<CGridUtility&>(Model()); }

    // The framework's initial update, then the sheets.
    void OnInitialUpdate() override;
    // Updates leave the panel alone.
    void OnUpdate(platform::View* sender, long hint) override;
};
