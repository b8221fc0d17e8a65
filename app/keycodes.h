#pragma once
// The key handlers speak in the classic virtual key codes (13 Enter, 46 Delete, ...).

#include <QKeyEvent>

namespace kalvora {

inline constexpr int kVkReturn = 13;
inline constexpr int kVkDelete = 46;

// The virtual key code of a key event: Enter (main or keypad) is 13, Delete 46; letters and digits
// keep their ASCII codes; other keys give 0.
inline int VirtualKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        return kVkReturn;
    }
    if (key == Qt::Key_Delete) {
        return kVkDelete;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return key;
    }
    return 0;
}

}  // namespace kalvora
