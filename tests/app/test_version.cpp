// The new-version check that the main window's timer runs once, shortly after start.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

#include "app/mainwindow.h"
#include "net/service_urls.h"
#include "tests/support/app/url_recorder.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qtest_main.h"
#include "ui/messagebox.h"

using kalvora::test::FixtureServer;
using kalvora::test::Reply;

namespace {

const QString kChecking = QStringLiteral("Checking for new version...");

// A fixture that answers the version query with `body`; `status` other than 200 plays an error page.
Reply VersionReply(const QByteArray& body, int status = 200) {
    Reply reply = Reply::Text(body.toStdString());
    reply.status = status;
    return reply;
}

}  // namespace

class TestVersion : public QObject {
    Q_OBJECT

private:
    struct Question {
        kalvora::ui::MessageRecord record;
        QString activityMeanwhile;
    };

    kalvora::test::UrlRecorder recorder_{"http"};
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<QTemporaryDir> answers_;
    std::unique_ptr<TForm1> window_;
    QList<Question> boxes_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;

    // A main window whose timer has not fired yet, asking our fixture and writing into a fresh folder.
    void MakeWindow() {
        window_ = std::make_unique<TForm1>();
        window_->SetAnswerDirectory(answers_->path().toStdString());
    }

private Q_SLOTS:
    void init() {
        server_ = std::make_unique<FixtureServer>();
        kalvora::net::SetServiceHostForTesting(server_->HostPort());
        answers_ = std::make_unique<QTemporaryDir>();
        QVERIFY(answers_->isValid());
        recorder_.opened.clear();
        boxes_.clear();
        answer_ = QMessageBox::Ok;
        kalvora::ui::SetMessageResponder([this](const kalvora::ui::MessageRecord& record) {
            boxes_ << Question{record, window_ ? window_->ActivityText() : QString()};
            return answer_;
        });
        MakeWindow();
        window_->Timer1->stop();  // the tests below run the handler themselves
    }

    void cleanup() {
        window_.reset();
        kalvora::ui::SetMessageResponder({});
        kalvora::net::SetServiceHostForTesting({});
        server_.reset();
        answers_.reset();
    }

    void answerDecidesTheQuestion_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QMessageBox::StandardButton>("userAnswer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("pageOpened");
        using B = QMessageBox;
        QTest::newRow("same version") << QByteArray("1.00") << 200 << B::Ok << false << false;
        QTest::newRow("same version, further lines")
            << QByteArray("1.00\r\n2.00\r\n") << 200 << B::Ok << false << false;
        QTest::newRow("same version, LF") << QByteArray("1.00\nx") << 200 << B::Ok << false << false;
        QTest::newRow("newer, OK opens the page") << QByteArray("1.01\r\n") << 200 << B::Ok << true << true;
        QTest::newRow("newer, Cancel opens nothing")
            << QByteArray("1.01\r\n") << 200 << B::Cancel << true << false;
        QTest::newRow("other form, OK") << QByteArray("2.0") << 200 << B::Ok << true << true;
        QTest::newRow("older, OK") << QByteArray("0.99") << 200 << B::Ok << true << true;
        QTest::newRow("empty first line") << QByteArray("\r\n1.00\r\n") << 200 << B::Cancel << true << false;
        QTest::newRow("blank after the number")
            << QByteArray("1.00 \r\n") << 200 << B::Cancel << true << false;
        QTest::newRow("error page") << QByteArray("<html>gone</html>") << 500 << B::Cancel << true << false;
        QTest::newRow("empty answer: nothing to say") << QByteArray() << 200 << B::Ok << false << false;
    }

