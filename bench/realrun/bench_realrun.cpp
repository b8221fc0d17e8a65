// One "Check All" in the real main window against a running availability service.
//
//   bench_realrun HOST NAMES_FILE [LIMIT]
//
// Adds the first LIMIT names of NAMES_FILE (one per line; all when absent), clicks "Check All",
// and prints the time from the click to the end of the run with the rows' final states:
//   ms 1234.5 names 676 registered 676 empty 0 unchecked 0 messages 0
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/mainwindow.h"
#include "net/service_urls.h"
#include "ui/messagebox.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOST NAMES_FILE [LIMIT]\n", argv[0]);
        return 2;
    }
    const std::size_t limit = argc > 3 ? std::stoul(argv[3]) : static_cast<std::size_t>(-1);
    std::vector<std::string> names;
    std::ifstream in(argv[2]);
    for (std::string line; names.size() < limit && std::getline(in, line);) {
        if (!line.empty()) {
            names.push_back(line);
        }
    }
    kalvora::Application app(argc, argv);
    kalvora::net::SetServiceHostForTesting(argv[1]);
    int messages = 0;
    kalvora::ui::SetMessageResponder([&](const kalvora::ui::MessageRecord&) {
        ++messages;
        return QMessageBox::Ok;
    });
    QTemporaryDir answers;
    TForm1 form;
    form.Timer1->stop();
    form.SetAnswerDirectory(answers.path().toStdString());
    for (const std::string& name : names) {
        form.AddDomain(QString::fromStdString(name));
    }
    form.show();
    QApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    form.ToolButton1Click();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;

    int registered = 0;
    int empty = 0;
    for (int i = 0; i < form.DomainCount(); ++i) {
        const kalvora::DomainStatus status = form.DomainAt(i)->Status;
        registered += status == kalvora::DomainStatus::Taken ? 1 : 0;
        empty += status == kalvora::DomainStatus::Free ? 1 : 0;
    }
    std::printf("ms %.1f names %d registered %d empty %d unchecked %d messages %d\n", took.count(),
                form.DomainCount(), registered, empty, form.DomainCount() - registered - empty, messages);
    return 0;
}
