#pragma once
// Acting on a modal dialog from inside its own modal loop, as a user would while exec() waits:
//
//   kalvora::test::WhenModal<TForm6>([](TForm6& dialog) { dialog.BitBtn2->click(); });
//   window.Beginninginconstant1->trigger();  // returns once the dialog is closed

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace kalvora::test {

// Runs `act` on the modal dialog of type Dialog once it is up and `ready` (when given) holds for it,
// looking every 10 ms. A dialog that never gets there would leave exec() waiting: after `triesLeft`
// looks every modal window is closed.
template <class Dialog>
void WhenModal(std::function<void(Dialog&)> act, std::function<bool(const Dialog&)> ready = {},
               int triesLeft = 50) {
    QTimer::singleShot(10, [act = std::move(act), ready = std::move(ready), triesLeft]() mutable {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && (!ready || ready(*dialog))) {
            act(*dialog);
        } else if (triesLeft > 0) {
            WhenModal<Dialog>(std::move(act), std::move(ready), triesLeft - 1);
        } else if (QWidget* other = QApplication::activeModalWidget()) {
            other->close();
        }
    });
}

}  // namespace kalvora::test
