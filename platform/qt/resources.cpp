/*
 * Line-based text tables are turned into lookup maps, and those maps into Qt widgets, icons and
 * cursors. A TableReader hands out one tokenised line at a time; the Parse methods, mostly through
 * ReadBlocks, check the shape of a line and store the result by id. ResourceSet runs the five
 * parsers over one folder and finds pictures by file name under the same folder. One shared
 * ResourceSet stands behind Resources(). BuildControls gives each widget an object name made from
 * its id, and DialogItem searches for that name, so it works only after the controls have been
 * built.
 */
#include "platform/qt/resources.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <memory>

namespace platform {

namespace {

// One line of a table split into words and quoted texts (\t, \n, \" and \\ inside quotes).
struct Token {
    std::string text;
    // Keeps a text "END" apart from the word END: IsWord and ToInt both refuse quoted tokens.
    bool quoted = false;
};

// A quote starts a new token even with no blank before it, so ab"c d" gives the word ab and the
// text c d. The answer is false only for a quote that never closes; the tokens before it are then
// still in the vector.
bool SplitLine(const std::string& line, std::vector<Token>& tokens, std::string& error) {
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '"') {
            Token t{{}, true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    // An escape other than \t or \n yields the character itself, which covers \"
                    // and \\. A backslash that ends the line goes to the branch below as plain
                    // text, and the line then fails as unclosed.
                    t.text += e == 't' ? '\t' : e == 'n' ? '\n' : e;
                } else {
                    t.text += d;
                }
            }
            if (!closed) {
                error = "unclosed text";
                return false;
            }
            tokens.push_back(std::move(t));
            continue;
        }
        Token t;
        // Stops at a quote without consuming it, so the outer loop sees it as the start of a text.
        // Blanks and quotes were dealt with above, so at least one character is taken and the
        // outer loop moves on.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"')
            t.text += line[i++];
        tokens.push_back(std::move(t));
    }
    return true;
}

// The whole word must be a number: "-1" passes, while "12px" fails because stoi stops after 2 of
// its 4 characters. By then value already holds 12, so it means something only when the answer is
// true.
bool ToInt(const Token& t, int& value) {
    if (t.quoted || t.text.empty())
        return false;
    std::size_t used = 0;
    // stoi throws for a word that does not start with a number and for one outside the range of
    // int; both count as "not a number".
    try {
        value = std::stoi(t.text, &used);
    } catch (...) {
        return false;
    }
    return used == t.text.size();
}

// The position is checked here, so callers may ask about a word past the end of a short line.
bool IsWord(const std::vector<Token>& tokens, std::size_t i, const char* word) {
    return i < tokens.size() && !tokens[i].quoted && tokens[i].text == word;
}

// Walks the lines of a table, skipping blank and comment lines.
class TableReader {
public:
    TableReader(const std::string& text, const std::string& name) : text_(text), name_(name) {}

    // The next line with words; false at the end of the text or on a bad line (reported).
    bool Next(std::vector<Token>& tokens) {
        while (pos_ < text_.size()) {
            std::size_t end = text_.find('\n', pos_);
            if (end == std::string::npos)
                end = text_.size();
            std::string line = text_.substr(pos_, end - pos_);
            // Steps over the newline. After a last line without one this lies beyond the size,
            // which ends the loop at the next call.
            pos_ = end + 1;
            // Counted before the skipping below, so blank and comment lines keep the number in
            // messages in step with the text.
            ++line_;
            std::size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line.compare(first, 2, "//") == 0)
                continue;
            std::string error;
            if (!SplitLine(line, tokens, error)) {
                Fail(error);
                return false;
            }
            return true;
        }
        return false;
    }
    // The constant false lets a parser report and leave in one statement. The flag tells a bad
    // line from the plain end of the text, since Next() answers false for both.
    bool Fail(const std::string& what) {
        std::fprintf(stderr, "%s:%d: %s\n", name_.c_str(), line_, what.c_str());
        failed_ = true;
        return false;
    }
    bool Failed() const { return failed_; }

