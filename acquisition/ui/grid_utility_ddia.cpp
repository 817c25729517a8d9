// Sheets 3 and 4 of the utility panel, "D-DIA" and "T-M": the AE experiment in a cube-shaped pressure
// medium with six sensors (pre-processing, set-up, event records, picks, the record-by-record
// pick-and-locate on timer 4, the event table, templates) and the template-matching runs. The record
// operations are acquisition/experiment_records.h's and acquisition/experiment_sheet.h's; the sheets
// hand them the cells' numbers and show what they answer.
#include "acquisition/ui/grid_utility.h"

#include "acquisition/experiment_records.h"
#include "acquisition/experiment_sheet.h"
#include "ae/ae_hypo.h"
#include "ae/match_locate.h"
#include "ae/template_pairs.h"
#include "core/path_dialogs.h"
#include "core/text.h"
#include "formats/ae_record.h"
#include "formats/format_parts.h"
#include "platform/qt/app.h"
#include "platform/qt/grid_ctrl.h"
#include "platform/qt/loop_guard.h"
#include "platform/qt/scroll_view.h"
#include "plot/ui/qz_frame.h"
#include "session/record_session.h"
#include "tables/multi_var.h"
#include "tables/ui/grid_pane.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"

#include <QCoreApplication>
#include <QSettings>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace platform;

namespace {

// The builder fills rows 0 to 39. Code elsewhere addresses these rows by plain numbers (5, 14, 22,
// 24, 37 and so on), so moving a row means changing its readers and writers too.
constexpr int kDdiaRows = 80;
// Rows of "T-M" besides its two rows per sensor.
constexpr int kTemplateFixedRows = 31;
constexpr int kLockedCols = 4;
constexpr int kLockedRows = 1;
constexpr int kSensors = 6;
// Milliseconds before the first record of an automatic run. Later records follow after the shorter
// kRunTick, counted from the end of the work on the record before.
constexpr int kFirstRunTick = 500;
constexpr int kRunTick = 100;
// 10000 / 1024 gives a pause of about 9.8 s.
constexpr int kBatchWait = 10000; // units of 1/1024 s
constexpr const char* kProgramSetting = "Settings/MatchLocateProgram";
constexpr const char* kProgramName = "Brennamut_AE";

// RunPreprocessing switches on the index of the chosen entry, so the order of these lines and its
// case numbers must change together.
constexpr const char* kDdiaUtilities =
    "0: Remove Chn#7-8 & correction\n1: Load PAD\n2: AEF --> SG2\n3: Seg2 --> AEF\n4: Relocation\n";
// The numbering differs from the D-DIA list: AEF to SG2 is 1 here and 2 there, Seg2 to AEF is 2
// here and 3 there. RunTemplateAction tests for the numbers of this list.
constexpr const char* kTemplateUtilities = "0: Remove bad Chn & correction\n1: AEF --> SG2\n2: Seg2 --> AEF\n"
                                           "3: Relocation\n4: Mark template\n";
constexpr const char* kEventUtilities = "0: Extrac XYZ frm SG2\n1: Marks templates\n";
constexpr const char* kCorrelationUtilities = "0: Cross correlation\n1: Clusterization\n2: Matching & Location\n"
                                              "3: Save ML_CC parameters\n4: Load ML_CC parameters\n";
constexpr const char* kParamTitle = "Parameter file for ML_CC_AE";
constexpr const char* kParamFilter = "*ML_CC_AE_pars.txt|*ML_CC_AE_pars.txt||";
constexpr const char* kLoadParamTitle = "Parameter file for MM_CC_AE";
constexpr const char* kLoadParamFilter = "*MM_CC_AE_pars.txt|*MM_CC_AE_pars.txt||";

// Default sensor positions: one on each face of the cube.
constexpr const char* kSensorXyz[kSensors][3] = {{"5.5", "0.0", "0.0"}, {"-5.5", "0.0", "0.0"},
                                                 {"0.0", "5.5", "0.0"}, {"0.0", "-5.5", "0.0"},
                                                 {"0.0", "0.0", "5.5"}, {"0.0", "0.0", "-5.5"}};

// The document's road through the experiment: its target, and the next numbered record loaded into it.
class SessionRecords : public ExperimentRecords {
public:
    // Holds a reference and owns nothing. The sheet operations make one on the stack for a single
    // call, so the session must outlive that call only.
    explicit SessionRecords(RecordSession& session) : session_(session) {}
    // Asks the session each time instead of keeping a pointer, so after NextRecord the caller gets
    // whatever record the session then holds.
    QZ_WaveData* GetRecord() override { return session_.GetWaveData(); }
    // The session answers with a view hint; the record operations need only know whether there was
    // another record. kHintNone means there was none and becomes 0, and other hints become 1.
    int NextRecord() override { return session_.NextRecord() != kHintNone ? 1 : 0; }

private:
    RecordSession& session_;
};

// The current sheet for one scope, the one before restored at its end.
class SheetScope {
public:
    // The cell functions take no sheet argument and work on the current sheet. Code that may run
    // while another sheet is shown must hold one of these before it touches a D-DIA cell, or it
    // would read and write the same rows of the wrong sheet.
    SheetScope(CGridUtility& grid, int sheet) : grid_(grid), previous_(grid.GetSheetNumber()) {
        grid_.SetSheetNumber(sheet);
    }
    // Runs on early returns as well, so the sheet the user is looking at becomes current again on
    // each way out of the scope.
    ~SheetScope() { grid_.SetSheetNumber(previous_); }
    // A copy would restore the sheet a second time, at a moment nobody expects.
    SheetScope(const SheetScope&) = delete;
    SheetScope& operator=(const SheetScope&) = delete;

private:
    CGridUtility& grid_;
    int previous_;
};

// The format must hold exactly one floating-point conversion, since a double is passed. Text
// around it is fine: "t0=%.4f" with 0.25 gives "t0=0.2500".
std::string Number(const char* format, double value) {
    return Format(format, value);
}

} // namespace

