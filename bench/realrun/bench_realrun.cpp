// One "Check All" in the real main window against a running availability service.
//
//   bench_realrun HOST NAMES_FILE [LIMIT]
//
// Adds the first LIMIT names of NAMES_FILE (one per line; all when absent), clicks "Check All",
// and prints the time from the click to the end of the run with the rows' final states:
//   ms 1234.5 names 676 registered 676 empty 0 unchecked 0 messages 0
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/application.h"
#include "tests/support/app/check_all_window.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOST NAMES_FILE [LIMIT]\n", argv[0]);
        return 2;
    }
    const std::size_t limit = argc > 3 ? std::stoul(argv[3]) : static_cast<std::size_t>(-1);
    QStringList names;
    std::ifstream in(argv[2]);
    for (std::string line; static_cast<std::size_t>(names.size()) < limit && std::getline(in, line);) {
        if (!line.empty()) {
            names << QString::fromStdString(line);
        }
    }
    kalvora::Application app(argc, argv);
    kalvora::test::CheckAllWindow run(argv[1], names);
    run.Show();

    const double took = run.CheckAll().count();

    const int rows = run.form().DomainCount();
    const int registered = run.window().RowsWith(kalvora::DomainStatus::Taken);
    const int empty = run.window().RowsWith(kalvora::DomainStatus::Free);
    std::printf("ms %.1f names %d registered %d empty %d unchecked %d messages %d\n", took, rows, registered,
                empty, rows - registered - empty, static_cast<int>(run.messages().size()));
    return 0;
}
