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
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/application.h"
#include "tests/support/app/check_all_window.h"
#include "tests/support/fixture_server.h"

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

// The 676 two-letter names, aa.com ... zz.com.
QStringList TwoLetterNames() {
    QStringList names;
    for (char a = 'a'; a <= 'z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) {
            names << QString(QChar(a)) + QChar(b) + QStringLiteral(".com");
        }
    }
    return names;
}

struct RunResult {
    double ms = 0;
    int unchecked = 0;  // rows not answered "taken", as the service answers every name
    int messages = 0;
};

// One run in a fresh window.
RunResult OneRun(const std::string& host) {
    kalvora::test::CheckAllWindow run(host, TwoLetterNames());
    run.Show();
    const double ms = run.CheckAll().count();
    return {ms, run.form().DomainCount() - run.window().RowsWith(kalvora::DomainStatus::Taken),
            static_cast<int>(run.messages().size())};
}

int Picture(const QString& file, int argc, char** argv) {
    kalvora::Application app(argc, argv);
    kalvora::test::FixtureServer server;
    server.Script("/whois/c.php", [](const kalvora::test::RecordedRequest& request) {
        const std::string name = request.QueryValue("url").value_or("");
        return kalvora::test::Reply::Text(name == "bb.com" ? "1\r\n" : name == "cc.com" ? "?\r\n" : "0\r\n");
    });
    kalvora::test::CheckAllWindow run(server.HostPort(), {"aa.com", "bb.com", "cc.com", "dd.com"});
    run.Show();
    run.CheckAll();
    QApplication::processEvents();
    return run.form().grab().save(file) ? 0 : 1;
}

int Run(const std::string& host, int rounds, int argc, char** argv) {
    kalvora::Application app(argc, argv);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const RunResult result = OneRun(host);
        if (result.unchecked != 0 || result.messages != 0) {
            std::fprintf(stderr, "run %d: not every row was checked (%d messages)\n", i + 1, result.messages);
            return 1;
        }
        times.push_back(result.ms);
        std::printf("run %d: %.1f ms\n", i + 1, result.ms);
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