// ---- Building ----

// Row `source` of "D-DIA" built at row `at` (the same rows of "T-M" sit further down).
void CGridUtility::BuildDdiaRow(int source, int at) {
    // Merges the three value cells into one wide cell and puts the option list in it. It is called
    // after the row has been set, because it works on that row's cells.
    const auto joinValues = [this, at](const char* options, int number) {
        JoinCells(1, at, 3, at);
        if (options)
            SetChoiceCellByIndex(1, at, options, number);
    };
    // The case number is the row on D-DIA, and `at` is where it lands. With six sensors, T-M
    // places source 22 at row 13 + 2 * 6 = 25. Source numbers without a case build nothing; the
    // page builders make those rows themselves.
    switch (source) {
    case 2:
        // The half size of 5.5 matches the default sensor positions, which sit at +5.5 and -5.5 on
        // each axis.
        SetRow(at, "P. medium:", "5.5", "5.5", "5.5", "Hx, Hy, Hz, Half dim of the cube-shaped pressure medium");
        break;
    case 3:
        SetRow(at, "Sample:", "3", "3", "3", "Hx, Hy, Hz, Half dim of the sample");
        break;
    case 4:
        SetRow(at, "Vp(P.M.):", "7.9", "7.9", "7.9", "km/s, Vp of the pressure medium");
        break;
    case 5:
        // This row feeds two readers: the location settings and the match-and-locate parameters.
        // Loading a parameter file therefore also changes the velocity that the next location
        // uses.
        SetRow(at, "Vp(Sample):", "7.0", "7.0", "7.0", "km, Vp of the sample");
        break;
    case 14:
        SetRow(at, " ", "0.1", "10.0", "Do..", "Low and high corner frequency");
        // Placed over the blank title that SetRow has just written, so it has to come second. The
        // box starts unchecked, and ReadExperimentSettings takes it as the filter switch.
        SetCheckCell(0, at, "Filter:", 0);
        break;
    case 15:
        SetTextRow(at, "Data..", "Tp", "Ap", "Wei", "Click data to get data from waveforms");
        break;
    case 22:
        SetInfoRow(at, " ", " ", " ", " ", "t, x, y, z");
        break;
    case 23:
        SetInfoRow(at, " ", "Master..", "Templ.. ", "Located..", "Mark the event as master or template");
        SetCheckCell(0, at, "Save SG2", 1);
        // Checked from the start: MarkEvent then writes the record to disk, whereas unchecked it
        // only counts an edit of the open document.
        break;
    case 24:
        SetInfoRow(at, "A. PicLoc:", "Run..", " ", " ", "Pickup and Location, data save to SG2 files");
        break;
    case 25:
        // StepRecords reads the number after the equals sign, so "M=6" asks for 6.
        SetRow(at, "M. Picloc:", "M=6", ">..", ">>..", "M: minimum number of reliable tp");
        break;
    case 26:
        SetInfoRow(at, "Do..", " ", "", "", "Utilities");
        joinValues(kEventUtilities, 0);
        break;
    case 27:
        SetSectionRow(at, "Waveform cross correlation", 1, 0);
        break;
    case 28:
        // Cells may hold a label and a number or a number alone. Both forms are read by the same
        // GetCellFloatAfter calls, and ShowMatchLocateParams later replaces these labelled texts
        // with plain numbers.
        SetRow(at, "Time:", "shift=0.3", "Tb=1.0", "Ta=3.0", "Time shift and window");
        break;
    case 29:
        SetRow(at, "Taper:", "-", "Pb=0.0", "Pa=0.3", "Taper fractions");
        break;
    case 30:
        // With these defaults fH = 0.0 is below fL = 0.1, which by the row's own note means the
        // filter is off.
        SetRow(at, "Filter:", "fL=0.1", "fH=0.0", "-", "Corner freq. of BPF, off when fH<fL");
        break;
    case 31:
        SetRow(at, "Thresholds:", "CC=0.5", "SNR=2.0", "-", "SS, SNR thresholds for detectig vent");
        break;
    case 32:
        SetRow(at, "SR(X,Y,Z)", "0.5", "0.5", "0.5", "searching distance");
        break;
    case 33:
        SetRow(at, "GN(X,Y,Z)", "5", "5", "5", "number of grds");
        break;
    case 34:
        SetRow(at, "Option:", "nTemp=1000", "Out=1", " ", "Maximum number of templates, output flag");
        break;
    case 37:
        // The third value is the number of files given to one process when matching is run. The
        // default 0 keeps the scan inside this program, and a value above 1 starts batches.
        SetRow(at, "F.S. #:", "0", "499", "0", "Scan AEs in given range of file sequential number");
        break;
    case 39:
        SetInfoRow(at, "Do..", " ", "", "", "Waveform correlation-based utilities");
        joinValues(kCorrelationUtilities, 0);
        break;
    default:
        break;
    }
}

