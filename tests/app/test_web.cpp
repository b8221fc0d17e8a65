// "Visit Selected...", "Whois Selected...", OpenUrl and the About window opened from the main window.
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>

#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "dialogs/about.h"
#include "net/service_urls.h"
#include "tests/support/app/url_recorder.h"
#include "tests/support/qtest_main.h"
#include "ui/messagebox.h"

namespace {

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

bool IsPlain(const QLabel* link) {
    return link->palette().color(QPalette::WindowText) == QColor(0, 0, 255) && !link->font().underline();
}

}  // namespace

class TestWeb : public QObject {
    Q_OBJECT

private:
    kalvora::test::UrlRecorder recorder_{"http", "https", "mailto"};
    std::unique_ptr<TForm1> window_;
    QStringList messages_;

private Q_SLOTS:
    void init() {
        recorder_.opened.clear();
        messages_.clear();
        kalvora::ui::SetMessageResponder([this](const kalvora::ui::MessageRecord& record) {
            messages_ << record.text;
            return QMessageBox::Ok;
        });
        window_ = std::make_unique<TForm1>();
        window_->Timer1->stop();  // no version check in these tests
    }

    void cleanup() {
        window_.reset();
        kalvora::ui::SetMessageResponder({});
    }

    void menuActionsOpenTheFirstSelectedRow_data() {
        QTest::addColumn<bool>("whois");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("selected");  // in the order the user picked them
        QTest::addColumn<QStringList>("expected");
        const QString whois = FromStd("http://" + kalvora::net::ServiceHost() + "/services/whois?domain=");
        const QStringList three{"alpha.com", "beta.com", "gamma.com"};

        QTest::newRow("visit, no selection") << false << three << QList<int>{} << QStringList{};
        QTest::newRow("whois, no selection") << true << three << QList<int>{} << QStringList{};
        QTest::newRow("visit, empty list") << false << QStringList{} << QList<int>{} << QStringList{};
        QTest::newRow("visit, one row") << false << three << QList<int>{1} << QStringList{"http://beta.com"};
        QTest::newRow("whois, one row") << true << three << QList<int>{1} << QStringList{whois + "beta.com"};
        QTest::newRow("visit, several rows: first in list order")
            << false << three << QList<int>{2, 1} << QStringList{"http://beta.com"};
        QTest::newRow("whois, several rows: first in list order")
            << true << three << QList<int>{2, 0, 1} << QStringList{whois + "alpha.com"};
        // The doubled scheme reaches the desktop as a host "http" with an empty port, as a browser reads it.
        QTest::newRow("visit, name with a scheme doubles it")
            << false << QStringList{"http://x.com"} << QList<int>{0} << QStringList{"http://http//x.com"};
        QTest::newRow("whois, name with a scheme is one query value")
            << true << QStringList{"http://x.com"} << QList<int>{0}
            << QStringList{whois + "http%3A%2F%2Fx.com"};
        // A host cannot hold a blank: the address is handed over as typed and the desktop refuses it.
        QTest::newRow("visit, name with spaces")
            << false << QStringList{"my site.com"} << QList<int>{0} << QStringList{"(invalid)"};
        QTest::newRow("whois, name with spaces and an ampersand")
            << true << QStringList{" a b&c=d.com"} << QList<int>{0}
            << QStringList{whois + "%20a%20b%26c%3Dd.com"};
    }

    void menuActionsOpenTheFirstSelectedRow() {
        QFETCH(bool, whois);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, expected);
        for (const QString& name : names)
            window_->AddDomain(name);
        QItemSelectionModel* selection = window_->ListView1->selectionModel();
        for (int row : selected) {
            selection->select(window_->Domains->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        (whois ? window_->Whois1 : window_->VisitWebSite1)->trigger();
        QCOMPARE(recorder_.opened, expected);
        QVERIFY(messages_.isEmpty());
    }

    void openUrlDropsEveryError_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("no program for the scheme") << "nosuchscheme:whatever";
        QTest::newRow("empty address") << "";
        QTest::newRow("not an address") << "http://[::1";
    }

    // Nothing opens, nothing is said, and the call comes back.
    void openUrlDropsEveryError() {
        QFETCH(QString, url);
        TForm1::OpenUrl(url);
        QVERIFY(messages_.isEmpty());
        QVERIFY(recorder_.opened.filter(QStringLiteral("http://")).isEmpty());
    }

    // Each click on "About" makes a new modal window with plain links; OK closes and destroys it.
    void aboutOpensAFreshModalWindowEachTime() {
        for (int opening = 0; opening < 2; ++opening) {
            QPointer<TAboutBox> seen;
            bool wasModal = false;
            bool startedPlain = false;
            QStringList linkTexts;
            QTimer::singleShot(0, [&] {
                seen = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
                if (!seen)
                    return;
                wasModal = seen->isModal() && seen->isVisible();
                startedPlain = IsPlain(seen->Label5) && IsPlain(seen->Label7);
                linkTexts = {seen->Label5->text(), seen->Label7->text()};
                // Light a link and use it, as the user would, then leave it lit and close.
                QTest::mouseMove(seen, seen->Label5->geometry().center());
                QTest::mouseClick(seen->Label5, Qt::LeftButton, {}, seen->Label5->rect().center());
                QTest::mouseClick(seen->BitBtn1, Qt::LeftButton);
            });
            window_->ToolButton5->click();
            QVERIFY2(wasModal, "no modal About window came up");
            QVERIFY(startedPlain);
            // The links show the service host and the contact address of the mail link.
            QCOMPARE(linkTexts, (QStringList{FromStd(kalvora::net::ServiceHost()),
                                             FromStd(kalvora::net::MailtoUrl()).mid(7)}));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(seen.isNull());
        }
        const QString home = FromStd(kalvora::net::HomePageUrl());
        QCOMPARE(recorder_.opened, (QStringList{home, home}));
    }
};

KALVORA_QTEST_MAIN(TestWeb)
#include "test_web.moc"
