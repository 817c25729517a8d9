#pragma once
// "Filter design" (template 5120): the Butterworth filter's type and band edges, modeless beside the
// spectrum page. "FILT" takes the values from the controls and, when they pass, sends "Create filter"
// through the command route, so that the active view designs the document's filter; with another
// page in front nothing answers it. The edits shown follow the filter type.

#include "platform/qt/modeless_dialog.h"

// The values the dialog exchanges with its controls, with their ranges.
struct FftDialogValues {
    float ap = 0.5f; // pass-band tolerance, 0 .. 0.5
    float as = 5.0f; // stop-band tolerance, 1 .. 20
    float fH = 0.0f; // Hz, each 0 .. 10000
    float fL = 0.0f;
    float fP = 0.0f;
    float fS = 0.0f;
    int type = 0; // 0 Low-Pass, 1 High-Pass, 2 Band-Pass, 3 Band-Stop
};
void ExchangeFftValues(platform::DataExchange& dx, FftDialogValues& v);

// Which band edges a filter type uses: fP only for High-Pass, fL for all but Low-Pass, fH and fS
// for all but High-Pass.
struct FftEditsShown {
    bool fP = false;
    bool fL = false;
    bool fH = false;
    bool fS = false;
};
FftEditsShown FftEditsForType(int type);

class CDlgFft : public platform::ModelessDialog {
    Q_OBJECT

public:
    static constexpr int kAp = 3020;
    static constexpr int kAs = 3030;
    static constexpr int kFH = 3040;
    static constexpr int kFL = 3050;
    static constexpr int kFP = 3060;
    static constexpr int kFS = 3070;
    static constexpr int kFilt = 1080;
    static constexpr int kLabelOffset = 1; // each edit's label: its id + 1
    static constexpr int kType = 1630;

    explicit CDlgFft(QWidget* owner = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    FftDialogValues values;

protected:
    void OnInitDialog() override;
    // "FILT": the values from the controls; when they pass, "Create filter" along the route.
    void OnCommand(int id) override;

private:
    void ShowEditsForType();
};