void CGridUtility::BuildDdiaPage() {
    // Only an AE record can carry the location engine that the sheet's operations use.
    RecordSession* session = Session();
    if (!session || !session->GetAeRecord())
        return;
    int previous = 0;
    // BeginSheet stores the sheet that was current, and EndSheet gets it back at the end. When
    // BeginSheet refuses there is nothing to end, so the early return is enough.
    if (!BeginSheet(kDdiaSheet, kDdiaRows, kLockedCols, kLockedRows, &previous))
        return;
    for (int c = 0; c <= 3; ++c)
        SetColWidth(c, 100);
    const auto joined = [this](int row, const char* title, const char* note) {
        SetRow(row, title, " ", "", "", note);
        JoinCells(1, row, 3, row);
    };
    SetSectionRow(0, "Utilities for Deformation-DIA experiment", 1, 0);
    SetTextRow(1, "Size", "X", "Y", "Z", "mm, dimension");
    for (int r = 2; r <= 5; ++r)
        BuildDdiaRow(r, r);
    SetInfoRow(6, "Do..", " ", "", "", "Preprocesses and utilities with PAD/AEF files");
    JoinCells(1, 6, 3, 6);
    SetChoiceCellByIndex(1, 6, kDdiaUtilities, 0);
    SetTextRow(7, "Sensor", "*X(mm)", "*Y(mm)", "*Z(mm)", "Correction, +1.2218 for cBN Anvil");
    // Sensors take rows 8 to 13, which ends just before the filter row 14. The note column is made
    // editable because the number after "dt=" in it is the sensor's correction, read by the first
    // preprocessing option.
    for (int i = 0; i < kSensors; ++i) {
        const std::string title = std::to_string(i + 1) + ":";
        SetRow(8 + i, title.c_str(), kSensorXyz[i][0], kSensorXyz[i][1], kSensorXyz[i][2], "dt=0.0, WC anvil");
        SetCellEditable(4, 8 + i, 1);
    }
    BuildDdiaRow(14, 14);
    BuildDdiaRow(15, 15);
    // Rows 16 to 21 start blank and receive pick time, amplitude and signal-to-noise ratio for
    // traces 0 to 5.
    for (int i = 0; i < kSensors; ++i) {
        const std::string title = std::to_string(i + 1) + ":";
        SetRow(16 + i, title.c_str(), " ", " ", " ", " ");
    }
    for (int r = 22; r <= 34; ++r)
        BuildDdiaRow(r, r);
    joined(35, "T. Path..", "Pathe template seg2 files");
    joined(36, "C. Path..", "Path of AE seg2 files");
    BuildDdiaRow(37, 37);
    joined(38, "O. Path..", "Path M-L results");

    // The stored parameters are reset, given folders derived from the record's path, and then
    // written over the texts that the row builder left. Rows 28 to 38 must exist by now; row 39
    // can come later because it shows no parameter.
    SetMatchLocateDefaults(m_matchParams);
    const MatchLocateFolders folders = DeriveMatchLocateFolders(session->GetWaveData()->GetPathName());
    m_matchParams.templatePath = folders.templatePath;
    m_matchParams.waveformPath = folders.waveformPath;
    m_matchParams.outputPath = folders.outputPath;
    ShowMatchLocateParams(m_matchParams);
    BuildDdiaRow(39, 39);
    RedrawAll();
    EndSheet(previous);
}

