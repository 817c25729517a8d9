#pragma once
// The application object: start-up, the trace clipboard, the mouse cursors of the views and the
// commands that need no open document.

#include "platform/qt/app.h"

#include <QCursor>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <QSplashScreen>
class QZ_WaveTrace;
class UpdateAnswerGate;
class ReportSink;
namespace platform {
class ShellOpenServer;
}

// What the command line said. It is parsed and never acted on.
struct CommandLineInfo {
    std::vector<std::string> fileNames;
    std::vector<std::string> flags; // "-x" and "--x" arguments without their dashes
};
CommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments);
// The files of "--shell-open FILE...": what the desktop hands over. Empty without the flag.
std::vector<std::string> ShellOpenFiles(const CommandLineInfo& info);

class CKelmuApp : public platform::App {
    Q_OBJECT

public:
    CKelmuApp();
    ~CKelmuApp() override;

    bool InitInstance() override;
    int ExitInstance() override;

    // The clipboard trace (owned here; the caller must not delete it), null before the first copy.
    QZ_WaveTrace* GetClipboardTrace() const { return clipboardTrace_.get(); }
    // Replaces the clipboard trace by a new one of n zeroed samples and a default header; returns it.
    QZ_WaveTrace* SetClipboardTrace(int n);

    // Help > About: CDlgAbout, modal; answers how it ended.
    int OnAppAbout();
    // File > Open: "Open Waveform Data" with the waveform filter, then OpenDocumentFile.
    void OnOpenWaveform();
    // File > Load waveform of multi stations: CDlgLoadMultiSta, then its record's name opened.
    void OnLoadMultiStation();
    // File > XpXmYpYm->XYZ: CDlgXyz, then the combined file written and opened (session/record_files.h).
    void OnXpXmYpYmToXyz();
    // Edit > Paste as new: the clipboard trace saved under a name asked for, then opened; enabled
    // only while the clipboard holds a trace.
    void OnPasteAsNew();
    void OnUpdatePasteAsNew(platform::CmdUI& ui);
    // File > Online GSE sample and Online SAC sample: the names "ONLINE#1" and "ONLINE#2" opened, read
    // from the addresses in the settings.
    void OnOnlineGseSample();
    void OnOnlineSacSample();
    // File > Load Sonic....: CDlgSonic, then the file it wrote opened.
    void OnLoadSonic();
    // Files the desktop opens with the program: each through OpenDocumentFile, the window raised; while
    // a modal dialog is up they wait until it has closed.
    void OnShellOpen(const std::vector<std::string>& paths);
    platform::ShellOpenServer* ShellServer() const { return shellServer_.get(); }

    // The cursor of a view's mouse mode (0 .. 7).
    const QCursor& ApplicationCursor(int mode) const { return cursors_.at(mode); }
    const CommandLineInfo& CommandLine() const { return commandLine_; }
    // The splash window while it is up; null once it has closed.
    QSplashScreen* Splash() const { return splash_.data(); }

private:
    void StartUpdateCheck();
    void ShowSplash();
    void LoadCursors();

    std::array<QCursor, 8> cursors_;
    std::unique_ptr<QZ_WaveTrace> clipboardTrace_;
    CommandLineInfo commandLine_;
    QPointer<QSplashScreen> splash_;
    std::unique_ptr<platform::ShellOpenServer> shellServer_;
    // Files handed over while a modal dialog was up, opened once it has closed.
    std::vector<std::string> pendingShellFiles_;
    bool shellRetryQueued_ = false;
    // Closed at exit, so that an answer of the update check that comes later is dropped.
    std::shared_ptr<UpdateAnswerGate> updateGate_;
    // Readers' reports outside an open: one message box each (an open shows its own).
    std::unique_ptr<ReportSink> reportSink_;
    ReportSink* previousSink_ = nullptr;
};

// The application object; null when there is none.
CKelmuApp* KelmuApp();

// The filter and title of File > Open: the program's own list, the further endings the readers know
// (the dialog tells letter cases apart), and every file.
inline constexpr const char* kWaveformFilter =
    "Waveform file(SG2, K-net, W32, WIN, Seed...)|*.dat;*.sg2;*.sgy;*.org;*.ngp;*.txt;*.csv;*.ud;*.ew;*.ns;"
    "*.w32;*.??;*.wav;*.lem;*.wlt;*.evt;*.cnt;*.bin;*.par;*.seed;*.gse;*.sac;*.SAC;*.mseed;*.miniseed;"
    "*.aew;*.sacs;*.seg2;*.gse2;*.segy;*.win;*.DAT;*.SG2;*.SGY;*.UD;*.EW;*.NS|All file(*.*)|*.*|"
    "All files|*|";
inline constexpr const char* kOpenWaveformTitle = "Open Waveform Data";

// The filter and title of Edit > Paste as new's save dialog.
inline constexpr const char* kPasteAsNewFilter = "Seg2 File(*.sg2)|*.sg2|Text File(*.txt)|*.txt|";
inline constexpr const char* kPasteAsNewTitle = "Save Waveform Data";

// The profile's "Settings" group: the addresses the program reads from the web, with their defaults.
inline constexpr const char* kCompanyKey = "Ardwen";
inline constexpr const char* kUpdatePageSetting = "Settings/UpdatePageAddress";
inline constexpr const char* kUpdateDownloadSetting = "Settings/UpdateDownloadAddress";
inline constexpr const char* kDefaultUpdatePage = "https://ardwen.example/kelmu/download/";
inline constexpr const char* kDefaultUpdateDownload = "https://ardwen.example/kelmu/download/";
inline constexpr const char* kOnlineGseSetting = "Settings/OnlineGseSampleAddress";
inline constexpr const char* kDefaultOnlineGse = "https://ardwen.example/kelmu/samples/sample.gse";
// "Settings/OnlineSacSampleAddress1" .. "6": two stations with three components each.
inline constexpr const char* kOnlineSacSettingPrefix = "Settings/OnlineSacSampleAddress";
inline constexpr const char* kDefaultOnlineSac[6] = {
    "https://ardwen.example/kelmu/samples/ST01.U.KO", "https://ardwen.example/kelmu/samples/ST01.N.KO",
    "https://ardwen.example/kelmu/samples/ST01.E.KO", "https://ardwen.example/kelmu/samples/ST02.U.KO",
    "https://ardwen.example/kelmu/samples/ST02.N.KO", "https://ardwen.example/kelmu/samples/ST02.E.KO"};
