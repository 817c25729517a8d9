// Sheet 2 of the utility panel, "Files": jobs over whole folders and over the numbered files of the
// loaded record. The jobs run to their end with the wait cursor and ask nothing while they run.
#include "acquisition/ui/grid_utility.h"

#include "acquisition/folder_jobs.h"
#include "core/path_dialogs.h"
#include "core/text_scan.h"
#include "platform/beep.h"
#include "platform/prompt.h"
#include "platform/qt/scroll_view.h"
#include "plot/ui/qz_frame.h"
#include "session/record_session.h"
#include "wave/wave_data.h"

#include <string>

using namespace platform;

namespace {

constexpr int kFilesRows = 80;
constexpr int kLockedCols = 3;
constexpr int kLockedRows = 1;
// FillShotPattern and RunShotCombination act on the number a line begins with, so a line may be
// reworded but has to keep its number.
constexpr const char* kPatterns = "0: Select a partern\n1: N/2 -> N/2\n2: nS -> nR\n3: S# -> R#\n";
// The numbers jump from 6 to 10, so the position of a line in this list is not its choice.
// RunConversion switches on the leading number, and a new line needs both a free number and a case
// there.
constexpr const char* kConversions =
    "0: To seg2 files\n1: To aew !Better use Ombrelt\n2: To txt\n3: To txt(tab)\n4: Seg2 --> AEF\n"
    "5: Seg2 --> Evt time 2 PS0\n6: miniseed to SACs\n10: Vazed txt-MS 2 SACs\n11: Vazed SACs Correction\n";
constexpr const char* kMarks = "0: Remove PULSE records\n1: Remove Noisy records\n";
constexpr const char* kFirstFileTitle = "Specify the 1st file to be combined";
constexpr const char* kFirstFileFilter = "Seg2 File(*.sg2)|*.sg2|Text(*.txt)|*.txt||";
constexpr const char* kOutputTitle = "Select output folder";

// The number a choice text begins with ("10: Vazed ..." gives 10).
int ChoiceNumber(const std::string& text) {
    return std::atoi(text.c_str());
}

} // namespace

// Lays out the rows that RunFilesAction later dispatches by fixed number, and that the jobs read
// back by column and row. Moving a row here means changing its case there and the cell positions
// in the job that uses it. EndSheet gets the value BeginSheet stored in previous, and is called
// only when BeginSheet succeeded.
void CGridUtility::BuildFilesPage() {
    int previous = 0;
    if (!BeginSheet(kFilesSheet, kFilesRows, kLockedCols, kLockedRows, &previous))
        return;
    for (int c = 0; c <= 2; ++c)
        SetColWidth(c, 100);
    SetSectionRow(0, "Preprocessing for filles in given folder", 1, 0);
    SetRow(1, "Delay Corr..", "+1.4", " ", "Correction of triggering delay(-) or advace(+)");
    SetSectionRow(4, "Management og V-measure waveform files", 1, 0);
    SetRow(5, "Sorce", " ", "", "# of source, -#:skip");
    SetRow(6, "Receiver", " ", "", "Chn. # of receiver (1-)");
    SetChoiceRow(7, "Do..", kPatterns, "0: Select a partern", "Combine files for velocity measurement");
    SetSectionRow(9, "Waveform files utilities", 1, 0);
    SetChoiceRow(10, "Do..", kConversions, "0: To seg2 files", "Format conversion");
    // The cell holds a name and a value together. The job looks for the number behind "=", so
    // "TC=0" gives 0, and text typed here has to keep the equals sign. Rows 14 and 16 work the
    // same way.
    SetRow(11, "", "TC=0", "", "BIN file TS correction");
    SetChoiceRow(13, "Do..", kMarks, "0: Remove PULSE records", "Mark/Remove noisy files");
    SetRow(14, "", "CHN=0", "AVG>=10", "If the average amplitude of given chn is greater than given valuse");
    SetRow(16, "Go..", "Mw>=3", "", "Find next event of given size");
    RedrawAll();
    EndSheet(previous);
}

