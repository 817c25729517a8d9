// The commands of the waveform view: display settings, trace edits, picking and location, series of
// records and output. Each handler refreshes the views with the hint its command sends; a failed
// operation sends none.
#include "app/waves_view.h"

#include "ae/ae_hypo.h"
#include "ae/ae_record_link.h"
#include "app/kelmu_app.h"
#include "app/kelmu_doc.h"
#include "app/qz_frame.h"
#include "core/path_dialogs.h"
#include "core/paths.h"
#include "core/text_scan.h"
#include "formats/ae_locator.h"
#include "formats/ae_record.h"
#include "formats/sac_write.h"
#include "platform/command.h"
#include "platform/prompt.h"
#include "platform/qt/app.h"
#include "platform/qt/loop_guard.h"
#include "platform/qt/main_frame.h"
#include "resources/ids.h"
#include "resources/view_commands.h"
#include "wave/auto_pick.h"
#include "wave/record_edit.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <QAbstractScrollArea>
#include <QMenu>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr long kHintTracesChanged = kHintWaves + kHintTrace + kHintTraceHeader;     // 265
constexpr long kHintShootingMark = kHintTrace + kHintTraceHeader + kHintFileHeader; // 776
constexpr long kHintPickedAll = kHintShootingMark + kHintWaves;                     // 777
constexpr int kAutoLoadTimer = 1;

bool g_sortByPickNext = true;

std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

constexpr const char* kExitLoopQuestion = "Are you sure to exit the loop?";

// What a display command sends when it changed (or toggled) its field.
enum class After { None, Hint1, Repaint };

} // namespace

bool CWavesView::SortByPickNext() {
    return g_sortByPickNext;
}

void CWavesView::SetSortByPickNext(bool on) {
    g_sortByPickNext = on;
}

QZ_WaveDataAE* CWavesView::AeRecord() const {
    CKelmuDoc* doc = GetDocument();
    return doc ? dynamic_cast<QZ_WaveDataAE*>(doc->GetWaveData()) : nullptr;
}

AELocator* CWavesView::Locator() const {
    QZ_WaveDataAE* ae = AeRecord();
    return ae ? ae->GetLocator() : nullptr;
}

void CWavesView::Repaint() {
    // The cached page holds the old picture: it is drawn again first.
    Refresh();
}

void CWavesView::Hint(long hint) {
    if (CKelmuDoc* doc = GetDocument())
        doc->UpdateAllViews(nullptr, hint);
}

std::int64_t CWavesView::SelectionFirst() const {
    return (m_display ? m_display->firstSample : 0) + m_windowFirst;
}

std::int64_t CWavesView::SelectionLast() const {
    return (m_display ? m_display->firstSample : 0) + m_windowLast;
}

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
        Map().On(c.id, [this, c] {
            if (!m_display)
                return;
            std::int32_t& f = c.field(*m_display);
            const std::int32_t before = f;
            f = c.toggle && f == c.value ? 0 : c.value;
            if (!c.toggle && f == before)
                return;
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
            f = c.toggle && f == c.value ? 0 : c.value;
            if (!c.toggle && f == before)
                return;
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
    Map().On(ids::kLabelBoth, [this] {
        if (!m_display)
            return;
        m_display->leftLabels = !m_display->leftLabels;
        m_display->rightLabels = !m_display->rightLabels;
        Hint(kHintWaves);
    });
    Map().OnUpdate(ids::kLabelBoth, [this](platform::CmdUI& ui) { ui.Enable(m_display != nullptr); });
    Map().On(ids::kSurfaceMap, [this] {
        m_surfaceMode = m_surfaceMode ? 0 : 1;
        Hint(kHintWaves);
    });
    Map().OnUpdate(ids::kSurfaceMap, [this](platform::CmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_surfaceMode != 0);
    });

    Map().On(ids::kSorting, [this] {
        CKelmuDoc* doc = GetDocument();
        if (!doc)
            return;
        doc->SortTraces(g_sortByPickNext);
        g_sortByPickNext = !g_sortByPickNext;
        Hint(kHintWaves);
    });
}