private:
    // Held by reference, so the table text must outlive the reader.
    const std::string& text_;
    std::string name_;
    std::size_t pos_ = 0;
    int line_ = 0;
    bool failed_ = false;
};

// Reads one level up to and including its END. A POPUP calls this again on the same reader, so the
// nested lines and their END are used up before the outer level goes on.
bool ReadMenuItems(TableReader& in, std::vector<MenuItem>& items) {
    std::vector<Token> t;
    while (in.Next(t)) {
        if (IsWord(t, 0, "END"))
            return true;
        MenuItem item;
        if (IsWord(t, 0, "SEPARATOR") && t.size() == 1) {
            item.kind = MenuItem::Kind::Separator;
        } else if (IsWord(t, 0, "MENUITEM") && t.size() == 3 && t[1].quoted && ToInt(t[2], item.id)) {
            item.text = t[1].text;
        } else if (IsWord(t, 0, "POPUP") && t.size() == 2 && t[1].quoted) {
            item.kind = MenuItem::Kind::Popup;
            item.text = t[1].text;
            if (!ReadMenuItems(in, item.items))
                return false;
        } else {
            return in.Fail("expected MENUITEM \"text\" id, SEPARATOR, POPUP \"text\" or END");
        }
        items.push_back(std::move(item));
    }
    // A malformed line has been reported already; "missing END" is written only when the text
    // simply ran out.
    return in.Failed() ? false : in.Fail("missing END");
}

// Reads "KEYWORD id ..." blocks ended by END; the body reader gets each line of a block.
template <class Head, class Body>
bool ReadBlocks(const std::string& text, const std::string& name, const char* keyword, Head head, Body body) {
    TableReader in(text, name);
    std::vector<Token> t;
    while (in.Next(t)) {
        // head gets the whole line, keyword included. It checks the line and also prepares the
        // entry that body will add to, so it must run before the first body line.
        if (!IsWord(t, 0, keyword) || !head(t))
            return in.Fail(std::string("expected ") + keyword);
        bool ended = false;
        while (in.Next(t)) {
            if (IsWord(t, 0, "END") && t.size() == 1) {
                ended = true;
                break;
            }
            if (!body(t, in))
                return false;
        }
        if (!ended)
            return in.Failed() ? false : in.Fail("missing END");
    }
    // A text without any block passes; only a reported line makes the answer false.
    return !in.Failed();
}

} // namespace

// Menus nest, so each END has to be paired with its own level. ReadMenuItems does that, where
// ReadBlocks would end the block at the first END.
bool ResourceTables::ParseMenus(const std::string& text, const std::string& name) {
    TableReader in(text, name);
    std::vector<Token> t;
    while (in.Next(t)) {
        MenuResource menu;
        if (!IsWord(t, 0, "MENU") || t.size() != 2 || !ToInt(t[1], menu.id))
            return in.Fail("expected MENU id");
        if (!ReadMenuItems(in, menu.items))
            return false;
        // Stored only after its whole block was read, so a menu that breaks off halfway never
        // reaches the map. A later menu with the same id replaces the earlier one.
        menus_[menu.id] = std::move(menu);
    }
    return !in.Failed();
}

bool ResourceTables::ParseAccelerators(const std::string& text, const std::string& name) {
    // Shared by both lambdas: the head line sets it and the entry lines after it add under it.
    int id = 0;
    return ReadBlocks(
        text, name, "ACCELERATORS",
        [&](const std::vector<Token>& t) {
            if (t.size() != 2 || !ToInt(t[1], id))
                return false;
            // A repeated id starts afresh instead of growing the earlier table. It also creates
            // the entry, so a table without keys is found as an empty vector and not as null.
            accelerators_[id].clear();
            return true;
        },
        [&](const std::vector<Token>& t, TableReader& in) {
            AcceleratorEntry e;
            if (t.size() != 2 || !t[0].quoted || !ToInt(t[1], e.id))
                return in.Fail("expected \"keys\" id");
            e.keys = t[0].text;
            accelerators_[id].push_back(e);
            return true;
        });
}

