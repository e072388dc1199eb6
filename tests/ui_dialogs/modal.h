#pragma once
// Answers a modal dialog from inside its own event loop: `act` runs on the active modal widget as
// soon as there is one. A dialog that `act` leaves open is rejected after a while, so a failing
// test ends instead of waiting for a user.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kova::ui::testing {

inline void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, ticks] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) {
      if (++*ticks > 2000) timer->deleteLater();  // no dialog came: give up
      return;
    }
    timer->deleteLater();
    timer->stop();
    QPointer<QWidget> guard(w);
    act(w);
    QTimer::singleShot(3000, [guard] {
      if (auto* d = qobject_cast<QDialog*>(guard.data()); d && d->isVisible()) d->reject();
    });
  });
  timer->start();
}

// Alt plus a button's mnemonic letter. Mnemonics go through the window's shortcuts, which answer
// only once the dialog is the active window; on a loaded machine that comes a few event-loop
// passes after it is shown, so wait for it rather than lose the key.
inline void PressMnemonic(QWidget* dialog, Qt::Key letter) {
  (void)QTest::qWaitForWindowActive(dialog);
  QTest::keyClick(dialog, letter, Qt::AltModifier);
}

}  // namespace kova::ui::testing
