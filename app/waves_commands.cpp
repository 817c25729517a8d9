// The commands of the waveform view: display settings, trace edits, picking and location, series of
// records and output. Each edit is made in the record session, and its answer is the hint the views
// are sent; a failed operation sends none.
#include "app/waves_view.h"

#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/trace_commands.h"
#include "core/path_dialogs.h"
#include "formats/ae_locator.h"
#include "formats/sac_write.h"
#include "platform/command.h"
#include "platform/qt/loop_guard.h"
#include "resources/ids.h"
#include "resources/view_commands.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>

#include <cstdint>
#include <functional>

namespace {

// The same number is defined again in the view's main source, where OnTimer and the SetTimer and
// KillTimer overrides compare against it. The two constants must stay equal, or the run started
// here would tick without being handled.
constexpr int kAutoLoadTimer = 1;

// One flag for the whole program and not per view: a sort made in one window changes the direction
// the next sort takes in another. It starts as true and is inverted by each sort command that
// finds a session.
bool g_sortByPickNext = true;

// What a display command sends when it changed (or toggled) its field.
enum class After { None, Hint1, Repaint };

} // namespace

bool CWavesView::SortByPickNext() {
    return g_sortByPickNext;
}

void CWavesView::SetSortByPickNext(bool on) {
    g_sortByPickNext = on;
}

// Null when the view has no document. Handlers ask for the session each time they run and don't
// keep the pointer.
RecordSession* CWavesView::Session() const {
    CKelmuDoc* doc = GetDocument();
    return doc ? &doc->Session() : nullptr;
}

// For commands that leave the current record or rewrite files of the series. SaveModified runs
// first, and when it answers false the caller gets null, just as with no document, so one null
// test covers both cases. Use Session() for edits that stay within the record, otherwise the user
// would be asked about saving at each of them.
RecordSession* CWavesView::SessionForLoad() const {
    CKelmuDoc* doc = GetDocument();
    return doc && doc->SaveModified() ? &doc->Session() : nullptr;
}

// Null without a document and also when the session has no locator for its record. The update
// handlers of the location commands use this to grey their items.
AELocator* CWavesView::Locator() const {
    RecordSession* session = Session();
    return session ? session->GetRecordLocator() : nullptr;
}

void CWavesView::Repaint() {
    // The cached page holds the old picture: it is drawn again first.
    Refresh();
}

// The hint is passed on unchecked, kHintNone included. A caller that has further steps to skip
// after a failure must test the hint itself, as MaskShootingTrace does.
void CWavesView::Hint(ViewUpdateHint hint) {
    if (CKelmuDoc* doc = GetDocument())
        doc->UpdateViews(hint);
}

// The window ends are kept as offsets from the first shown sample, while the session edits count
// from the start of the trace. With firstSample 1000 and a window of 100 to 400, the selection
// runs from 1100 to 1400. Without a display the offset is returned as it stands.
std::int64_t CWavesView::SelectionFirst() const {
    return (m_display ? m_display->firstSample : 0) + m_windowFirst;
}

std::int64_t CWavesView::SelectionLast() const {
    return (m_display ? m_display->firstSample : 0) + m_windowLast;
}

// Called from the constructor, when no document need be attached yet. That works because the
// handlers look up the document, session and display when they run, not when they are registered.
void CWavesView::RegisterCommands() {
    RegisterDisplayCommands();
    RegisterTraceCommands();
    RegisterSeriesCommands();
    RegisterDialogCommands();
    Map().On(ids::kGraph2ExportPicture, [this] { SaveToGraphicFile(std::string()); });
    Map().On(ids::kChooseFont, [this] {
        ChooseFont();
        Repaint();
    });
    // Accepted here, with no effect.
    Map().On(ids::kSpecialUtilityView, [] {});
}

// ---- Display settings ----

