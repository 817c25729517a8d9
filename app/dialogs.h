#pragma once
// The small dialogs through which the shell's commands ask for parameters. Each is built from its
// template in resources/ and shown with DoModal; its members are public, set before DoModal and read
// after it. OK (1) stores the fields when every value passes its check; Cancel (2) stores nothing.

#include "platform/qt/template_dialog.h"

#include <QTimer>

#include <cstdint>
#include <string>

// The Add trace dialog (template 5090): two trace numbers 0 .. 1023, a factor S and the method, the
// index of the list item. OK with trace #2 below trace #1 keeps the dialog open without a word.
class CDlgAddTrc : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kTrace1 = 2560;
    static constexpr int kTrace2 = 2570;
    static constexpr int kFactor = 2320;
    static constexpr int kMethod = 1670;
    // The methods in list order.
    static constexpr const char* kMethods[] = {
        "Copy of #2",         "Cross correlation (#1x#2)", "(#1+S*#2)",         "(#1+...+#2",
        "(|#1|+...+|#2|",     "Differentiation #2",        "Integration of #2", "AIC #2",
        "Sqrt(#1*#1 + #2*#2)"};

    explicit CDlgAddTrc(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    int trace1 = 0;
    int trace2 = 0;
    float s = 0.0f;
    int method = 0;

protected:
    void OnInitDialog() override;
    void OnOK() override;
};

// The AE number of a long record and its reading window (template 5100); no checks.
class CDlgAEno : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kEventNumber = 1930;
    static constexpr int kChannel = 1931;
    static constexpr int kWindow = 1932;
    static constexpr int kSize = 1933;

    explicit CDlgAEno(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    std::int32_t eventNumber = 0;
    int channel = 0;
    std::int32_t window = 4096;
    std::int64_t size = 0; // words
};

// The pre-trigger sample count of automatic marking (template 5010); no check.
class CDlgAutoMark : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kPreTrigger = 2230;

    explicit CDlgAutoMark(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    int preTrigger = 0;
};

// A continuous record of several stations (template 5030): the top folder (chosen with its button
// 1150), the start time "YYMMDDhhmm" of at most 10 characters and the length in minutes, 1 .. 30.
class CDlgLoadMultiSta : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kTopFolder = 2210;
    static constexpr int kStartTime = 2760;
    static constexpr int kMinutes = 2150;
    static constexpr int kChooseFolder = 1150;
    static constexpr const char* kFolderTitle = "Select the to folder including all stations";

    explicit CDlgLoadMultiSta(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string topFolder;
    std::string startTime = "0901241600";
    int minutes = 2;

protected:
    void OnCommand(int id) override;
};

// The traces from .. to to remove (template 5150); no checks.
class CDlgRemoveTrecs : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kFrom = 2560;
    static constexpr int kTo = 2570;

    explicit CDlgRemoveTrecs(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    int from = 0;
    int to = 0;
};

// The parameters of a semblance run (template 5250); the caller fills every field, the two label
// texts (at most 32 characters) included.
class CDlgSemb : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kFirstTrace = 2340;
    static constexpr int kLastTrace = 2350;
    static constexpr int kSlownessStep = 2360;
    static constexpr int kSlownessMax = 2370;
    static constexpr int kSlownessMin = 2380;
    static constexpr int kShiftStep = 2390;
    static constexpr int kWindowLength = 2400;
    static constexpr int kShiftLabel = 2990;
    static constexpr int kWindowLabel = 3000;

    explicit CDlgSemb(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    int firstTrace = 0;     // 0 .. 511
    int lastTrace = 0;      // 4 .. 511
    float slownessStep = 0; // 0.01 .. 0.2
    float slownessMax = 0;  // -1 .. 1
    float slownessMin = 0;  // -1 .. 1
    float shiftStep = 0;
    float windowLength = 0;
    std::string shiftLabel;
    std::string windowLabel;
};

// Renaming files as shooting runs (template 5040): the scan flag, the shooting channels and the
// number of shots, 0 .. 10000.
class CDlgShootRun : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kScan = 1370;
    static constexpr int kChannels = 2250;
    static constexpr int kShots = 2310;

    explicit CDlgShootRun(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    int scan = 0;
    std::string channels = "16,17,18,19,20,21,22,23,24,25,8,28";
    int shots = 0;
};

// A shoot pattern (template 5080): receiver and source lists and the output name prefix of at most 8
// characters; button 1290 swaps the two lists.
class CDlgShoots : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kReceivers = 2270;
    static constexpr int kSources = 2450;
    static constexpr int kFlag = 2090;
    static constexpr int kSwap = 1290;

    explicit CDlgShoots(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string receivers;
    std::string sources;
    std::string flag;

protected:
    void OnCommand(int id) override;
};

// One of the four component files of XpXmYpYm -> XYZ (template 5180), chosen with button 1250. It
// has no OK: button 1330 closes with 1330 without storing (a path typed into the edit is not taken),
// CANCEL with 2.
class CDlgXyz : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kPath = 2460;
    static constexpr int kChooseFile = 1250;
    static constexpr int kCombine = 1330;
    static constexpr const char* kFileTitle = "Any one of the 4 Source file";
    static constexpr const char* kFileFilter = "Seg2 Waveform file(*.sg2)|*.sg2|All Files(*.*)|*.*|";

    explicit CDlgXyz(QWidget* parent = nullptr);
    void DoDataExchange(platform::DataExchange& dx) override;

    std::string path;

protected:
    void OnCommand(int id) override;
};

// A message that answers Yes (6) by itself after five seconds (template 153); YES closes with 6, NO
// with 7.
class CTimedMessageBox : public platform::TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kMessage = 2180;
    static constexpr int kTimeoutMs = 5000;

    CTimedMessageBox(const std::string& message, QWidget* owner);
    void DoDataExchange(platform::DataExchange& dx) override;
    bool TimerRunning() const { return timer_.isActive(); }

    std::string message;

protected:
    void OnInitDialog() override;
    void OnCommand(int id) override;

private:
    QTimer timer_; // timer 1
};
