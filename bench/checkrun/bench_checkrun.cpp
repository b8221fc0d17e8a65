// Times "Check All" over the 676 two-letter names, from the click to the end of the run.
//
//   bench_checkrun serve            starts a service that answers "1" at once, prints its host:port,
//                                   and serves until standard input closes
//   bench_checkrun run HOST [N]     N runs (default 3) of "Check All" against HOST, each in a fresh
//                                   window; prints every run's time and the median
//   bench_checkrun picture FILE     checks four names against a local service that answers free,
//                                   taken, nothing usable and free, and saves the window as FILE
#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/mainwindow.h"
#include "net/service_urls.h"
#include "tests/support/fixture_server.h"
#include "ui/messagebox.h"

namespace {

int Serve() {
    kalvora::test::FixtureServer server;
    server.Script("/whois/c.php", kalvora::test::Reply::Text("1\r\n"));
    std::printf("%s\n", server.HostPort().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

// One run; returns its time in milliseconds, or a negative value when a row was not checked.
double OneRun() {
    QTemporaryDir answers;
    TForm1 form;
    form.Timer1->stop();
    form.SetAnswerDirectory(answers.path().toStdString());
    for (char a = 'a'; a <= 'z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) {
            form.AddDomain(QString(QChar(a)) + QChar(b) + QStringLiteral(".com"));
        }
    }
    form.show();
    QApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    form.ToolButton1Click();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;

    for (int i = 0; i < form.DomainCount(); ++i) {
        if (form.DomainAt(i)->Status != kalvora::DomainStatus::Taken) {
            return -1;
        }
    }
    return took.count();
}

int Picture(const QString& file, int argc, char** argv) {
    kalvora::Application app(argc, argv);
    kalvora::test::FixtureServer server;
    server.Script("/whois/c.php", [](const kalvora::test::RecordedRequest& request) {
        const std::string name = request.QueryValue("url").value_or("");
        return kalvora::test::Reply::Text(name == "bb.com" ? "1\r\n" : name == "cc.com" ? "?\r\n" : "0\r\n");
    });
    kalvora::net::SetServiceHostForTesting(server.HostPort());
    QTemporaryDir answers;
    TForm1 form;
    form.Timer1->stop();
    form.SetAnswerDirectory(answers.path().toStdString());
    for (const char* name : {"aa.com", "bb.com", "cc.com", "dd.com"}) {
        form.AddDomain(QString::fromLatin1(name));
    }
    form.show();
    QApplication::processEvents();
    form.ToolButton1Click();
    QApplication::processEvents();
    return form.grab().save(file) ? 0 : 1;
}

int Run(const std::string& host, int rounds, int argc, char** argv) {
    kalvora::Application app(argc, argv);
    kalvora::net::SetServiceHostForTesting(host);
    int messages = 0;
    kalvora::ui::SetMessageResponder([&](const kalvora::ui::MessageRecord&) {
        ++messages;
        return QMessageBox::Ok;
    });
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double ms = OneRun();
        if (ms < 0 || messages != 0) {
            std::fprintf(stderr, "run %d: not every row was checked (%d messages)\n", i + 1, messages);
            return 1;
        }
        times.push_back(ms);
        std::printf("run %d: %.1f ms\n", i + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("median: %.1f ms\n", times[times.size() / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve") {
        return Serve();
    }
    if (mode == "picture" && argc > 2) {
        return Picture(QString::fromLocal8Bit(argv[2]), argc, argv);
    }
    if (mode == "run" && argc > 2) {
        return Run(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 3, argc, argv);
    }
    std::fprintf(stderr, "usage: %s serve | run HOST [RUNS] | picture FILE\n", argv[0]);
    return 2;
}
