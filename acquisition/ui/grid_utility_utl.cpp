// Sheet 1 of the utility panel, "Utl": runs over the loaded record, the collections that open as new
// documents, and the settings of the spectrum ("PS") and wavelet ("WVLT") pages.
#include "acquisition/ui/grid_utility.h"

#include "core/path_dialogs.h"
#include "core/text.h"
#include "platform/qt/scroll_view.h"
#include "plot/ui/qz_frame.h"
#include "session/record_session.h"
#include "wave/wave_data.h"
#include "wave/wavelet.h"

#include <cstdio>
#include <string>

using namespace platform;

namespace {

constexpr int kUtilityRows = 80;
constexpr int kLockedCols = 3;
constexpr int kLockedRows = 7;
constexpr const char* kSaveTitle = "Save Waveform Data";
constexpr const char* kSaveFilter = "Seg2 File(*.sg2)|*.sg2|Text File(*.txt)|*.txt||";
constexpr const char* kFftWindows = "Parzen\nSquare\nWelch\n";
constexpr float kCollectThreshold = 100.0f;
constexpr int kSpectrumPage = 1;
constexpr int kWaveletPage = 2;

// The number of the first character of a choice ("2:All" gives 2).
int LeadingDigit(const std::string& text) {
    // Only the first character counts, so lists read this way must keep one-digit numbers: "12:x"
    // would give 1.
    return text.empty() ? 0 : text[0] - '0';
}

} // namespace