// ---- Trace list and samples ----

void CWavesView::CopySelectedTrace() {
    CKelmuDoc* doc = GetDocument();
    CKelmuApp* app = KelmuApp();
    const QZ_WaveTrace* src = doc ? doc->GetSelectedTrace() : nullptr;
    if (!src || !app)
        return;
    QZ_WaveTrace* clip = app->SetClipboardTrace(src->GetSampleCount());
    if (!clip)
        return;
    TraceHeader& h = clip->GetHeader();
    const std::int32_t samples = h.SAMPLES;
    const std::int32_t capacity = h.CAPACITY;
    // The header is a value: its SAC header is copied, never shared.
    h = src->GetHeader();
    h.SAMPLES = samples;
    h.CAPACITY = capacity;
    if (clip->GetSamples() && src->GetSamples())
        std::memcpy(clip->GetSamples(), src->GetSamples(),
                    sizeof(float) * static_cast<std::size_t>(std::min(samples, src->GetSampleCount())));
}

void CWavesView::RemoveSelectedTrace() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || doc->GetTraceCount() <= 0)
        return;
    const int count = doc->RemoveTrace(doc->GetSelectedIndex());
    if (count > 0 && doc->GetSelectedIndex() >= count)
        doc->SelectTrace(count - 1);
    Hint(kHintTracesChanged);
}

void CWavesView::PasteClipboardTrace(bool after) {
    CKelmuDoc* doc = GetDocument();
    CKelmuApp* app = KelmuApp();
    if (!doc || !app || !app->GetClipboardTrace())
        return;
    if (doc->PasteTrace(app->GetClipboardTrace(), doc->GetSelectedIndex(), after))
        Hint(kHintTracesChanged);
}

void CWavesView::ResampleToFile(int factor) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData())
        return;
    auto copy = std::make_unique<QZ_WaveData>();
    if (!doc->Resample(factor, copy.get()))
        return;
    const std::string name =
        AskSaveFileName("Save Resampled Data", "Seg2 File(*.sg2)|*.sg2|Text(*.txt)|*.txt|");
    if (name.empty())
        return;
    // Only a written file is opened.
    if (!copy->SaveTo(name))
        return;
    copy.reset();
    if (CKelmuApp* app = KelmuApp())
        app->OpenDocumentFile(name);
}

void CWavesView::MaskShootingTrace() {
    CKelmuDoc* doc = GetDocument();
    QZ_WaveDataAE* ae = AeRecord();
    if (!doc || !ae)
        return;
    const int selected = doc->GetSelectedIndex();
    ae->ApplyEventRecord(selected);
    ae->SetNote(Format("SHOOTING: %02d", selected + 1));
    std::string name = ae->GetPathName();
    name = name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + Format("s%02d", selected + 1);
    ae->SaveAs(name, 1, 0, 0);
    Hint(kHintShootingMark);
    Repaint();
}

