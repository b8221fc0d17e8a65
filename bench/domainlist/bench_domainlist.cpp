// Times the domain list in the real main window (view attached, offscreen) on a million names:
// adding, duplicate removal, sorting and deleting all. Writes the names to a file so that run.sh can
// time the command-line anchors on the very same input.
//
//   bench_domainlist NAMES_FILE [ROWS]
#include <QApplication>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "ui/messagebox.h"

namespace {

// Names as people type them: one or two words, sometimes a digit or a hyphen, a common extension.
std::vector<std::string> RealisticNames(std::size_t count) {
    static const char* const kSyllables[] = {"ka", "lo", "ra", "mi", "ne",  "to",  "shi", "ver", "an", "el",
                                             "on", "ix", "zu", "pe", "qua", "sto", "bri", "dex", "ly", "mo"};
    static const char* const kTlds[] = {".com", ".net", ".org", ".io", ".de", ".co.uk"};
    std::mt19937_64 random(42);
    auto word = [&] {
        std::string w;
        const int parts = 2 + static_cast<int>(random() % 3);
        for (int i = 0; i < parts; ++i) {
            w += kSyllables[random() % std::size(kSyllables)];
        }
        return w;
    };
    // Half of the rows repeat a name that stands elsewhere in the list.
    const std::size_t distinct = count / 2;
    std::vector<std::string> names;
    names.reserve(count);
    while (names.size() < distinct) {
        std::string name = word();
        switch (random() % 4) {
            case 0:
                name += '-' + word();
                break;
            case 1:
                name += std::to_string(random() % 100);
                break;
            case 2:
                name[0] = static_cast<char>(name[0] - 'a' + 'A');
                break;
            default:
                name += word();
                break;
        }
        name += kTlds[random() % std::size(kTlds)];
        names.push_back(std::move(name));
    }
    for (std::size_t i = 0; names.size() < count; ++i) {
        names.push_back(names[random() % distinct]);
    }
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

template <typename F>
double Seconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s NAMES_FILE [ROWS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    kalvora::Application application(argc, argv);
    const std::size_t rows = argc > 2 ? std::stoul(argv[2]) : 1'000'000;

    const std::vector<std::string> names = RealisticNames(rows);
    {
        std::ofstream out(argv[1], std::ios::binary);
        for (const auto& name : names) {
            out << name << '\n';
        }
    }
    QStringList qnames;
    qnames.reserve(static_cast<qsizetype>(names.size()));
    for (const auto& name : names) {
        qnames << QString::fromStdString(name);
    }

    TForm1 form;
    form.Timer1->stop();
    form.show();
    QApplication::processEvents();
    kalvora::ui::SetMessageResponder([](const kalvora::ui::MessageRecord&) { return QMessageBox::Ok; });

    const QString expected = QString::number(rows) + QStringLiteral(" domain names");
    const double add = Seconds([&] {
        form.Domains->AddDomains(qnames);
        QApplication::processEvents();  // the view lays out and paints
    });
    if (form.CountText() != expected) {
        std::fprintf(stderr, "count text wrong: %s\n", qPrintable(form.CountText()));
        return 1;
    }
    const double dedupe = Seconds([&] {
        form.DeleteMultipleEntries1Click();
        QApplication::processEvents();
    });
    const int left = form.DomainCount();
    form.DeleteAll1Click();
    form.Domains->AddDomains(qnames);
    QApplication::processEvents();
    const double sort = Seconds([&] {
        form.SortEntries1Click();
        QApplication::processEvents();
    });
    const double deleteAll = Seconds([&] {
        form.DeleteAll1Click();
        QApplication::processEvents();
    });
    // For comparison: the same rows one AddDomain at a time (one insert notification per row).
    const std::size_t oneByOneRows = std::min<std::size_t>(rows, 100'000);
    const double oneByOne = Seconds([&] {
        for (std::size_t i = 0; i < oneByOneRows; ++i) {
            form.AddDomain(qnames[static_cast<qsizetype>(i)]);
        }
        QApplication::processEvents();
    });

    std::printf("rows                      %zu (distinct %d)\n", rows, left);
    std::printf("add, view attached        %.3f s\n", add);
    std::printf("duplicate removal         %.3f s\n", dedupe);
    std::printf("sort                      %.3f s\n", sort);
    std::printf("delete all                %.3f s\n", deleteAll);
    std::printf("AddDomain x %zu one by one %.3f s\n", oneByOneRows, oneByOne);
    return 0;
}
