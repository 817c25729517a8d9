/*
 * Moves values between each dialog's controls and its public members, and handles the buttons that
 * do more than close. DoDataExchange lists the fields and their checks; UpdateData(true) carries
 * the controls into the members, UpdateData(false) the members into the controls. The folder, swap
 * and file buttons read first, change a member and write back, so that text typed in the other
 * fields survives. The timed message ends through either of two buttons or through its timer.
 */
#include "app/dialogs.h"

#include "core/path_dialogs.h"
#include "resources/ids.h"

#include <QComboBox>
#include <QSignalBlocker>

using platform::DataExchange;

// ---- CDlgAddTrc ----

CDlgAddTrc::CDlgAddTrc(QWidget* parent) : TemplateDialog(ids::kDlgAddTrc, parent) {
    // The choice reaches the member as soon as it is made, before OK.
    if (auto* list = qobject_cast<QComboBox*>(Item(kMethod)))
        connect(list, &QComboBox::currentIndexChanged, this, [this](int i) { method = i; });
}

// Each check tests the member that the transfer before it has just filled, so the two must stay
// together and in this order.
void CDlgAddTrc::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kTrace1, trace1);
    DDV_MinMaxInt(dx, trace1, 0, 1023);
    DDX_Text(dx, kTrace2, trace2);
    DDV_MinMaxInt(dx, trace2, 0, 1023);
    DDX_Text(dx, kFactor, s);
    DDX_CBIndex(dx, kMethod, method);
}

void CDlgAddTrc::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    auto* list = qobject_cast<QComboBox*>(Item(kMethod));
    if (!list)
        return;
    // Filled and set quietly: only the user's choices reach the member.
    const QSignalBlocker quiet(list);
    list->clear();
    // The position in the list becomes the method number, so 7 is "AIC #2"; an entry inserted
    // earlier would shift every later number.
    for (const char* m : kMethods)
        list->addItem(QString::fromUtf8(m));
    list->setCurrentIndex(0);
}

void CDlgAddTrc::OnOK() {
    if (!UpdateData(true))
        return;
    // The members are already stored here. Equal numbers pass: 5 and 5 close the dialog, 5 and 4
    // leave it open.
    if (trace2 < trace1)
        return;
    EndDialog(ids::kIdOk);
}

// ---- CDlgAEno ----

CDlgAEno::CDlgAEno(QWidget* parent) : TemplateDialog(ids::kDlgAEno, parent) {}

void CDlgAEno::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kEventNumber, eventNumber);
    DDX_Text(dx, kChannel, channel);
    DDX_Text(dx, kWindow, window);
    DDX_Text(dx, kSize, size);
}

// ---- CDlgAutoMark ----

CDlgAutoMark::CDlgAutoMark(QWidget* parent) : TemplateDialog(ids::kDlgAutoMark, parent) {}

void CDlgAutoMark::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kPreTrigger, preTrigger);
}

// ---- CDlgLoadMultiSta ----

CDlgLoadMultiSta::CDlgLoadMultiSta(QWidget* parent) : TemplateDialog(ids::kDlgLoadMultiSta, parent) {}

void CDlgLoadMultiSta::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kTopFolder, topFolder);
    DDX_Text(dx, kStartTime, startTime);
    DDV_MaxChars(dx, startTime, 10);
    DDX_Text(dx, kMinutes, minutes);
    DDV_MinMaxInt(dx, minutes, 1, 30);
}

// The start time and minutes are read before the chooser opens, because the closing
// UpdateData(false) rewrites every field from the members.
void CDlgLoadMultiSta::OnCommand(int id) {
    if (id != kChooseFolder)
        return;
    // A refused value stays as typed for the user to mend; it is not overwritten by the members.
    if (!UpdateData(true))
        return;
    // An empty answer changes nothing. A result of "/data/" is stored as "/data", while "/" alone
    // stays whole because its size is 1.
    const std::string folder = ChooseOutputFolder(kFolderTitle, topFolder.c_str(), 0);
    if (folder.empty())
        return;
    // The folder without its closing separator: the name composed from it adds one.
    topFolder = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    UpdateData(false);
}

// ---- CDlgRemoveTrecs ----

CDlgRemoveTrecs::CDlgRemoveTrecs(QWidget* parent) : TemplateDialog(ids::kDlgRemoveTrecs, parent) {}