bool ResourceTables::ParseToolBars(const std::string& text, const std::string& name) {
    int id = 0;
    return ReadBlocks(
        text, name, "TOOLBAR",
        [&](const std::vector<Token>& t) {
            ToolBarResource bar;
            // TOOLBAR 128 16 15 gives bar 128 with buttons 16 wide and 15 high; sizes of zero or
            // less are refused.
            if (t.size() != 4 || !ToInt(t[1], bar.id) || !ToInt(t[2], bar.buttonWidth) ||
                !ToInt(t[3], bar.buttonHeight) || bar.buttonWidth <= 0 || bar.buttonHeight <= 0)
                return false;
            id = bar.id;
            // Goes into the map before its buttons are read, so after a bad button line the bar
            // stays with the buttons read so far. A repeated id drops the earlier positions.
            toolBars_[id] = bar;
            return true;
        },
        [&](const std::vector<Token>& t, TableReader& in) {
            int command = 0;
            // A button's command must be above 0, because 0 in positions marks a separator.
            if (IsWord(t, 0, "SEPARATOR") && t.size() == 1)
                toolBars_[id].positions.push_back(0);
            else if (IsWord(t, 0, "BUTTON") && t.size() == 2 && ToInt(t[1], command) && command > 0)
                toolBars_[id].positions.push_back(command);
            else
                return in.Fail("expected BUTTON id or SEPARATOR");
            return true;
        });
}

bool ResourceTables::ParseStrings(const std::string& text, const std::string& name) {
    // The head line carries no id, so several STRINGTABLE blocks fill the same map, and the last
    // text given for an id wins.
    return ReadBlocks(
        text, name, "STRINGTABLE", [](const std::vector<Token>& t) { return t.size() == 1; },
        [&](const std::vector<Token>& t, TableReader& in) {
            int id = 0;
            if (t.size() != 2 || !ToInt(t[0], id) || !t[1].quoted)
                return in.Fail("expected id \"text\"");
            strings_[id] = t[1].text;
            return true;
        });
}

