// Check runs over the list ("Check All" / "Stop Checking", "Check Selected", closing the window)
// against a fake availability service on 127.0.0.1, with handlers run from inside the run's pumps.
#include <QApplication>
#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>

#include <fstream>

#include "tests/app/test_check_support.h"
#include "tests/support/qtest_main.h"

using kalvora::test::Messages;
using kalvora::test::PumpHook;
using kalvora::test::ServiceFixture;
using kalvora::test::Window;
using Names = std::vector<std::string>;

namespace {

const QString kNotChecked = QStringLiteral("Not checked");
const QString kEmpty = QStringLiteral("EMPTY!");
const QString kRegistered = QStringLiteral("Registered");

void Select(TForm1& form, std::initializer_list<int> rows) {
    for (int row : rows) {
        form.ListView1->selectionModel()->select(form.Domains->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

}  // namespace

class TestCheckRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyListAsksForNames();
    void runChecksOnlyUncheckedRows();
    void stopFromInsideAPump_data();
    void stopFromInsideAPump();
    void restartInsideThePumpOfAStoppedRun();
    void nestedCheckSelected();
    void checkSelectedTakesFirstSelectedRow();
    void rowsAddedAndRemovedDuringARun();
    void answerFileErrorEndsTheRun();
};

void TestCheckRuns::emptyListAsksForNames() {
    ServiceFixture service;
    Messages messages;
    Window w;
    QString captionWhileOpen;
    int imageWhileOpen = -1;
    messages.onMessage = [&](const kalvora::ui::MessageRecord&) {
        captionWhileOpen = w.Caption();
        imageWhileOpen = w.form.ToolButton1ImageIndex();
    };
    w.form.ToolButton1Click();
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Please insert some domain names first.")});
    QCOMPARE(captionWhileOpen, TForm1::kStopCheckingCaption);
    QCOMPARE(imageWhileOpen, 6);
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
    QCOMPARE(w.form.ToolButton1ImageIndex(), 0);
}

// Only "Not checked" rows are asked for; undecided answers and "No Result" leave them for the next
// run, which tries exactly those again.
void TestCheckRuns::runChecksOnlyUncheckedRows() {
    ServiceFixture service;
    service.Answer("aa.com", "0\r\n");
    service.Answer("bb.com", "1");
    service.Answer("cc.com", "<html>error</html>");
    service.Answer("ff.com", "");
    service.Answer("gg.com", "0");
    Messages messages;
    Window w;
    w.Add({"aa.com", "bb.com", "cc.com", "dd.com", "ee.com", "ff.com", "gg.com"});
    w.form.SetDomainStatus(3, kalvora::DomainStatus::Taken);
    w.form.SetDomainStatus(4, kalvora::DomainStatus::Free);
    int imageWhileRunning = -1;
    PumpHook hook([&] { return w.Running(); }, [&] { imageWhileRunning = w.form.ToolButton1ImageIndex(); });

    w.form.ToolButton1->click();
    QCOMPARE(service.AskedNames(), (Names{"aa.com", "bb.com", "cc.com", "ff.com", "gg.com"}));
    QCOMPARE(w.Statuses(),
             (QStringList{kEmpty, kRegistered, kNotChecked, kRegistered, kEmpty, kNotChecked, kEmpty}));
    QCOMPARE(messages.texts, QStringList{QStringLiteral("No Result")});  // the run went on after it
    QCOMPARE(imageWhileRunning, 6);
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
    QCOMPARE(w.form.ToolButton1ImageIndex(), 0);

    service.server.ClearRequests();
    service.Answer("cc.com", "1");
    w.form.ToolButton1->click();
    QCOMPARE(service.AskedNames(), (Names{"cc.com", "ff.com"}));
    QCOMPARE(w.StatusOf(2), kRegistered);

    // Nothing left to check: the run visits every row, asks nothing, says nothing.
    service.server.ClearRequests();
    messages.texts.clear();
    service.Answer("ff.com", "1");
    w.form.ToolButton1->click();
    service.server.ClearRequests();
    w.form.ToolButton1->click();
    QCOMPARE(service.server.RequestCount(), 0u);
    QCOMPARE(messages.texts, QStringList{});
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
}

void TestCheckRuns::stopFromInsideAPump_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("button") << 0;
    QTest::newRow("check selected without selection") << 1;
    QTest::newRow("closing the window") << 2;
}

// A stop during the first of three checks: that check completes, the others stay unchecked, and the
// button reads "Check All" at once. A later run goes on with the rest.
void TestCheckRuns::stopFromInsideAPump() {
    QFETCH(int, how);
    ServiceFixture service;
    service.Answer("aa.com", "0");
    Messages messages;
    Window w;
    w.Add({"aa.com", "bb.com", "cc.com"});
    QApplication::setQuitOnLastWindowClosed(false);
    w.form.show();
    QString captionAfterStop;
    PumpHook hook([&] { return w.CheckingShows(QStringLiteral("aa.com")); },
                  [&] {
                      if (how == 0) {
                          w.form.ToolButton1->click();
                      } else if (how == 1) {
                          w.form.CheckSelected1->trigger();
                      } else {
                          w.form.close();
                      }
                      captionAfterStop = w.Caption();
                  });
    w.form.ToolButton1->click();

    QCOMPARE(captionAfterStop, TForm1::kCheckAllCaption);
    QCOMPARE(service.AskedNames(), Names{"aa.com"});
    QCOMPARE(w.Statuses(), (QStringList{kEmpty, kNotChecked, kNotChecked}));
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
    QCOMPARE(w.form.ToolButton1ImageIndex(), 0);
    QCOMPARE(messages.texts, QStringList{});
    QCOMPARE(w.form.isVisible(), how != 2);  // the close went through without a question

    w.form.CheckSelected1->trigger();  // nothing selected, idle: a full run
    QCOMPARE(service.AskedNames(), (Names{"aa.com", "bb.com", "cc.com"}));
    QCOMPARE(w.Statuses(), (QStringList{kEmpty, kRegistered, kRegistered}));
}

// Stopped and started again inside one pump: the new run does all the work; the stopped one, further
// up the call chain, finishes its own check and then ends.
void TestCheckRuns::restartInsideThePumpOfAStoppedRun() {
    ServiceFixture service;
    service.Answer("aa.com", "0");
    Messages messages;
    Window w;
    w.Add({"aa.com", "bb.com", "cc.com"});
    PumpHook hook([&] { return w.CheckingShows(QStringLiteral("aa.com")); },
                  [&] {
                      w.form.ToolButton1->click();
                      w.form.ToolButton1->click();
                  });
    w.form.ToolButton1->click();
    QCOMPARE(service.AskedNames(), (Names{"aa.com", "bb.com", "cc.com", "aa.com"}));
    QCOMPARE(w.Statuses(), (QStringList{kEmpty, kRegistered, kRegistered}));
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
}

// "Check Selected" from inside a run's pump: the nested check writes and reads temp.txt before the
// outer one does, so each row gets its own answer; the run then passes over the row already done.
void TestCheckRuns::nestedCheckSelected() {
    ServiceFixture service;
    service.Answer("aa.com", "0");
    service.Answer("bb.com", "0");
    service.Answer("cc.com", "1");
    Messages messages;
    Window w;
    w.Add({"aa.com", "bb.com", "cc.com"});
    PumpHook hook([&] { return w.CheckingShows(QStringLiteral("aa.com")); },
                  [&] {
                      Select(w.form, {2});
                      w.form.CheckSelected1->trigger();
                  });
    w.form.ToolButton1->click();
    QCOMPARE(service.AskedNames(), (Names{"cc.com", "aa.com", "bb.com"}));
    QCOMPARE(w.Statuses(), (QStringList{kEmpty, kEmpty, kRegistered}));
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
}

void TestCheckRuns::checkSelectedTakesFirstSelectedRow() {
    ServiceFixture service;
    service.Answer("bb.com", "0");
    Messages messages;
    Window w;
    w.Add({"aa.com", "bb.com", "cc.com", "dd.com"});
    w.form.SetDomainStatus(1, kalvora::DomainStatus::Taken);
    Select(w.form, {3, 1, 2});
    w.form.CheckSelected1->trigger();
    QCOMPARE(service.AskedNames(), Names{"bb.com"});
    QCOMPARE(w.Statuses(), (QStringList{kNotChecked, kEmpty, kNotChecked, kNotChecked}));
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
}

// The count is read anew after every step: rows appended during a run are visited; rows removed
// shorten it, and the row being checked may go itself (run under AddressSanitizer in the test build).
void TestCheckRuns::rowsAddedAndRemovedDuringARun() {
    ServiceFixture service;
    Messages messages;
    {
        Window w;
        w.Add({"aa.com", "bb.com"});
        PumpHook hook([&] { return w.CheckingShows(QStringLiteral("bb.com")); },
                      [&] { w.form.AddDomain(QStringLiteral("zz.com")); });
        w.form.ToolButton1->click();
        QCOMPARE(service.AskedNames(), (Names{"aa.com", "bb.com", "zz.com"}));
        QCOMPARE(w.Statuses(), QStringList(3, kRegistered));
    }
    service.server.ClearRequests();
    {
        Window w;
        w.Add({"aa.com", "bb.com", "cc.com", "dd.com", "ee.com"});
        PumpHook hook([&] { return w.CheckingShows(QStringLiteral("bb.com")); },
                      [&] {
                          w.form.RemoveDomain(1);  // the row under check
                          w.form.RemoveDomain(0);
                      });
        w.form.ToolButton1->click();
        // cc.com and dd.com moved up past the run's index and are not visited in this run.
        QCOMPARE(service.AskedNames(), (Names{"aa.com", "ee.com"}));
        QCOMPARE(w.Statuses(), (QStringList{kNotChecked, kNotChecked, kRegistered}));
        QCOMPARE(w.form.DomainAt(0)->Name, std::string("cc.com"));
    }
    service.server.ClearRequests();
    {
        Window w;
        w.Add({"aa.com", "bb.com", "cc.com"});
        PumpHook hook([&] { return w.CheckingShows(QStringLiteral("aa.com")); },
                      [&] { w.form.RemoveAllDomains(); });
        w.form.ToolButton1->click();
        QCOMPARE(service.server.RequestCount(), 0u);
        QCOMPARE(w.form.DomainCount(), 0);
        QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
    }
    QCOMPARE(messages.texts, QStringList{});
}

// The answer file cannot be created: one "Connection Error!", the run ends at the failing row, which
// keeps its status and its activity text. "Check Selected" reports the same and changes no state.
void TestCheckRuns::answerFileErrorEndsTheRun() {
    ServiceFixture service;
    Messages messages;
    Window w;
    std::ofstream(w.answers.filePath(QStringLiteral("plain")).toStdString()) << "x";
    w.form.SetAnswerDirectory(w.answers.filePath(QStringLiteral("plain/sub")).toStdString());
    w.Add({"aa.com", "bb.com"});
    w.form.ToolButton1->click();
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Connection Error!")});
    QCOMPARE(service.AskedNames(), Names{"aa.com"});  // the request had gone out
    QCOMPARE(w.Statuses(), QStringList(2, kNotChecked));
    QCOMPARE(w.form.ActivityText(), QStringLiteral("Checking aa.com..."));
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
    QCOMPARE(w.form.ToolButton1ImageIndex(), 0);

    messages.texts.clear();
    Select(w.form, {1});
    w.form.CheckSelected1->trigger();
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Connection Error!")});
    QCOMPARE(w.Caption(), TForm1::kCheckAllCaption);
    QCOMPARE(w.StatusOf(1), kNotChecked);
}

KALVORA_QTEST_MAIN(TestCheckRuns)
#include "test_check_runs.moc"