void CWavesView::RegisterTraceCommands() {
    const auto hasTrace = [this](platform::CmdUI& ui) {
        CKelmuDoc* doc = GetDocument();
        ui.Enable(doc && doc->GetSelectedTrace() != nullptr);
    };
    Map().On(ids::kCopyTrace, [this] { CopySelectedTrace(); });
    Map().OnUpdate(ids::kCopyTrace, hasTrace);
    Map().On(ids::kCutTrace, [this] {
        CopySelectedTrace();
        RemoveSelectedTrace();
    });
    Map().OnUpdate(ids::kCutTrace, hasTrace);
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

    for (const int id : {ids::kRemoveDc, ids::kRemoveDcAll}) {
        const bool all = id == ids::kRemoveDcAll;
        Map().On(id, [this, all] {
            CKelmuDoc* doc = GetDocument();
            if (!doc || !doc->GetWaveData())
                return;
            if (!doc->RemoveDc(SelectionFirst(), SelectionLast(), all))
                return;
            ++doc->GetWaveData()->modCount;
            Hint(kHintTracesChanged);
        });
        Map().OnUpdate(id, hasTrace);
    }
    for (const int id : {ids::kSmoothing, ids::kSmoothingAll}) {
        const bool all = id == ids::kSmoothingAll;
        Map().On(id, [this, all] {
            CKelmuDoc* doc = GetDocument();
            if (!doc || !m_display)
                return;
            const int width = static_cast<int>(m_windowLast - m_windowFirst);
            if (doc->Smooth(m_display->firstSample, m_display->firstSample + m_display->sampleCount, all,
                            width))
                Hint(kHintWaves);
        });
        Map().OnUpdate(id, hasTrace);
    }
    Map().On(ids::kCopyToAllTraces, [this] {
        CKelmuDoc* doc = GetDocument();
        if (!doc || !doc->GetWaveData())
            return;
        CopyRangeToAll(*doc->GetWaveData(), static_cast<int>(SelectionFirst()),
                       static_cast<int>(SelectionLast()), doc->GetSelectedIndex());
        ++doc->GetWaveData()->modCount;
        Hint(kHintTracesChanged);
    });
    Map().OnUpdate(ids::kCopyToAllTraces, hasTrace);
    Map().On(ids::kIntegration, [this] {
        if (CKelmuDoc* doc = GetDocument(); doc && doc->GetSelectedTrace()) {
            Integrate(*doc->GetSelectedTrace());
            Hint(0);
        }
    });
    Map().OnUpdate(ids::kIntegration, hasTrace);
    Map().On(ids::kDifferentiation, [this] {
        if (CKelmuDoc* doc = GetDocument(); doc && doc->GetSelectedTrace()) {
            Differentiate(*doc->GetSelectedTrace());
            Hint(0);
        }
    });
    Map().OnUpdate(ids::kDifferentiation, hasTrace);
    Map().On(ids::kDifferentiateAll, [this] {
        if (CKelmuDoc* doc = GetDocument(); doc && doc->GetWaveData()) {
            DifferentiateAll(*doc->GetWaveData());
            Hint(0);
        }
    });
    Map().On(ids::kIntegrateAll, [this] {
        if (CKelmuDoc* doc = GetDocument(); doc && doc->GetWaveData()) {
            IntegrateAll(*doc->GetWaveData());
            Hint(0);
        }
    });

    Map().On(ids::kMaskShooting, [this] { MaskShootingTrace(); });
    Map().OnUpdate(ids::kMaskShooting, [this](platform::CmdUI& ui) { ui.Enable(Locator() != nullptr); });

    Map().On(ids::kEditUndo, [this] {
        CKelmuDoc* doc = GetDocument();
        if (doc && doc->GetWaveData() && doc->GetWaveData()->Undo())
            Hint(kHintPickedAll);
    });
    Map().OnUpdate(ids::kEditUndo, [this](platform::CmdUI& ui) {
        CKelmuDoc* doc = GetDocument();
        ui.Enable(doc && doc->GetWaveData() && doc->GetWaveData()->HasUndo());
    });
    Map().On(ids::kAddTracesFromFile, [this] {
        CKelmuDoc* doc = GetDocument();
        if (!doc)
            return;
        const std::string path = AskOpenFileName(
            "Add Waveform Data", "Waveform Data File(*.dat;*.sg2;*.txt;*.AE)|*.dat;*.sg2;*.txt;*.ae|");
        if (path.empty())
            return;
        if (doc->AddTracesFromFile(path, 0, 0))
            Hint(kHintTracesChanged);
    });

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
        CKelmuDoc* doc = GetDocument();
        if (!doc || !doc->GetWaveData() || !m_display)
            return;
        const std::string folder = ChooseOutputFolder("Select a folder for saving as sac files.", nullptr, 0);
        if (!folder.empty())
            WriteSacFiles(folder, *doc->GetWaveData(), static_cast<int>(m_display->firstSample),
                          static_cast<int>(m_display->sampleCount), -1);
    });
    Map().OnUpdate(ids::kSaveAsSacFiles, hasTrace);
}