void CWavesView::RegisterDisplayCommands() {
    using Field = std::function<std::int32_t&(WaveDisplay&)>;
    // One menu item of a 32-bit setting: choosing it writes value into the field, and the item is
    // checked while the field holds that value. The accessor returns a reference into the display
    // it is given, so the same function serves for reading and for writing.
    struct Choice {
        int id;
        Field field;
        std::int32_t value;
        After refresh;
        bool toggle; // the value toggles with 0 (compared with its own value only)
    };
    const Field plotType = [](WaveDisplay& d) -> std::int32_t& { return d.plotType; };
    const Field normalize = [](WaveDisplay& d) -> std::int32_t& { return d.normalize; };
    const Field clip = [](WaveDisplay& d) -> std::int32_t& { return d.clipPercent; };
    const Field timer = [](WaveDisplay& d) -> std::int32_t& { return d.timerInterval; };
    // Items that share an accessor behave as a radio group, since they write different values into
    // one field. A new choice needs only a row here; the loop below supplies both its command and
    // its update handler.
    const std::vector<Choice> choices = {
        {ids::kTypeWave, plotType, 1, After::Hint1, false},
        {ids::kTypeHatch, plotType, 2, After::Hint1, false},
        {ids::kTypeHatchWave, plotType, 3, After::Hint1, false},
        {ids::kTypeContour, plotType, 4, After::Hint1, false},
        {ids::kTypeContourWave, plotType, 5, After::Hint1, false},
        {ids::kTypeHatchContour, plotType, 6, After::Hint1, false},
        {ids::kTypeHatchContourWave, plotType, 7, After::Hint1, false},
        {ids::kNormalizeNone, normalize, 0, After::Hint1, false},
        {ids::kNormalizeMaximum, normalize, 1, After::Hint1, false},
        {ids::kNormalizePickup, normalize, 2, After::Hint1, false},
        {ids::kClipNone, clip, 0, After::None, false},
        {ids::kClip045, clip, 45, After::Repaint, true},
        {ids::kClip09, clip, 90, After::Repaint, true},
        {ids::kTimer50, timer, 50, After::Repaint, false},
        {ids::kTimer100, timer, 100, After::Repaint, false},
        {ids::kTimer200, timer, 200, After::Repaint, false},
        {ids::kTimer500, timer, 500, After::Repaint, false},
    };
    for (const Choice& c : choices) {
        // The row is captured by value because the table is a local that is gone once registration
        // returns, while the handlers live on with the view.
        Map().On(c.id, [this, c] {
            if (!m_display)
                return;
            std::int32_t& f = c.field(*m_display);
            const std::int32_t before = f;
            // A toggle item switches back to 0 when its own value is already set. With clipPercent
            // at 45, the 45 item gives 0, but with 90 set it gives 45, so moving between two
            // toggles takes a single click.
            f = c.toggle && f == c.value ? 0 : c.value;
            // Choosing the radio item that is already active ends here and costs no redraw. A
            // toggle needs no such test, because its value is not 0 and the field therefore
            // changes each time.
            if (!c.toggle && f == before)
                return;
            // A hint travels through the document to its views, whereas Repaint refreshes this
            // view alone.
            if (c.refresh == After::Hint1)
                Hint(kHintWaves);
            else if (c.refresh == After::Repaint)
                Repaint();
        });
        Map().OnUpdate(c.id, [this, c](platform::CmdUI& ui) {
            ui.Enable(m_display != nullptr);
            ui.SetCheck(m_display && c.field(*m_display) == c.value);
        });
    }

    // The 16-bit fields: line weight, line colour and shade.
    using Field16 = std::int16_t WaveDisplay::*;
    // The same scheme for the 16-bit fields. A plain member pointer is enough here, and it can't
    // be mixed with the rows above because the field type differs.
    struct Choice16 {
        int id;
        Field16 field;
        std::int16_t value;
        After refresh;
        bool toggle;
    };
    const std::vector<Choice16> choices16 = {
        {ids::kLineWeight1P, &WaveDisplay::lineWeight, 0, After::Hint1, false},
        {ids::kLineWeight01, &WaveDisplay::lineWeight, 10, After::Hint1, false},
        {ids::kLineWeight025, &WaveDisplay::lineWeight, 25, After::Hint1, false},
        {ids::kLineWeight05, &WaveDisplay::lineWeight, 50, After::Hint1, false},
        {ids::kColorBlack, &WaveDisplay::lineColor, 0, After::Repaint, false},
        {ids::kColorRedBlue, &WaveDisplay::lineColor, 2, After::Repaint, false},
        {ids::kColor16, &WaveDisplay::lineColor, 16, After::Repaint, false},
        {ids::kShadeNone, &WaveDisplay::shade, 0, After::Hint1, false},
        {ids::kShadePlus, &WaveDisplay::shade, 1, After::Hint1, true},
        {ids::kShadeMinus, &WaveDisplay::shade, -1, After::Hint1, true},
    };
    for (const Choice16& c : choices16) {
        Map().On(c.id, [this, c] {
            if (!m_display)
                return;
            std::int16_t& f = m_display->*c.field;
            const std::int16_t before = f;
            // Both shade toggles share one field, so they exclude each other. From shade 1 the
            // minus item gives -1, and choosing it again gives 0.
            f = c.toggle && f == c.value ? 0 : c.value;
            if (!c.toggle && f == before)
                return;
            // There are only two outcomes in this loop: a row marked After::None would be
            // repainted too.
            if (c.refresh == After::Hint1)
                Hint(kHintWaves);
            else
                Repaint();
        });
        Map().OnUpdate(c.id, [this, c](platform::CmdUI& ui) {
            ui.Enable(m_display != nullptr);
            ui.SetCheck(m_display && m_display->*c.field == c.value);
        });
    }

    // Labels and the surface map toggle and always send hint 1.
    Map().On(ids::kLabelLeft, [this] {
        if (!m_display)
            return;
        m_display->leftLabels = !m_display->leftLabels;
        Hint(kHintWaves);
    });
    Map().OnUpdate(ids::kLabelLeft, [this](platform::CmdUI& ui) {
        ui.Enable(m_display != nullptr);
        ui.SetCheck(m_display && m_display->leftLabels);
    });
    Map().On(ids::kLabelRight, [this] {
        if (!m_display)
            return;
        m_display->rightLabels = !m_display->rightLabels;
        Hint(kHintWaves);
    });
    Map().OnUpdate(ids::kLabelRight, [this](platform::CmdUI& ui) {
        ui.Enable(m_display != nullptr);
        ui.SetCheck(m_display && m_display->rightLabels);
    });
    // Each side is inverted on its own and not set to a common state. With left on and right off,
    // the command leaves left off and right on. As the two may differ, the item has no check mark.
    Map().On(ids::kLabelBoth, [this] {
        if (!m_display)
            return;
        m_display->leftLabels = !m_display->leftLabels;
        m_display->rightLabels = !m_display->rightLabels;
        Hint(kHintWaves);
    });
    Map().OnUpdate(ids::kLabelBoth, [this](platform::CmdUI& ui) { ui.Enable(m_display != nullptr); });
    // Kept as 0 or 1 and not as a bool, because UpdateExtents and WindowRect multiply by it to
    // switch the sideways shift of the rows on or off. It belongs to the view, so it works without
    // a display.
    Map().On(ids::kSurfaceMap, [this] {
        m_surfaceMode = m_surfaceMode ? 0 : 1;
        Hint(kHintWaves);
    });
    Map().OnUpdate(ids::kSurfaceMap, [this](platform::CmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_surfaceMode != 0);
    });

    Map().On(ids::kSorting, [this] {
        RecordSession* session = Session();
        if (!session)
            return;
        // The session sorts by the present flag before the flag is inverted, so the first sort
        // uses true, the second false, and so on. The flag turns over whatever hint comes back.
        const ViewUpdateHint hint = session->SortTraces(g_sortByPickNext);
        g_sortByPickNext = !g_sortByPickNext;
        Hint(hint);
    });
}