bool ResourceTables::ParseDialogs(const std::string& text, const std::string& name) {
    int id = 0;
    return ReadBlocks(
        text, name, "DIALOG",
        [&](const std::vector<Token>& t) {
            DialogTemplate d;
            if (t.size() < 5 || !ToInt(t[1], d.id) || !t[2].quoted || !ToInt(t[3], d.width) ||
                !ToInt(t[4], d.height))
                return false;
            d.caption = t[2].text;
            // The font comes as three words or not at all: DIALOG 100 "About" 300 200 has five
            // words, and FONT 9 "Arial" after it makes eight. Any other count is refused.
            if (t.size() == 8 && IsWord(t, 5, "FONT") && ToInt(t[6], d.fontSize) && t[7].quoted)
                d.fontFace = t[7].text;
            else if (t.size() != 5)
                return false;
            id = d.id;
            dialogs_[id] = d;
            return true;
        },
        [&](const std::vector<Token>& t, TableReader& in) {
            DialogControl c;
            c.kind = t.empty() ? std::string() : t[0].text;
            const bool texted = c.kind == "PUSHBUTTON" || c.kind == "DEFPUSHBUTTON" || c.kind == "LTEXT" ||
                                c.kind == "GROUPBOX" || c.kind == "CHECKBOX" || c.kind == "RADIOBUTTON";
            // The words after the kind (and its text): id x y width height, then what the kind adds.
            const std::size_t at = texted ? 2 : 1;
            // The count is tested before the indexed reads, which keeps them in range. LTEXT
            // "Name" -1 7 9 40 8 has at = 2 and needs 7 words: the id -1 is t[2] and the height 8
            // is t[6].
            bool ok = !t.empty() && !t[0].quoted && t.size() >= at + 5 && (!texted || t[1].quoted) &&
                      ToInt(t[at], c.id) && ToInt(t[at + 1], c.x) && ToInt(t[at + 2], c.y) &&
                      ToInt(t[at + 3], c.width) && ToInt(t[at + 4], c.height);
            // So far at + 5 words were only the minimum; the branches below settle what may follow
            // for each kind.
            if (ok && texted) {
                c.text = t[1].text;
                ok = t.size() == at + 5;
            } else if (ok && c.kind == "BITMAP") {
                // BITMAP has no text, so at is 1: in BITMAP 5 0 0 32 32 130 the seventh word,
                // t[6], is the picture 130.
                ok = t.size() == at + 6 && ToInt(t[at + 5], c.picture);
            } else if (ok && c.kind == "EDITTEXT") {
                // The flags may come in any order or be absent; the first unknown word ends the
                // loop and refuses the line.
                for (std::size_t i = at + 5; ok && i < t.size(); ++i) {
                    if (IsWord(t, i, "READONLY"))
                        c.readOnly = true;
                    else if (IsWord(t, i, "CENTER"))
                        c.centred = true;
                    else if (IsWord(t, i, "MULTILINE"))
                        c.multiLine = true;
                    else
                        ok = false;
                }
            } else if (ok) {
                // An unknown kind whose numbers fit gets this far and is turned away here.
                ok = c.kind == "COMBOBOX" && t.size() == at + 5;
            }
            if (!ok)
                return in.Fail("expected a control: BITMAP, PUSHBUTTON, DEFPUSHBUTTON, LTEXT, GROUPBOX, "
                               "CHECKBOX, RADIOBUTTON, EDITTEXT or COMBOBOX with its id, place and size");
            dialogs_[id].controls.push_back(c);
            return true;
        });
}

// This and the pointer lookups below point into the maps. Adding other ids leaves such pointers
// valid, as std::map keeps its nodes in place; assigning new tables, as ResourceSet::Load does,
// ends them.
const MenuResource* ResourceTables::Menu(int id) const {
    auto it = menus_.find(id);
    return it == menus_.end() ? nullptr : &it->second;
}

const std::vector<AcceleratorEntry>* ResourceTables::Accelerators(int id) const {
    auto it = accelerators_.find(id);
    return it == accelerators_.end() ? nullptr : &it->second;
}

const ToolBarResource* ResourceTables::ToolBar(int id) const {
    auto it = toolBars_.find(id);
    return it == toolBars_.end() ? nullptr : &it->second;
}

const DialogTemplate* ResourceTables::Dialog(int id) const {
    auto it = dialogs_.find(id);
    return it == dialogs_.end() ? nullptr : &it->second;
}

// The optional tells an id that is absent from one whose text is empty.
std::optional<std::string> ResourceTables::String(int id) const {
    auto it = strings_.find(id);
    if (it == strings_.end())
        return std::nullopt;
    return it->second;
}

bool ResourceSet::Load(const QString& root) {
    root_ = root;
    // Starts from empty tables, since the parsers only add or replace entries and would otherwise
    // leave some from the previous folder.
    tables_ = ResourceTables();
    struct Table {
        const char* file;
        bool (ResourceTables::*parse)(const std::string&, const std::string&);
    };
    const Table tables[] = {{"menus.txt", &ResourceTables::ParseMenus},
                            {"accelerators.txt", &ResourceTables::ParseAccelerators},
                            {"toolbars.txt", &ResourceTables::ParseToolBars},
                            {"strings.txt", &ResourceTables::ParseStrings},
                            {"dialogs.txt", &ResourceTables::ParseDialogs}};
    bool ok = true;
    for (const Table& t : tables) {
        QFile f(root + "/" + t.file);
        if (!f.open(QIODevice::ReadOnly)) {
            // The remaining tables are still read; only the answer turns false.
            ok = false;
            continue;
        }
        const std::string text = f.readAll().toStdString();
        // The parser call stands left of && so that it runs even when ok is already false. The
        // other way round, one failure would skip the tables after it.
        ok = (tables_.*t.parse)(text, t.file) && ok;
    }
    return ok;
}

