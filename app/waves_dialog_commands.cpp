// The waveform view's commands that ask through a dialog or a property sheet first: Add Trace, Remove
// Traces, the shooting-run renaming, automatic marking, the style and palette properties and the
// ranks of the hatch plot.
#include "app/waves_view.h"

#include "app/dialogs.h"
#include "app/kelmu_doc.h"
#include "app/prop_pages.h"
#include "app/trace_commands.h"
#include "formats/ae_locator.h"
#include "formats/ae_record.h"
#include "platform/command.h"
#include "platform/qt/property_sheet.h"
#include "plot/palette.h"
#include "plot/rank_table.h"
#include "resources/ids.h"
#include "resources/view_commands.h"
#include "tables/ui/dlg_pars.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"

// The handlers here share one pattern: the document is checked before the dialog opens, and a
// dialog left without OK returns before anything is changed. The hatch ranks are the exception.
void CWavesView::RegisterDialogCommands() {
    const auto hasTrace = [this](platform::CmdUI& ui) {
        CKelmuDoc* doc = GetDocument();
        ui.Enable(doc && doc->GetSelectedTrace() != nullptr);
    };
    Map().On(ids::kAddTrace, [this] {
        if (CKelmuDoc* doc = GetDocument())
            Hint(AddTraceFromDialog(doc->Session(), this));
    });
    Map().OnUpdate(ids::kAddTrace, hasTrace);

    Map().On(ids::kRemoveTraces, [this] {
        CKelmuDoc* doc = GetDocument();
        if (!doc || !doc->GetWaveData())
            return;
        CDlgRemoveTrecs dialog(this);
        // The dialog counts traces from 1, while the selected index counts from 0. With index 4
        // selected in a record of 12, it proposes 5 to 12, so accepting it unchanged removes the
        // selected trace and all after it.
        dialog.from = doc->GetSelectedIndex() + 1;
        dialog.to = doc->GetTraceCount();
        if (dialog.DoModal() != ids::kIdOk)
            return;
        Hint(doc->Session().RemoveTraces(dialog.from, dialog.to));
    });
    Map().OnUpdate(ids::kRemoveTraces, hasTrace);

    Map().On(ids::kRenameShootingRun, [this] {
        CDlgShootRun dialog(this);
        dialog.channels = m_runChannels;
        dialog.shots = m_runNumber;
        if (dialog.DoModal() != ids::kIdOk)
            return;
        // Stored before the run starts, so the next dialog offers these values even if the run is
        // then refused at the question about unsaved edits.
        m_runChannels = dialog.channels;
        m_runNumber = dialog.shots;
        RenameShootingRun();
    });
    Map().OnUpdate(ids::kRenameShootingRun, [this](platform::CmdUI& ui) {
        CKelmuDoc* doc = GetDocument();
        // Needs a locator and exactly 32 traces; with any other count the item stays grey.
        ui.Enable(Locator() != nullptr && doc && doc->GetTraceCount() == 32);
    });

    // Shared by the options item and the three marking commands. The value is read from and
    // written to the record's own data, and the result says whether OK was chosen.
    const auto autoMarkOptions = [this]() -> bool {
        CKelmuDoc* doc = GetDocument();
        if (!doc || !doc->GetWaveData())
            return false;
        CDlgAutoMark dialog(this);
        dialog.preTrigger = doc->GetWaveData()->autoMarkWindow;
        if (dialog.DoModal() != ids::kIdOk)
            return false;
        doc->GetWaveData()->autoMarkWindow = dialog.preTrigger;
        return true;
    };
    Map().On(ids::kAutoMarkOptions, [autoMarkOptions] { autoMarkOptions(); });
    Map().OnUpdate(ids::kAutoMarkOptions, hasTrace);
    for (const int id : {ids::kAutoMarkBoth, ids::kAutoMarkNoise, ids::kAutoMarkVm}) {
        // The options are asked for before each run, and cancelling them cancels the run. The
        // lambda is captured by copy, since the local one ends with this method.
        Map().On(id, [this, id, autoMarkOptions] {
            if (autoMarkOptions())
                AutoMarkSeries(id);
        });
        Map().OnUpdate(id, hasTrace);
    }

    Map().On(ids::kStyleProperty, [this] {
        CKelmuDoc* doc = GetDocument();
        if (!doc || !doc->GetWaveData())
            return;
        platform::PropertySheet sheet(ids::kStrAppTitle, this);
        CPropStyl style;
        sheet.AddPage(&style);
        if (sheet.DoModal() != ids::kIdOk)
            return;
        // Reached only after OK. CountEdit is given the hint for everything, and what it answers
        // is sent to the views.
        Hint(doc->Session().CountEdit(kHintAll));
    });
    Map().OnUpdate(ids::kStyleProperty, hasTrace);

    Map().On(ids::kPaletteProperty, [this] {
        CKelmuDoc* doc = GetDocument();
        if (!doc || !doc->GetColorRankTable())
            return;
        platform::PropertySheet sheet(ids::kStrAppTitle, this);
        CPropPal palette;
        // The page opens with these fixed values and not with those of the present table, so
        // pressing OK without a change sets 11 ranks from -1000 to 1000.
        palette.ranks = 11;
        palette.minimum = -1000.0f;
        palette.maximum = 1000.0f;
        palette.undefined = 999999.0f;
        sheet.AddPage(&palette);
        if (sheet.DoModal() != ids::kIdOk)
            return;
        doc->GetColorRankTable()->SetRanks(static_cast<int>(palette.ranks), palette.minimum, palette.maximum);
        Hint(kHintWaves);
    });

    Map().On(ids::kRankForHatch, [this] {
        CKelmuDoc* doc = GetDocument();
        WaveDisplay* display = doc ? doc->GetDisplay() : nullptr;
        ColorRankTable* ranks = doc ? doc->GetColorRankTable() : nullptr;
        if (!display || !ranks)
            return;
        CDlgPars dialog(this);
        QZ_GridPars& grid = dialog.GetGrid();
        // The numbers 0 to 2 are positions in m_params, read back by the same positions after the
        // dialog. Keep both places in step when a parameter is added.
        grid.DefineParam(0, display->ampMin, "-1", "%.4f", "minimum");
        grid.DefineParam(1, display->ampMax, " 1", "%.4f", "maximum");
        grid.DefineParam(2, static_cast<float>(ranks->PaletteIndex()), "0-25", "%.0f", "Pallte");
        dialog.m_title = "Option for hatch plot";
        dialog.DoModal();
        // Whichever way it closed, the sheet holds what was edited.
        display->ampMin = grid.m_params[0].value;
        display->ampMax = grid.m_params[1].value;
        // The grid holds floats, so the palette number is cut to a whole one: 3.7 selects 3. A
        // number outside the existing scales leaves the palette as it was, while the two
        // amplitudes have already been taken over.
        const int scale = static_cast<int>(grid.m_params[2].value);
        if (scale >= 0 && scale < QZ_Pal1C().ScaleCount())
            ranks->SetPalette(scale);
        Repaint();
    });
    Map().OnUpdate(ids::kRankForHatch, [this](platform::CmdUI& ui) {
        CKelmuDoc* doc = GetDocument();
        ui.Enable(doc && doc->GetWaveData());
    });
}
