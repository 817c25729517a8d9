#pragma once
// The header grid: the record header ("File HD", the 16 record-header fields) and the header of the
// selected trace ("Trace HD", its 28 fields and an amplitude-correction row) of the document, edited
// in place. Names, texts and the parsing of edited texts are the header-field table's and the field
// setters'; each edit goes through the record session and counts once. The pane keeps the grid in
// step with the document through the update hints.

#include "tables/grid_fit.h"
#include "tables/ui/grid_pane.h"

class QZ_WaveData;
class QZ_WaveTrace;
class SessionDocument;

class CGridHead : public QZ_GridFit {
public:
    static constexpr int kFileRows = 21;
    static constexpr int kTraceRows = 33;
    static constexpr int kCorrectionRow = 29;

    // The view whose document the grid shows (not owned).
    void SetView(platform::View* view) { m_view = view; }

    // Both sheets from the document's record and selected trace; nothing when the record has no
    // traces. The two sheets are made on the first call that shows one.
    void ShowHeaders(SessionDocument* doc);
    void FillFileSheet(QZ_WaveData& wave);
    void FillTraceSheet(QZ_WaveTrace* trace);
    // Only the value column of the field rows.
    void RefreshFileSheet(QZ_WaveData& wave);
    void RefreshTraceSheet(QZ_WaveTrace* trace);

    int OnCellTypeNotify(int type, int col, int row, int msg, const platform::GridNotifyParam& param) override;
    int OnEditFinish(int col, int row, const std::string& text, bool cancelled) override;
    void OnTabSelected(int sheet) override;
    void ShowHelp(int kind, int row) override;
    // The value into its field: a record-header field on "File HD", the selected trace's on
    // "Trace HD" (text null: the cell's own text, after a paste).
    void OnCellChanged(int col, int row, const char* text) override;

private:
    void LayoutSheet(int rows, int valueWidth);
    // The sheet selected for the fill; the previous one back afterwards.
    template <class Fill> void OnSheet(int sheet, Fill fill);
    // The field rows of the current sheet: whole rows, or only the value column redrawn.
    template <class Name, class Text> void FillRows(int fields, Name name, Text text, bool valuesOnly);
    SessionDocument* Document() const;

    platform::View* m_view = nullptr;
};

// The header pane at the top of the waveform window's left column.
class CGridHeadView : public GridPane {
    Q_OBJECT

public:
    CGridHeadView();
    ~CGridHeadView() override;

    CGridHead& Grid() const { return static_cast<CGridHead&>(Model()); }
    // Hint 0 or kHintDataChanged rebuild both sheets; kHintFileHeader refreshes "File HD" and
    // kHintTraceHeader "Trace HD" when that sheet is shown.
    void OnUpdate(platform::View* sender, long hint) override;
    void OnInitialUpdate() override;
};
