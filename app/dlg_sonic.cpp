/*
 * Lets the user pick a sonic log, a depth range, a skip and trace pairs, keeps a running count of
 * the resulting traces, and writes them to a new file. LoadSource fills the header that the pair
 * boxes, the count and the saving all work from. User edits lead to a recount through
 * TakeValuesQuietly, which changes the members only when every control reads well. OnOK relies on
 * the latest count, then stores the controls and saves.
 */
#include "app/dlg_sonic.h"

#include "core/path_dialogs.h"
#include "core/text.h"
#include "platform/prompt.h"
#include "resources/ids.h"

#include <QCheckBox>
#include <QLineEdit>

using platform::DataExchange;

// The six boxes have consecutive ids, so box i belongs to flag i. The trace count is exchanged
// too, which is why Recount writes it to both the member and its control.
void ExchangeSonicValues(DataExchange& dx, SonicDialogValues& v) {
    DDX_Text(dx, CDlgSonic::kHeaderText, v.headerText);
    for (int i = 0; i < 6; ++i)
        DDX_Check(dx, CDlgSonic::kFirstPair + i, v.pairFlags[static_cast<std::size_t>(i)]);
    DDX_Text(dx, CDlgSonic::kStartDepth, v.startDepth);
    DDV_MinMaxFloat(dx, v.startDepth, 0.0f, 10000.0f);
    DDX_Text(dx, CDlgSonic::kEndDepth, v.endDepth);
    DDV_MinMaxFloat(dx, v.endDepth, 0.0f, 10000.0f);
    DDX_Text(dx, CDlgSonic::kSkip, v.skip);
    DDV_MinMaxInt(dx, v.skip, 1, 100);
    DDX_Text(dx, CDlgSonic::kTraces, v.traceCount);
    DDX_Text(dx, CDlgSonic::kOutputPath, v.outputPath);
    DDV_MaxChars(dx, v.outputPath, 256);
}

namespace {

SonicExtraction ExtractionOf(const SonicDialogValues& v) {
    SonicExtraction e;
    e.startDepth = v.startDepth;
    e.endDepth = v.endDepth;
    e.skip = v.skip;
    for (std::size_t i = 0; i < 6; ++i)
        e.pairs[i] = v.pairFlags[i] != 0;
    return e;
}

} // namespace

CDlgSonic::CDlgSonic(QWidget* parent) : TemplateDialog(ids::kDlgSonic, parent) {
    // The clicked signal comes from the user's clicks and not from setChecked, so filling the
    // boxes starts no recount.
    for (int i = 0; i < 6; ++i)
        if (auto* box = qobject_cast<QCheckBox*>(Item(kFirstPair + i)))
            connect(box, &QCheckBox::clicked, this, [this] { UpdateTraceCount(); });
    // What the user types, not what the exchange writes, starts a recount.
    for (int id : {kStartDepth, kEndDepth, kSkip})
        if (auto* edit = qobject_cast<QLineEdit*>(Item(id)))
            connect(edit, &QLineEdit::textEdited, this, [this] { OnDepthOrSkipChange(); });
}

void CDlgSonic::DoDataExchange(DataExchange& dx) {
    ExchangeSonicValues(dx, values);
}

void CDlgSonic::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    // The boxes have no pair names until a header is loaded; ShowPairBoxes then reveals those in
    // use.
    for (int i = 0; i < 6; ++i)
        if (QWidget* box = Item(kFirstPair + i))
            box->hide();
}

void CDlgSonic::OnCommand(int id) {
    if (id == kLoad)
        OnLoad();
    else if (id == kNewFile)
        OnNewFile();
}

void CDlgSonic::OnLoad() {
    const std::string chosen = AskOpenFileName(kLoadTitle, kLoadFilter, static_cast<QWidget*>(this));
    if (!chosen.empty())
        LoadSource(chosen);
}

bool CDlgSonic::LoadSource(const std::string& path) {
    SonicLogHeader read;
    // The ending alone picks the reader, in either letter case; any other name is read as a HED
    // file.
    const bool org = EndsWithNoCase(path, "ORG");
    if (!(org ? ReadOrgFile(path, read) : ReadHedFile(path, read)))
        return false;
    // The pairs and the output chosen so far are kept: the other controls take the new header.
    TakeValuesQuietly();
    sourcePath = path;
    // The header was read into a local, so a failed read leaves the previous source and its header
    // in place.
    header_ = std::move(read);
    const SonicExtraction range = ExtractionFromHeader(header_);
    values.headerText = header_.text;
    values.startDepth = static_cast<float>(range.startDepth);
    values.endDepth = static_cast<float>(range.endDepth);
    ShowPairBoxes();
    // The new depths must be in the controls before the count, which reads the controls again and
    // would otherwise bring back the old range.
    UpdateData(false);
    UpdateTraceCount();
    return true;
}

void CDlgSonic::ShowPairBoxes() {
    for (int i = 0; i < 6; ++i) {
        QWidget* box = Item(kFirstPair + i);
        if (!box)
            continue;
        // With four names, boxes 0 to 3 are shown and 4 and 5 hidden.
        const bool shown = i < static_cast<int>(header_.pairNames.size());
        if (shown)
            SetItemText(kFirstPair + i, header_.pairNames[static_cast<std::size_t>(i)]);
        box->setVisible(shown);
    }
}

void CDlgSonic::OnNewFile() {
    const std::string chosen = AskSaveFileName(kSaveTitle, kSaveFilter, static_cast<QWidget*>(this));
    if (chosen.empty())
        return;
    // Taken before the path is set, because the exchange fills outputPath from its control as
    // well.
    TakeValuesQuietly();
    values.outputPath = chosen;
    UpdateData(false);
}

bool CDlgSonic::TakeValuesQuietly() {
    platform::WidgetControls controls(*this);
    DataExchange dx(controls, true);
    // The exchange works on a copy, so a field that fails halfway cannot leave the members partly
    // updated.
    SonicDialogValues taken = values;
    ExchangeSonicValues(dx, taken);
    if (!dx.Ok())
        return false;
    values = taken;
    return true;
}

void CDlgSonic::Recount() {
    values.traceCount = CountSonicTraces(header_, ExtractionOf(values));
    SetItemText(kTraces, std::to_string(values.traceCount));
}

void CDlgSonic::UpdateTraceCount() {
    // While a value is being typed it may not read yet: the count waits for it.
    if (!TakeValuesQuietly())
        return;
    // Counted afresh each time, and only over the pairs that the header names.
    checkedPairs = 0;
    for (std::size_t i = 0; i < header_.pairNames.size() && i < 6; ++i)
        checkedPairs += values.pairFlags[i] != 0 ? 1 : 0;
    Recount();
}

void CDlgSonic::OnDepthOrSkipChange() {
    if (!TakeValuesQuietly())
        return;
    Recount();
}

void CDlgSonic::OnOK() {
    // After the save chooser the dialog stays open, so OK has to be pressed again.
    if (ItemText(kOutputPath).empty()) {
        platform::ShowMessage(kNoOutputMessage);
        OnNewFile();
        return;
    }
    // Zero is refused with the same message as a count above kMaxTraces; kMaxTraces itself passes.
    if (values.traceCount <= 0 || values.traceCount > kMaxTraces) {
        platform::ShowMessage(kTooManyTracesMessage);
        return;
    }
    if (!UpdateData(true))
        return;
    // A log whose data cannot be read writes nothing and still ends with OK.
    written_ = SaveSonicLog(sourcePath, header_, ExtractionOf(values), values.outputPath) == 1;
    EndDialog(ids::kIdOk);
}