    void answerDecidesTheQuestion() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QMessageBox::StandardButton, userAnswer);
        QFETCH(bool, asked);
        QFETCH(bool, pageOpened);
        server_->Script("/whois/v.php", VersionReply(body, status));
        answer_ = userAnswer;

        window_->Timer1Timer();

        QCOMPARE(boxes_.size(), asked ? 1 : 0);
        if (asked) {
            const kalvora::ui::MessageRecord& box = boxes_.front().record;
            QCOMPARE(box.caption, QStringLiteral("New Version"));
            QCOMPARE(box.text, QStringLiteral("New version of Kalvora is available!\n\n"
                                              "Do you want to download the new version now?"));
            QCOMPARE(box.icon, QMessageBox::Question);
            QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
            QCOMPARE(boxes_.front().activityMeanwhile, kChecking);
        }
        const QString productPage = QString::fromStdString(kalvora::net::ProductPageUrl());
        QCOMPARE(recorder_.opened, pageOpened ? QStringList{productPage} : QStringList{});
        QVERIFY(window_->ActivityText().isEmpty());

        // One query of the documented form; its answer stays in temp1.txt.
        const auto requests = server_->Requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].method, "GET");
        QCOMPARE(requests[0].path, "/whois/v.php");
        QCOMPARE(requests[0].QueryValue("app"), std::optional<std::string>("kalvora"));
        const QString r = QString::fromStdString(requests[0].QueryValue("r").value_or("x"));
        QVERIFY2(QRegularExpression("^(0|[1-9][0-9]{0,4})$").match(r).hasMatch() && r.toInt() <= 31999,
                 qPrintable(r));
        QCOMPARE(QString::fromStdString(requests[0].userAgent),
                 QString::fromStdString("Zembrit Kalvora - " + server_->HostPort()));
        QFile answer(answers_->filePath("temp1.txt"));
        QVERIFY(answer.open(QIODevice::ReadOnly));
        QCOMPARE(answer.readAll(), body);
    }

    // An unreachable service leaves an empty answer: the check ends quietly, as if nothing came.
    void unreachableServiceEndsQuietly() {
        const std::string closedHost = server_->HostPort();
        server_.reset();  // nothing listens there any more
        kalvora::net::SetServiceHostForTesting(closedHost);
        window_->Timer1Timer();
        QVERIFY(boxes_.isEmpty());
        QVERIFY(recorder_.opened.isEmpty());
        QVERIFY(window_->ActivityText().isEmpty());
        QVERIFY(!window_->Timer1->isActive());
        QVERIFY(QFile::exists(answers_->filePath("temp1.txt")));
    }

    // The timer that the window starts fires the check once, about a second after creation.
    void timerFiresOnce() {
        server_->Script("/whois/v.php", VersionReply("2.00\r\n"));
        answer_ = QMessageBox::Cancel;
        MakeWindow();  // this window's timer runs
        QVERIFY(window_->Timer1->isActive());
        QCOMPARE(window_->Timer1->interval(), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(server_->RequestCount(), std::size_t{1}, 10000);
        QTRY_VERIFY(window_->ActivityText().isEmpty());
        QVERIFY(!window_->Timer1->isActive());
        QTest::qWait(1500);  // longer than the interval: a second firing would have asked again
        QCOMPARE(server_->RequestCount(), std::size_t{1});
        QCOMPARE(boxes_.size(), 1);
    }

    // A failing answer file is not caught by the check: it reaches the general error report, the
    // activity text keeps its "checking" note and the timer stays off.
    void answerFileErrorReachesTheErrorReport() {
        server_->Script("/whois/v.php", VersionReply("1.00"));
        QFile plainFile(answers_->filePath("not-a-folder"));
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        plainFile.close();
        window_->SetAnswerDirectory(
            plainFile.fileName().toStdString());  // temp1.txt cannot be made under a file
        window_->Timer1->start(0);
        QTRY_COMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_.front().record.icon, QMessageBox::Critical);
        QCOMPARE(boxes_.front().record.caption, QStringLiteral("Kalvora"));
        QVERIFY(!boxes_.front().record.text.isEmpty());
        QCOMPARE(window_->ActivityText(), kChecking);
        QVERIFY(!window_->Timer1->isActive());
    }
};

KALVORA_QTEST_MAIN(TestVersion)
#include "test_version.moc"
