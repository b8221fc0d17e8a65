// End to end: the real main window runs "Check All" against the real availability service, which
// asks a fake RDAP registry on 127.0.0.1.
#include <QTest>

#include "tests/service/service_harness.h"
#include "tests/support/app/check_all_window.h"
#include "tests/support/qtest_main.h"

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
    kalvora::test::CheckAllWindow window("127.0.0.1:" + std::to_string(service.port()),
                                         {"free.test", "taken.test", "example.down"});
    const kalvora::test::Window& rows = window.window();

    window.CheckAll();

    QCOMPARE(rows.StatusOf(0), "EMPTY!");
    QCOMPARE(rows.ImageOf(0), 2);
    QCOMPARE(rows.StatusOf(1), "Registered");
    QCOMPARE(rows.ImageOf(1), 3);
    QCOMPARE(rows.StatusOf(2), "Not checked");
    QCOMPARE(rows.ImageOf(2), 1);
    QCOMPARE(rows.Caption(), TForm1::kCheckAllCaption);
    window.Close();
    QCOMPARE(window.messages(), QStringList{});
    const auto asked = service.registry().Requests();
    QCOMPARE(asked.size(), std::size_t{2});
    QCOMPARE(asked[0].path, kalvora::test::ServiceHarness::RegistryPath("free.test"));
    QCOMPARE(asked[1].path, kalvora::test::ServiceHarness::RegistryPath("taken.test"));
}

// The registry answers 429 with Retry-After 15, longer than the app waits for a stalled answer.
// The service answers the following checks "?" at once instead of holding them, so the run ends
// with the rows undecided and no "No Result" box.
void TestServiceEndToEnd::checkAllWhileTheRegistryAsksForALongPause() {
    using kalvora::test::ServiceHarness;
    ServiceHarness service;
    const auto pause = kalvora::test::Reply::Status(429, {}, {{"Retry-After", "15"}});
    const QStringList names{"first.test", "second.test", "third.test"};
    for (const QString& name : names) {
        service.registry().Script(ServiceHarness::RegistryPath(name.toStdString()), pause);
    }
    kalvora::test::CheckAllWindow window("127.0.0.1:" + std::to_string(service.port()), names);
    const kalvora::test::Window& rows = window.window();

    window.CheckAll();

    for (int row = 0; row < names.size(); ++row) {
        QCOMPARE(rows.StatusOf(row), "Not checked");
        QCOMPARE(rows.ImageOf(row), 1);
    }
    QCOMPARE(rows.Caption(), TForm1::kCheckAllCaption);
    window.Close();
    QCOMPARE(window.messages(), QStringList{});
    QCOMPARE(service.registry().RequestCount(), std::size_t{1});  // the others waited for nobody
}

KALVORA_QTEST_MAIN(TestServiceEndToEnd)
#include "test_service_e2e.moc"