// ---- AE picking, location and record series ----

void CWavesView::StorePicks(AELocator& locator) {
    CKelmuDoc* doc = GetDocument();
    QZ_WaveData* d = doc ? doc->GetWaveData() : nullptr;
    if (!d)
        return;
    // As many channels as the set-up has sensors and its event record has slots.
    const int n = std::min({d->GetTraceCount(), locator.GetSensorCount(), kAEEventEntries});
    for (int i = 0; i < n; ++i) {
        QZ_WaveTrace& t = *d->GetTrace(i);
        double r[3];
        locator.GetSensorPosition(i, r);
        t.SetReceiverXyz(r[0], r[1], r[2]);
        float delay = 0.0f;
        const float amplitude = MeasurePickAmplitude(t, t.GetPickP(), &delay);
        const float quality = std::fabs(locator.GetSensorFactor(i)) * static_cast<float>(t.GetSnRatio());
        locator.SetPick(static_cast<float>(t.GetPickTimeP()), amplitude, 0.0f, quality,
                        static_cast<std::int8_t>(std::clamp(t.GetPolarity(), -1, 1)), i);
    }
}

void CWavesView::AutoPickup() {
    CKelmuDoc* doc = GetDocument();
    QZ_WaveData* d = doc ? doc->GetWaveData() : nullptr;
    if (!d || !m_display)
        return;
    const WaveDisplay& w = *m_display;
    if (std::fabs(w.reduceVelocity) > 0.001f) {
        for (int i = 0; i < d->GetTraceCount(); ++i) {
            QZ_WaveTrace& t = *d->GetTrace(i);
            const double dt = t.GetSampleInterval();
            int shift = dt > 0 ? static_cast<int>(t.SourceDistance() / w.reduceVelocity / dt) : 0;
            shift -= static_cast<int>(2000.0f / w.timeScale);
            shift = std::max(shift, 0);
            PickArAic(t, static_cast<int>(w.firstSample) + shift, static_cast<int>(w.sampleCount));
        }
    } else {
        ::AutoPick(*d, static_cast<int>(w.firstSample), static_cast<int>(w.sampleCount));
    }
    if (AELocator* locator = Locator(); locator && locator->IsEventFileOpen())
        StorePicks(*locator);
    Hint(kHintWaves);
}

