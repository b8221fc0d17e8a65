#pragma once
// The real main window set up for "Check All" against a running availability service, as the app's
// end-to-end tests and the window benchmarks drive it:
//
//   kalvora::test::CheckAllWindow run("127.0.0.1:8642", {"aa.com", "bb.com"});
//   run.CheckAll();
//   ... run.window().StatusOf(0), run.messages() ...
//
// While it lives the app asks the service at `host` and the window is a test Window (answers in a
// fresh folder, version check quiet) whose message boxes are answered OK and recorded. Destruction
// gives the app back its own service host.

#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/app/window.h"

namespace kalvora::test {

class CheckAllWindow {
public:
    CheckAllWindow(const std::string& host, const QStringList& names);
    ~CheckAllWindow();
    CheckAllWindow(const CheckAllWindow&) = delete;
    CheckAllWindow& operator=(const CheckAllWindow&) = delete;

    Window& window() { return *window_; }
    TForm1& form() { return window_->form; }

    // Shows the window and lets it paint once, so that a timed run does not pay for the first paint.
    void Show();
    // Clicks "Check All"; returns when the run has ended, with the time from the click.
    std::chrono::duration<double, std::milli> CheckAll();
    // Destroys the window; what it said stays in messages().
    void Close() { window_.reset(); }

    // The text of every message box so far, in order.
    const QStringList& messages() const { return messages_.texts; }

private:
    Messages messages_;
    std::optional<Window> window_;
};

}  // namespace kalvora::test
