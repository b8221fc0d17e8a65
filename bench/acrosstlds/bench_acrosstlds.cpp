// Times "Across TLDs" in the real main window (view attached, offscreen): 10,000 base names times 50
// TLDs (500,000 names) inserted from the dialog into a list that already holds 500,000 rows, and the
// dialog's live count after the 10,000 base names are pasted. run.sh puts the medians beside the
// anchor, the million-row insert of bench/domainlist, from the same run.
//
//   bench_acrosstlds [REPEATS]
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "dialogs/acrosstlds.h"
#include "ui/messagebox.h"

namespace {

constexpr int kPrefilledRows = 500'000;
constexpr int kBaseNames = 10'000;
constexpr int kTlds = 50;

template <typename F>
double Seconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 50 TLDs as the service lists them, among them two IDN TLDs (shown as U-labels in the names).
std::vector<kalvora::TldInfo> FiftyTlds() {
    std::vector<kalvora::TldInfo> tlds;
    for (const kalvora::TldInfo& info : kalvora::BuiltInTldList()) {
        if (info.DecidesFree() &&
            (info.tld.size() <= 3 || info.tld == "xn--p1ai" || info.tld == "xn--90ais")) {
            tlds.push_back(info);
        }
        if (static_cast<int>(tlds.size()) == kTlds) {
            break;
        }
    }
    return tlds;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    kalvora::Application application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    kalvora::ui::SetMessageResponder([](const kalvora::ui::MessageRecord&) { return QMessageBox::Ok; });

    QStringList prefilled;
    prefilled.reserve(kPrefilledRows);
    for (int i = 0; i < kPrefilledRows; ++i) {
        prefilled << QStringLiteral("listed%1.com").arg(i);
    }
    QStringList bases;
    for (int i = 0; i < kBaseNames; ++i) {
        bases << QStringLiteral("brand%1name").arg(i);
    }
    const std::vector<kalvora::TldInfo> tlds = FiftyTlds();
    QStringList typed;
    for (const kalvora::TldInfo& info : tlds) {
        typed << QString::fromStdString(info.tld);
    }

    std::vector<double> inserts;
    std::vector<double> counts;
    for (int run = 0; run < repeats; ++run) {
        TForm1 form;
        form.Timer1->stop();
        form.show();
        form.Domains->AddDomains(prefilled);
        QApplication::processEvents();

        AcrossTldsDialog dialog(
            &form, {},
            [&] {
                return TldListFetch{tlds, {}};
            },
            [&](const QStringList& names) { form.Domains->AddDomains(names); });
        dialog.SelectPreset(std::nullopt);
        dialog.TldEdit->setText(typed.join(QStringLiteral(", ")));
        dialog.show();
        dialog.AskForTldList();
        QApplication::processEvents();

        counts.push_back(Seconds([&] { dialog.BaseNamesEdit->setPlainText(bases.join(QLatin1Char('\n'))); }));
        if (dialog.NameCount() != static_cast<long long>(kBaseNames) * kTlds) {
            std::fprintf(stderr, "count wrong: %lld (TLDs: %zu)\n", dialog.NameCount(),
                         dialog.ChosenTlds().size());
            return 1;
        }
        inserts.push_back(Seconds([&] {
            dialog.InsertButton->click();
            QApplication::processEvents();  // the view lays out and paints
        }));
        if (form.DomainCount() != kPrefilledRows + kBaseNames * kTlds) {
            std::fprintf(stderr, "rows wrong: %d\n", form.DomainCount());
            return 1;
        }
        std::printf("run %d: insert %.3f s, live count %.3f s\n", run + 1, inserts.back(), counts.back());
        std::fflush(stdout);
    }
    std::printf("across TLDs insert (10000 x 50 into 500000 rows), median of %d  %.3f s\n", repeats,
                Median(inserts));
    std::printf("live count after pasting 10000 base names, median of %d        %.3f s\n", repeats,
                Median(counts));
    return 0;
}