void CGridUtility::BuildTemplatePage() {
    RecordSession* session = Session();
    QZ_WaveData* target = session ? session->GetWaveData() : nullptr;
    if (!target || target->GetTraceCount() <= 0 || !session->GetAeRecord())
        return;
    CAEHypo* engine = EngineOf(*target);
    if (!engine)
        return;
    const SensorSet& sensors = *engine->GetSensorSet();
    // A negative channel count would make the sheet too small and shift the rows below the
    // sensors, so it is taken as zero.
    const int n = std::max(0, sensors.channelCount);
    int previous = 0;
    // Two rows per sensor and 31 others: a sheet of any size holds all of its sensors.
    if (!BeginSheet(kTemplateSheet, 2 * n + kTemplateFixedRows, kLockedCols, kLockedRows, &previous))
        return;
    // Stored only once the sheet has been accepted. OnExperimentCellChanged uses it to find the
    // corner frequency row, so it has to describe the sheet as built.
    m_templateSensors = n;
    for (int c = 0; c <= 3; ++c)
        SetColWidth(c, 100);
    const MatchLocateFolders folders = DeriveMatchLocateFolders(target->GetPathName());
    const auto pathRow = [this](int row, const char* title, const std::string& path, const char* note) {
        SetRow(row, title, path.empty() ? " " : path.c_str(), "", "", note);
        JoinCells(1, row, 3, row);
    };
    SetSectionRow(0, "Template-matching", 1, 0);
    SetTextRow(1, "Size", "X", "Y", "Z", "mm, dimension");
    for (int r = 2; r <= 5; ++r)
        BuildDdiaRow(r, r);
    SetRow(8, "T. Path..", " ", "", "", "Pathe template seg2 files");
    JoinCells(1, 8, 3, 8);
    SetInfoRow(9, "Do..", " ", "", "", "Preprocesses and utilities with PAD/AEF files");
    JoinCells(1, 9, 3, 9);
    SetChoiceCellByIndex(1, 9, kTemplateUtilities, 0);
    SetTextRow(10, "X(mm)", "Y(mm)", "Z(mm)", "W", "Correction");
    // The layout moves with n. For n = 6 the sensors take rows 11 to 16, the filter 17, the pick
    // heading 18, the picks 19 to 24, the event and correlation rows 25 to 37, and the last five
    // rows 38 to 42, which fills the 43 rows exactly.
    for (int j = 0; j < n; ++j) {
        const int r = 11 + j;
        // The letters are placeholders: the check box and the four texts set below replace them
        // all.
        SetRow(r, "j", "x", "y", "z", "w");
        SetCellEditable(4, r, 1);
        // The factor array holds kAeMaxSensors entries. A sensor beyond that gets the factor 0 and
        // so an unchecked box, instead of a read past the end.
        const float factor = j < kAeMaxSensors ? sensors.factors[j] : 0.0f;
        // The sign does not matter: a factor of -1.0 checks the box, while 0.005 counts as zero
        // and leaves it unchecked.
        SetCheckCell(0, r, Format("%02d", r), std::fabs(factor) > 0.01f ? 1 : 0);
        const Point3D& p = engine->GetSensorPosition(j);
        SetCellText(1, r, Number("%.2f", p.x));
        SetCellText(2, r, Number("%.2f", p.y));
        SetCellText(3, r, Number("%.2f", p.z));
        SetCellText(4, r, Number("w=%.2f,dt=0.0", factor));
    }
    BuildDdiaRow(14, 11 + n);
    BuildDdiaRow(15, 12 + n);
    for (int j = 0; j < n; ++j) {
        const int r = 13 + n + j;
        SetRow(r, Format("%02d", r).c_str(), " ", " ", " ", " ");
    }
    // Copies the D-DIA rows 22 to 34 as one block, keeping their order. The folder rows that
    // follow are made here because they show real paths.
    for (int k = 0; k <= 12; ++k)
        BuildDdiaRow(22 + k, 13 + 2 * n + k);
    pathRow(26 + 2 * n, "T. Path..", folders.templatePath, "Pathe template seg2 files");
    pathRow(27 + 2 * n, "C. Path..", folders.waveformPath, "Path of AE seg2 files");
    BuildDdiaRow(37, 28 + 2 * n);
    pathRow(29 + 2 * n, "O. Path..", folders.outputPath, "Path M-L results");
    BuildDdiaRow(39, 30 + 2 * n);
    RedrawAll();
    EndSheet(previous);
}

// ---- Parameters and cells ----

void CGridUtility::ShowMatchLocateParams(const MatchLocateParams& p) {
    // Parameters live on D-DIA even when another sheet is shown, for instance while the pages are
    // being built.
    const SheetScope sheet(*this, kDdiaSheet);
    // Two decimals are kept, and RunMatching reads the cells back before each action. A loaded
    // threshold of 0.347 is shown as 0.35, and 0.35 is what the next action works with.
    const auto real = [this](int col, int row, double v) { SetCellText(col, row, Number("%.2f", v)); };
    const auto whole = [this](int col, int row, int v) { SetCellText(col, row, std::to_string(v)); };
    // An empty path is shown as one blank, which ReadMatchLocateParams turns back into an empty
    // string. The two must agree on that blank.
    const auto text = [this](int col, int row, const std::string& t) { SetCellText(col, row, t.empty() ? " " : t); };
    // Each column and row pair from here on has its counterpart in ReadMatchLocateParams. A field
    // moved in one function but not in the other would be read from the wrong cell.
    real(1, 5, p.velocityX);
    real(2, 5, p.velocityY);
    real(3, 5, p.velocityZ);
    real(1, 28, p.timeShift);
    real(2, 28, p.timeBeforeP);
    real(3, 28, p.timeAfterP);
    real(2, 29, p.taperHead);
    real(3, 29, p.taperTail);
    real(1, 30, p.lowerCorner);
    real(2, 30, p.upperCorner);
    real(1, 31, p.ccThreshold);
    real(2, 31, p.snrThreshold);
    real(1, 32, p.searchX);
    real(2, 32, p.searchY);
    real(3, 32, p.searchZ);
    whole(1, 33, p.gridX);
    whole(2, 33, p.gridY);
    whole(3, 33, p.gridZ);
    whole(1, 34, p.templateCount);
    whole(2, 34, p.outputFlag);
    whole(1, 37, p.firstFile);
    whole(2, 37, p.lastFile);
    whole(3, 37, p.spare);
    text(1, 35, p.templatePath);
    text(1, 36, p.waveformPath);
    text(1, 38, p.outputPath);
}