QString ResourceSet::Picture(const char* kind, int id) const {
    // Kind "bitmap" with id 130 gives pictures/bitmap_130.xpm under the root.
    return QStringLiteral("%1/pictures/%2_%3.xpm").arg(root_, QLatin1String(kind)).arg(id);
}

QPixmap ResourceSet::Bitmap(int id) const {
    return QPixmap(Picture("bitmap", id));
}

QIcon ResourceSet::Icon(int id) const {
    QPixmap p(Picture("icon", id));
    return p.isNull() ? QIcon() : QIcon(p);
}

QPixmap ResourceSet::ToolBarBitmap(int id) const {
    return QPixmap(Picture("toolbar", id));
}

QIcon ResourceSet::ToolIcon(int command) const {
    // The desktop's own pictures where a standard one fits, else the drawn one.
    static const std::pair<int, const char*> kThemeNames[] = {
        {57600, "document-new"},   {57601, "document-open"}, {57603, "document-save"},
        {57607, "document-print"}, {57634, "edit-copy"},     {57635, "edit-cut"},
        {57637, "edit-paste"},
    };
    const QString drawn = QStringLiteral("%1/pictures/tool_%2.svg").arg(root_).arg(command);
    // The file is looked for first, so that a missing picture gives a null icon.
    QIcon icon = QFile::exists(drawn) ? QIcon(drawn) : QIcon();
    // For 57600 the theme is asked for "document-new", and the drawn icon serves when the theme
    // has none. Commands outside the list get the drawn icon or a null one.
    for (const auto& [id, name] : kThemeNames)
        if (id == command)
            return QIcon::fromTheme(QLatin1String(name), icon);
    return icon;
}

// The caller's cursor is assigned only at the very end, so it keeps its value when the answer is
// false.
bool ResourceSet::Cursor(int id, QCursor& cursor) const {
    const QString path = Picture("cursor", id);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The hot spot is the fifth and sixth number of the picture's first text.
    const QByteArray text = f.readAll();
    int hotX = 0, hotY = 0;
    const int quote = text.indexOf("\"");
    if (quote >= 0) {
        int w = 0, h = 0, colours = 0, chars = 0;
        // A first text of "32 32 2 1 5 7" puts the hot spot at 5, 7. With "32 32 2 1" sscanf
        // answers 4, and the hot spot is the top left corner.
        if (std::sscanf(text.constData() + quote + 1, "%d %d %d %d %d %d", &w, &h, &colours, &chars, &hotX,
                        &hotY) != 6)
            hotX = hotY = 0;
    }
    QPixmap p;
    if (!p.loadFromData(text, "XPM"))
        return false;
    cursor = QCursor(p, hotX, hotY);
    return true;
}

namespace {
QString g_root = QStringLiteral(":/kelmu");
// Null until the first Resources() call, and again after SetResourceRoot.
std::unique_ptr<ResourceSet> g_resources;
} // namespace

// The set is kept even when loading fails, so the message is written once and the tables that did
// load stay available. There is no lock, so calls belong on one thread.
const ResourceSet& Resources() {
    if (!g_resources) {
        g_resources = std::make_unique<ResourceSet>();
        if (!g_resources->Load(g_root))
            std::fprintf(stderr, "resources under %s are incomplete\n", g_root.toLocal8Bit().constData());
    }
    return *g_resources;
}

void SetResourceRoot(const QString& root) {
    g_root = root.isEmpty() ? QStringLiteral(":/kelmu") : root;
    // Ends every reference and table pointer obtained from Resources(). The next call there reads
    // the new folder.
    g_resources.reset();
}

