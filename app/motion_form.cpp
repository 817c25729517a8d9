/*
 * Moves motion settings between three places: the controls on the page, the form's members and the
 * document's MotionSettings. OnUpdate carries them from the document to the controls; the button
 * handlers first read the controls into the members through UpdateData(true), which stops them on
 * a refused value. From there a handler either writes to the document and calls UpdateViews, so
 * that the other views follow, or changes the members and shows them with UpdateData(false). The
 * 2-D / 3-D choice travels outside this exchange, through SetThreeD and IsThreeD.
 */
#include "app/motion_form.h"

#include "app/kelmu_doc.h"
#include "platform/qt/resources.h"
#include "platform/qt/template_dialog.h"
#include "resources/motion_commands.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using platform::DataExchange;

// Builds the page from the dialog template and wires its buttons. Without the template the page
// stays empty; the lookups by id then find nothing and are skipped.
CFrmVwMotion::CFrmVwMotion() {
    setObjectName(QStringLiteral("CFrmVwMotion"));
    // A form's face: the window colour under its controls.
    setAutoFillBackground(true);
    // The template's fixed-size page scrolls inside the pane, as a form does.
    m_page = new QWidget;
    if (const platform::DialogTemplate* t = platform::Resources().Tables().Dialog(ids::kMotionForm))
        platform::BuildControls(*m_page, *t);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the page, which was made without a parent. m_page remains
    // a plain pointer to it.
    area->setWidget(m_page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    const struct {
        int id;
        void (CFrmVwMotion::*handler)();
    } buttons[] = {
        {ids::kMotionApply, &CFrmVwMotion::OnApply},
        {ids::kPolarization, &CFrmVwMotion::OnPolarization},
        {ids::kRotation, &CFrmVwMotion::OnRotation},
        {ids::kCoordinatePlanes, &CFrmVwMotion::OnCoordinatePlanes},
    };
    // The handler is copied into the lambda because the table is local to the constructor; a
    // reference to the entry would dangle by the time of the first click.
    for (const auto& b : buttons)
        if (auto* button = qobject_cast<QPushButton*>(platform::DialogItem(*m_page, b.id)))
            connect(button, &QPushButton::clicked, this, [this, h = b.handler] { (this->*h)(); });
    // Enter in a field is the default button's.
    for (QLineEdit* edit : m_page->findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::returnPressed, this, [this] { OnApply(); });
}

CFrmVwMotion::~CFrmVwMotion() = default;

// Null when no document is attached or it is of another class, so callers test the result before
// use.
CKelmuDoc* CFrmVwMotion::GetDocument() const {
    return dynamic_cast<CKelmuDoc*>(platform::View::GetDocument());
}

// Runs in both directions, as dx decides. Each range check stands directly after the transfer of
// its own field, so it tests the value just read and a refusal concerns that field.
void CFrmVwMotion::DoDataExchange(DataExchange& dx, int traceCount) {
    using namespace platform;
    DDX_Text(dx, ids::kMotionAzimuth, m_azimuth);
    DDV_MinMaxFloat(dx, static_cast<float>(m_azimuth), -3600.0f, 3600.0f);
    DDX_Text(dx, ids::kMotionDip, m_dip);
    DDV_MinMaxFloat(dx, static_cast<float>(m_dip), -90.0f, 90.0f);
    DDX_Text(dx, ids::kMotionPosition, m_position);
    DDX_Text(dx, ids::kMotionStep, m_step);
    DDV_MinMaxUInt(dx, m_step, 1, 200);
    DDX_Text(dx, ids::kMotionLength, m_length);
    DDV_MinMaxUInt(dx, m_length, 1, 512);
    // The trace numbers name traces of the record: a number past its last trace is refused.
    const auto lastTrace = static_cast<unsigned int>(std::max(traceCount, 1) - 1);
    DDX_Text(dx, ids::kMotionXTrace, m_xTrace);
    DDV_MinMaxUInt(dx, m_xTrace, 0, lastTrace);
    DDX_Text(dx, ids::kMotionYTrace, m_yTrace);
    DDV_MinMaxUInt(dx, m_yTrace, 0, lastTrace);
    DDX_Text(dx, ids::kMotionZTrace, m_zTrace);
    DDV_MinMaxUInt(dx, m_zTrace, 0, lastTrace);
    DDX_Text(dx, ids::kMotionSeparation, m_separation);
    DDV_MinMaxUInt(dx, m_separation, 0, 100);
}

// The trace count is fetched anew for each exchange, so the limits follow the current record;
// without a document it counts as 0.
bool CFrmVwMotion::UpdateData(bool save) {
    CKelmuDoc* doc = GetDocument();
    const int traces = doc ? doc->Session().GetTraceCount() : 0;
    return platform::ExchangeWithControls(*m_page, save,
                                          [this, traces](DataExchange& dx) { DoDataExchange(dx, traces); });
}

// Only the wanted button is checked, and the exclusivity of radio buttons releases the other. If
// either is absent, nothing changes.
void CFrmVwMotion::SetThreeD(bool threeD) {
    auto* twoD = qobject_cast<QRadioButton*>(platform::DialogItem(*m_page, ids::kMotion2D));
    auto* threeDButton = qobject_cast<QRadioButton*>(platform::DialogItem(*m_page, ids::kMotion3D));
    if (twoD && threeDButton)
        (threeD ? threeDButton : twoD)->setChecked(true);
}

bool CFrmVwMotion::IsThreeD() const {
    auto* button = qobject_cast<QRadioButton*>(platform::DialogItem(*m_page, ids::kMotion3D));
    return button && button->isChecked();
}

// Reloads every member from the document, so edits not yet stored are replaced when a hint reaches
// the form.
void CFrmVwMotion::OnUpdate(platform::View*, long hint) {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !HintReaches(hint, kHintMotionForm))
        return;
    const MotionSettings& m = *doc->GetMotionSettings();
    m_azimuth = m.azimuth;
    m_dip = m.dip;
    m_length = static_cast<unsigned int>(m.length);
    m_separation = static_cast<unsigned int>(m.separation);
    m_position = m.position;
    m_step = static_cast<unsigned int>(m.step);
    m_xTrace = static_cast<unsigned int>(m.xTrace);
    m_yTrace = static_cast<unsigned int>(m.yTrace);
    m_zTrace = static_cast<unsigned int>(m.zTrace);
    // Any other value of threeD leaves the buttons as they stand.
    if (m.threeD == 0 || m.threeD == 1)
        SetThreeD(m.threeD == 1);
    UpdateData(false);
    update();
}