void CGridUtility::ReadMatchLocateParams(MatchLocateParams& p) {
    const SheetScope sheet(*this, kDdiaSheet);
    const auto real = [this](int col, int row) { return GetCellFloatAfter(col, row, "=", 1); };
    // The cast drops the fraction, so "5.9" is taken as 5.
    const auto whole = [this](int col, int row) { return static_cast<int>(GetCellFloatAfter(col, row, "=", 1)); };
    // A path cell that was never chosen holds a blank.
    const auto path = [this](int col, int row) {
        const std::string t = QuickGetText(col, row);
        return t == " " ? std::string() : t;
    };
    p.velocityX = real(1, 5);
    p.velocityY = real(2, 5);
    p.velocityZ = real(3, 5);
    p.timeShift = real(1, 28);
    p.timeBeforeP = real(2, 28);
    p.timeAfterP = real(3, 28);
    p.taperHead = real(2, 29);
    p.taperTail = real(3, 29);
    p.lowerCorner = real(1, 30);
    p.upperCorner = real(2, 30);
    p.ccThreshold = real(1, 31);
    p.snrThreshold = real(2, 31);
    p.searchX = real(1, 32);
    p.searchY = real(2, 32);
    p.searchZ = real(3, 32);
    p.gridX = whole(1, 33);
    p.gridY = whole(2, 33);
    p.gridZ = whole(3, 33);
    p.templateCount = whole(1, 34);
    p.outputFlag = whole(2, 34);
    p.firstFile = whole(1, 37);
    p.lastFile = whole(2, 37);
    p.spare = whole(3, 37);
    p.templatePath = path(1, 35);
    p.waveformPath = path(1, 36);
    p.outputPath = path(1, 38);
    // These two have no cell on the sheet, so each read sets them to fixed values whatever the
    // structure held before.
    p.maxEvents = 1000;
    p.similarEventCC = 0.9f;
}

ExperimentSettings CGridUtility::ReadExperimentSettings() const {
    ExperimentSettings s;
    // Reads from the current sheet and makes no scope of its own. The caller must have D-DIA
    // current, since the row numbers below mean something else on T-M.
    const auto number = [this](int col, int row) { return GetCellFloatAfter(col, row, "=", 1); };
    // Columns 1 to 3 hold the x, y and z values, so axis a is found in column 1 + a.
    for (int a = 0; a < 3; ++a) {
        s.mediumHalf[a] = number(1 + a, 2);
        s.sampleHalf[a] = number(1 + a, 3);
        s.velocity[a] = number(1 + a, 5);
    }
    s.filter = IsCellChecked(0, 14);
    s.lowCorner = number(1, 14);
    s.highCorner = number(2, 14);
    s.save = IsCellChecked(0, 23);
    // The session must exist here; callers check it first. Without a display the window members
    // keep the values they were constructed with.
    if (const WaveDisplay* d = Session()->GetDisplay()) {
        s.windowStart = d->firstSample;
        s.windowLength = d->sampleCount;
    }
    return s;
}

// The picks of traces 0 to 5 into rows firstRow .. firstRow + 5 and tp.
void CGridUtility::ShowPicks(int firstRow, double tp[6]) {
    // There must be a current record, as it is used without a check. The caller also needs D-DIA
    // to be current if the rows are meant for it.
    QZ_WaveData& target = *Target();
    for (int i = 0; i < kSensors; ++i) {
        const QZ_WaveTrace* t = target.GetTrace(i);
        // A missing trace gives 0 in the array and in its three cells, so no value of an earlier
        // record stays behind in the row.
        tp[i] = t ? t->GetPickTimeP() : 0.0;
        SetCellText(1, firstRow + i, Number("%.4f", tp[i]));
        SetCellText(2, firstRow + i, Number("%.4f", t ? t->GetAmpPickup() : 0.0));
        SetCellText(3, firstRow + i, Number("%.4f", t ? t->GetSnRatio() : 0.0));
    }
}

// Writes to row 24 of the current sheet. Callers that can be reached from elsewhere hold a
// SheetScope around it.
void CGridUtility::ShowRunCounts(int count, int eventNumber) {
    SetCellInt(2, 24, count);
    SetCellInt(3, 24, eventNumber);
}

// Draws the window immediately instead of waiting for the event loop, so the counters move while a
// long loop over records holds the thread. Without a GridPane only the ordinary redraw is
// requested.
void CGridUtility::RepaintNow() {
    RedrawAll();
    if (auto* pane = dynamic_cast<GridPane*>(m_pane))
        if (GridCtrl* window = pane->GridWindow())
            window->repaint();
}

void CGridUtility::OnExperimentCellChanged(int col, int row, double value) {
    // The corner frequencies of the record's engine, where each sheet shows them.
    const int cornerRow = GetSheetNumber() == kDdiaSheet ? 14 : 11 + m_templateSensors;
    if (row != cornerRow || (col != 1 && col != 2))
        return;
    QZ_WaveData* target = Target();
    CAEHypo* engine = target ? EngineOf(*target) : nullptr;
    if (!engine)
        return;
    // The edit goes straight into the engine's options, so later work by that engine uses the new
    // corner without another step. Column 1 is the low corner and column 2 the high one.
    LocationOptions& options = *engine->GetLocationOptions();
    (col == 1 ? options.Fl : options.Fh) = static_cast<float>(value);
}

// ---- The record operations on the document's records ----

int CGridUtility::RelocateEvent() {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0)
        return 1;
    // Needed before the settings are read a few lines down: the timer can call this while the user
    // has another sheet open.
    const SheetScope sheet(*this, kDdiaSheet);
    SessionRecords records(*session);
    ExperimentSheet result;
    // The leading colons pick the free function. Without them the name would resolve to this
    // member, which takes no arguments.
    const int six = ::RelocateEvent(records, ReadExperimentSettings(), result);
    // Picks are shown whatever the outcome. The position below is replaced only when the operation
    // answers non-zero, so row 22 otherwise keeps the last position found.
    for (int i = 0; i < kSensors; ++i) {
        SetCellText(1, 16 + i, Number("%.4f", result.tp[i]));
        SetCellText(2, 16 + i, Number("%.4f", result.amplitude[i]));
        SetCellText(3, 16 + i, Number("%.4f", result.snr[i]));
    }
    if (six) {
        SetCellText(1, 22, Number("%.4f", result.x));
        SetCellText(2, 22, Number("%.4f", result.y));
        SetCellText(3, 22, Number("%.4f", result.z));
    }
    // The cell itself is the counter: "7" becomes 8 after a counted event. The run's start resets
    // it through ShowRunCounts(0, 0); nothing else remembers the total.
    if (result.count > 0)
        SetCellValue(2, 24, GetCellFloatAfter(2, 24, "=", 1) + 1);
    SetCellInt(3, 24, result.eventNumber);
    UpdateViews(kHintRecordChanged);
    RepaintNow();
    return six;
}