// ---- Trace list and samples ----

void CWavesView::CopySelectedTrace() {
    if (RecordSession* session = Session())
        CopySelectedTraceToClipboard(*session);
}

void CWavesView::RemoveSelectedTrace() {
    if (RecordSession* session = Session())
        Hint(session->RemoveSelectedTrace());
}

void CWavesView::PasteClipboardTrace(bool after) {
    // The leading :: is needed. Without it, name lookup would stop at the member function of the
    // same name, whose parameters don't fit this call.
    if (RecordSession* session = Session())
        Hint(::PasteClipboardTrace(*session, after));
}

// Writes the resampled data to a file of the user's choice and opens that file as a document. Each
// step that fails or is cancelled ends the command, and the copy is freed by its unique_ptr.
void CWavesView::ResampleToFile(int factor) {
    RecordSession* session = Session();
    if (!session || !session->GetWaveData())
        return;
    auto copy = std::make_unique<QZ_WaveData>();
    // The resampling comes before the file name is asked for, so a factor the session refuses
    // doesn't bring up a dialog in vain.
    if (!session->Resample(factor, copy.get()))
        return;
    const std::string name =
        AskSaveFileName("Save Resampled Data", "Seg2 File(*.sg2)|*.sg2|Text(*.txt)|*.txt|");
    if (name.empty())
        return;
    // Only a written file is opened.
    if (!copy->SaveTo(name))
        return;
    // The copy is released before the file is opened, so that the resampled samples are not held
    // in memory twice while the new document loads.
    copy.reset();
    if (CKelmuApp* app = KelmuApp())
        app->OpenDocumentFile(name);
}