// Lays out the sheet from the current settings. RunUtilityAction, ApplyWaveletRows and
// OnUtilityCellChanged find their cells by the same literal row and column numbers, so a row moved
// here must be moved there as well.
void CGridUtility::BuildUtilityPage() {
    int previous = 0;
    // BeginSheet fills previous and EndSheet takes it back at the end, so a return added between
    // the two would have to call EndSheet first.
    if (!BeginSheet(kUtilitySheet, kUtilityRows, kLockedCols, kLockedRows, &previous))
        return;
    RecordSession& session = *Session();
    SpectrumSettings& s = *session.GetSpectrumSettings();
    const int n = session.GetTraceCount();
    for (int c = 0; c <= 2; ++c)
        SetColWidth(c, 100);

    SetSectionRow(0, "PSD, Wavelet, ...", 1, 0);
    SetTextRow(1, "Function", "Par-1", "Par-2", " ");
    SetRow(2, "Envelope..", "dim=50", "ord=3", "Make envelope with given window length");
    SetRow(3, "reTiming..", "0", "", "Correct time of the current and later waveforms");
    // The defaults take the last trace as source and the ones before it as targets: a record of 4
    // traces shows "T#=1,3" and "S#=4".
    SetRow(5, "Corr(T*S)..", Format("T#=1,%d", n - 1).c_str(), Format("S#=%d", n).c_str(),
           "Make correlation between Target traces and Source trace");
    SetRow(6, "AGC..", "nW=50", "--", "Automatic Gain Control, nW=Gate width in samples");
    SetRow(9, "Collect..", "iS=1", "iR=2", "Traces from iS source to iR receiver");
    SetRow(10, "Collect..", "L_ID=UD", " ", "Traces with specified properties");
    SetChoiceRow(11, "Do..", "1: 1st Peak\n2: 1st P-P\n3: Global P-P\n", "1: 1st Peak", "Detect peak amplitude");

    SetSectionRow(15, "Power spectrum", 1, 0);
    // The choice shows the window that the spectra are computed with.
    const std::vector<std::string> windows = OptionLines(kFftWindows);
    // An index outside the list, such as -1, shows entry 1, Square, and keeps the subscript below
    // in range. The setting itself is not changed.
    const int window = s.fftWindow >= 0 && s.fftWindow < static_cast<int>(windows.size()) ? s.fftWindow : 1;
    SetChoiceRow(16, "FFT Window", kFftWindows, windows[static_cast<std::size_t>(window)].c_str(),
                 "Select FFT window type");
    SetCheckRow(17, "", "Normalize", s.normalize, "Check to normalize PSD");
    SetRowInt2(18, "PSD range", s.psdMinDecade, s.psdMaxDecade, "minum & maximum PSD for plot");
    SetRowInt2(19, "Ratio range", s.ratioMinDecade, s.ratioMaxDecade, "minum & maximum PSD ratiofor plot");
    SetRowValue2(20, "Frequency range", s.minFrequency, s.maxFrequency, "minum & maximum frequency for plot");
    SetCheckRow(21, "", "PSD by FFT", s.psdByFft, "Check to plot PSD by FFT method");
    // Row 22 carries two checks, this one in column 1 and the H/V ratio in column 0;
    // RunUtilityAction tells them apart by the column.
    SetCheckRow(22, "", "PSD by AR", s.psdByAr, "Check to plot PSD by AR modeling and H/V");
    // The horizontal-to-vertical ratio needs three components.
    if (n >= 3)
        SetCheckCell(0, 22, "H/V ratio", s.hvRatio);
    else
        s.hvRatio = 0;
    SetHelpButton(22);
    SetCheckRow(23, "", "Match peaks", s.matchPeaks, "Check to shift peaks for calculating PSD ratio");
    SetCheckRow(24, "", "Log X", s.logX, "Check to plot X-axis in logrithm");
    SetRadioRow(25, "Frequency\nWavenumber\n", "", "Refresh...", "Select X-axis type", 2);
    // The radio cell holds the index of the chosen button and Frequency is the first, so the flag
    // goes in inverted: frequencyAxis 1 writes "0". RunUtilityAction inverts it again when the
    // user picks a button.
    QuickSetText(0, 25, s.frequencyAxis ? "0" : "1");
    // The settings hold hundredths of the millimetres shown, so 12050 appears as 120;
    // OnUtilityCellChanged multiplies by 100 on the way back. The division drops the fraction in
    // the cell, not in the setting.
    SetRowInt2(26, "W, H", s.plotWidth / 100, s.plotHeight / 100, "mm, Width and Height of plot area");

    // The inputs of a Q estimate; no cell of the sheet runs it.
    SetSectionRow(28, "Calculates Q from relative power spectrum to a reference sample", 1, 0);
    SetRow(29, "Vref", "6.5", "Velocty of the reference sample");
    SetRow(30, "Qref", "1e5", "Q of the reference sample");
    SetRow(31, "X(s-r)", "50", "mm, distance between Source and Receiver");
    SetRow(32, "Slop", "-0.75", "Slope of the linear fit to log(A/Aref) vs Frequency");
    SetRow(33, "Vsample", "2.5", "Velocity of the sample");
    SetRow(34, "Q=", "", "Q of the target sample");

    SetSectionRow(38, "Wavelet analysing", 1, 0);
    std::string names;
    for (const char* name : WaveletNames)
        names += std::string(name) + "\n";
    // The wavelet cells start from fixed values, not from WaveletSettings. Wavelet, sigma, levels,
    // hatch, amplitude range and size reach the settings when ApplyWaveletRows reads them; the
    // choices in rows 45 and 48 are stored at once by RunUtilityAction.
    SetChoiceRow(39, "Wavelet:", names.c_str(), WaveletNames[0], "Select mother wavelet function");
    SetRow(40, "Sigma(s, 1-10)", "2", "time unit, Sigma in Gabor");
    SetRow(41, "Levels", " ", " ", "The maximum and sub levels");
    SetChoiceCell(1, 41, "2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n", "8");
    SetChoiceCell(2, 41, "1\n2\n4\n8\n16\n32\n", "4");
    SetButtonRow(43, " ", "Do...", "", "Do re-calculation to response any change");
    SetCheckRow(44, "", "Hatch", 1, "Check to show hatched graph");
    SetChoiceRow(45, "Show wavelets", "0:None\n1:Main levels\n2:All\n", "1:Main levels", "Option for showing wavelets");
    SetRow(47, "Amp Range", "-5", "5", "The minimum and maximum amplitudes");
    SetChoiceRow(48, "Palette:", "0:Red-Blue\n1:Gray sclae\n2:R-Y-G-B\n3:Rainbow", "01: Red-Blue",
                 "Select palette for hatching");
    SetRow(49, "W, H", "100", "100", "mm, Width and Height of plot area");
    SetButtonRow(50, " ", "Refresh", "", "Redraw the graph");
    RedrawAll();
    EndSheet(previous);
}