void CDlgRemoveTrecs::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kFrom, from);
    DDX_Text(dx, kTo, to);
}

// ---- CDlgSemb ----

CDlgSemb::CDlgSemb(QWidget* parent) : TemplateDialog(ids::kDlgSemb, parent) {}

// The initial 0 of lastTrace and of slownessStep lies below their minimums, 4 and 0.01, so the
// caller has to set both for an untouched dialog to pass.
void CDlgSemb::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kFirstTrace, firstTrace);
    DDV_MinMaxInt(dx, firstTrace, 0, 511);
    DDX_Text(dx, kLastTrace, lastTrace);
    DDV_MinMaxInt(dx, lastTrace, 4, 511);
    DDX_Text(dx, kSlownessStep, slownessStep);
    DDV_MinMaxFloat(dx, slownessStep, 0.01f, 0.2f);
    DDX_Text(dx, kSlownessMax, slownessMax);
    DDV_MinMaxFloat(dx, slownessMax, -1.0f, 1.0f);
    DDX_Text(dx, kSlownessMin, slownessMin);
    DDV_MinMaxFloat(dx, slownessMin, -1.0f, 1.0f);
    DDX_Text(dx, kShiftStep, shiftStep);
    DDX_Text(dx, kWindowLength, windowLength);
    DDX_Text(dx, kShiftLabel, shiftLabel);
    DDV_MaxChars(dx, shiftLabel, 32);
    DDX_Text(dx, kWindowLabel, windowLabel);
    DDV_MaxChars(dx, windowLabel, 32);
}

// ---- CDlgShootRun ----

CDlgShootRun::CDlgShootRun(QWidget* parent) : TemplateDialog(ids::kDlgShootRun, parent) {}

void CDlgShootRun::DoDataExchange(DataExchange& dx) {
    DDX_Check(dx, kScan, scan);
    DDX_Text(dx, kChannels, channels);
    DDX_Text(dx, kShots, shots);
    DDV_MinMaxInt(dx, shots, 0, 10000);
}

// ---- CDlgShoots ----

CDlgShoots::CDlgShoots(QWidget* parent) : TemplateDialog(ids::kDlgShoots, parent) {}

void CDlgShoots::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kReceivers, receivers);
    DDX_Text(dx, kSources, sources);
    DDX_Text(dx, kFlag, flag);
    DDV_MaxChars(dx, flag, 8);
}

// The typed lists are taken first; otherwise the swap would exchange older texts and write them
// over the user's.
void CDlgShoots::OnCommand(int id) {
    if (id != kSwap || !UpdateData(true))
        return;
    receivers.swap(sources);
    UpdateData(false);
}

// ---- CDlgXyz ----

CDlgXyz::CDlgXyz(QWidget* parent) : TemplateDialog(ids::kDlgXyz, parent) {}

void CDlgXyz::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kPath, path);
}

void CDlgXyz::OnCommand(int id) {
    if (id == kCombine) {
        EndDialog(kCombine);
        return;
    }
    if (id != kChooseFile)
        return;
    const std::string chosen = AskOpenFileName(kFileTitle, kFileFilter, static_cast<QWidget*>(this));
    if (chosen.empty())
        return;
    // The exchange also sets path from the edit, so the chosen name must be assigned after it or
    // it would be lost.
    UpdateData(true);
    path = chosen;
    UpdateData(false);
}

// ---- CTimedMessageBox ----

CTimedMessageBox::CTimedMessageBox(const std::string& text, QWidget* owner)
    : TemplateDialog(ids::kDlgTimedMessageBox, owner), message(text) {
    // Only configured here: OnInitDialog starts the timer, so the time spent between construction
    // and showing does not count.
    timer_.setInterval(kTimeoutMs);
    // Five seconds, not the few per cent earlier that a coarse timer allows.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A QTimer repeats unless told otherwise; stopping it keeps a second timeout from ending
        // the dialog again.
        timer_.stop();
        EndDialog(ids::kIdYes);
    });
}

void CTimedMessageBox::DoDataExchange(DataExchange& dx) {
    DDX_Text(dx, kMessage, message);
}

void CTimedMessageBox::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    timer_.start();
}

void CTimedMessageBox::OnCommand(int id) {
    if (id == ids::kIdYes || id == ids::kIdNo) {
        // With the timer stopped, a late timeout cannot replace the user's answer with Yes.
        timer_.stop();
        EndDialog(id);
    }
}