// Only the status hook is set; the others keep what FolderJobHooks starts with. The lambda holds
// this panel by pointer, so the hooks must not outlive it. The frame is looked up again for each
// text, and without a frame the text is dropped.
FolderJobHooks CGridUtility::FilesJobHooks() {
    FolderJobHooks hooks;
    hooks.status = [this](const std::string& text) {
        if (QZ_Frame* frame = GetFrame())
            frame->SetStatusText(text, 0);
    };
    return hooks;
}

// Overwrites the source and receiver cells with a starting proposal for the pattern. The user can
// still edit both, because RunShotCombination reads the cells and not these strings. Pattern 0
// leaves both strings empty and so clears the cells.
void CGridUtility::FillShotPattern(int pattern) {
    std::string sources, receivers;
    if (pattern == 1) {
        sources = "1,9,2,10,3,11,4,12,5,-6,-7,-8";
        receivers = "9,10,11,12,13,14,15,16,17";
    } else if (pattern == 2) {
        // The first half of the traces become sources and the second half receivers. With 24
        // traces h is 12, giving sources 1 to 12 and receivers 13 to 24. With an odd count such as
        // 25 the last trace is in neither list.
        const int h = Session()->GetTraceCount() / 2;
        sources = NumberList(1, h, ",");
        receivers = NumberList(h + 1, 2 * h, ",");
    } else if (pattern == 3) {
        // Pattern 3 puts named numbers in the cells instead of lists; RunShotCombination finds
        // them again by "=" and "R=".
        sources = "nS=12";
        receivers = "iS=1, iR=11";
    }
    QuickSetText(1, 5, sources.c_str());
    QuickSetText(1, 6, receivers.c_str());
    RedrawAll();
}

// Takes the pattern from the choice cell, then asks for the first input file and the output
// folder. Cancelling either dialog ends the job before anything is combined.
void CGridUtility::RunShotCombination() {
    const int pattern = ChoiceNumber(QuickGetText(1, 7));
    if (pattern != 1 && pattern != 2 && pattern != 3)
        return;
    const std::string first = AskOpenFileName(kFirstFileTitle, kFirstFileFilter, m_pane);
    if (first.empty())
        return;
    const FolderJobHooks hooks = FilesJobHooks();
    if (pattern == 3) {
        const std::string receivers = QuickGetText(1, 6);
        const int nS = static_cast<int>(GetCellFloatAfter(1, 5, "=", 1));
        // The plain "=" meets iS first, since it stands before iR in the cell, while "R=" can only
        // match iR. The proposal "iS=1, iR=11" gives 1 and 11, so the order of the two has to be
        // kept.
        const int iS = ScanIntAfterKey(receivers.c_str(), "=", 1);
        const int iR = ScanIntAfterKey(receivers.c_str(), "R=", 11);
        const std::string out = ChooseOutputFolder(kOutputTitle, nullptr, 0);
        if (out.empty())
            return;
        // The wait cursor is set after the last dialog, so the user still picks files with the
        // normal one, and its scope ends on return.
        ScopedWaitCursor wait;
        CollectReceiverTraces(first, out, iS, iR, nS, hooks);
        return;
    }
    // Pattern 2 fills the lists of its own kind and combines them like pattern 1.
    const std::string out = ChooseOutputFolder(kOutputTitle, nullptr, 0);
    if (out.empty())
        return;
    ScopedWaitCursor wait;
    CombineSeg2Files(first, out, QuickGetText(1, 5), QuickGetText(1, 6), hooks);
}

