/*
 * Draws the record as a grid of coloured sensor nodes at one moment in time and lets the user
 * play, step and recolour that picture. The animation position, its step and the colour table
 * belong to the document, so the commands bound in the constructor change them there and the
 * drawing reads them afresh. A manual step reaches the page through a document hint and OnUpdate,
 * while a timer tick goes through OnTimer, which repaints the page itself. Choosing a palette
 * changes the shared table and then invalidates the page.
 */
#include "app/ary2d_view.h"

#include "app/kelmu_doc.h"
#include "core/path_dialogs.h"
#include "platform/qt/app.h"
#include "platform/qt/main_frame.h"
#include "platform/qt/resources.h"
#include "plot/rank_table.h"
#include "plot/ui/qz_frame.h"
#include "resources/ids.h"
#include "resources/motion_commands.h"
#include "resources/view_commands.h"
#include "wave/sensor_array.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

constexpr int kAnimationTimer = 1;
constexpr int kAnimationMs = 50;
constexpr int kPopupSplitX = 150;
// Sent after a manual step. The timer path sends the trace bit alone, because it has already
// repainted this page.
constexpr ViewUpdateHint kHintArrayAndTrace3 = kHint2Dary | kHintTrace3; // 0x90
constexpr char kPaletteTitle[] = "ランク-パレットファイル";
constexpr char kPaletteFilter[] = "Rank File(*.pal;*.txt)|*.pal;*.txt|";
constexpr char kLemTitle[] = "Export Waveform Data";
constexpr char kLemFilter[] = "LEM(*.lem)|*.lem";

struct PaletteCommand {
    int id;
    int index;
};
// Each row yields both a command handler and its check mark, and the index is the value compared
// with PaletteIndex().
constexpr PaletteCommand kPalettes[] = {
    {ids::kPaletteRedBlue, 0},
    {ids::kPaletteGray, 1},
    {ids::kPaletteRgyb, 2},
    {ids::kPaletteRainbow, 3},
};
constexpr int kPaletteFileIndex = 4;
constexpr int kPaletteReverseIndex = 5;

} // namespace

C2DaryView::C2DaryView() {
    m_hintMask = kHint2Dary;
    RegisterCommands();
}

C2DaryView::~C2DaryView() {
    if (m_timerId)
        KillTimer(m_timerId);
}

// Null when there is no document or it is of another class, so callers test the result.
CKelmuDoc* C2DaryView::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