std::string CommandPrompt(const std::string& resourceString) {
    // "Open a file\nOpen" gives "Open a file". Without a newline find answers npos, and substr
    // then takes the whole string.
    return resourceString.substr(0, resourceString.find('\n'));
}

std::string CommandToolTip(const std::string& resourceString) {
    const std::size_t nl = resourceString.find('\n');
    // "Open a file\nOpen" gives "Open". If the newline is the last character, nl + 1 equals the
    // length, which substr accepts and answers with an empty string.
    return nl == std::string::npos ? std::string() : resourceString.substr(nl + 1);
}

namespace {
QString ControlName(int id) {
    // Naming and finding both go through here, so they cannot drift apart: id 2 is "item2".
    // Controls that share -1 are all "item-1", and a search for it gives just one of them.
    return QStringLiteral("item%1").arg(id);
}
} // namespace

void BuildControls(QWidget& host, const DialogTemplate& t) {
    // Set on the host alone, since child widgets inherit its font; the size is in points.
    if (t.fontSize > 0)
        host.setFont(QFont(QString::fromStdString(t.fontFace), t.fontSize));
    host.setFixedSize(t.width, t.height);
    // The host owns each control as its parent. Creation follows the template's order, which
    // therefore sets the tab order and puts later controls on top of earlier ones.
    for (const DialogControl& c : t.controls) {
        const QString text = QString::fromStdString(c.text);
        QWidget* w = nullptr;
        if (c.kind == "BITMAP") {
            auto* label = new QLabel(&host);
            label->setPixmap(Resources().Bitmap(c.picture));
            w = label;
        } else if (c.kind == "LTEXT") {
            auto* label = new QLabel(text, &host);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = label;
        } else if (c.kind == "GROUPBOX") {
            w = new QGroupBox(text, &host);
        } else if (c.kind == "CHECKBOX") {
            w = new QCheckBox(text, &host);
        } else if (c.kind == "RADIOBUTTON") {
            w = new QRadioButton(text, &host);
        } else if (c.kind == "EDITTEXT" && c.multiLine) {
            // This branch has to come before the plain EDITTEXT one, which would otherwise take
            // the multi-line fields too.
            auto* edit = new QPlainTextEdit(&host);
            edit->setReadOnly(c.readOnly);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            w = edit;
        } else if (c.kind == "EDITTEXT") {
            auto* edit = new QLineEdit(&host);
            edit->setReadOnly(c.readOnly);
            if (c.centred)
                edit->setAlignment(Qt::AlignCenter);
            w = edit;
        } else if (c.kind == "COMBOBOX") {
            w = new QComboBox(&host);
        } else {
            auto* button = new QPushButton(text, &host);
            button->setDefault(c.kind == "DEFPUSHBUTTON");
            // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would
            // then press the focused one instead of the DEFPUSHBUTTON.
            button->setAutoDefault(false);
            w = button;
        }
        w->setObjectName(ControlName(c.id));
        w->setGeometry(c.x, c.y, c.width, c.height);
        // A group is drawn under the controls it frames.
        if (c.kind == "GROUPBOX")
            w->lower();
    }
}

bool BuildDialog(QDialog& dialog, int id) {
    const DialogTemplate* t = Resources().Tables().Dialog(id);
    if (!t)
        return false;
    dialog.setWindowTitle(QString::fromStdString(t->caption));
    BuildControls(dialog, *t);
    // Runs after BuildControls, which creates the items searched for. The cast gives null when
    // item 1 is absent or is no push button, and then nothing is connected.
    if (auto* ok = qobject_cast<QPushButton*>(DialogItem(dialog, 1)))
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (auto* cancel = qobject_cast<QPushButton*>(DialogItem(dialog, 2)))
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return true;
}

QWidget* DialogItem(QWidget& dialog, int id) {
    // BuildControls makes its controls direct children, so the search stops there and does not
    // pick up an equal id from a page nested inside the dialog.
    return dialog.findChild<QWidget*>(ControlName(id), Qt::FindDirectChildrenOnly);
}

} // namespace platform
