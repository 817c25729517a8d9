// What the framework gives every view and dialog, offscreen: timers by id, the context menu of a
// resource pop-up shown by a right click, and a modeless dialog whose own buttons run through the
// command route.
#include "app/kelmu_app.h"
#include "platform/data_exchange.h"
#include "platform/prompt.h"
#include "platform/qt/document.h"
#include "platform/qt/modeless_dialog.h"
#include "resources/view_commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace platform;

namespace {

// A view that counts its ticks by timer id and shows the "OPTION" pop-up of menu 535 when asked.
class TickingView : public View {
public:
    void OnTimer(int id) override { ++ticks[id]; }
    ContextPopup GetContextPopup() const override { return popup; }
    std::map<int, int> ticks;
    ContextPopup popup;
};

// The application with one command of its own, counted.
class RoutingApp : public CKelmuApp {
public:
    explicit RoutingApp(int id) {
        Map().On(id, [this] { ++ran; });
    }
    int ran = 0;
};

// Template 5030 as a modeless dialog: its edit 2760 exchanged with a member, its fills counted.
class TextDialog : public ModelessDialog {
public:
    TextDialog() : ModelessDialog(5030) {}
    void DoDataExchange(DataExchange& dx) override { DDX_Text(dx, 2760, text); }
    std::string text = "first";
    int fills = 0;

protected:
    void OnInitDialog() override {
        ++fills;
        ModelessDialog::OnInitDialog();
    }
};

class ViewFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profileDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileDir_.path());
    }
    QTemporaryDir profileDir_;
    ScriptedPrompter prompter_;
    ScopedPrompter scopedPrompter_{prompter_};
};

} // namespace

TEST_F(ViewFrameworkTest, TimersTickByIdUntilTheyAreKilled) {
    TickingView view;
    EXPECT_FALSE(view.IsTimerRunning(1));
    EXPECT_EQ(view.SetTimer(1, 10), 1);
    EXPECT_EQ(view.SetTimer(4, 10), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.ticks[1] >= 2 && view.ticks[4] >= 2; }, 2000));
    view.KillTimer(4);
    EXPECT_TRUE(view.IsTimerRunning(1));
    EXPECT_FALSE(view.IsTimerRunning(4));
    const int four = view.ticks[4];
    QTest::qWait(50);
    EXPECT_EQ(view.ticks[4], four);
    // A timer set again starts over with its new period; one never set is not killed by accident.
    view.SetTimer(1, 5000);
    const int one = view.ticks[1];
    QTest::qWait(50);
    EXPECT_EQ(view.ticks[1], one);
    view.KillTimer(9);
    EXPECT_TRUE(view.IsTimerRunning(1));
}

TEST_F(ViewFrameworkTest, ARightClickShowsTheViewsPopUpOfTheMenuResource) {
    CKelmuApp app;
    ASSERT_TRUE(app.InitInstance());
    TickingView view;
    // Without a pop-up of its own a view shows none.
    EXPECT_EQ(view.BuildContextMenu(), nullptr);
    view.popup = {ids::kContextMenu, ids::kPopupOption};
    std::unique_ptr<QMenu> menu = view.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "OPTION");
    EXPECT_FALSE(menu->actions().isEmpty());

    view.resize(200, 100);
    view.show();
    std::string shown;
    QTimer::singleShot(50, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = popup->title().toStdString();
            popup->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), view.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&view, &event);
    EXPECT_EQ(shown, "OPTION");
    EXPECT_TRUE(event.isAccepted());
    app.ExitInstance();
}

TEST_F(ViewFrameworkTest, AModelessDialogRoutesItsButtonsAndKeepsItsValues) {
    RoutingApp app(1150);
    TextDialog dialog;
    dialog.Show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.ItemText(2760), "first");
    // The dialog's own button is a command of the route.
    qobject_cast<QAbstractButton*>(dialog.Item(1150))->click();
    EXPECT_EQ(app.ran, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.RouteCommand(1150));
    EXPECT_FALSE(dialog.RouteCommand(1151)); // no target maps it
    EXPECT_EQ(app.ran, 2);

    // OK stores and hides; shown again it keeps what was typed, without a second fill.
    qobject_cast<QLineEdit*>(dialog.Item(2760))->setText("typed");
    qobject_cast<QAbstractButton*>(dialog.Item(1))->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.text, "typed");
    dialog.Show();
    EXPECT_EQ(dialog.fills, 1);
    EXPECT_EQ(dialog.ItemText(2760), "typed");
    // Cancel hides without storing.
    qobject_cast<QLineEdit*>(dialog.Item(2760))->setText("dropped");
    qobject_cast<QAbstractButton*>(dialog.Item(2))->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.text, "typed");
}