int CGridUtility::WriteEventTable(QZ_MultiVarObj& table) {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0)
        return 1;
    SessionRecords records(*session);
    ExperimentSheet result;
    const int rows = ::WriteEventTable(records, table, result);
    // The operation itself needs no cells, so D-DIA is made current only for showing the counts.
    const SheetScope sheet(*this, kDdiaSheet);
    ShowRunCounts(result.count, result.eventNumber);
    return rows;
}

int CGridUtility::RebuildEventRecords() {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0)
        return 1;
    SessionRecords records(*session);
    ExperimentSheet result;
    // The counts gathered in `result` are not shown here. The caller gets the return value and
    // decides which cells of its own sheet to fill.
    return ::RebuildEventRecords(records, result);
}

int CGridUtility::ApplyEventRecordsToAll() {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0)
        return 1;
    SessionRecords records(*session);
    return ::ApplyEventRecordsToAll(records);
}

int CGridUtility::MarkTemplate() {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0)
        return 1;
    SessionRecords records(*session);
    ExperimentSheet result;
    const int counted = ::MarkTemplate(records, result);
    const SheetScope sheet(*this, kDdiaSheet);
    ShowRunCounts(result.count, result.eventNumber);
    return counted;
}

// ---- Timer 4 ----

void CGridUtility::OnAutoRunTick() {
    // Each tick handles one record and arms the timer again only when it is done. A slow location
    // therefore cannot pile up ticks, and a click on "Stop.." between two ticks ends the run.
    KillTimer(kTimerAutoRun);
    // Locating comes before stepping, so the record shown when the run was started is the first
    // one handled.
    RelocateEvent();
    RecordSession* session = Session();
    if (session && session->NextRecord() != kHintNone) {
        SetTimer(kTimerAutoRun, kRunTick);
        return;
    }
    const SheetScope sheet(*this, kDdiaSheet);
    // Reached when no record is left or the session is gone. The timer is already off, so only the
    // button text has to follow.
    SetCellText(1, 24, "Run..");
}

// ---- Actions of "D-DIA" ----

void CGridUtility::RunPreprocessing(int option) {
    // The session is used unchecked because RunDdiaAction has already tested it. The engine may
    // still be null, and the options that need it test for that themselves.
    RecordSession& session = *Session();
    QZ_WaveData& target = *session.GetWaveData();
    CAEHypo* engine = EngineOf(target);
    SessionRecords records(session);
    switch (option) {
    case 0: {
        double corrections[kSensors];
        for (int i = 0; i < kSensors; ++i)
            corrections[i] = GetCellFloatAfter(4, 8 + i, "=", 1);
        LoopGuard guard;
        const int count = PreprocessRecords(records, corrections, [this](int n, int event) {
            // Refreshes at records 1, 101, 201 and so on, because a repaint for each record would
            // slow the loop. The final counts are written once it ends.
            if (n % 100 == 1) {
                ShowRunCounts(n, event);
                RepaintNow();
            }
        });
        // Asks the session for its record again, since the loop has stepped through others.
        ShowRunCounts(count, session.GetWaveData()->GetEventNumber());
        session.SelectTrace(session.GetSelectedIndex());
        UpdateViews(kHintRecordChanged);
        break;
    }
    case 1: {
        const std::string pad = AskOpenFileName("Load PAD file", "(*.pad)|*.pad||", m_pane);
        if (pad.empty())
            return;
        session.LoadPad(pad);
        // Looked up again instead of using `engine`, which was fetched before the file was loaded.
        // The sheet's filter switch and corners then follow the options of the current engine.
        if (CAEHypo* loaded = EngineOf(target)) {
            const LocationOptions& o = *loaded->GetLocationOptions();
            SetCheckState(0, 14, o.prePickFilter > 0 ? 1 : 0);
            SetCellText(1, 14, Number("%.2f", o.Fl));
            SetCellText(2, 14, Number("%.2f", o.Fh));
            // The sensor rows of "T-M" come from the engine the record now has.
            const int shown = GetSheetNumber();
            BuildTemplatePage();
            SetSheetNumber(shown);
        }
        break;
    }
    case 2:
    case 3: {
        if (!engine)
            return;
        ScopedWaitCursor wait;
        LoopGuard guard;
        if (option == 2)
            ::ApplyEventRecordsToAll(records);
        else {
            ExperimentSheet result;
            ::RebuildEventRecords(records, result);
        }
        UpdateViews(kHintRecordChanged);
        break;
    }
    case 4: {
        if (!engine)
            return;
        // Works on the events held by the engine and does not step through the session's records,
        // so the session adapter is not passed.
        const int count = RelocateEventFile(*engine, [this](int n, int index) {
            ShowRunCounts(n, index);
            RepaintNow();
        });
        ShowRunCounts(count, engine->GetEventCount());
        break;
    }
    default:
        break;
    }
}