// Besides sending the hint, a successful mask refreshes this view directly, which the other trace
// edits here don't do. A failed one stops before both.
void CWavesView::MaskShootingTrace() {
    RecordSession* session = Session();
    if (!session)
        return;
    const ViewUpdateHint hint = session->MaskShootingTrace();
    if (hint == kHintNone)
        return;
    Hint(hint);
    Repaint();
}

void CWavesView::RegisterTraceCommands() {
    // Shared by the items that need a selected trace. It is evaluated whenever an item's state is
    // asked for, so it follows the selection without any notification.
    const auto hasTrace = [this](platform::CmdUI& ui) {
        CKelmuDoc* doc = GetDocument();
        ui.Enable(doc && doc->GetSelectedTrace() != nullptr);
    };
    Map().On(ids::kCopyTrace, [this] { CopySelectedTrace(); });
    Map().OnUpdate(ids::kCopyTrace, hasTrace);
    // The copy must come first, because the removal takes away the selected trace it reads from.
    Map().On(ids::kCutTrace, [this] {
        CopySelectedTrace();
        RemoveSelectedTrace();
    });
    Map().OnUpdate(ids::kCutTrace, hasTrace);
    // The copied trace is held by the application and not by a document. Pasting therefore depends
    // on no selection here, and a trace can be carried from one document to another.
    const auto hasClipboard = [](platform::CmdUI& ui) {
        CKelmuApp* app = KelmuApp();
        ui.Enable(app && app->GetClipboardTrace() != nullptr);
    };
    Map().On(ids::kPasteTraceBefore, [this] { PasteClipboardTrace(false); });
    Map().OnUpdate(ids::kPasteTraceBefore, hasClipboard);
    Map().On(ids::kPasteTraceAfter, [this] { PasteClipboardTrace(true); });
    Map().OnUpdate(ids::kPasteTraceAfter, hasClipboard);
    Map().On(ids::kRemoveTrace, [this] { RemoveSelectedTrace(); });
    Map().OnUpdate(ids::kRemoveTrace, hasTrace);

    // One loop registers the pair: the flag is worked out per id and captured by value. Both
    // variants use the selected window, and the flag tells the session whether to treat all
    // traces.
    for (const int id : {ids::kRemoveDc, ids::kRemoveDcAll}) {
        const bool all = id == ids::kRemoveDcAll;
        Map().On(id, [this, all] {
            if (RecordSession* session = Session())
                Hint(session->RemoveDc(SelectionFirst(), SelectionLast(), all));
        });
        Map().OnUpdate(id, hasTrace);
    }
    for (const int id : {ids::kSmoothing, ids::kSmoothingAll}) {
        const bool all = id == ids::kSmoothingAll;
        Map().On(id, [this, all] {
            RecordSession* session = Session();
            if (!session || !m_display)
                return;
            // The window plays another part here than in the DC removal: its length becomes the
            // smoothing width, and the range is everything shown. With firstSample 1000,
            // sampleCount 4096 and a window of 100 to 150, samples 1000 to 5096 are smoothed with
            // width 50.
            const int width = static_cast<int>(m_windowLast - m_windowFirst);
            Hint(session->Smooth(m_display->firstSample, m_display->firstSample + m_display->sampleCount, all,
                                 width));
        });
        Map().OnUpdate(id, hasTrace);
    }
    Map().On(ids::kCopyToAllTraces, [this] {
        if (RecordSession* session = Session())
            Hint(session->CopyToAllTraces(SelectionFirst(), SelectionLast()));
    });
    Map().OnUpdate(ids::kCopyToAllTraces, hasTrace);
    // Edits of the record as a whole, answered by the session.
    using WholeEdit = ViewUpdateHint (RecordSession::*)();
    // These edits take no arguments and answer with a hint, so a table of member pointers can
    // serve them all. A new edit of that shape needs one row, plus an update handler below if it
    // is to be greyed.
    const std::pair<int, WholeEdit> wholeEdits[] = {
        {ids::kIntegration, &RecordSession::IntegrateSelected},
        {ids::kDifferentiation, &RecordSession::DifferentiateSelected},
        {ids::kDifferentiateAll, &RecordSession::DifferentiateAll},
        {ids::kIntegrateAll, &RecordSession::IntegrateAll},
        {ids::kEditUndo, &RecordSession::Undo}};
    for (const auto& [id, edit] : wholeEdits) {
        // A named copy is needed because, before C++20, a lambda can't capture a structured
        // binding. The other loops over pairs do the same.
        const WholeEdit e = edit;
        Map().On(id, [this, e] {
            if (RecordSession* session = Session())
                Hint((session->*e)());
        });
    }
    Map().OnUpdate(ids::kIntegration, hasTrace);
    Map().OnUpdate(ids::kDifferentiation, hasTrace);
    // Undo depends on the session's history and not on a selected trace, so it stays available
    // when nothing is selected.
    Map().OnUpdate(ids::kEditUndo, [this](platform::CmdUI& ui) {
        RecordSession* session = Session();
        ui.Enable(session && session->HasUndo());
    });

    Map().On(ids::kMaskShooting, [this] { MaskShootingTrace(); });
    Map().OnUpdate(ids::kMaskShooting, [this](platform::CmdUI& ui) { ui.Enable(Locator() != nullptr); });

    Map().On(ids::kAddTracesFromFile, [this] {
        RecordSession* session = Session();
        if (!session)
            return;
        const std::string path = AskOpenFileName(
            "Add Waveform Data", "Waveform Data File(*.dat;*.sg2;*.txt;*.AE)|*.dat;*.sg2;*.txt;*.ae|");
        // A cancelled dialog gives an empty path, and then no hint is sent at all.
        if (!path.empty())
            Hint(session->AddTracesFromFile(path, 0, 0));
    });

    // The factor is handed to the session unchanged. Halving is written as -2, so the sign matters
    // and must survive any change to this table.
    const std::pair<int, int> factors[] = {{ids::kResampleHalf, -2},
                                           {ids::kResample2, 2},
                                           {ids::kResample5, 5},
                                           {ids::kResample10, 10},
                                           {ids::kResample50, 50}};
    for (const auto& [id, factor] : factors) {
        const int f = factor;
        Map().On(id, [this, f] { ResampleToFile(f); });
        Map().OnUpdate(id, hasTrace);
    }

    // The portion saved is the range on display, firstSample and sampleCount, and not the inverted
    // window that the DC removal uses.
    Map().On(ids::kSaveSelected, [this] {
        CKelmuDoc* doc = GetDocument();
        if (!doc || !m_display)
            return;
        const std::string name =
            AskSaveFileName("Save select portion to file",
                            "Waveform File(*.sg2;*.gse;*.txt;*.sac)|*.sg2;*.gse;*.txt;*.sac||");
        if (!name.empty())
            doc->SaveWaveAs(name, 4, static_cast<int>(m_display->firstSample),
                            static_cast<int>(m_display->sampleCount));
    });
    Map().OnUpdate(ids::kSaveSelected, hasTrace);
    Map().On(ids::kSaveAsSacFiles, [this] {
        RecordSession* session = Session();
        // The data and the display are checked before the folder is asked for, so the user isn't
        // made to choose one when there is nothing to write.
        if (!session || !session->GetWaveData() || !m_display)
            return;
        const std::string folder = ChooseOutputFolder("Select a folder for saving as sac files.", nullptr, 0);
        if (!folder.empty())
            WriteSacFiles(folder, *session->GetWaveData(), static_cast<int>(m_display->firstSample),
                          static_cast<int>(m_display->sampleCount), -1);
    });
    Map().OnUpdate(ids::kSaveAsSacFiles, hasTrace);
}

