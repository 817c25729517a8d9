#pragma once
// The program's resources: menus, accelerators, tool bars, strings and dialog templates read from the
// tables in resources/ (built into the program under ":/kelmu"), and the pictures beside them.

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace platform {

struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    int id = 0;
    std::string text;
    std::vector<MenuItem> items; // of a pop-up
};

struct MenuResource {
    int id = 0;
    std::vector<MenuItem> items; // the pop-ups of the menu bar
};

struct AcceleratorEntry {
    std::string keys; // "Ctrl+O"
    int id = 0;
};

struct ToolBarResource {
    int id = 0;
    int buttonWidth = 0;
    int buttonHeight = 0;
    std::vector<int> positions; // command ids; 0 is a separator
};

struct DialogControl {
    // "BITMAP", "PUSHBUTTON", "DEFPUSHBUTTON", "LTEXT" (static text), "GROUPBOX", "CHECKBOX",
    // "EDITTEXT", "COMBOBOX" (a drop-down list)
    std::string kind;
    int id = 0; // -1 for texts and groups that nothing reaches
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    int picture = 0;       // bitmap id of a BITMAP control
    bool readOnly = false; // EDITTEXT ... READONLY
    bool centred = false;  // EDITTEXT ... CENTER
    bool multiLine = false; // EDITTEXT ... MULTILINE: lines end in "\r\n" in its text
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int width = 0, height = 0;
    int fontSize = 0; // 0: the application's font
    std::string fontFace;
    std::vector<DialogControl> controls;
};

// The parsed tables. Each Parse call adds what one table text holds; on a malformed line it writes
// "<name>:<line>: <what>" to stderr and answers false (what was read before stays).
class ResourceTables {
public:
    bool ParseMenus(const std::string& text, const std::string& name);
    bool ParseAccelerators(const std::string& text, const std::string& name);
    bool ParseToolBars(const std::string& text, const std::string& name);
    bool ParseStrings(const std::string& text, const std::string& name);
    bool ParseDialogs(const std::string& text, const std::string& name);

    const MenuResource* Menu(int id) const;
    const std::vector<AcceleratorEntry>* Accelerators(int id) const;
    const ToolBarResource* ToolBar(int id) const;
    const DialogTemplate* Dialog(int id) const;
    std::optional<std::string> String(int id) const;

private:
    std::map<int, MenuResource> menus_;
    std::map<int, std::vector<AcceleratorEntry>> accelerators_;
    std::map<int, ToolBarResource> toolBars_;
    std::map<int, DialogTemplate> dialogs_;
    std::map<int, std::string> strings_;
};

// The tables and pictures under one folder.
class ResourceSet {
public:
    // Reads menus.txt, accelerators.txt, toolbars.txt, strings.txt and dialogs.txt of the folder; false
    // when one is missing or malformed.
    bool Load(const QString& root);
    const ResourceTables& Tables() const { return tables_; }
    std::optional<std::string> String(int id) const { return tables_.String(id); }

    // Null pixmaps, icons and false when the picture is missing.
    QPixmap Bitmap(int id) const;
    QIcon Icon(int id) const;
    // The picture of a tool bar command: the desktop theme's for the standard ones, else
    // pictures/tool_<command>.svg; null when there is neither.
    QIcon ToolIcon(int command) const;
    QPixmap ToolBarBitmap(int id) const;
    bool Cursor(int id, QCursor& cursor) const;

private:
    QString Picture(const char* kind, int id) const;
    QString root_;
    ResourceTables tables_;
};

// The program's resources, read on first use from the resource folder; a folder that fails to load
// gives empty tables.
const ResourceSet& Resources();
// Reads the resources from another folder from now on (tests); empty restores ":/kelmu".
void SetResourceRoot(const QString& root);

// The prompt of a command's string (before "\n") and its tool tip (after it; empty without one).
std::string CommandPrompt(const std::string& resourceString);
std::string CommandToolTip(const std::string& resourceString);

// Builds the controls of dialog template id into the dialog (size, caption, font, controls with
// their ids as object names; button 1 accepts, button 2 rejects). False when there is no template.
bool BuildDialog(QDialog& dialog, int id);
// The controls of a template into any widget (a property page): font, size and controls, no caption
// and no button connections.
void BuildControls(QWidget& host, const DialogTemplate& t);
// The control with the id inside a dialog built by BuildDialog; null when there is none.
QWidget* DialogItem(QWidget& dialog, int id);

} // namespace platform
