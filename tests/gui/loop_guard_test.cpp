// The long-loop guard of the GUI: presses made meanwhile answer once each and never reach their
// widgets, Escape's held state is kept, paints go through, timers and commands wait for the loop's end.
#include "platform/input_wait.h"
#include "platform/qt/loop_guard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class CountingWidget : public QWidget {
public:
    int keys = 0;
    int presses = 0;
    int paints = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ++paints;
    }
};

void PostKey(QWidget* w, QEvent::Type type, int key) {
    QCoreApplication::postEvent(w, new QKeyEvent(type, key, Qt::NoModifier));
}

} // namespace

TEST(LoopGuard, PressesAnswerOnceEachAndNeverReachTheirWidgets) {
    CountingWidget w;
    w.resize(50, 50);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(platform::InputWaiting()); // outside a loop nothing waits
    {
        platform::LoopGuard guard;
        EXPECT_EQ(platform::LoopGuard::Active(), &guard);
        EXPECT_FALSE(platform::InputWaiting());
        PostKey(&w, QEvent::KeyPress, Qt::Key_A);
        PostKey(&w, QEvent::KeyRelease, Qt::Key_A);
        QCoreApplication::postEvent(&w,
                                    new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        EXPECT_TRUE(platform::InputWaiting());
        EXPECT_TRUE(platform::InputWaiting());
        EXPECT_FALSE(platform::InputWaiting());
        EXPECT_FALSE(platform::EscapeDown());
        PostKey(&w, QEvent::KeyPress, Qt::Key_Escape);
        EXPECT_TRUE(platform::EscapeDown());
        EXPECT_TRUE(platform::EscapeDown()); // held until released
        PostKey(&w, QEvent::KeyRelease, Qt::Key_Escape);
        EXPECT_FALSE(platform::EscapeDown());
        // A paint asked for meanwhile goes through.
        const int paints = w.paints;
        w.update();
        platform::InputWaiting();
        EXPECT_GT(w.paints, paints);
    }
    EXPECT_EQ(platform::LoopGuard::Active(), nullptr);
    QTest::qWait(20);
    EXPECT_EQ(w.keys, 0);
    EXPECT_EQ(w.presses, 0);
    EXPECT_FALSE(platform::InputWaiting());
}

TEST(LoopGuard, TimersWaitForTheLoopsEndAndThenTickOnce) {
    int ticks = 0;
    QTimer repeating;
    QObject::connect(&repeating, &QTimer::timeout, [&] { ++ticks; });
    repeating.start(1);
    int singleTicks = 0;
    QTimer single;
    single.setSingleShot(true);
    QObject::connect(&single, &QTimer::timeout, [&] { ++singleTicks; });
    single.start(1);
    {
        platform::LoopGuard guard;
        for (int i = 0; i < 20; ++i) {
            QTest::qSleep(2);
            platform::InputWaiting();
        }
        EXPECT_EQ(ticks, 0);
        EXPECT_EQ(singleTicks, 0);
        EXPECT_EQ(guard.HeldTimerCount(), 2);
        repeating.stop();
    }
    QCoreApplication::sendPostedEvents();
    QTest::qWait(20);
    // The repeating timer was stopped inside the loop: its held tick finds it gone.
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(singleTicks, 1);
}
