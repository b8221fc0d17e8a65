#pragma once
// Widget tests that type into a window need it shown and active first.

#include <QTest>

#include <memory>

namespace kalvora::test {

// Shows `window`, makes it the active window and waits until it is; nullptr when it never becomes
// active.
template <class Window>
std::unique_ptr<Window> ShownAndActive(std::unique_ptr<Window> window) {
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) {
        return nullptr;
    }
    return window;
}

}  // namespace kalvora::test