void CWavesView::LocateEvent() {
    CKelmuDoc* doc = GetDocument();
    QZ_WaveDataAE* ae = AeRecord();
    AELocator* locator = Locator();
    if (!doc || !ae || !locator || !m_display)
        return;
    const std::int64_t first = m_display->firstSample;
    const std::int64_t count = m_display->sampleCount;
    auto* hypo = dynamic_cast<AEHypoLocator*>(locator);
    constexpr int kShapeDDia = 10;
    if (hypo && hypo->GetHypo().GetSensorSet()->shape == kShapeDDia) {
        ae->LocateHypocenter(static_cast<int>(first), static_cast<int>(first + count), 1, m_autoSave != 0);
    } else {
        AutoPickup();
        if (locator->IsEventFileOpen())
            StorePicks(*locator);
        float residuals[kAEEventEntries] = {};
        locator->Locate(residuals);
    }
    AEEventValues e = locator->GetEvent();
    const FileHeader& f = *ae->GetFileHeader();
    int date[3] = {0, 0, 0}, time[3] = {0, 0, 0};
    std::sscanf(HeaderText(f.ACQUISITION_DATE).c_str(), "%d/%d/%d", &date[0], &date[1], &date[2]);
    std::sscanf(HeaderText(f.ACQUISITION_TIME).c_str(), "%d:%d:%d", &time[0], &time[1], &time[2]);
    if (date[0] > 1900)
        date[0] -= 1900;
    e.year = static_cast<std::uint8_t>(date[0]);
    e.month = static_cast<std::uint8_t>(date[1]);
    e.day = static_cast<std::uint8_t>(date[2]);
    e.hour = static_cast<std::uint8_t>(time[0]);
    e.minute = static_cast<std::uint8_t>(time[1]);
    e.second = static_cast<std::uint8_t>(time[2]);
    e.seconds = static_cast<std::int32_t>(f.TIME_SEC_USEC[0]);
    e.microseconds = static_cast<std::int32_t>(f.TIME_SEC_USEC[1]);
    locator->SetEvent(e);
    if (e.M > 0) {
        // The event record has slots for kAEEventEntries channels; traces beyond them get nothing.
        const int n = std::min(ae->GetTraceCount(), kAEEventEntries);
        for (int i = 0; i < n; ++i) {
            QZ_WaveTrace* t = ae->GetTrace(e.order[i]);
            if (!t)
                continue;
            t->SetModelArrival(e.t0 + e.travelTime[i]);
            t->GetHeader().STACK = static_cast<std::int16_t>(i < e.M ? 1 : 0);
        }
        SetHeaderText(ae->GetFileHeader()->COMMENTS,
                      Format("Located M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f", e.M, static_cast<double>(e.t0),
                             static_cast<double>(e.x), static_cast<double>(e.y), static_cast<double>(e.z)));
    }
    if (m_autoSave)
        locator->StoreEvent(ae->GetEventNumber());
    Hint(kHintPickedAll);
}

void CWavesView::TransformAeHypo() {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    platform::LoopGuard guard;
    for (;;) {
        QZ_WaveDataAE* ae = AeRecord();
        if (!ae)
            return;
        SetStatus(ae->GetPathName(), 0);
        ae->ApplyEventRecord(-1);
        ae->SaveInPlace(1);
        if (!doc->NextRecord())
            return;
    }
}

int CWavesView::AutoMarkSeries(int command) {
    CKelmuDoc* doc = GetDocument();
    QZ_WaveData* d = doc ? doc->GetWaveData() : nullptr;
    if (!d)
        return 0;
    const bool stoppable = command != ids::kAutoMarkNoise;
    const std::string folder = GetFolderOfPath(d->GetPathName());
    platform::LoopGuard guard;
    int renamed = 0;
    while (d->OpenNextEvent(1, 0) != -1) {
        const int number = d->eventNumber;
        const char* prefix = nullptr;
        if (command == ids::kAutoMarkVm) {
            if (d->IsStrongEvent(960, 23))
                prefix = "S_";
        } else {
            const int cls = d->ClassifyEvent(0, 2.0f, 5.0f);
            if (cls == 2)
                prefix = "X_";
            else if (cls == 1 && command == ids::kAutoMarkBoth)
                prefix = "S_";
        }
        if (!prefix)
            continue;
        const std::string name = folder + Format("%s%06d.sg2", prefix, number);
        // The record keeps its numbered name, by which the next file is found.
        if (MoveFileKeepingTarget(d->GetPathName(), name))
            ++renamed;
        SetStatus(name, 0);
        ScrollArea()->viewport()->repaint();
        if (stoppable && platform::InputWaiting() && platform::AskYesNo(kExitLoopQuestion))
            break;
    }
    return renamed;
}

