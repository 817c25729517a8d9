#pragma once
// Commands. A command is a numeric id from resources/ (menu items, tool bar buttons, accelerators).
// Each target keeps a command map; the application routes a command along the active view, its
// document, its child frame, the main frame and the application, and the first target whose map holds
// the id answers it. Before a menu shows, and on idle for the tool bars, the same route is asked for
// each item's state; an id that no target maps shows disabled.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The state of one menu item or tool bar button while the route is asked for it.
class CmdUI {
public:
    explicit CmdUI(int id) : id_(id) {}
    int Id() const { return id_; }
    void Enable(bool on = true) { enabled_ = on; }
    void SetCheck(bool on = true) { checked_ = on; }
    void SetText(const std::string& text) { text_ = text; }
    bool Enabled() const { return enabled_; }
    bool Checked() const { return checked_; }
    // The text an update handler gave the item; none when it kept the resource's text.
    const std::optional<std::string>& Text() const { return text_; }

private:
    int id_;
    bool enabled_ = false;
    bool checked_ = false;
    std::optional<std::string> text_;
};

// The entries of one target, searched in the order they were added: the first entry for an id is the
// one used, a later one for the same id never runs.
class CommandMap {
public:
    using Handler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(int id, CmdUI& ui)>;

    void On(int id, std::function<void()> handler);
    void OnUpdate(int id, std::function<void(CmdUI&)> handler);
    // Ids first .. last (inclusive); the handler gets the id.
    void OnRange(int first, int last, Handler handler);
    void OnUpdateRange(int first, int last, UpdateHandler handler);

    // The first command handler for id; null when there is none.
    const Handler* FindCommand(int id) const;
    const UpdateHandler* FindUpdate(int id) const;

private:
    template <class F> struct Entry {
        int first;
        int last;
        F handler;
    };
    std::vector<Entry<Handler>> commands_;
    std::vector<Entry<UpdateHandler>> updates_;
};

class CmdTarget {
public:
    virtual ~CmdTarget() = default;
    // Runs the command when this target maps it; answers whether it did.
    virtual bool OnCommand(int id);
    // Sets the item's state when this target maps the id: its update handler, or enabled when only the
    // command is mapped. Answers whether this target maps the id (false leaves the state alone).
    virtual bool OnUpdateCommand(int id, CmdUI& ui);

protected:
    // The entries of the class itself, searched first.
    CommandMap& Map() { return map_; }
    // The entries of the framework class it derives from, searched after Map().
    CommandMap& BaseMap() { return baseMap_; }

private:
    CommandMap map_;
    CommandMap baseMap_;
};

// The targets a command passes, in order; missing ones are null.
struct CommandRoute {
    CmdTarget* view = nullptr;
    CmdTarget* document = nullptr;
    CmdTarget* childFrame = nullptr;
    CmdTarget* mainFrame = nullptr;
    CmdTarget* application = nullptr;
};

// Something that knows the active part of a window: a child frame fills in its active view, that
// view's document and itself.
class RouteSource {
public:
    virtual ~RouteSource() = default;
    virtual void FillRoute(CommandRoute& route) = 0;
};

// Runs the command on the first target of the route that maps it; false when none does.
bool RouteCommand(const CommandRoute& route, int id);
// Asks the route for the state of ui's id; an id that no target maps is disabled and gives false.
bool RouteUpdate(const CommandRoute& route, CmdUI& ui);

} // namespace platform
