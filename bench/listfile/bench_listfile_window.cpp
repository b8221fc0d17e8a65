// The same list files through the main window, as the user meets them: "Open List..." of a million
// rows (read, parse, append in one batch, the view updated) and "Save List..." / "Export Results..."
// of them, with the file dialog answered by the program.
//
//   bench_listfile_window LIST_FILE [REPEATS]
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/mainwindow.h"
#include "ui/filechooser.h"
#include "ui/messagebox.h"

namespace {

// `prepare` runs before each timed `work`, untimed.
template <typename P, typename F>
double MedianSeconds(int repeats, P&& prepare, F&& work) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename F>
double MedianSeconds(int repeats, F&& work) {
    return MedianSeconds(
        repeats, [] {}, std::forward<F>(work));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LIST_FILE [REPEATS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    kalvora::Application application(argc, argv);
    const QString list = QString::fromLocal8Bit(argv[1]);
    const int repeats = argc > 2 ? std::stoi(argv[2]) : 3;
    const QString folder = QFileInfo(list).absolutePath();

    QString answer;
    QString filter;
    kalvora::ui::SetFileResponder([&](const kalvora::ui::FileRequest& request) {
        return kalvora::ui::FileChoice{answer, filter.isEmpty() ? request.filters.value(0) : filter};
    });
    int messages = 0;
    kalvora::ui::SetMessageResponder([&](const kalvora::ui::MessageRecord&) {
        ++messages;
        return QMessageBox::Ok;
    });

    TForm1 form;
    form.Timer1->stop();
    form.show();
    QApplication::processEvents();

    answer = list;
    const double open = MedianSeconds(
        repeats,
        [&] {
            form.DeleteAll1Click();
            QApplication::processEvents();
        },
        [&] {
            form.OpenList1Click();
            QApplication::processEvents();  // the view lays out and paints
        });
    const int rows = form.DomainCount();
    answer = folder + QStringLiteral("/saved.txt");
    const double save = MedianSeconds(repeats, [&] { form.SaveList1Click(); });
    answer = folder + QStringLiteral("/exported.csv");
    const double csv = MedianSeconds(repeats, [&] { form.ExportResults1Click(); });
    if (messages != 0 ||
        std::filesystem::file_size(list.toStdString()) !=
            std::filesystem::file_size((folder + QStringLiteral("/saved.txt")).toStdString())) {
        std::fprintf(stderr, "the saved list differs from the opened one, or a message was shown\n");
        return 1;
    }
    std::printf("window: rows %d, median of %d\n", rows, repeats);
    std::printf("window: Open List...       %.3f s\n", open);
    std::printf("window: Save List...       %.3f s\n", save);
    std::printf("window: Export Results CSV %.3f s\n", csv);
    return 0;
}
