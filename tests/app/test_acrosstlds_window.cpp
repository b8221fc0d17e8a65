// "Across TLDs" from the main window: the tool button and "Try in Other TLDs..." open the dialog,
// the TLD list is asked of the service once per opening through the query path, and the names
// inserted reach the list as rows in one batch.
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

#include "dialogs/acrosstlds.h"
#include "tests/app/test_check_support.h"
#include "tests/support/qtest_main.h"
#include "tests/support/when_modal.h"

using kalvora::test::Names;
using kalvora::test::Reply;
using kalvora::test::ServiceFixture;
using kalvora::test::Window;

namespace {

// Runs `act` on the modal "Across TLDs" dialog once it is up and has its TLD list.
void WhenDialogReady(std::function<void(AcrossTldsDialog&)> act) {
    kalvora::test::WhenModal<AcrossTldsDialog>(
        std::move(act), [](const AcrossTldsDialog& dialog) { return dialog.TldListAsked(); },
        200);  // 2 s: the list is asked of the fixture service first
}

int TldRequests(const ServiceFixture& service) {
    int count = 0;
    for (const auto& request : service.server.Requests()) {
        count += request.path == "/tlds" ? 1 : 0;
    }
    return count;
}

}  // namespace

class TestAcrossTldsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tryInOtherTldsTakesTheSelectedRowsWithoutTheirTld() {
        ServiceFixture service;
        service.server.Script("/tlds", Reply::Text(R"([{"tld":"io","decides":"rdap","kind":"country-code"},)"
                                                   R"({"tld":"dev","decides":"rdap","kind":"generic"}])"));
        Window window;
        window.Add({"kalvora.com", "skipped.org", "other.net", "kalvora.org"});
        const auto select = [&](int row) {
            window.form.ListView1->selectionModel()->select(
                window.form.Domains->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        select(2);  // selected last row first: the base names still come in list order
        select(0);
        QSignalSpy inserted(window.form.Domains, &QAbstractItemModel::rowsInserted);

        QString baseText;
        bool fromService = false;
        WhenDialogReady([&](AcrossTldsDialog& dialog) {
            baseText = dialog.BaseNamesEdit->toPlainText();
            fromService = dialog.UsingServiceList();
            dialog.SelectPreset(std::nullopt);
            dialog.TldEdit->setText(QStringLiteral("io, dev"));
            dialog.InsertButton->click();
        });
        window.form.TryInOtherTlds1->trigger();

        QCOMPARE(baseText, QStringLiteral("kalvora\nother"));
        QVERIFY(fromService);
        QCOMPARE(Names(window.form), (QStringList{"kalvora.com", "skipped.org", "other.net", "kalvora.org",
                                                  "kalvora.io", "kalvora.dev", "other.io", "other.dev"}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(TldRequests(service), 1);
    }

    void toolButtonOpensItEmptyAndSaysWhenTheServiceIsAway() {
        ServiceFixture service;  // no script for /tlds: 404 and a page that is no TLD list
        Window window;
        QString note;
        QString bases;
        WhenDialogReady([&](AcrossTldsDialog& dialog) {
            note = dialog.ListNote->text();
            bases = dialog.BaseNamesEdit->toPlainText();
            dialog.BaseNamesEdit->setPlainText(QStringLiteral("kalvora"));
            dialog.InsertButton->click();  // "Popular" from the built-in list
        });
        window.form.ToolButton12->click();

        QVERIFY(bases.isEmpty());
        QVERIFY2(note.contains(QStringLiteral("could not be asked")), qPrintable(note));
        QCOMPARE(window.form.DomainCount(), 12);
        QCOMPARE(Names(window.form).first(), QStringLiteral("kalvora.com"));
        QCOMPARE(TldRequests(service), 1);
        QCOMPARE(window.form.ToolButton12->text(), QStringLiteral("Across TLDs"));
    }
};

KALVORA_QTEST_MAIN(TestAcrossTldsWindow)
#include "test_acrosstlds_window.moc"