// ---- AE picking, location and record series ----

void CWavesView::AutoPickup() {
    if (RecordSession* session = Session(); session && m_display)
        Hint(session->AutoPickup());
}

void CWavesView::LocateEvent() {
    RecordSession* session = Session();
    if (!session || !m_display)
        return;
    ViewUpdateHint pickup = kHintNone;
    // One call can bring two results: the answer to the location itself and, through the out
    // parameter, a hint for picks made on the way. The second starts as kHintNone, so it has a
    // defined value even if the session leaves it alone. The pick hint goes out first.
    const ViewUpdateHint hint = session->LocateEvent(m_autoSave != 0, &pickup);
    Hint(pickup);
    Hint(hint);
}

void CWavesView::TransformAeHypo() {
    RecordSession* session = Session();
    if (!session)
        return;
    // The guard lives until the function returns and so spans the whole session call. This command
    // sends no hint afterwards.
    platform::LoopGuard guard;
    session->TransformAeHypo();
}

// Runs the marking over the series and returns the session's count, or 0 when there is no document
// or the question about unsaved edits was not passed.
int CWavesView::AutoMarkSeries(int command) {
    RecordSession* session = SessionForLoad();
    if (!session)
        return 0;
    // An id that is neither of the two named ones falls through to Both, so a new marking command
    // needs its own case here.
    const RecordSession::MarkKind kind = command == ids::kAutoMarkVm      ? RecordSession::MarkKind::Vm
                                         : command == ids::kAutoMarkNoise ? RecordSession::MarkKind::Noise
                                                                          : RecordSession::MarkKind::Both;
    platform::LoopGuard guard;
    // The callback ignores the text it is given and repaints at once. An update() would only queue
    // the painting until control is back in the event loop, which this call is holding up.
    return session->AutoMarkSeries(kind, [this](const std::string&) { ScrollArea()->viewport()->repaint(); });
}

