// End to end: the real main window runs "Check All" against the real availability service, which
// asks a fake RDAP registry on 127.0.0.1.
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/mainwindow.h"
#include "net/service_urls.h"
#include "tests/service/service_harness.h"
#include "tests/support/qtest_main.h"
#include "ui/messagebox.h"

class TestServiceEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void checkAllOverFreeTakenAndRegistryDown();
    void checkAllWhileTheRegistryAsksForALongPause();
};

void TestServiceEndToEnd::checkAllOverFreeTakenAndRegistryDown() {
    kalvora::test::ServiceHarness service;  // port 0; "down" names point at a closed port
    service.registry().Script(
        kalvora::test::ServiceHarness::RegistryPath("taken.test"),
        kalvora::test::Reply::Text(kalvora::test::ServiceHarness::DomainJson("taken.test")));
    kalvora::net::SetServiceHostForTesting("127.0.0.1:" + std::to_string(service.port()));
    QStringList messages;
    kalvora::ui::SetMessageResponder([&](const kalvora::ui::MessageRecord& record) {
        messages << record.text;
        return QMessageBox::Ok;
    });
    QTemporaryDir answers;
    {
        TForm1 form;
        form.Timer1->stop();
        form.SetAnswerDirectory(answers.path().toStdString());
        for (const char* name : {"free.test", "taken.test", "example.down"}) {
            form.AddDomain(QString::fromUtf8(name));
        }

        form.ToolButton1->click();

        QCOMPARE(kalvora::StatusText(form.DomainAt(0)->Status), "EMPTY!");
        QCOMPARE(kalvora::StatusImage(form.DomainAt(0)->Status), 2);
        QCOMPARE(kalvora::StatusText(form.DomainAt(1)->Status), "Registered");
        QCOMPARE(kalvora::StatusImage(form.DomainAt(1)->Status), 3);
        QCOMPARE(kalvora::StatusText(form.DomainAt(2)->Status), "Not checked");
        QCOMPARE(kalvora::StatusImage(form.DomainAt(2)->Status), 1);
        QCOMPARE(form.ToolButton1->text(), TForm1::kCheckAllCaption);
    }
    QCOMPARE(messages, QStringList{});
    const auto asked = service.registry().Requests();
    QCOMPARE(asked.size(), std::size_t{2});
    QCOMPARE(asked[0].path, kalvora::test::ServiceHarness::RegistryPath("free.test"));
    QCOMPARE(asked[1].path, kalvora::test::ServiceHarness::RegistryPath("taken.test"));
    kalvora::ui::SetMessageResponder({});
    kalvora::net::SetServiceHostForTesting({});
}

// The registry answers 429 with Retry-After 15, longer than the app waits for a stalled answer.
// The service answers the following checks "?" at once instead of holding them, so the run ends
// with the rows undecided and no "No Result" box.
void TestServiceEndToEnd::checkAllWhileTheRegistryAsksForALongPause() {
    using kalvora::test::ServiceHarness;
    ServiceHarness service;
    kalvora::test::Reply pause;
    pause.status = 429;
    pause.headers = {{"Retry-After", "15"}};
    const std::vector<std::string> names{"first.test", "second.test", "third.test"};
    for (const std::string& name : names) {
        service.registry().Script(ServiceHarness::RegistryPath(name), pause);
    }
    kalvora::net::SetServiceHostForTesting("127.0.0.1:" + std::to_string(service.port()));
    QStringList messages;
    kalvora::ui::SetMessageResponder([&](const kalvora::ui::MessageRecord& record) {
        messages << record.text;
        return QMessageBox::Ok;
    });
    QTemporaryDir answers;
    {
        TForm1 form;
        form.Timer1->stop();
        form.SetAnswerDirectory(answers.path().toStdString());
        for (const std::string& name : names) {
            form.AddDomain(QString::fromStdString(name));
        }

        form.ToolButton1->click();

        for (int row = 0; row < static_cast<int>(names.size()); ++row) {
            QCOMPARE(kalvora::StatusText(form.DomainAt(row)->Status), "Not checked");
            QCOMPARE(kalvora::StatusImage(form.DomainAt(row)->Status), 1);
        }
        QCOMPARE(form.ToolButton1->text(), TForm1::kCheckAllCaption);
    }
    QCOMPARE(messages, QStringList{});
    QCOMPARE(service.registry().RequestCount(), std::size_t{1});  // the others waited for nobody
    kalvora::ui::SetMessageResponder({});
    kalvora::net::SetServiceHostForTesting({});
}

KALVORA_QTEST_MAIN(TestServiceEndToEnd)
#include "test_service_e2e.moc"