void C2DaryView::RegisterCommands() {
    Map().On(ids::kPlay, [this] {
        if (CKelmuDoc* doc = GetDocument()) {
            // Play always restarts at step 1. The speed commands change this step and leave the
            // timer at its 50 ms interval, about 20 ticks a second.
            doc->GetMotionSettings()->step = 1;
            m_timerId = SetTimer(kAnimationTimer, kAnimationMs);
        }
    });
    Map().On(ids::kStop, [this] {
        if (m_timerId)
            KillTimer(m_timerId);
        Invalidate();
    });
    // A positive second argument is stored as the document's step, so stepping leaves 10 there for
    // a timer that is still running. The jumps to either end pass 0 and keep the step.
    Map().On(ids::kStepForward, [this] { Step(1, 10); });
    Map().On(ids::kStepBack, [this] { Step(-1, 10); });
    Map().On(ids::kToBegin, [this] { Step(0, 0); });
    Map().On(ids::kToEnd, [this] { Step(2, 0); });
    Map().On(ids::kSpeedUp, [this] {
        // The limit is tested before doubling, so the step can pass 200: from 1 it climbs to 256,
        // from 10 to 320.
        if (CKelmuDoc* doc = GetDocument(); doc && doc->GetMotionSettings()->step <= 200)
            doc->GetMotionSettings()->step *= 2;
    });
    Map().On(ids::kSlowDown, [this] {
        // Integer halving, 10 to 5 to 2 to 1, stops at 1, since a step of 0 would halt the
        // animation.
        if (CKelmuDoc* doc = GetDocument(); doc && doc->GetMotionSettings()->step > 1)
            doc->GetMotionSettings()->step /= 2;
    });

    for (const PaletteCommand& p : kPalettes) {
        Map().On(p.id, [this, index = p.index] { ChoosePalette(index); });
        Map().OnUpdate(p.id, [this, p](platform::CmdUI& ui) {
            const CKelmuDoc* doc = GetDocument();
            ui.Enable(doc != nullptr);
            ui.SetCheck(doc && doc->GetColorRankTable()->PaletteIndex() == p.index);
            // Rainbow's state also repaints the page, as the palette file's does.
            if (p.id == ids::kPaletteRainbow)
                Invalidate();
        });
    }
    Map().On(ids::kPaletteFile, [this] { LoadPaletteFile(); });
    Map().OnUpdate(ids::kPaletteFile, [this](platform::CmdUI& ui) {
        const CKelmuDoc* doc = GetDocument();
        ui.Enable(doc != nullptr);
        ui.SetCheck(doc && doc->GetColorRankTable()->PaletteIndex() == kPaletteFileIndex);
        Invalidate();
    });
    Map().On(ids::kPaletteReverse, [this] {
        if (CKelmuDoc* doc = GetDocument()) {
            // Calls SetPalette directly, as the same-index test in ChoosePalette could swallow a
            // repeated reverse.
            doc->GetColorRankTable()->SetPalette(kPaletteReverseIndex);
            Invalidate();
        }
    });
    Map().On(ids::kFineMode, [this] { m_fineMode = !m_fineMode; });
    Map().OnUpdate(ids::kFineMode, [this](platform::CmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_fineMode != 0);
    });

    Map().On(ids::kEditCopyDib, [this] { CopyDib(); });
    Map().On(ids::kEditCut, [this] { CopyEmf(); });
    Map().On(ids::kFileExportPicture, [this] { SaveToGraphicFile(std::string()); });
    Map().On(ids::kSaveAsLem, [this] { SaveAsLem(); });
}

void C2DaryView::OnInitialUpdate() {
    m_fineMode = 0;
    // In units of 0.01 mm this is 15 mm from the left and from the top; y is negative because it
    // grows upwards.
    m_marginX = 1500;
    m_marginY = -1500;
    m_extent = platform::Size{14000, 14000};
    if (CKelmuDoc* doc = GetDocument())
        doc->GetMotionSettings()->step = 4;
    // The base call comes last, so it already finds the margins and the extent set.
    QZ_View::OnInitialUpdate();
}

void C2DaryView::OnUpdate(platform::View*, long hint) {
    if (HintReaches(hint, kHint2Dary))
        Invalidate();
}

void C2DaryView::OnDraw(platform::DC& dc) {
    Draw(dc);
}

void C2DaryView::Draw(platform::DC& dc) {
    m_columns = kArrayColumns;
    m_cellSize = kArrayCell;
    CKelmuDoc* doc = GetDocument();
    const QZ_WaveData* record = doc ? doc->GetWaveData() : nullptr;
    // Without a record the row count falls to 0, so the field does not keep the size of an earlier
    // record.
    m_rows = record ? ArrayRows(record->GetTraceCount()) : 0;
    if (!record || !doc->GetColorRankTable())
        return;
    // The position counts from the first displayed sample: position 40 with firstSample 1000 draws
    // sample 1040. It is widened before the addition so that the sum is formed in 64 bits.
    const std::int64_t t =
        std::int64_t{doc->GetMotionSettings()->position} + record->GetDisplay()->firstSample;
    DrawSensorArray(dc, *record, *doc->GetColorRankTable(), t, m_marginX, m_marginY, m_fineMode != 0);
}

void C2DaryView::RepaintNow() {
    Invalidate();
    // repaint() paints within the call, so the two frames of a timer tick are not merged by the
    // event loop.
    ScrollArea()->viewport()->repaint();
}

