#pragma once
// "Load SONIC data file" (template 5160): reads the header of a borehole sonic log (".org", or ".hed"
// with its ".WFM"), shows it, takes the receiver pairs, the depth range and the skip, and on OK
// extracts the chosen waveforms and saves them under the new file's name (".txt" as text, anything
// else as SEG-2). The pair boxes stay hidden until a header is read.

#include "formats/sonic.h"
#include "platform/qt/template_dialog.h"

#include <array>
#include <string>

// The values the dialog exchanges with its controls, with their ranges.
struct SonicDialogValues {
    std::string headerText;
    std::array<int, 6> pairFlags = {1, 0, 0, 0, 0, 0};
    float startDepth = 0.0f; // m, 0 .. 10000
    float endDepth = 0.0f;   // m, 0 .. 10000
    int skip = 1;            // 1 .. 100
    int traceCount = 0;
    std::string outputPath; // at most 256 characters
};
void ExchangeSonicValues(platform::DataExchange& dx, SonicDialogValues& v);

class CDlgSonic : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kLoad = 1050;
    static constexpr int kHeaderText = 2810;
    static constexpr int kFirstPair = 1551; // 1551 .. 1556
    static constexpr int kStartDepth = 2790;
    static constexpr int kEndDepth = 2800;
    static constexpr int kSkip = 2830;
    static constexpr int kTraces = 2840;
    static constexpr int kNewFile = 1060;
    static constexpr int kOutputPath = 2820;
    static constexpr const char* kLoadTitle = "Load Sonic Data File";
    static constexpr const char* kLoadFilter = "Sonic data file(*.org;*.hed)|*.org;*.hed|All Files(*.*)|*.*|";
    static constexpr const char* kSaveTitle = "Save to";
    static constexpr const char* kSaveFilter = "Seg2 data file(*.sg2)|*.sg2|Text File(*.txt)|*.txt|";
    static constexpr const char* kNoOutputMessage = "You must specify a new file!";
    static constexpr const char* kTooManyTracesMessage = "Too many traces!";

    explicit CDlgSonic(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    // Button 1050: the source asked for and its header read (".org" by the name's last three
    // characters in any case, anything else as ".hed"); a file that is not a sonic log changes nothing.
    void OnLoad();
    // Reads the header of the source at path and shows it; false, nothing changed, when it is not one.
    bool LoadSource(const std::string& path);
    // Button 1060: the output file asked for.
    void OnNewFile();
    // The check boxes: the checked pairs counted, then the traces.
    void UpdateTraceCount();
    // The depth and skip edits: the traces recounted with the pairs of the last count.
    void OnDepthOrSkipChange();

    // True once OK has extracted and written the output file.
    bool Written() const { return written_; }
    const SonicLogHeader& Header() const { return header_; }

    std::string sourcePath;
    SonicDialogValues values;
    int checkedPairs = 0;

protected:
    void OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id) override;

private:
    // The control values into the members without a word; false (members unchanged) when one does
    // not read.
    bool TakeValuesQuietly();
    void Recount();
    void ShowPairBoxes();

    SonicLogHeader header_;
    bool written_ = false;
};