// The settings are changed in place through the document's own object, and only after all fields
// were accepted, so a refused value leaves the document as it was.
void CFrmVwMotion::OnApply() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !UpdateData(true))
        return;
    MotionSettings& m = *doc->GetMotionSettings();
    m.azimuth = static_cast<float>(m_azimuth);
    m.dip = static_cast<float>(m_dip);
    m.separation = static_cast<int>(m_separation);
    m.length = static_cast<int>(m_length);
    m.position = m_position;
    m.step = static_cast<int>(m_step);
    m.xTrace = static_cast<int>(m_xTrace);
    m.yTrace = static_cast<int>(m_yTrace);
    m.zTrace = static_cast<int>(m_zTrace);
    m.threeD = IsThreeD() ? 1 : 0;
    // Sent last, so that the views read the complete new settings.
    doc->UpdateViews(kHintMotionApply);
}

void CFrmVwMotion::OnPolarization() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !UpdateData(true))
        return;
    // The form's window and traces, not yet stored.
    MotionSettings m = *doc->GetMotionSettings();
    m.position = m_position;
    m.length = static_cast<int>(m_length);
    m.xTrace = static_cast<int>(m_xTrace);
    m.yTrace = static_cast<int>(m_yTrace);
    m.zTrace = static_cast<int>(m_zTrace);
    float azimuth = 0.0f;
    float dip = 0.0f;
    if (!doc->Session().MotionPolarization(m, azimuth, dip))
        return;
    // The found angles go to the form alone; OnApply is what stores them. Writing all members back
    // loses no typing, because UpdateData(true) has just read them.
    m_azimuth = azimuth;
    m_dip = dip;
    UpdateData(false);
    update();
}

void CFrmVwMotion::OnRotation() {
    CKelmuDoc* doc = GetDocument();
    if (!doc)
        return;
    // RotateMotionTraces takes no arguments, so the form's values have to be in the document
    // before it is called.
    OnApply();
    const ViewUpdateHint hint = doc->Session().RotateMotionTraces();
    // kHintNone means there is nothing for the views to redraw; otherwise the session's own hint
    // says what changed.
    if (hint != kHintNone)
        doc->UpdateViews(hint);
}

// Stores azimuth -90, dip 0 and 2-D in the document and shows the same in the form. The controls
// are read first so that writing the members back keeps what was typed in the other fields.
void CFrmVwMotion::OnCoordinatePlanes() {
    CKelmuDoc* doc = GetDocument();
    if (!doc || !UpdateData(true))
        return;
    MotionSettings& m = *doc->GetMotionSettings();
    m.azimuth = -90.0f;
    m.dip = 0.0f;
    m.threeD = 0;
    m_azimuth = -90.0;
    m_dip = 0.0;
    SetThreeD(false);
    UpdateData(false);
    doc->UpdateViews(kHintMotionEdit);
}

void CFrmVwMotion::paintEvent(QPaintEvent* event) {
    // The controls paint themselves; the form has nothing of its own to draw.
    QWidget::paintEvent(event);
}