// ---- Actions ----

void CGridUtility::SaveAndOpen(std::unique_ptr<QZ_WaveData> record, const std::string& path) {
    // Only a file that was written is opened.
    const bool saved = record->SaveTo(path) != 0;
    record.reset();
    if (saved)
        OpenDocumentFile(path);
}

// The order matters: check the numbers, ask for the file name, settle unsaved changes, then
// collect. The run moves the session to another record, so the steps that can still call it off
// come first.
void CGridUtility::CollectAcrossEvents() {
    const int source = static_cast<int>(GetCellFloatAfter(1, 9, "=", 1));
    const int receiver = static_cast<int>(GetCellFloatAfter(2, 9, "=", 1));
    if (source == receiver)
        return;
    const std::string path = AskSaveFileName(kSaveTitle, kSaveFilter, m_pane);
    // The run ends on another record of the series in the target's place.
    if (path.empty() || !SaveModifiedTarget())
        return;
    std::unique_ptr<QZ_WaveData> collected;
    {
        ScopedWaitCursor wait;
        // The cells count traces from 1 and this call takes them from 0: iS=1 and iR=2 go in as 0
        // and 1. An empty result ends the action without a file.
        collected = Session()->CollectTraceAcrossEvents(source - 1, receiver - 1, kCollectThreshold);
    }
    if (collected)
        SaveAndOpen(std::move(collected), path);
}

// Extracts before asking for a file name, the reverse of CollectAcrossEvents, so the dialog
// appears only when a record came back. The key is the text after "=", UD for "L_ID=UD".
void CGridUtility::CollectByLineId() {
    const std::string key = GetCellTextAfter(1, 10, '=');
    std::unique_ptr<QZ_WaveData> extracted;
    {
        ScopedWaitCursor wait;
        extracted = Session()->ExtractByLineId(key);
    }
    if (!extracted)
        return;
    const std::string path = AskSaveFileName(kSaveTitle, kSaveFilter, m_pane);
    if (path.empty())
        return;
    SaveAndOpen(std::move(extracted), path);
}

// Serves both wavelet buttons: row 43 passes true and row 50 false. Without recompute the wavelet,
// sigma, levels and voices cells are skipped, so an edit of those cells stays out of the settings
// until the transform is computed again.
void CGridUtility::ApplyWaveletRows(bool recompute) {
    RecordSession& session = *Session();
    WaveletSettings& w = *session.GetWaveletSettings();
    // The wavelet rows hold plain numbers.
    if (recompute) {
        w.waveletName = QuickGetText(1, 39);
        w.sigma = static_cast<float>(QuickGetNumber(1, 40));
        w.levels = static_cast<int>(QuickGetNumber(1, 41));
        w.voices = static_cast<int>(QuickGetNumber(2, 41));
    }
    w.showImage = QuickGetNumber(1, 44) > 0 ? 1 : 0;
    w.rangeMin = static_cast<float>(QuickGetNumber(1, 47));
    w.rangeMax = static_cast<float>(QuickGetNumber(2, 47));
    // Stored as shown, 100 for 100, while the spectrum's plot size is stored times 100.
    w.plotWidth = static_cast<int>(QuickGetNumber(1, 49));
    w.plotHeight = static_cast<int>(QuickGetNumber(2, 49));
    if (recompute)
        session.ComputeWavelet();
    if (QZ_Frame* frame = GetFrame())
        frame->ShowMainTab(kWaveletPage);
    UpdateViews(kHintWavelet);
}