void CGridUtility::MarkEvent(int col) {
    RecordSession& session = *Session();
    QZ_WaveData& target = *session.GetWaveData();
    const auto number = [this](int c, int r) { return GetCellFloatAfter(c, r, "=", 1); };
    // Stores the sheet's geometry in the traces before any save, so that a written file carries
    // it. Sensor i comes from row 8 + i, the source from row 22; missing traces are skipped.
    for (int i = 0; i < kSensors; ++i)
        if (QZ_WaveTrace* t = target.GetTrace(i)) {
            t->SetReceiverXyz(number(1, 8 + i), number(2, 8 + i), number(3, 8 + i));
            t->SetSourceXyz(number(1, 22), number(2, 22), number(3, 22));
        }
    // The origin time sits in the title column of row 22, where the "Data.." action writes it as
    // "t0=...".
    const double t0 = number(0, 22), x = number(1, 22), y = number(2, 22), z = number(3, 22);
    const char* kinds[3] = {"Master", "Template", "Located"};
    // `col` must be 1 to 3, as it indexes `kinds` with col - 1. RunDdiaAction lets only those
    // columns through.
    SetHeaderText(target.GetFileHeader()->COMMENTS,
                  Format("%s: M=6, t0=%.4f, x=%.4f, y=%.4f, z=%.4f", kinds[col - 1], t0, x, y, z));
    const ViewUpdateHint hint = static_cast<ViewUpdateHint>(TraceStepHint());
    if (!IsCellChecked(0, 23)) {
        // Kept in the record only: an edit of the document.
        UpdateViews(session.CountEdit(hint));
        return;
    }
    // A located event goes through the plain save. Master and template events use the save that
    // keeps a copy, with "M_" or "T_" to tell them apart.
    if (col == 3)
        SaveRecordReported(target, 0);
    else
        SaveKeepingCopy(target, col == 1 ? "M_" : "T_");
    UpdateViews(hint);
}

void CGridUtility::StepRecords(int col) {
    RecordSession& session = *Session();
    SessionRecords records(session);
    // Column 2 moves on by one record. Column 3 goes on until StepToPickedRecord reports one for
    // the given minimum of picks, and then locates it.
    if (col == 2) {
        if (records.NextRecord())
            UpdateViews(kHintRecordChanged);
        return;
    }
    const int m = static_cast<int>(GetCellFloatAfter(1, 25, "=", 1));
    int reached = 0;
    {
        LoopGuard guard;
        reached = StepToPickedRecord(records, m);
    }
    // The search has stepped through records even when it found none, so the views must still be
    // brought up to date.
    if (!reached) {
        UpdateViews(kHintRecordChanged);
        return;
    }
    double tp[kSensors];
    // Shows the picks and also fills `tp`, which the location below takes as its input.
    ShowPicks(16, tp);
    ExperimentSettings s = ReadExperimentSettings();
    double x, y, z, t0;
    SixPairLocation(tp, s, x, y, z, t0);
    SetCellText(1, 22, Number("%.4f", x));
    SetCellText(2, 22, Number("%.4f", y));
    SetCellText(3, 22, Number("%.4f", z));
    UpdateViews(static_cast<ViewUpdateHint>(TraceStepHint()));
}

std::string CGridUtility::MatchProgramPath() const {
    // Next to the running program. It serves both when there is no profile and as the default when
    // the profile lacks the entry.
    const std::string fallback = QCoreApplication::applicationDirPath().toStdString() + "/" + kProgramName;
    App* app = App::Instance();
    if (!app || !app->Profile())
        return fallback;
    return app->Profile()
        ->value(QLatin1String(kProgramSetting), QString::fromStdString(fallback))
        .toString()
        .toStdString();
}

void CGridUtility::WaitBetweenBatches() {
    LoopGuard guard;
    WaitAskingInput(kBatchWait);
}

void CGridUtility::RunMatching(int option) {
    // Cells are read before any option runs, so typed edits count for correlating, matching and
    // saving without a separate confirmation.
    ReadMatchLocateParams(m_matchParams);
    QZ_MatchLocate matcher;
    switch (option) {
    case 0: {
        ScopedWaitCursor wait;
        CorrelateEvents(m_matchParams.templatePath, m_matchParams);
        break;
    }
    case 2: {
        // The same cell that ReadMatchLocateParams stores as `spare`. Values of 0 or 1 mean no
        // splitting, and the scan below then runs in this program.
        const int perProcess = static_cast<int>(GetCellFloatAfter(3, 37, "=", 1));
        if (perProcess > 1) {
            const std::string file = AskSaveFileName(kParamTitle, kParamFilter, m_pane);
            if (file.empty())
                return;
            // Has to be complete before the batches start, because they are given the name of this
            // file and not the parameters themselves. Cancelling the dialog starts nothing.
            matcher.WriteParams(file, m_matchParams);
            StartMatchBatches(MatchProgramPath(), file,
                              MatchBatches(m_matchParams.firstFile, m_matchParams.lastFile, perProcess),
                              [this] { WaitBetweenBatches(); });
        } else {
            ScopedWaitCursor wait;
            matcher.Scan(m_matchParams.waveformPath, m_matchParams.templatePath, m_matchParams);
        }
        break;
    }
    case 3: {
        // Saving asks for a name to write (which may be new), loading for a file that exists.
        const std::string file = AskSaveFileName(kParamTitle, kParamFilter, m_pane);
        if (!file.empty())
            matcher.WriteParams(file, m_matchParams);
        break;
    }
    case 4: {
        const std::string file = AskOpenFileName(kLoadParamTitle, kLoadParamFilter, m_pane);
        // The cells show what was loaded, so that the next action reads it back.
        if (!file.empty() && matcher.ReadParams(file, m_matchParams))
            ShowMatchLocateParams(m_matchParams);
        break;
    }
    default:
        break;
    }
}

