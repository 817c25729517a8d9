#include "app/kelmu_app.h"

#include "ae/ae_record_link.h"
#include "app/dlg_about.h"
#include "app/dlg_sonic.h"
#include "app/update_check.h"
#include "app/waves_view.h"

#include "app/kelmu_doc.h"
#include "app/main_frame.h"
#include "app/motion_frame.h"
#include "app/motion_view.h"
#include "app/wave_frame.h"
#include "formats/registry.h"
#include "formats/reader_kit.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/resources.h"
#include "platform/qt/shell_open.h"
#include "resources/ids.h"
#include "wave/wave_trace.h"

#include <QApplication>
#include <QBitmap>
#include <QSettings>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>

CommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineInfo info;
    // Flags begin with '-' ('/' begins a path here).
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a.size() > 1 && a[0] == '-')
            info.flags.push_back(a.substr(a[1] == '-' ? 2 : 1));
        else if (!a.empty())
            info.fileNames.push_back(a);
    }
    return info;
}

namespace {

std::string Setting(const QSettings& profile, const char* key, const char* fallback) {
    return profile.value(QLatin1String(key), QString::fromUtf8(fallback)).toString().toStdString();
}

// The online samples' addresses, read from the profile when a sample is opened.
OnlineSampleAddresses OnlineSampleSettings() {
    OnlineSampleAddresses a;
    platform::App* app = platform::App::Instance();
    if (!app || !app->Profile())
        return a;
    const QSettings& profile = *app->Profile();
    a.gse = Setting(profile, kOnlineGseSetting, kDefaultOnlineGse);
    for (int i = 0; i < 6; ++i) {
        const std::string key = kOnlineSacSettingPrefix + std::to_string(i + 1);
        a.sac.push_back(Setting(profile, key.c_str(), kDefaultOnlineSac[i]));
    }
    return a;
}

} // namespace

std::vector<std::string> ShellOpenFiles(const CommandLineInfo& info) {
    for (const std::string& f : info.flags)
        if (f == "shell-open")
            return info.fileNames;
    return {};
}

namespace {

// A reader's report in a message box naming the file (and on the standard error stream, as before).
class MessageBoxReportSink : public ReportSink {
public:
    void Report(const ReadReport& report) override {
        const std::string text = OpenFailureText(report.file, report.text);
        std::fprintf(stderr, "%s\n", text.c_str());
        platform::MessageBox(text);
    }
};

} // namespace

CKelmuApp::CKelmuApp() {
    Map().On(ids::kAppAbout, [this] { OnAppAbout(); });
    // File > Open is mapped twice; the first entry answers, so the framework's own open never runs.
    Map().On(ids::kFileOpen, [this] { OnOpenWaveform(); });
    Map().On(ids::kFileOpen, [this] { OnFileOpen(); });
    Map().On(ids::kOnlineGseSample, [this] { OnOnlineGseSample(); });
    Map().On(ids::kOnlineSacSample, [this] { OnOnlineSacSample(); });
    Map().On(ids::kLoadSonic, [this] { OnLoadSonic(); });
    Map().On(ids::kLoadMultiStation, [this] { OnLoadMultiStation(); });
    Map().On(ids::kXpXmYpYmToXyz, [this] { OnXpXmYpYmToXyz(); });
    Map().On(ids::kPasteAsNew, [this] { OnPasteAsNew(); });
    Map().OnUpdate(ids::kPasteAsNew, [this](platform::CmdUI& ui) { OnUpdatePasteAsNew(ui); });
}

CKelmuApp::~CKelmuApp() {
    if (updateGate_)
        updateGate_->Close();
    if (reportSink_)
        SetReportSink(previousSink_);
    // A splash whose closing tick never came (the program ended at once) goes with the application.
    delete splash_.data();
}

CKelmuApp* KelmuApp() {
    return dynamic_cast<CKelmuApp*>(platform::App::Instance());
}

bool CKelmuApp::InitInstance() {
    // The system's OLE and control-container steps have nothing to do here.
    StartUpdateCheck();
    ShowSplash();
    reportSink_ = std::make_unique<MessageBoxReportSink>();
    previousSink_ = SetReportSink(reportSink_.get());
    SetRegistryKey(QString::fromLatin1(kCompanyKey));
    SetOnlineSampleSource(&OnlineSampleSettings);
    LoadStdProfileSettings(4);
    LoadCursors();
    // AE records reading a set-up make their locators over the location engine.
    InstallAEHypoLocatorFactory();
    // The waveform window first, so that a file opened by name goes to it.
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        ids::kWaveformTemplate, [] { return std::make_unique<CKelmuDoc>(); }, [] { return new CWaveFrame; },
        [] { return new CWavesView; }));
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        ids::kMotionTemplate, [] { return std::make_unique<CKelmuDoc>(); }, [] { return new CMotionFrame; },
        [] { return new CMotionView; }));

    auto frame = std::make_unique<CMainFrame>();
    if (!frame->LoadFrame(ids::kMainFrame))
        return false;
    SetMainWindow(std::move(frame));
    MainWindow()->setAcceptDrops(true);
    // Files the desktop opens arrive on the shell-open socket; the file types are registered by the
    // desktop entry that the installation writes.
    shellServer_ = std::make_unique<platform::ShellOpenServer>(
        [this](const std::vector<std::string>& paths) { OnShellOpen(paths); });
    shellServer_->Listen();

    std::vector<std::string> arguments;
    for (const QString& a : QCoreApplication::arguments())
        arguments.push_back(a.toStdString());
    commandLine_ = ParseCommandLine(arguments);

    MainWindow()->show();
    // A start by the desktop opens its files once the window shows; any other command line is only
    // parsed.
    if (const std::vector<std::string> files = ShellOpenFiles(commandLine_); !files.empty())
        QTimer::singleShot(0, this, [this, files] { OnShellOpen(files); });
    return true;
}

