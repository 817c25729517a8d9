/*
 * Stores command and update handlers as id ranges and finds them by linear search. RouteCommand
 * and RouteUpdate walk the targets of a route, and each target searches its own map before its
 * base map, stopping at the first that answers.
 */
#include "platform/command.h"

#include <array>

namespace platform {

void CommandMap::On(int id, std::function<void()> handler) {
    // A single id is kept as the range id to id, and the wrapper drops the id argument that the
    // handler does not take.
    commands_.push_back({id, id, [h = std::move(handler)](int) { h(); }});
}

void CommandMap::OnUpdate(int id, std::function<void(CmdUI&)> handler) {
    updates_.push_back({id, id, [h = std::move(handler)](int, CmdUI& ui) { h(ui); }});
}

void CommandMap::OnRange(int first, int last, Handler handler) {
    commands_.push_back({first, last, std::move(handler)});
}

void CommandMap::OnUpdateRange(int first, int last, UpdateHandler handler) {
    updates_.push_back({first, last, std::move(handler)});
}

// The result points into the vector, so adding a command may leave it dangling.
const CommandMap::Handler* CommandMap::FindCommand(int id) const {
    for (const auto& e : commands_)
        if (id >= e.first && id <= e.last)
            return &e.handler;
    return nullptr;
}

const CommandMap::UpdateHandler* CommandMap::FindUpdate(int id) const {
    for (const auto& e : updates_)
        if (id >= e.first && id <= e.last)
            return &e.handler;
    return nullptr;
}

bool CmdTarget::OnCommand(int id) {
    for (CommandMap* map : {&map_, &baseMap_})
        if (const CommandMap::Handler* h = map->FindCommand(id)) {
            (*h)(id);
            return true;
        }
    return false;
}

bool CmdTarget::OnUpdateCommand(int id, CmdUI& ui) {
    for (CommandMap* map : {&map_, &baseMap_}) {
        if (const CommandMap::UpdateHandler* u = map->FindUpdate(id)) {
            // Enabled before the handler runs, so a handler that only sets a check mark leaves the
            // item usable, while one that disables it has the last word.
            ui.Enable(true);
            (*u)(id, ui);
            return true;
        }
        // A command in the own map counts before the base map is searched, so it hides a base
        // update handler for the same id.
        if (map->FindCommand(id)) {
            ui.Enable(true);
            return true;
        }
    }
    return false;
}

namespace {
std::array<CmdTarget*, 5> Targets(const CommandRoute& r) {
    return {r.view, r.document, r.childFrame, r.mainFrame, r.application};
}
} // namespace

bool RouteCommand(const CommandRoute& route, int id) {
    for (CmdTarget* t : Targets(route))
        if (t && t->OnCommand(id))
            return true;
    return false;
}

bool RouteUpdate(const CommandRoute& route, CmdUI& ui) {
    for (CmdTarget* t : Targets(route))
        if (t && t->OnUpdateCommand(ui.Id(), ui))
            return true;
    ui.Enable(false);
    return false;
}

} // namespace platform
