/*
 * Builds pages from dialog templates and runs them as tabs of one modal dialog. The sheet holds
 * its pages by QPointer, so one deleted elsewhere reads as null and is skipped. DoModal loads the
 * controls before exec, and accept ends that loop through done once StorePages succeeds.
 */
#include "platform/qt/property_sheet.h"

#include "platform/qt/resources.h"
#include "platform/qt/template_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace platform {

PropertyPage::PropertyPage(int templateId, QWidget* parent) : QWidget(parent), templateId_(templateId) {
    // An unknown template id leaves the page without controls and with an empty caption.
    if (const DialogTemplate* t = Resources().Tables().Dialog(templateId)) {
        caption_ = QString::fromStdString(t->caption);
        BuildControls(*this, *t);
    }
}

bool PropertyPage::UpdateData(bool save) {
    // The lambda reaches the virtual DoDataExchange, so a derived page's bindings serve both
    // directions.
    return ExchangeWithControls(*this, save, [this](DataExchange& dx) { DoDataExchange(dx); });
}

void PropertyPage::DoDataExchange(DataExchange&) {}

QWidget* PropertyPage::Item(int id) {
    return DialogItem(*this, id);
}

PropertySheet::PropertySheet(int captionId, QWidget* parent) : QDialog(parent), tabs_(new QTabWidget(this)) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QString::fromStdString(Resources().String(captionId).value_or("")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("item1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("item2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PropertySheet::reject);
    layout->addWidget(buttons);
}

PropertySheet::~PropertySheet() {
    for (const QPointer<PropertyPage>& page : pages_)
        if (page) {
            // The tab widget parents its pages and would delete them with the sheet; removeTab
            // alone leaves that parent in place, hence the setParent after it.
            tabs_->removeTab(tabs_->indexOf(page));
            page->setParent(nullptr);
        }
}

void PropertySheet::AddPage(PropertyPage* page) {
    if (!page)
        return;
    pages_.emplace_back(page);
    tabs_->addTab(page, page->Caption());
}

int PropertySheet::DoModal() {
    for (const QPointer<PropertyPage>& page : pages_)
        if (page)
            page->UpdateData(false);
    if (!pages_.empty())
        tabs_->setCurrentIndex(0);
    return exec();
}

bool PropertySheet::StorePages() {
    for (const QPointer<PropertyPage>& page : pages_) {
        if (!page)
            continue;
        // The page comes forward first, so that the prompt and the focus land on what is shown.
        const int before = tabs_->currentIndex();
        tabs_->setCurrentWidget(page);
        // Returning here skips the tab's restoration below. If the second of three pages refuses,
        // the first has already stored its values and the third is not asked.
        if (!page->UpdateData(true))
            return false;
        tabs_->setCurrentIndex(before);
    }
    return true;
}

void PropertySheet::accept() {
    if (StorePages())
        done(1);
}

void PropertySheet::reject() {
    // Escape and the close box also arrive here, so they give 2 as well, not QDialog's own
    // Rejected, which is 0.
    done(2);
}

} // namespace platform