int CWavesView::RenameShootingRun() {
    RecordSession* session = SessionForLoad();
    if (!session)
        return 0;
    // The run number goes in by address while the channel count goes by value, so only the number
    // can come back changed and be offered by the next dialog.
    platform::LoopGuard guard;
    return session->RenameShootingRun(m_runChannels, &m_runNumber,
                                      [this](const std::string&) { ScrollArea()->viewport()->repaint(); });
}

void CWavesView::RegisterSeriesCommands() {
    const auto hasLocator = [this](platform::CmdUI& ui) { ui.Enable(Locator() != nullptr); };
    Map().On(ids::kAutoPickup, [this] { AutoPickup(); });
    Map().On(ids::kHypocenter, [this] { LocateEvent(); });
    Map().OnUpdate(ids::kHypocenter, hasLocator);
    // The record is checked before the file is asked for. The loaded set-up is kept by the
    // session, and no hint follows.
    Map().On(ids::kLoadPad, [this] {
        RecordSession* session = Session();
        if (!session || !session->GetAeRecord())
            return;
        const std::string path = AskOpenFileName("Load PAD file", "PAD File(*.pad)|*.pad|");
        if (!path.empty())
            session->LoadPad(path);
    });
    // Only an AE record reads a set-up.
    Map().OnUpdate(ids::kLoadPad, [this](platform::CmdUI& ui) {
        RecordSession* session = Session();
        ui.Enable(session && session->GetAeRecord() != nullptr);
    });
    Map().On(ids::kTransformAeHypo, [this] { TransformAeHypo(); });
    Map().OnUpdate(ids::kTransformAeHypo, hasLocator);
    Map().On(ids::kPickupLocation, [this] {
        // Mode 3 is a lasting state and not a single action. Turning it on locates the present
        // record at once, and while it stays on OnTimer also locates the records that an automatic
        // run loads.
        m_actionMode = m_actionMode == 3 ? 0 : 3;
        if (m_actionMode == 3)
            LocateEvent();
    });
    Map().OnUpdate(ids::kPickupLocation, [this](platform::CmdUI& ui) {
        ui.Enable(Locator() != nullptr);
        ui.SetCheck(m_actionMode == 3);
    });
    // Only sets the flag. It takes effect at the next LocateEvent, which passes it to the session.
    Map().On(ids::kAedAutoSave, [this] { m_autoSave = m_autoSave ? 0 : 1; });
    Map().OnUpdate(ids::kAedAutoSave, [this](platform::CmdUI& ui) {
        ui.Enable(Locator() != nullptr);
        ui.SetCheck(m_autoSave != 0);
    });
    Map().On(ids::kAutoLoading, [this] {
        // The running timer is itself the on/off state, so the command and the check mark can't
        // disagree. The first step comes after 100 ms; from then on OnTimer uses the interval set
        // in the display.
        if (IsTimerRunning(kAutoLoadTimer))
            KillTimer(kAutoLoadTimer);
        // Asked once, before the run: what the run's own locating writes into each record is
        // dropped at its next step, as the auto-save setting chose.
        else if (SessionForLoad())
            SetTimer(kAutoLoadTimer, 100);
    });
    Map().OnUpdate(ids::kAutoLoading, [this](platform::CmdUI& ui) {
        ui.Enable();
        ui.SetCheck(IsTimerRunning(kAutoLoadTimer));
    });
    for (const int id : {ids::kNextVm, ids::kNextNoise}) {
        const int pos = id == ids::kNextVm ? 1 : 2;
        Map().On(id, [this, pos] {
            // Seeking leaves the present record, so unsaved edits are settled before the search
            // begins.
            RecordSession* session = SessionForLoad();
            if (!session || !session->GetWaveData())
                return;
            ViewUpdateHint found = kHintNone;
            {
                // The inner block ends the guard before the hint is sent, so the views update
                // outside it.
                platform::LoopGuard guard;
                found = session->SeekNextEvent(pos);
            }
            Hint(found);
        });
    }
    // The second number is the action handed to StepRecord together with one step forward, so
    // marking a record also moves on from it. The frame's plain next and previous commands use the
    // same call with action 0.
    const std::pair<int, int> marks[] = {
        {ids::kMarkAsAe, -1}, {ids::kMarkAsVm, 2}, {ids::kMarkAsNoise, 3}, {ids::kRemoveFile, 1}};
    for (const auto& [id, action] : marks) {
        const int a = action;
        Map().On(id, [this, a] {
            if (RecordSession* session = SessionForLoad())
                Hint(session->StepRecord(1, a));
        });
    }
}
