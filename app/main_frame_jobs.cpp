// The main frame's batch commands over folders of event files: the combinations and renumbering of
// recorder files, the folder conversions, automatic marking and the CSB import. They need no open
// document; the jobs themselves are acquisition/recorder_jobs.h's.
#include "app/main_frame.h"

#include "acquisition/recorder_jobs.h"
#include "app/dialogs.h"
#include "core/path_dialogs.h"
#include "formats/seg2.h"
#include "formats/win_to_sac.h"
#include "platform/input_wait.h"
#include "platform/prompt.h"
#include "platform/qt/app.h"
#include "platform/qt/scroll_view.h"
#include "resources/ids.h"

#include <QSettings>
#include <QStatusBar>

namespace {

// Shared by the commands whose loops are guarded by waiting input; the Escape guard has its own
// wording in JobHooks.
constexpr const char* kLoopExitQuestion = "Are you sure to exit loop?";
constexpr const char* kFirstCombined = "Specify the 1st file to be combined";
// Filter texts pair a label with its pattern, parted by bars, and a double bar ends the list.
constexpr const char* kShotFilter = "(*.sg2)|*.sg2|(*.txt)|*.txt||";
constexpr const char* kOutputFolder = "Select output folder";
constexpr const char* kSeg2Folder = "Select folder contains SG2 files (.sg2)";
constexpr const char* kMarkFolder = "Select folder of SEG2 files to be corrected";

// Serves input folders as well as output folders. Callers take an empty result as a cancelled
// choice and end the command before any job starts.
std::string Folder(const char* title) {
    return ChooseOutputFolder(title, nullptr, 0);
}

// A text of the profile's [Settings] group, fallback when the profile names none.
std::string Setting(const char* key, const char* fallback) {
    // The fallback does double duty: it is the result when there is no application or profile, and
    // the default handed to value() when the key is absent. A key that is present but empty still
    // gives an empty text.
    QString text = QString::fromUtf8(fallback);
    if (platform::App* app = platform::App::Instance(); app && app->Profile())
        text = app->Profile()->value(QStringLiteral("Settings/") + QString::fromUtf8(key), text).toString();
    return text.toStdString();
}

// A folder setting, used with the separator appended.
std::string FolderSetting(const char* key, const char* fallback) {
    // "csb" becomes "csb/" and "csb/" stays as it is. An empty setting stays empty, since adding
    // the separator would turn it into the root folder.
    std::string folder = Setting(key, fallback);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

void CMainFrame::MapFolderJobCommands() {
    // One handler serves two commands; the flag reaches ShootPatternPreset and decides which
    // values the dialog starts with.
    Map().On(ids::kCombineShootPattern, [this] { OnCombineShootPattern(false); });
    Map().On(ids::kCombineHalves, [this] { OnCombineShootPattern(true); });
    Map().On(ids::kCombineSourceFiles, [this] { OnCombineSourceFiles(); });
    Map().On(ids::kCombineCrossedHalves, [this] { OnCombineCrossedHalves(); });
    Map().On(ids::kCombineTwoSystems, [this] { OnCombineTwoSystems(); });
    Map().On(ids::kRenumberFiles, [this] { OnRenumberFiles(); });
    Map().On(ids::kRemoveUnusedTraces, [this] { OnRemoveUnusedTraces(); });
    Map().On(ids::kRenameMarkedFiles, [this] { OnRenameMarkedFiles(); });
    Map().On(ids::kImportCsb, [this] { OnImportCsb(); });
    Map().On(ids::kAutoMark, [this] { OnAutoMark(); });
    Map().On(ids::kWinToSac, [this] { OnWinToSac(); });
    Map().On(ids::kSg2ToTxt, [this] { OnSg2ToTxt(); });
    Map().On(ids::kContinuousToEvents, [this] { OnContinuousToEvents(); });
}

// Builds the callbacks a job uses to report progress and to ask whether it should stop. The status
// callback holds this frame's pointer, so the hooks must not outlive the frame.
FolderJobHooks CMainFrame::JobHooks(JobGuard guard) {
    FolderJobHooks hooks;
    hooks.status = [this](const std::string& text) {
        SetStatusText(text, 0);
        // repaint() draws at once. An update() would wait for the event loop, which does not get
        // its turn while the command handler is still running, and the texts would go unseen.
        if (QStatusBar* bar = statusBar())
            bar->repaint();
    };
    // The question comes second in the condition, so it appears only once input is waiting or
    // Escape is down; a No lets the job go on. With JobGuard::None stopAsked stays empty.
    if (guard == JobGuard::InputWaiting)
        hooks.stopAsked = [] { return platform::InputWaiting() && platform::AskYesNo(kLoopExitQuestion); };
    else if (guard == JobGuard::EscapeHeld)
        hooks.stopAsked = [] { return platform::EscapeDown() && platform::AskYesNo("Sure to exit?"); };
    return hooks;
}

// The first file is read before anything else is asked, because its trace count selects the
// preset. The dialog starts with that preset, and the job gets the values as the user left them.
void CMainFrame::OnCombineShootPattern(bool halves) {
    const std::string first = AskOpenFileName(kFirstCombined, kShotFilter, this);
    if (first.empty())
        return;
    QZ_WaveDataSeg2 probe;
    if (!probe.Read(first, 1, 0, 0))
        return;
    const std::string out = Folder(kOutputFolder);
    if (out.empty())
        return;
    // The preset is only a proposal: sources, receivers and flag are all taken back from the
    // dialog after OK.
    const ShootPattern preset = ShootPatternPreset(halves, probe.GetTraceCount());
    CDlgShoots dialog(this);
    dialog.sources = preset.sources;
    dialog.receivers = preset.receivers;
    dialog.flag = preset.flag;
    if (dialog.DoModal() != ids::kIdOk)
        return;
    // Set after the last dialog so that the wait cursor covers the job alone; it goes back when
    // the scope ends.
    platform::ScopedWaitCursor wait;
    // The flag is joined directly to the folder text; no separator is added here.
    CombineShotGroups(first, out + dialog.flag, dialog.sources, dialog.receivers, JobHooks(JobGuard::None));
}

void CMainFrame::OnCombineSourceFiles() {
    const std::string first = AskOpenFileName(kFirstCombined, kShotFilter, this);
    // A cancelled file choice leaves out empty without asking for a folder, so the single test
    // below covers both cancellations.
    const std::string out = first.empty() ? std::string() : Folder(kOutputFolder);
    if (!out.empty())
        CombineSourceFiles(first, out, JobHooks(JobGuard::None));
}

void CMainFrame::OnCombineCrossedHalves() {
    // Written before the first question, so the text shows while the files are being chosen and
    // remains after a cancellation.
    SetStatusText("Combine files obtained by Gage 8/16 channel A/D system with Kelmu", 0);
    const std::string first = AskOpenFileName(kFirstCombined, kShotFilter, this);
    const std::string out = first.empty() ? std::string() : Folder(kOutputFolder);
    if (!out.empty())
        CombineCrossedHalves(first, out, JobHooks(JobGuard::None));
}

// Three folders are asked for in turn, and cancelling one skips the remaining questions. The order
// matters to the call: system-1 first, system-2 second, output last.
void CMainFrame::OnCombineTwoSystems() {
    const std::string one = Folder("Select folder contains files recorded by system-1");
    if (one.empty())
        return;
    const std::string two = Folder("Select folder contains files recorded by system-2");
    if (two.empty())
        return;
    const std::string out = Folder(kOutputFolder);
    if (!out.empty())
        CombineTwoSystems(one, two, out, JobHooks(JobGuard::InputWaiting));
}

void CMainFrame::OnRenumberFiles() {
    const std::string first = AskOpenFileName("Specify the 1st file to be renumbered",
                                              "Waveform File(*.sg2;*.gse;*.txt)|*.sg2;*.gse;*.txt||", this);
    // The second argument is what sets this command apart from OnRenameMarkedFiles, which passes
    // true to the same job.
    if (!first.empty())
        RenumberFiles(first, false, JobHooks(JobGuard::InputWaiting));
}

// Shares RenumberFiles and its stop question with the plain renumbering; the prompt, the narrower
// .sg2 filter and the true flag differ.
void CMainFrame::OnRenameMarkedFiles() {
    const std::string first =
        AskOpenFileName("Specify the 1st X_######.sg2 to be renamed to ######.sg2", "(*.sg2)|*.sg2||", this);
    if (!first.empty())
        RenumberFiles(first, true, JobHooks(JobGuard::InputWaiting));
}

void CMainFrame::OnRemoveUnusedTraces() {
    const std::string folder = Folder(kSeg2Folder);
    // With the Escape guard, other keys and mouse clicks during the run do not raise the question.
    if (!folder.empty())
        RemoveUnusedTraces(folder, JobHooks(JobGuard::EscapeHeld));
}

// Asks nothing, as the folder comes from the profile. The job gets no hooks, so it has no way to
// write to the status pane or to ask about stopping.
void CMainFrame::OnImportCsb() {
    platform::ScopedWaitCursor wait;
    ImportCsb(FolderSetting("CsbInputFolder", "csb/"));
}

void CMainFrame::OnAutoMark() {
    const std::string folder = Folder(kMarkFolder);
    if (folder.empty())
        return;
    // Asked after the folder, so a cancelled folder choice never shows the dialog. Only preTrigger
    // is taken from it.
    CDlgAutoMark dialog(this);
    if (dialog.DoModal() != ids::kIdOk)
        return;
    platform::ScopedWaitCursor wait;
    AutoMarkFolder(folder, dialog.preTrigger, JobHooks(JobGuard::None));
}

void CMainFrame::OnWinToSac() {
    const std::string win =
        AskOpenFileName("Specify the WIN file to be converted", "WIN file(*.*)|*.*||", this);
    const std::string out = win.empty() ? std::string() : Folder(kOutputFolder);
    // No hooks are passed: the conversion cannot report to pane 0 or be stopped through the frame.
    if (!out.empty())
        ConvertWinToSac(win, out, "", "");
}

void CMainFrame::OnSg2ToTxt() {
    const std::string folder = Folder(kSeg2Folder);
    // One folder is all the job receives; no separate output folder is asked for.
    if (!folder.empty())
        ConvertSeg2FolderToText(folder, JobHooks(JobGuard::InputWaiting));
}

void CMainFrame::OnContinuousToEvents() {
    const std::string record =
        AskOpenFileName("Convert continue record to event file", "Continue record(*.lng)|*.lng||", this);
    const std::string out = record.empty() ? std::string() : Folder(kMarkFolder);
    if (!out.empty())
        ContinuousToEvents(record, out, JobHooks(JobGuard::InputWaiting));
}

int CMainFrame::ShiftEventTimes() {
    // The leading :: picks the free function. Inside the class the plain name finds this member,
    // which takes no arguments, and the call would not compile.
    return ::ShiftEventTimes(FolderSetting("ShiftInputFolder", "events/"),
                             FolderSetting("ShiftOutputFolder", "events_shifted/"),
                             JobHooks(JobGuard::InputWaiting));
}

int CMainFrame::ConvertCsvPairs() {
    // Both settings are file names, so they are read with Setting; FolderSetting would append a
    // separator to them.
    return ::ConvertCsvPairs(Setting("CsvPairInput", "pairs.csv"), Setting("CsvPairOutput", "pairs.txt"));
}