int CWavesView::RenameShootingRun() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData())
        return 0;
    std::vector<int> channels;
    for (const char* p = m_runChannels.c_str(); p && *p;) {
        int value = 0;
        const char* next = ScanIntField(p, ',', value);
        if (next == p)
            break;
        channels.push_back(value);
        p = next;
    }
    if (channels.empty())
        return 0;
    const std::string path = doc->GetWaveData()->GetPathName();
    const std::string folder = GetFolderOfPath(path);
    const std::size_t dot = path.find_last_of('.');
    const std::string ending = dot == std::string::npos || dot < folder.size() ? "" : path.substr(dot + 1);
    platform::LoopGuard guard;
    int renamed = 0;
    for (;;) {
        for (const int channel : channels) {
            QZ_WaveData* d = doc->GetWaveData();
            const std::string name = folder + Format("%03d_P%02d.", m_runNumber, channel) + ending;
            if (MoveFileKeepingTarget(d->GetPathName(), name))
                ++renamed;
            const bool stepped = doc->NextRecord() != 0;
            ScrollArea()->viewport()->repaint();
            if (!stepped)
                return renamed;
        }
        ++m_runNumber;
    }
}

void CWavesView::RegisterSeriesCommands() {
    const auto hasLocator = [this](platform::CmdUI& ui) { ui.Enable(Locator() != nullptr); };
    Map().On(ids::kAutoPickup, [this] { AutoPickup(); });
    Map().On(ids::kHypocenter, [this] { LocateEvent(); });
    Map().OnUpdate(ids::kHypocenter, hasLocator);
    Map().On(ids::kLoadPad, [this] {
        QZ_WaveDataAE* ae = AeRecord();
        if (!ae)
            return;
        const std::string path = AskOpenFileName("Load PAD file", "PAD File(*.pad)|*.pad|");
        if (!path.empty())
            ae->LoadPad(path);
    });
    // Only an AE record reads a set-up.
    Map().OnUpdate(ids::kLoadPad, [this](platform::CmdUI& ui) { ui.Enable(AeRecord() != nullptr); });
    Map().On(ids::kTransformAeHypo, [this] { TransformAeHypo(); });
    Map().OnUpdate(ids::kTransformAeHypo, hasLocator);
    Map().On(ids::kPickupLocation, [this] {
        m_actionMode = m_actionMode == 3 ? 0 : 3;
        if (m_actionMode == 3)
            LocateEvent();
    });
    Map().OnUpdate(ids::kPickupLocation, [this](platform::CmdUI& ui) {
        ui.Enable(Locator() != nullptr);
        ui.SetCheck(m_actionMode == 3);
    });
    Map().On(ids::kAedAutoSave, [this] { m_autoSave = m_autoSave ? 0 : 1; });
    Map().OnUpdate(ids::kAedAutoSave, [this](platform::CmdUI& ui) {
        ui.Enable(Locator() != nullptr);
        ui.SetCheck(m_autoSave != 0);
    });
    Map().On(ids::kAutoLoading, [this] {
        if (IsTimerRunning(kAutoLoadTimer))
            KillTimer(kAutoLoadTimer);
        else
            SetTimer(kAutoLoadTimer, 100);
    });
    Map().OnUpdate(ids::kAutoLoading, [this](platform::CmdUI& ui) {
        ui.Enable();
        ui.SetCheck(IsTimerRunning(kAutoLoadTimer));
    });
    for (const int id : {ids::kNextVm, ids::kNextNoise}) {
        const int pos = id == ids::kNextVm ? 1 : 2;
        Map().On(id, [this, pos] {
            CKelmuDoc* doc = GetDocument();
            if (!doc || !doc->GetWaveData())
                return;
            int found = 0;
            {
                platform::LoopGuard guard;
                found = doc->GetWaveData()->SeekNextEvent(pos);
            }
            if (!found)
                return;
            doc->SetTitle(doc->GetWaveData()->GetPathName());
            Hint(kHintPickedAll);
        });
    }
    const std::pair<int, int> marks[] = {
        {ids::kMarkAsAe, -1}, {ids::kMarkAsVm, 2}, {ids::kMarkAsNoise, 3}, {ids::kRemoveFile, 1}};
    for (const auto& [id, action] : marks) {
        const int a = action;
        Map().On(id, [this, a] {
            CKelmuDoc* doc = GetDocument();
            if (doc && doc->StepRecord(1, a))
                Hint(kHintPickedAll);
        });
    }
}
