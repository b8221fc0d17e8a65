#include "tests/support/app/check_all_window.h"

#include <QApplication>

#include "net/service_urls.h"

namespace kalvora::test {

CheckAllWindow::CheckAllWindow(const std::string& host, const QStringList& names) {
    net::SetServiceHostForTesting(host);
    window_.emplace();
    window_->Add(names);
}

CheckAllWindow::~CheckAllWindow() {
    window_.reset();
    net::SetServiceHostForTesting({});
}

void CheckAllWindow::Show() {
    window_->form.show();
    QApplication::processEvents();
}

std::chrono::duration<double, std::milli> CheckAllWindow::CheckAll() {
    const auto start = std::chrono::steady_clock::now();
    window_->form.ToolButton1->click();
    return std::chrono::steady_clock::now() - start;
}

}  // namespace kalvora::test
