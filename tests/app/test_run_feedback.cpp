// What a check tells besides the status: the reason and source of the last answer as the status
// cell's tooltip, the progress bar of "Check All" in the status bar (both also as a screen reader
// finds them in the accessibility tree), and the activity text on the screen while the service works.
#include <QAccessible>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTreeView>

#include <chrono>
#include <functional>
#include <utility>

#include "app/runprogressbar.h"
#include "tests/app/test_check_support.h"
#include "tests/support/qtest_main.h"

using kalvora::test::Messages;
using kalvora::test::PumpHook;
using kalvora::test::ServiceFixture;
using kalvora::test::Window;

namespace {

QString ToolTip(const TForm1& form, int row, int column = kalvora::DomainTableModel::StatusColumn) {
    return form.Domains->index(row, column).data(Qt::ToolTipRole).toString();
}

// The status cell's description in the accessibility tree, as a screen reader reads it.
QString AccessibleDescription(const TForm1& form, int row,
                              int column = kalvora::DomainTableModel::StatusColumn) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(form.ListView1);
    if (view == nullptr || view->tableInterface() == nullptr) {
        return QStringLiteral("<no table in the accessibility tree>");
    }
    QAccessibleInterface* cell = view->tableInterface()->cellAt(row, column);
    return cell != nullptr ? cell->text(QAccessible::Description) : QStringLiteral("<no cell>");
}

void CheckRow(TForm1& form, int row) {
    form.ListView1->selectionModel()->clearSelection();
    form.ListView1->selectionModel()->select(form.Domains->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form.CheckSelected1->trigger();
}

struct BarSeen {
    bool visible = false;
    QString text;
    QString panel0;
    QString accessibleName;
    QString accessibleDescription;
};

BarSeen Seen(const TForm1& form) {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form.RunProgressBar1);
    return {form.RunProgressBar1->isVisible(), form.RunProgressBar1->text(), form.StatusPanel0->text(),
            bar != nullptr ? bar->text(QAccessible::Name) : QString(),
            bar != nullptr ? bar->text(QAccessible::Description) : QString()};
}

// Records the text a label has each time it is painted, and what `state` says then.
class PaintLog : public QObject {
public:
    PaintLog(QLabel* label, std::function<QString()> state) : label_(label), state_(std::move(state)) {
        label_->installEventFilter(this);
    }
    QStringList painted;  // "text | state" per paint

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            painted << label_->text() + QStringLiteral(" | ") + state_();
        }
        return false;
    }

private:
    QLabel* label_;
    std::function<QString()> state_;
};

}  // namespace

class TestRunFeedback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolTipTellsWhyAfterEachAnswer_data();
    void toolTipTellsWhyAfterEachAnswer();
    void progressBarThroughARunThatEnds();
    void progressBarThroughARunStoppedHalfWay();
    void progressBarPictureCatchesUpWithItsState();
    void activityTextIsOnTheScreenWhileTheServiceWorks();
};

void TestRunFeedback::toolTipTellsWhyAfterEachAnswer_data() {
    QTest::addColumn<QString>("first");   // answer of the first check
    QTest::addColumn<QString>("second");  // answer of a second check of the same row
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("free") << "?\r\nregistry unreachable: time-out\r\nrdap.example\r\n"
                          << "0\r\navailable\r\nrdap.example\r\n"
                          << QStringLiteral("EMPTY! \u2014 available \u00B7 rdap.example");
    QTest::newRow("taken") << ""
                           << "1\r\nregistered\r\ncache (rdap.example)\r\n"
                           << QStringLiteral("Registered \u2014 registered \u00B7 cache (rdap.example)");
    QTest::newRow("undecided") << ""
                               << "?\r\nrate-limited by rdap.example, retry in 40 s\r\n"
                               << QStringLiteral(
                                      "Not checked \u2014 rate-limited by rdap.example, retry in 40 s");
    QTest::newRow("undecided after taken keeps the status, tells the new reason")
        << "1\r\nregistered\r\nrdap.example\r\n"
        << "?\r\nregistry unreachable: time-out\r\nrdap.example\r\n"
        << QStringLiteral("Registered \u2014 registry unreachable: time-out \u00B7 rdap.example");
    QTest::newRow("refused name, no source")
        << ""
        << "?\r\ninvalid name: empty label\r\n"
        << QStringLiteral("Not checked \u2014 invalid name: empty label");
    QTest::newRow("bare verdict says nothing more") << ""
                                                    << "1" << QString();
    QTest::newRow("no result keeps the last answer")
        << "1\r\nregistered\r\nrdap.example\r\n"
        << "" << QStringLiteral("Registered \u2014 registered \u00B7 rdap.example");
}

void TestRunFeedback::toolTipTellsWhyAfterEachAnswer() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, toolTip);
    ServiceFixture service;
    Messages messages;
    Window w;
    w.Add({"aa.com"});
    QCOMPARE(ToolTip(w.form, 0), QString());  // never answered
    if (!first.isEmpty()) {
        service.Answer("aa.com", first.toStdString());
        CheckRow(w.form, 0);
    }
    service.Answer("aa.com", second.toStdString());
    CheckRow(w.form, 0);
    QCOMPARE(ToolTip(w.form, 0), toolTip);
    QCOMPARE(ToolTip(w.form, 0, kalvora::DomainTableModel::NameColumn), QString());
    QCOMPARE(AccessibleDescription(w.form, 0), toolTip);
    QCOMPARE(AccessibleDescription(w.form, 0, kalvora::DomainTableModel::NameColumn), QString());
}