void C2DaryView::Step(int direction, int step) {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    if (step > 0)
        doc->GetMotionSettings()->step = step;
    doc->StepAnimation(direction);
    doc->UpdateViews(kHintArrayAndTrace3);
}

void C2DaryView::ChoosePalette(int index) {
    CKelmuDoc* doc = GetDocument();
    // Choosing the palette already in use costs no repaint.
    if (!doc || doc->GetColorRankTable()->PaletteIndex() == index)
        return;
    doc->GetColorRankTable()->SetPalette(index);
    Invalidate();
}

void C2DaryView::LoadPaletteFile() {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    const std::string filter = platform::Resources().String(ids::kStrRankFileFilter).value_or(kPaletteFilter);
    const std::string path = AskOpenFileName(kPaletteTitle, filter, this);
    // A file the table refuses leaves the table and the picture as they were.
    if (!path.empty() && doc->GetColorRankTable()->ReadFile(path))
        Invalidate();
}

void C2DaryView::SaveAsLem() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !doc->GetWaveData())
        return;
    const std::string path = AskSaveFileName(kLemTitle, kLemFilter, this);
    if (path.empty())
        return;
    // The samples written are those of the compare window, the pair of indexes that CCompView
    // slides with the mouse, not the displayed range.
    const WaveDisplay& d = *doc->GetDisplay();
    // Nothing is said either way.
    WriteArrayGridFile(path, *doc->GetWaveData(), d.compareFirst, d.compareEnd);
}

int C2DaryView::SetTimer(int id, int ms) {
    // The timer is made and connected once. A second connection on a restart would step the
    // animation twice per tick.
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer_->start(ms);
    return id;
}

void C2DaryView::KillTimer(int) {
    if (timer_)
        timer_->stop();
}

bool C2DaryView::IsTimerRunning(int) const {
    return timer_ && timer_->isActive();
}

void C2DaryView::OnTimer(int) {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    // Shows the position as it stands, before the step is taken and shown by the second repaint.
    RepaintNow();
    doc->StepAnimation(1);
    RepaintNow();
    doc->UpdateViews(kHintTrace3);
}

int C2DaryView::ContextPopupIndex(int clientX) {
    return clientX < kPopupSplitX ? ids::kPopup2Dary : ids::kPopupPalette;
}

std::unique_ptr<QMenu> C2DaryView::BuildContextMenu(int clientX) const {
    platform::App* app = platform::App::Instance();
    platform::MainFrame* main = app ? app->MainWindow() : nullptr;
    if (!main)
        return nullptr;
    std::unique_ptr<QMenu> menu(main->BuildPopupMenu(ids::kContextMenu, ContextPopupIndex(clientX), nullptr));
    if (menu)
        main->UpdatePopupStates(menu.get());
    return menu;
}

bool C2DaryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollArea()->viewport() && event->type() == QEvent::ContextMenu) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (QZ_Frame* frame = QZ_Frame::FrameOf(this)) {
            frame->ActivateFrame();
            frame->SetActiveView(this);
        }
        // Built after the view has become active, because the item states are taken at that
        // moment. With no menu the click is still consumed.
        if (std::unique_ptr<QMenu> menu = BuildContextMenu(e->pos().x()))
            menu->exec(e->globalPos());
        return true;
    }
    return QZ_View::eventFilter(watched, event);
}

bool C2DaryView::OnPreparePrinting(platform::PrintInfo& info) {
    // Naming ScrollView here and in the two methods below passes over the QZ_View versions.
    return ScrollView::OnPreparePrinting(info);
}

void C2DaryView::OnBeginPrinting(platform::DC& dc, platform::PrintInfo& info) {
    ScrollView::OnBeginPrinting(dc, info);
}

void C2DaryView::OnEndPrinting(platform::DC& dc, platform::PrintInfo& info) {
    ScrollView::OnEndPrinting(dc, info);
}