// Runs the format conversion chosen in row 10. An empty path from a dialog means it was cancelled,
// and that conversion is then skipped.
void CGridUtility::RunConversion() {
    RecordSession& session = *Session();
    const int choice = ChoiceNumber(QuickGetText(1, 10));
    // Read before the switch, but only the seg2 export of choice 0 uses it.
    const float tc = static_cast<float>(GetCellFloatAfter(1, 11, "=", 1));
    switch (choice) {
    case 0: {
        const std::string folder = ChooseOutputFolder("Path for seg2 files", nullptr, 0);
        if (!folder.empty())
            session.ExportEventsSeg2(folder, 2, tc);
        break;
    }
    case 1:
    case 2:
    case 3: {
        Beep(BeepKind::Default);
        const std::string folder = ChooseOutputFolder("Path for new files. ", nullptr, 0);
        // Choices 1, 2 and 3 become the text formats 0, 1 and 2 of ExportEventsText.
        if (!folder.empty())
            session.ExportEventsText(folder, choice - 1);
        break;
    }
    case 4:
        MessageBox("Not ready");
        break;
    case 5: {
        const std::string path = AskSaveFileName("Specify a PS0 file", "*.ps0|*.ps0||");
        if (!path.empty())
            session.WriteEventTimeList(path);
        break;
    }
    case 6: {
        const std::string folder = ChooseOutputFolder("Path of MiniSeed files", nullptr, 0);
        if (!folder.empty()) {
            ScopedWaitCursor wait;
            ConvertMiniSeedFolder(folder);
        }
        break;
    }
    case 10:
    case 11: {
        // Both choices ask for an input and then an output folder, and differ only in the titles
        // and the final call. Nothing is converted until both folders are known.
        const std::string in = ChooseOutputFolder(
            choice == 10 ? "Path of MS waveform files: Waveform_txt-fmt_MS" : "Path of original SACs files", nullptr, 0);
        if (in.empty())
            break;
        const std::string out = ChooseOutputFolder(
            choice == 10 ? "Path for outputing SACs files" : "Path for outputing corrected SACs files", nullptr, 0);
        if (out.empty())
            break;
        ScopedWaitCursor wait;
        if (choice == 10)
            ConvertTextFolderToSacSets(in, out);
        else
            CorrectSacSetFolder(in, out);
        break;
    }
    default:
        break;
    }
}

// Steps forward from the current record until one is large enough or the records run out. Pending
// edits are settled first because stepping on replaces the loaded record; if SaveModifiedTarget
// returns false, the search does not start.
void CGridUtility::FindNextEventOfSize() {
    if (!SaveModifiedTarget())
        return;
    RecordSession& session = *Session();
    const float m = static_cast<float>(GetCellFloatAfter(1, 16, "=", 1));
    while (session.NextRecord() != kHintNone) {
        // Target is asked for again after each step, since NextRecord may have put another record
        // in place. A comment without "Mw=" counts as -99, so such a record is passed over for a
        // usual limit like 3.
        const QZ_WaveData* target = Target();
        if (target && ScanFloatAfterKey(target->GetFileHeader()->COMMENTS, "Mw=", -99.0f) >= m)
            break;
    }
    UpdateViews(kHintRecordChanged);
}

// Handles the sheet's clicks and list choices, and returns 1 in every case, also when there is no
// session or no trace to work on.
int CGridUtility::RunFilesAction(int, int, int row, int msg, const GridNotifyParam& param) {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0)
        return 1;
    const bool released = msg == kGridButtonUp;
    switch (row) {
    case 1:
        if (released) {
            const std::string folder = ChooseOutputFolder("Specify folder of SG2 files", nullptr, 0);
            if (folder.empty())
                break;
            ScopedWaitCursor wait;
            DelayCorrectFolder(folder, GetCellFloatAfter(1, 1, "=", 1));
        }
        break;
    case 7:
        // Choosing from the list only fills the cells; releasing the button starts the combination
        // with what they hold by then.
        if (msg == kGridListSelect)
            FillShotPattern(ChoiceNumber(param.text));
        else if (released)
            RunShotCombination();
        break;
    case 10:
        if (released)
            RunConversion();
        break;
    case 13:
        // SaveModifiedTarget stands last, so the user is bothered about unsaved edits only when
        // the job is really about to run.
        if (released && ChoiceNumber(QuickGetText(1, 13)) == 0 && SaveModifiedTarget()) {
            const int channel = static_cast<int>(GetCellFloatAfter(1, 14, "=", 1));
            const float level = static_cast<float>(GetCellFloatAfter(2, 14, "=", 1));
            ScopedWaitCursor wait;
            // The job starts with the current record and gets the following ones from the
            // callback, which moves the session on and returns nullptr when there is no next
            // record. The views are updated once, after the job, because the session may by then
            // stand on another record.
            MarkPulseRecords(
                Target(),
                [this, session]() -> QZ_WaveData* {
                    RedrawAll();
                    return session->NextRecord() != kHintNone ? Target() : nullptr;
                },
                channel, level, FilesJobHooks());
            UpdateViews(kHintRecordChanged);
        }
        break;
    case 16:
        if (released)
            FindNextEventOfSize();
        break;
    default:
        break;
    }
    return 1;
}
