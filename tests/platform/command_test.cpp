/*
 * Checks how a command id travels along a route of targets: view, document, child frame, main
 * frame, application. Fake targets append their names to one shared log, so the log shows which
 * handler ran and also that no second one did. Update requests take the same path, but fill a
 * CmdUI with an enabled and a checked state instead of running a command.
 */
#include "platform/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// A target whose map is filled by the test; every handler that runs writes its name into the log.
class FakeTarget : public CmdTarget {
public:
    FakeTarget(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    FakeTarget& Command(int id, const std::string& tag = "") {
        // The handler captures this, so a target must stay where it is once it has entries; a copy
        // would carry handlers that still write through the first object.
        Map().On(id, [this, tag] { log_.push_back(name_ + tag); });
        return *this;
    }
    FakeTarget& Update(int id, bool enable, bool check) {
        Map().OnUpdate(id, [enable, check](CmdUI& ui) {
            ui.Enable(enable);
            ui.SetCheck(check);
        });
        return *this;
    }
    // Fills the second map of the target, the one searched after Map(); the suffix tells the two
    // apart in the log.
    FakeTarget& BaseCommand(int id) {
        BaseMap().On(id, [this] { log_.push_back(name_ + "-base"); });
        return *this;
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

struct Chain {
    // Must stay declared before the targets, because each of them is built with a reference to it.
    std::vector<std::string> log;
    FakeTarget view{"view", log}, document{"document", log}, child{"child", log}, frame{"frame", log},
        app{"app", log};
    // Passing false leaves the view slot null, which is how a test says that another pane is
    // active.
    CommandRoute Route(bool withView = true) {
        return {withView ? &view : nullptr, &document, &child, &frame, &app};
    }
};

TEST(CommandRoute, FirstTargetOfTheRouteThatMapsTheIdAnswers) {
    struct Case {
        const char* what;
        int id;
        bool viewActive;
        const char* expected; // "" when nothing answers
    };
    const Case cases[] = {
        {"the view before the frame (clip None)", 33650, true, "view"},
        {"the frame once another pane is active", 33650, false, "frame"},
        {"the child frame before the main frame (product page)", 33820, true, "child"},
        {"only the application maps it", 57664, true, "app"},
        {"the document before the child frame", 35300, true, "document"},
        {"nobody maps it", 33853, true, ""},
    };
    for (const Case& c : cases) {
        // A fresh chain for each case, so that the log holds the outcome of this one command.
        Chain chain;
        chain.view.Command(33650);
        chain.frame.Command(33650).Command(33820);
        chain.child.Command(33820).Command(35300);
        chain.document.Command(35300);
        chain.app.Command(57664);
        const bool ran = RouteCommand(chain.Route(c.viewActive), c.id);
        // An empty expected text means that nobody answers: the call must return false and the log
        // must stay empty.
        EXPECT_EQ(ran, *c.expected != '\0') << c.what;
        EXPECT_EQ(chain.log, *c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
            << c.what;
    }
}

TEST(CommandRoute, AnIdMappedTwiceRunsOnlyTheFirstEntry) {
    Chain chain;
    chain.app.Command(57601, ":open-waveform").Command(57601, ":framework-open");
    EXPECT_TRUE(RouteCommand(chain.Route(), 57601));
    EXPECT_EQ(chain.log, std::vector<std::string>{"app:open-waveform"});
}

TEST(CommandRoute, TheClassMapIsSearchedBeforeTheFrameworkMap) {
    Chain chain;
    chain.app.BaseCommand(57665);
    EXPECT_TRUE(RouteCommand(chain.Route(), 57665));
    chain.app.Command(57665);
    EXPECT_TRUE(RouteCommand(chain.Route(), 57665));
    // The first call found nothing but the framework entry. Once the class entry exists the same
    // id stops there, so the framework handler does not run a second time.
    EXPECT_EQ(chain.log, (std::vector<std::string>{"app-base", "app"}));
}

TEST(CommandRoute, UpdateStates) {
    struct Case {
        const char* what;
        int id;
        bool mapped, enabled, checked;
    };
    const Case cases[] = {
        {"an unmapped id is disabled", 33853, false, false, false},
        {"a command without update handler is enabled", 57601, true, true, false},
        {"an update handler disables", 33070, true, false, false},
        {"an update handler enables and checks", 33620, true, true, true},
        {"the first target's update handler wins over a later command", 33840, true, false, false},
    };
    for (const Case& c : cases) {
        Chain chain;
        chain.app.Command(57601).Command(33070).Update(33070, false, false).Command(33840);
        // An update handler without a command is enough for the id to count as mapped.
        chain.view.Update(33620, true, true);
        // The child has an update handler for 33840 and the application has the command. The child
        // comes earlier on the route, so its handler disables the item and the application's
        // command does not enable it again.
        chain.child.Update(33840, false, false);
        CmdUI ui(c.id);
        ui.Enable(true); // a state left over from before must not survive an unmapped id
        EXPECT_EQ(RouteUpdate(chain.Route(), ui), c.mapped) << c.what;
        EXPECT_EQ(ui.Enabled(), c.enabled) << c.what;
        EXPECT_EQ(ui.Checked(), c.checked) << c.what;
    }
}

TEST(CommandRoute, RangesGiveTheHandlerTheId) {
    struct RangeTarget : CmdTarget {
        std::vector<int> ids;
        RangeTarget() {
            Map().OnRange(57616, 57619, [this](int id) { ids.push_back(id); });
        }
    } recent;
    CommandRoute route{nullptr, nullptr, nullptr, nullptr, &recent};
    // 57618 lies inside the range and is handed to the handler as it is; 57620 is the first id
    // past the upper bound 57619 and finds nothing.
    EXPECT_TRUE(RouteCommand(route, 57618));
    EXPECT_FALSE(RouteCommand(route, 57620));
    EXPECT_EQ(recent.ids, std::vector<int>{57618});
}

TEST(CommandRoute, MissingTargetsAreSkipped) {
    Chain chain;
    chain.app.Command(57664);
    CommandRoute route{nullptr, nullptr, nullptr, nullptr, &chain.app};
    EXPECT_TRUE(RouteCommand(route, 57664));
    // A route without a single target returns false.
    EXPECT_FALSE(RouteCommand(CommandRoute{}, 57664));
}

} // namespace
