#pragma once
// Property pages and the sheet that shows them: a page is a widget built from its dialog template
// (the template's caption is the page's tab text) with its own data exchange; the sheet is a modal
// dialog with the pages in tabs and OK and Cancel. OK stores every page: a value that fails its
// check brings its page forward with the framework's prompt, the focus on its control, and the sheet
// stays open; when all pass the sheet closes with 1. Cancel closes with 2 and stores nothing.

#include "platform/data_exchange.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QTabWidget;

namespace platform {

class PropertyPage : public QWidget {
    Q_OBJECT

public:
    explicit PropertyPage(int templateId, QWidget* parent = nullptr);

    // The template's caption.
    QString Caption() const { return caption_; }
    // Members into the controls (save false) or back; false when a value was refused.
    bool UpdateData(bool save = true);
    // The members and their controls; public, so that the exchange can be run without a window.
    virtual void DoDataExchange(DataExchange& dx);

    QWidget* Item(int id);
    int TemplateId() const { return templateId_; }

private:
    int templateId_;
    QString caption_;
};

class PropertySheet : public QDialog {
    Q_OBJECT

public:
    // The caption is string captionId of the string table.
    explicit PropertySheet(int captionId, QWidget* parent = nullptr);
    // The pages stay the caller's: they are handed back when the sheet goes.
    ~PropertySheet() override;

    void AddPage(PropertyPage* page);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* Page(int i) const { return pages_.at(i); }
    QTabWidget* Tabs() const { return tabs_; }

    // Fills every page, then the sheet modally: 1 on OK, 2 on Cancel.
    int DoModal();
    // Stores every page in order; false, with that page shown, at the first that refuses a value.
    bool StorePages();

protected:
    void accept() override;
    void reject() override;

private:
    QTabWidget* tabs_;
    std::vector<QPointer<PropertyPage>> pages_;
};

} // namespace platform
