#pragma once
// Driving a modal dialog from a test: the action runs on the dialog once its own event loop turns,
// as a user would act on it. A dialog the action leaves open is closed with kLeftOpen, so that a test
// that forgot to close it fails instead of waiting for ever.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

inline constexpr int kLeftOpen = -99;

inline void AnswerNextModal(std::function<void(QDialog&)> action) {
    QTimer::singleShot(0, [action = std::move(action)] {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        action(*dialog);
        if (dialog && dialog->isVisible())
            dialog->done(kLeftOpen);
    });
}

// The same for a dialog that the program shows from its event loop later on (after a drop, say): the
// action waits up to 3 s for a modal dialog, polling on a timer, which a nested loop still serves.
inline void AnswerModalWhenShown(std::function<void(QDialog&)> action, int triesLeft = 300) {
    QTimer::singleShot(10, [action = std::move(action), triesLeft]() mutable {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (triesLeft > 0)
                AnswerModalWhenShown(std::move(action), triesLeft - 1);
            return;
        }
        action(*dialog);
        if (dialog && dialog->isVisible())
            dialog->done(kLeftOpen);
    });
}

// Replaces an edit's text by typing, as the user would.
inline void TypeInto(QWidget* edit, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(edit);
    if (!e)
        return;
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}