int CGridUtility::RunDdiaAction(int, int col, int row, int msg, const GridNotifyParam&) {
    // Only a button release with a loaded AE record gets further. The helpers called below rely on
    // this test and use the session without checking it again.
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0 || !session->GetAeRecord() || msg != kGridButtonUp)
        return 1;
    const auto chooseFolder = [this](const char* title, std::string& path, int r) {
        // An empty answer clears the stored path as well, and the cell then shows a blank.
        path = ChooseOutputFolder(title, nullptr, 0);
        SetCellText(1, r, path.empty() ? " " : path);
    };
    if (row == 6 && col == 0) {
        RunPreprocessing(GetCellChoice(1, 6));
    } else if (row == 14 && col == 3) {
        // Changes the samples of the open record, so it is counted as an edit. It uses the typed
        // corners whatever the "Filter:" box says; the box matters to the location settings.
        BandPassAll(*session->GetWaveData(), GetCellFloatAfter(1, 14, "=", 1), GetCellFloatAfter(2, 14, "=", 1));
        UpdateViews(session->CountEdit(static_cast<ViewUpdateHint>(TraceStepHint())));
    } else if (row == 15 && col == 0) {
        double tp[kSensors];
        ShowPicks(16, tp);
        double x, y, z, t0;
        SixPairLocation(tp, ReadExperimentSettings(), x, y, z, t0);
        // The labels do no harm to later reading, which takes the number after the equals sign.
        // MarkEvent gets its source position and origin time from these four cells.
        SetCellText(0, 22, Number("t0=%.4f", t0));
        SetCellText(1, 22, Number("x=%.4f", x));
        SetCellText(2, 22, Number("y=%.4f", y));
        SetCellText(3, 22, Number("z=%.4f", z));
    } else if (row == 23 && col >= 1 && col <= 3) {
        MarkEvent(col);
    } else if (row == 24 && col == 1) {
        // One button starts and stops the run, and the timer tells which is meant. Its text must
        // change with the timer: here, and in OnAutoRunTick when the records run out.
        if (IsTimerRunning(kTimerAutoRun)) {
            KillTimer(kTimerAutoRun);
            SetCellText(1, 24, "Run..");
        } else if (SaveModifiedTarget()) {
            // The run steps through the records: asked once, before it.
            SetTimer(kTimerAutoRun, kFirstRunTick);
            SetCellText(1, 24, "Stop..");
            // RelocateEvent adds to the number in this cell, so without the reset a new run would
            // go on from the last one's total.
            ShowRunCounts(0, 0);
        }
    } else if (row == 25 && (col == 2 || col == 3)) {
        // Stepping replaces the record in memory, so unsaved edits must be dealt with first. If
        // the question is not answered favourably, no step is taken.
        if (SaveModifiedTarget())
            StepRecords(col);
    } else if (row == 26 && col == 0 && SaveModifiedTarget()) {
        LoopGuard guard;
        if (GetCellChoice(1, 26) == 0) {
            // Without a table object nothing is written or shown, though the views are still
            // updated below.
            if (QZ_MultiVarObj* table = session->GetMultiVar()) {
                WriteEventTable(*table);
                if (QZ_Frame* frame = GetFrame())
                    frame->ShowDataTable();
            }
        } else {
            MarkTemplate();
        }
        UpdateViews(kHintRecordChanged);
    } else if (row == 35 && col == 0) {
        chooseFolder("Path of template files", m_matchParams.templatePath, 35);
    } else if (row == 36 && col == 0) {
        chooseFolder("Path of AE waveform files", m_matchParams.waveformPath, 36);
    } else if (row == 38 && col == 0) {
        chooseFolder("Path for output", m_matchParams.outputPath, 38);
    } else if (row == 39 && col == 0) {
        RunMatching(GetCellChoice(1, 39));
    }
    return 1;
}

// ---- Actions of "T-M" ----

int CGridUtility::RunTemplateAction(int, int col, int row, int msg, const GridNotifyParam&) {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0 || msg != kGridButtonUp || row != 9 || col != 0)
        return 1;
    const int option = GetCellChoice(1, 9);
    // The save question comes last in the condition, so the user is asked only when a supported
    // option is chosen and the record has an engine to run it.
    if ((option != 1 && option != 2) || !EngineOf(*session->GetWaveData()) || !SaveModifiedTarget())
        return 1;
    int result = 0;
    {
        ScopedWaitCursor wait;
        LoopGuard guard;
        // Both operations leave the current sheet alone, so the counts below still go to T-M.
        result = option == 1 ? ApplyEventRecordsToAll() : RebuildEventRecords();
    }
    // Row 7 is left free by the sheet's builder, between the size rows and the template folder in
    // row 8.
    SetCellInt(2, 7, result);
    SetCellInt(3, 7, session->GetWaveData()->GetEventNumber());
    UpdateViews(kHintRecordChanged);
    return 1;
}
