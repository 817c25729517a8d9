#pragma once
// The utility panel as the acquisition control's host: timers 1 to 3 of the panel, the cells of the
// options sheet (whatever sheet is shown), the document's views and saves, and the panel's thread
// for the device's notifications.

#include "acquisition/ui/grid_utility.h"

class CGridUtility::AdcHost : public AcquisitionHost {
public:
    explicit AdcHost(CGridUtility& grid) : grid_(grid) {}

    QZ_WaveAD* Device() override;
    void StartTimer(int id, int ms) override { grid_.SetTimer(id, ms); }
    void StopTimer(int id) override { grid_.KillTimer(id); }
    bool IsTimerRunning(int id) const override { return grid_.IsTimerRunning(id); }
    void WaitMs(int ms) override;
    double CellNumber(int col, int row) override;
    std::string CellText(int col, int row) override;
    int CellChoice(int col, int row) override;
    void SetCellText(int col, int row, const std::string& text) override;
    void SetCellPicture(int col, int row, int picture) override;
    void SetCheck(int col, int row, int state) override;
    void SetCellEditable(int col, int row) override;
    bool SyncDisplay(int toRecord) override { return grid_.SyncDisplay(toRecord) != 0; }
    void UpdateViews(long hint) override { grid_.UpdateViews(static_cast<ViewUpdateHint>(hint)); }
    void ResetView() override;
    bool SaveEvent(const std::string& path) override;
    std::string AskSwitchSetupPath() override;
    void Post(std::function<void()> task) override;

private:
    CGridUtility& grid_;
};
