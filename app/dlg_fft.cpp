/*
 * Keeps the filter settings in one value set, shows the band edges that suit the chosen type, and
 * sends the design command once the values pass. The type arrives through the list's signal, the
 * numbers through the exchange.
 */
#include "app/dlg_fft.h"

#include "platform/qt/resources.h"
#include "resources/view_commands.h"

#include <QComboBox>
#include <QPushButton>

using platform::DataExchange;

namespace {

constexpr int kTemplate = 5120;
// The position is the type number that FftEditsForType tests.
constexpr const char* kTypeNames[] = {"Low-Pass", "High-Pass", "Band-Pass", "Band-Stop"};

} // namespace

void ExchangeFftValues(DataExchange& dx, FftDialogValues& v) {
    DDX_Text(dx, CDlgFft::kAp, v.ap);
    DDV_MinMaxFloat(dx, v.ap, 0.0f, 0.5f);
    DDX_Text(dx, CDlgFft::kAs, v.as);
    DDV_MinMaxFloat(dx, v.as, 1.0f, 20.0f);
    // The pairs hold pointers, so the exchange writes into v itself and not into copies.
    for (auto [id, value] : {std::pair{CDlgFft::kFH, &v.fH}, std::pair{CDlgFft::kFL, &v.fL},
                             std::pair{CDlgFft::kFP, &v.fP}, std::pair{CDlgFft::kFS, &v.fS}}) {
        DDX_Text(dx, id, *value);
        DDV_MinMaxFloat(dx, *value, 0.0f, 10000.0f);
    }
}

// The result is in the order fP, fL, fH, fS: type 0 gives fH and fS, type 1 gives fP and fL, type
// 2 gives fL, fH and fS.
FftEditsShown FftEditsForType(int type) {
    const bool highPass = type == 1;
    return {highPass, type != 0, !highPass, !highPass};
}

CDlgFft::CDlgFft(QWidget* owner) : ModelessDialog(kTemplate, owner) {
    if (auto* list = qobject_cast<QComboBox*>(Item(kType))) {
        for (const char* name : kTypeNames)
            list->addItem(QString::fromLatin1(name));
        // Connected after the filling, since the first item added changes the index and would
        // otherwise set the type.
        connect(list, &QComboBox::currentIndexChanged, this, [this](int i) {
            values.type = i;
            ShowEditsForType();
        });
    }
}

void CDlgFft::DoDataExchange(DataExchange& dx) {
    ExchangeFftValues(dx, values);
}

void CDlgFft::OnInitDialog() {
    ModelessDialog::OnInitDialog();
    // The button's picture is the tool bar's filter picture.
    if (auto* button = qobject_cast<QPushButton*>(Item(kFilt))) {
        const QIcon icon = platform::Resources().ToolIcon(ids::kCreateFilter);
        if (!icon.isNull())
            button->setIcon(icon);
    }
    if (auto* list = qobject_cast<QComboBox*>(Item(kType)))
        list->setCurrentIndex(values.type);
    // Needed for type 0: the list already stands there, so setting the index emits no signal.
    ShowEditsForType();
}

void CDlgFft::OnCommand(int id) {
    if (id != kFilt)
        return ModelessDialog::OnCommand(id);
    if (UpdateData(true))
        RouteCommand(ids::kCreateFilter);
}

void CDlgFft::ShowEditsForType() {
    const FftEditsShown shown = FftEditsForType(values.type);
    // Each label goes with its edit: 3060 with 3061.
    for (auto [id, on] : {std::pair{kFP, shown.fP}, std::pair{kFL, shown.fL}, std::pair{kFH, shown.fH},
                          std::pair{kFS, shown.fS}})
        for (int item : {id, id + kLabelOffset})
            if (QWidget* w = Item(item))
                w->setVisible(on);
}
