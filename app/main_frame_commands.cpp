// The main frame's commands on the active document: pick files, delays, subtraction of the reference,
// noise checking and the semblance scan.
#include "app/main_frame.h"

#include "acquisition/wave_ad.h"
#include "app/dialogs.h"
#include "app/kelmu_doc.h"
#include "core/path_dialogs.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "platform/qt/app.h"
#include "platform/qt/resources.h"
#include "resources/ids.h"
#include "wave/auto_pick.h"
#include "wave/wave_data.h"

namespace {

constexpr char kPickupTitle[] = "Save pickup data";
constexpr char kPickupFilter[] = "(*.txt)|*.txt||";
constexpr char kSemblanceTitle[] = "Save Semblance data";
constexpr char kSemblanceFilter[] = "(*.sg2)|*.sg2|(*.txt)|*.txt||";

std::string ResourceString(int id, const char* fallback) {
    return platform::Resources().String(id).value_or(fallback);
}

} // namespace

void CMainFrame::MapDocumentCommands() {
    Map().On(ids::kSavePickup, [this] { OnSavePickup(); });
    Map().On(ids::kSavePickupRow, [this] { OnSavePickupRow(); });
    Map().On(ids::kUnifyDelays, [this] { OnUnifyDelays(); });
    Map().On(ids::kSemblanceScattered, [this] { OnSemblance(0); });
    Map().On(ids::kSemblanceDirect, [this] { OnSemblance(1); });
    Map().On(ids::kSubtractReference, [this] { OnSubtractReference(); });
    // Without a record they have nothing to work on.
    for (const int id : {ids::kFileExport, ids::kSavePickup, ids::kSavePickupRow, ids::kUnifyDelays,
                         ids::kSemblanceScattered, ids::kSemblanceDirect})
        Map().OnUpdate(id, [this](platform::CmdUI& ui) { ui.Enable(ActiveRecord() != nullptr); });
    Map().OnUpdate(ids::kSubtractReference, [this](platform::CmdUI& ui) {
        auto* doc = dynamic_cast<CKelmuDoc*>(ActiveDocument());
        ui.Enable(ActiveRecord() != nullptr && doc->GetReference() != nullptr);
    });
    Map().On(ids::kNoiseChecking, [] {});
    Map().OnUpdate(ids::kNoiseChecking, [this](platform::CmdUI& ui) { OnUpdateNoiseChecking(ui); });
}

QZ_WaveData* CMainFrame::ActiveRecord() {
    auto* doc = dynamic_cast<CKelmuDoc*>(ActiveDocument());
    return doc ? doc->GetWaveData() : nullptr;
}

void CMainFrame::OnSavePickup() {
    SavePickup(false);
}

void CMainFrame::OnSavePickupRow() {
    SavePickup(true);
}

void CMainFrame::SavePickup(bool singleRow) {
    auto* doc = dynamic_cast<CKelmuDoc*>(ActiveDocument());
    if (!doc || !doc->GetWaveData())
        return;
    // The export appends: the Lurik form asks for an old or a new file without the question before
    // overwriting (nothing is overwritten).
    std::string name;
    if (singleRow) {
        name = AskSaveFileName(kPickupTitle, kPickupFilter, this);
    } else {
        platform::FileDialogRequest r;
        r.kind = platform::FileDialogKind::Save;
        r.title = kPickupTitle;
        r.filter = kPickupFilter;
        r.parent = this;
        const std::vector<std::string> chosen = platform::CurrentFileDialogs().AskFiles(r);
        name = chosen.empty() ? std::string() : chosen.front();
    }
    if (!ExportPicks(*doc->GetWaveData(), name, singleRow))
        platform::ShowMessage(kPickupFailed);
}

void CMainFrame::OnUnifyDelays() {
    if (auto* doc = dynamic_cast<CKelmuDoc*>(ActiveDocument()))
        doc->UpdateViews(doc->Session().UnifyDelays());
}

void CMainFrame::OnSubtractReference() {
    if (auto* doc = dynamic_cast<CKelmuDoc*>(ActiveDocument()))
        doc->UpdateViews(doc->Session().SubtractReference());
}

void CMainFrame::OnUpdateNoiseChecking(platform::CmdUI& ui) {
    auto* doc = dynamic_cast<CKelmuDoc*>(ActiveDocument());
    QZ_WaveData* target = doc ? doc->GetWaveData() : nullptr;
    if (!target || !target->IsAcquisitionDevice()) {
        ui.Enable(false);
        return;
    }
    ui.Enable(true);
    const auto* device = dynamic_cast<const QZ_WaveAD*>(target);
    ui.SetCheck(device && device->noiseCheck);
}

void CMainFrame::OnSemblance(int mode) {
    auto* doc = dynamic_cast<CKelmuDoc*>(ActiveDocument());
    QZ_WaveData* target = doc ? doc->GetWaveData() : nullptr;
    if (!target || target->GetTraceCount() <= 0)
        return;
    const auto dt = static_cast<float>(target->GetTraceSampleInterval(0));
    std::string timeTitle;
    target->GetTimeTitle(&timeTitle, false);

    CDlgSemb dialog(this);
    dialog.firstTrace = 1;
    dialog.lastTrace = target->GetTraceCount();
    dialog.slownessStep = 0.1f;
    dialog.slownessMax = 1.0f;
    dialog.slownessMin = -1.0f;
    dialog.shiftStep = 5 * dt;
    dialog.windowLength = 25 * dt;
    dialog.windowLabel = ResourceString(ids::kStrWindowLength, "Window length (") + timeTitle;
    dialog.shiftLabel = ResourceString(ids::kStrShiftStep, "Shift Step (") + timeTitle;
    if (dialog.DoModal() != ids::kIdOk)
        return;
    // Channels are one-based and the scan needs four of them: a first channel of 0 or one after the
    // last ends here, as a last channel beyond the record does.
    if (dialog.firstTrace < 1 || dialog.lastTrace > target->GetTraceCount() ||
        dialog.lastTrace < dialog.firstTrace + 3)
        return;

    QZ_WaveData result;
    // The scan's flag says scattered phase, which is the command of mode 0.
    if (!doc->SemblanceScan(dialog.firstTrace, dialog.lastTrace, dialog.slownessStep, dialog.slownessMax,
                            dialog.slownessMin, dialog.shiftStep, dialog.windowLength, &result,
                            mode == 0 ? 1 : 0))
        return;
    const std::string name = AskSaveFileName(kSemblanceTitle, kSemblanceFilter, this);
    if (name.empty())
        return;
    // Only a written result is opened: a failed save would open whatever file had the name.
    if (!result.SaveTo(name))
        return;
    if (platform::App* app = platform::App::Instance())
        app->OpenDocumentFile(name);
}