// The bar appears with the run, shows the rows done while the service answers, and goes at the end.
// The two panels keep their texts.
void TestRunFeedback::progressBarThroughARunThatEnds() {
    ServiceFixture service;
    Messages messages;
    Window w;
    w.Add({"aa.com", "bb.com", "cc.com"});
    w.form.show();
    QVERIFY(!w.form.RunProgressBar1->isVisible());
    std::vector<BarSeen> seen;
    PumpHook first([&] { return w.CheckingShows(QStringLiteral("aa.com")); },
                   [&] { seen.push_back(Seen(w.form)); });
    PumpHook third([&] { return w.CheckingShows(QStringLiteral("cc.com")); },
                   [&] { seen.push_back(Seen(w.form)); });
    w.form.ToolButton1->click();

    QCOMPARE(seen.size(), 2u);
    QVERIFY(seen[0].visible && seen[1].visible);
    QCOMPARE(seen[0].text, QStringLiteral("0 of 3"));
    QVERIFY2(seen[1].text.startsWith(QStringLiteral("2 of 3 \u00B7 about ")), qPrintable(seen[1].text));
    QCOMPARE(seen[1].panel0, QStringLiteral("3 domain names"));
    for (const BarSeen& s : seen) {  // the bar's text, as a screen reader finds it
        QCOMPARE(s.accessibleName, QStringLiteral("Check All progress"));
        QCOMPARE(s.accessibleDescription, s.text);
    }
    QVERIFY(!w.form.RunProgressBar1->isVisible());
    QCOMPARE(w.form.StatusPanel0->text(), QStringLiteral("3 domain names"));
    QCOMPARE(w.form.ActivityText(), QString());
    QCOMPARE(w.Statuses(), QStringList(3, QStringLiteral("Registered")));
}

// A stop during the second row: the bar stays while that check finishes, then goes; the next run
// brings it back counting from the top.
void TestRunFeedback::progressBarThroughARunStoppedHalfWay() {
    ServiceFixture service;
    Messages messages;
    Window w;
    w.Add({"aa.com", "bb.com", "cc.com", "dd.com"});
    w.form.show();
    BarSeen afterStop;
    PumpHook stop([&] { return w.CheckingShows(QStringLiteral("bb.com")); },
                  [&] {
                      w.form.ToolButton1->click();
                      afterStop = Seen(w.form);
                  });
    w.form.ToolButton1->click();
    QVERIFY(afterStop.visible);
    QVERIFY2(afterStop.text.startsWith(QStringLiteral("1 of 4")), qPrintable(afterStop.text));
    QVERIFY(!w.form.RunProgressBar1->isVisible());
    QCOMPARE(service.AskedNames(), (std::vector<std::string>{"aa.com", "bb.com"}));

    BarSeen again;
    PumpHook next([&] { return w.CheckingShows(QStringLiteral("cc.com")); }, [&] { again = Seen(w.form); });
    w.form.ToolButton1->click();
    QVERIFY(again.visible);
    QVERIFY2(again.text.startsWith(QStringLiteral("2 of 4")), qPrintable(again.text));
    QVERIFY(!w.form.RunProgressBar1->isVisible());
}

// The bar draws its picture anew at most every so often while rows pass quickly; once the quiet time
// is over it shows its latest state exactly as a bar drawn from scratch does.
void TestRunFeedback::progressBarPictureCatchesUpWithItsState() {
    kalvora::RunProgressBar bar;
    bar.setFixedHeight(20);
    bar.RunStarted(10);
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    for (int row = 1; row <= 5; ++row) {
        bar.RowsPassed(row, 10);
        bar.ShowLatest();
        bar.repaint();
    }
    QVERIFY(bar.text().startsWith(QStringLiteral("5 of 10")));
    QProgressBar reference;
    reference.setTextVisible(true);
    reference.setAlignment(Qt::AlignCenter);
    reference.setFixedSize(bar.size());
    reference.setRange(0, 10);
    reference.setValue(5);
    reference.setFormat(bar.text());
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    QTRY_VERIFY_WITH_TIMEOUT(bar.grab().toImage() == reference.grab().toImage(), 5000);
}

// The window paints the activity text while it waits on the service, not only sets it: with the
// answer 50 ms late, the label is painted with the name while the row is still "Not checked", and
// painted empty once the answer is in.
void TestRunFeedback::activityTextIsOnTheScreenWhileTheServiceWorks() {
    ServiceFixture service;
    service.server.Script("/whois/c.php", [](const kalvora::test::RecordedRequest&) {
        kalvora::test::Reply reply = kalvora::test::Reply::Text("1\r\n");
        reply.delay = std::chrono::milliseconds(50);
        return reply;
    });
    Window w;
    w.Add({"aa.com"});
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    PaintLog log(w.form.StatusPanel1, [&] { return w.StatusOf(0); });
    CheckRow(w.form, 0);
    QVERIFY2(log.painted.contains(QStringLiteral("Checking aa.com... | Not checked")),
             qPrintable(log.painted.join(QLatin1Char('\n'))));
    QCOMPARE(log.painted.last(), QStringLiteral(" | Registered"));
}

KALVORA_QTEST_MAIN(TestRunFeedback)
#include "test_run_feedback.moc"