void CKelmuApp::OnShellOpen(const std::vector<std::string>& paths) {
    pendingShellFiles_.insert(pendingShellFiles_.end(), paths.begin(), paths.end());
    // A window opened behind a modal dialog would cover it: the files wait until it has closed.
    if (QApplication::activeModalWidget()) {
        if (!shellRetryQueued_) {
            shellRetryQueued_ = true;
            QTimer::singleShot(100, this, [this] {
                shellRetryQueued_ = false;
                OnShellOpen({});
            });
        }
        return;
    }
    const std::vector<std::string> files = std::move(pendingShellFiles_);
    pendingShellFiles_.clear();
    if (files.empty())
        return;
    for (const std::string& p : files)
        OpenDocumentFile(p);
    if (platform::MainFrame* main = MainWindow()) {
        main->show();
        main->raise();
        main->activateWindow();
    }
}

void CKelmuApp::StartUpdateCheck() {
    // The profile is not open yet: its settings are read here.
    const QSettings profile(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kCompanyKey),
                            QStringLiteral("Kelmu"));
    if (updateGate_)
        updateGate_->Close();
    updateGate_ = std::make_shared<UpdateAnswerGate>(this);
    StartUpdateCheckThroughStarter(Setting(profile, kUpdateDownloadSetting, kDefaultUpdateDownload),
                                   Setting(profile, kUpdatePageSetting, kDefaultUpdatePage), kUpdateMarker,
                                   updateGate_);
}

void CKelmuApp::ShowSplash() {
    QPixmap picture = platform::Resources().Bitmap(ids::kSplashBitmap);
    if (picture.isNull())
        return;
    // White is the colour that becomes transparent.
    picture.setMask(picture.createMaskFromColor(Qt::white));
    splash_ = new QSplashScreen(picture, Qt::WindowStaysOnTopHint);
    splash_->setAttribute(Qt::WA_DeleteOnClose);
    splash_->setMask(picture.mask());
    splash_->show();
    // Painted now, so that it stands while the rest of the start-up runs (its timer is not armed yet).
    splash_->repaint();
    // The splash goes at the first timer tick, once the event loop runs.
    QTimer::singleShot(15, splash_.data(), &QWidget::close);
}

void CKelmuApp::LoadCursors() {
    // Entries 6 and 7 hold 1870 and 1860, not the numeric order.
    const std::pair<int, int> load[] = {{0, 1800}, {1, 1810}, {2, 1820}, {3, 1830},
                                        {6, 1870}, {7, 1860}, {5, 1850}, {4, 1840}};
    for (const auto& [entry, id] : load)
        if (!platform::Resources().Cursor(id, cursors_[entry]))
            cursors_[entry] = QCursor(Qt::ArrowCursor);
}

int CKelmuApp::ExitInstance() {
    // The update check may still be asking the web: it is left to end by itself, unheard.
    if (updateGate_)
        updateGate_->Close();
    SetOnlineSampleSource(nullptr);
    shellServer_.reset();
    clipboardTrace_.reset();
    return platform::App::ExitInstance();
}

QZ_WaveTrace* CKelmuApp::SetClipboardTrace(int n) {
    clipboardTrace_.reset();
    clipboardTrace_ = std::make_unique<QZ_WaveTrace>(n);
    return clipboardTrace_.get();
}

int CKelmuApp::OnAppAbout() {
    CDlgAbout dialog(MainWindow());
    return dialog.exec();
}

void CKelmuApp::OnOpenWaveform() {
    platform::FileDialogRequest r;
    r.kind = platform::FileDialogKind::Open;
    r.title = kOpenWaveformTitle;
    r.filter = kWaveformFilter;
    r.parent = MainWindow();
    const std::vector<std::string> chosen = platform::CurrentFileDialogs().AskFiles(r);
    if (!chosen.empty())
        OpenDocumentFile(chosen.front());
}

void CKelmuApp::OnOnlineGseSample() {
    OpenDocumentFile("ONLINE#1");
}

void CKelmuApp::OnOnlineSacSample() {
    OpenDocumentFile("ONLINE#2");
}

void CKelmuApp::OnLoadSonic() {
    CDlgSonic dialog(MainWindow());
    // The dialog ends with OK also when nothing could be written: only a written file is opened.
    if (dialog.DoModal() != ids::kIdCancel && dialog.Written())
        OpenDocumentFile(dialog.values.outputPath);
}