// Dispatches a grid event by its row. Button rows act on release, except row 25, which takes the
// click message; choice rows act on a list selection. The answer is 1 on every path, even when
// nothing is run.
int CGridUtility::RunUtilityAction(int, int col, int row, int msg, const GridNotifyParam& param) {
    RecordSession* session = Session();
    if (!session || session->GetTraceCount() <= 0)
        return 1;
    SpectrumSettings& s = *session->GetSpectrumSettings();
    WaveletSettings& w = *session->GetWaveletSettings();
    const bool released = msg == kGridButtonUp;
    const int on = param.value == 1 ? 1 : 0;
    const auto number = [this](int c, int r) { return GetCellFloatAfter(c, r, "=", 1); };
    switch (row) {
    case 2:
        if (released)
            UpdateViews(session->EnvelopeAll(static_cast<int>(number(1, 2)), static_cast<int>(number(2, 2))));
        break;
    case 3:
        if (released)
            session->CorrectEventTimes(number(1, 3));
        break;
    case 5:
        if (released) {
            int first = 0, last = 0;
            // "T#=1,3" gives first 1 and last 3. They are passed on as typed, without the 1 that
            // CollectAcrossEvents takes off its numbers.
            GetCellIntPair(1, 5, first, last, 1);
            // A refused correlation still redraws.
            (void)session->CorrelateTraces(first, last, static_cast<int>(number(2, 5)), false);
            UpdateViews(kHintWaves);
        }
        break;
    case 6:
        if (released)
            (void)session->AutoGainAll(static_cast<int>(number(1, 6)));
        break;
    case 9:
        if (released)
            CollectAcrossEvents();
        break;
    case 10:
        if (released)
            CollectByLineId();
        break;
    case 11:
        // The record measures the first peak, whichever kind the choice names.
        if (released)
            (void)session->MeasurePickAmplitudes();
        break;
    case 16:
        if (msg == kGridListSelect)
            s.fftWindow = static_cast<std::int32_t>(param.value);
        break;
    case 17:
        s.normalize = on;
        break;
    case 21:
        s.psdByFft = on;
        break;
    case 22:
        (col == 0 ? s.hvRatio : s.psdByAr) = on;
        break;
    case 23:
        s.matchPeaks = on;
        break;
    case 24:
        s.logX = on;
        break;
    case 25:
        // An event in column 0 stores the axis and refreshes at once; in other columns only a
        // click refreshes, with the axis unchanged. Value 0 is the Frequency button, so it sets
        // frequencyAxis to 1.
        if (col == 0 || msg == kGridButtonClick) {
            if (col == 0)
                s.frequencyAxis = param.value == 0 ? 1 : 0;
            if (QZ_Frame* frame = GetFrame())
                frame->ShowMainTab(kSpectrumPage);
            UpdateViews(kHintSpectrumDataChanged);
        }
        break;
    case 43:
        if (released)
            ApplyWaveletRows(true);
        break;
    case 45:
        if (msg == kGridListSelect) {
            // "0:None" clears both flags, "1:Main levels" sets showLines alone and "2:All" sets
            // both.
            const int n = LeadingDigit(param.text);
            w.showLines = n > 0 ? 1 : 0;
            w.everyScale = n > 1 ? 1 : 0;
        }
        break;
    case 48:
        if (msg == kGridListSelect)
            w.palette = LeadingDigit(param.text);
        break;
    case 50:
        if (released)
            ApplyWaveletRows(false);
        break;
    default:
        break;
    }
    return 1;
}

// ---- Edits ----

void CGridUtility::OnUtilityCellChanged(int col, int row, double value) {
    RecordSession* session = Session();
    if (!session)
        return;
    SpectrumSettings& s = *session->GetSpectrumSettings();
    // The cast drops the fraction toward zero, so a decade typed as -3.7 is stored as -3. The
    // frequencies in row 20 keep their fraction.
    const auto whole = static_cast<std::int32_t>(value);
    // Only rows 18, 19, 20 and 26 are stored as they are edited; an edit elsewhere changes nothing
    // here. Row 26 multiplies before it casts, so 120.5 mm becomes 12050.
    if (row == 18 && col == 1)
        s.psdMinDecade = whole;
    else if (row == 18 && col == 2)
        s.psdMaxDecade = whole;
    else if (row == 19 && col == 1)
        s.ratioMinDecade = whole;
    else if (row == 19 && col == 2)
        s.ratioMaxDecade = whole;
    else if (row == 20 && col == 1)
        s.minFrequency = static_cast<float>(value);
    else if (row == 20 && col == 2)
        s.maxFrequency = static_cast<float>(value);
    else if (row == 26 && col == 1)
        s.plotWidth = static_cast<std::int32_t>(value * 100);
    else if (row == 26 && col == 2)
        s.plotHeight = static_cast<std::int32_t>(value * 100);
}
