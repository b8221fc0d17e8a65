// Asking the service through the shared scratch file: each asker reads its own answer, also when
// several programs ask at the same time; each question asks its own path through its own file and
// reads what it means.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/askservice.h"
#include "net/service_urls.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qtest_main.h"

using kalvora::test::FixtureServer;
using kalvora::test::Reply;

namespace {

// Asks one question of the service with its scratch files in a folder; true when the answer read
// is the one expected.
using Question = std::function<bool(const std::filesystem::path& folder)>;

// Points the questions at a loopback server for as long as it lives.
class ServiceHost {
public:
    explicit ServiceHost(std::string hostPort) {
        kalvora::net::SetServiceHostForTesting(std::move(hostPort));
    }
    ~ServiceHost() { kalvora::net::SetServiceHostForTesting({}); }
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;
};

}  // namespace

Q_DECLARE_METATYPE(Question)

class TestAskService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { qunsetenv("http_proxy"); }

    void linesAndTheFileKeepTheAnswer() {
        FixtureServer server;
        server.Script("/q", Reply::Text("0\r\navailable\r\nrdap.example\r\n"));
        QTemporaryDir dir;
        const std::filesystem::path scratch = dir.filePath("temp.txt").toStdString();
        QCOMPARE(kalvora::AskService(server.Url("/q"), scratch),
                 (std::vector<std::string>{"0", "available", "rdap.example"}));
        std::ifstream in(scratch, std::ios::binary);
        QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}),
                 std::string("0\r\navailable\r\nrdap.example\r\n"));
    }

    // No service at all: no line, and every question says it has no answer (the TLD list says why).
    void nothingFromTheServiceIsNoAnswerToAnyQuestion() {
        std::string closed;
        {
            FixtureServer gone;
            closed = gone.HostPort();
        }
        const ServiceHost pointed(closed);
        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString();
        QVERIFY(kalvora::AskService("http://" + closed + "/q", folder / "temp.txt").empty());
        QCOMPARE(kalvora::AskAvailability("kalvora.com", folder).verdict, kalvora::Availability::NoResult);
        QCOMPARE(kalvora::AskVersion(folder), kalvora::VersionAnswer::Unknown);
        const kalvora::TldListAnswer tlds = kalvora::AskTldList(folder);
        QVERIFY(!tlds.list);
        QCOMPARE(tlds.problem, std::string("no answer from the service"));
    }

    // Each question: the path it asks, the scratch file its answer stays in, and what it read.
    void eachQuestionAsksItsPathThroughItsOwnFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Question>("ask");
        QTest::newRow("name") << "/whois/c.php"
                              << "temp.txt" << QByteArray("0\r\navailable\r\nrdap.example\r\n")
                              << Question([](const std::filesystem::path& folder) {
                                     const auto answer = kalvora::AskAvailability("kalvora.com", folder);
                                     return answer.verdict == kalvora::Availability::Free &&
                                            answer.reason == "available" && answer.source == "rdap.example";
                                 });
        QTest::newRow("version") << "/whois/v.php"
                                 << "temp1.txt" << QByteArray("0.01\r\n")
                                 << Question([](const std::filesystem::path& folder) {
                                        return kalvora::AskVersion(folder) == kalvora::VersionAnswer::Other;
                                    });
        QTest::newRow("TLD list") << "/tlds"
                                  << "tlds.json"
                                  << QByteArray(R"([{"tld":"io","decides":"rdap","kind":"country-code"}])")
                                  << Question([](const std::filesystem::path& folder) {
                                         const kalvora::TldListAnswer answer = kalvora::AskTldList(folder);
                                         return answer.list && answer.list->size() == 1 &&
                                                answer.list->front().tld == "io" && answer.problem.empty();
                                     });
    }
    void eachQuestionAsksItsPathThroughItsOwnFile() {
        QFETCH(QString, path);
        QFETCH(QString, file);
        QFETCH(QByteArray, body);
        QFETCH(Question, ask);
        FixtureServer server;
        server.Script(path.toStdString(), Reply::Text(body.toStdString()));
        const ServiceHost pointed(server.HostPort());
        QTemporaryDir dir;
        QVERIFY(ask(dir.path().toStdString()));
        QCOMPARE(server.RequestCount(), std::size_t{1});
        QCOMPARE(QString::fromStdString(server.Requests().front().path), path);
        std::ifstream in(std::filesystem::path(dir.filePath(file).toStdString()), std::ios::binary);
        QCOMPARE(QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {})), body);
    }

    // A TLD list the answer is not, and a scratch file that cannot be made: no list, and why.
    void aTldListThatCannotBeHadSaysWhy() {
        FixtureServer server;
        server.Script("/tlds", Reply::Text("<html>not here</html>"));
        const ServiceHost pointed(server.HostPort());
        QTemporaryDir dir;
        const kalvora::TldListAnswer page = kalvora::AskTldList(dir.path().toStdString());
        QVERIFY(!page.list);
        QCOMPARE(page.problem, std::string("its answer is no TLD list"));

        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        const kalvora::TldListAnswer unwritable = kalvora::AskTldList(plain.fileName().toStdString());
        QVERIFY(!unwritable.list);
        QVERIFY(!unwritable.problem.empty());
        QVERIFY_THROWS_EXCEPTION(std::system_error,
                                 kalvora::AskAvailability("kalvora.com", plain.fileName().toStdString()));
    }

    // Two programs beside one executable share temp.txt. Each asks for its own names, the answers come
    // after a short, varying delay so that the two downloads overlap; every answer read back must be
    // the one asked for (a mix-up here once turned a taken name free).
    void twoConcurrentAskersNeverSwapAnswers() {
        FixtureServer server;
        std::atomic<int> served{0};
        server.Script("/whois/c.php", [&served](const kalvora::test::RecordedRequest& request) {
            Reply reply = Reply::Text(request.QueryValue("url").value_or("?") + "\r\n");
            reply.delay = std::chrono::milliseconds(served++ % 3);
            return reply;
        });
        QTemporaryDir dir;
        const std::filesystem::path scratch = dir.filePath("temp.txt").toStdString();
        constexpr int kAsksEach = 150;  // enough overlaps to mix answers without the lock every time
        std::atomic<int> mixed{0};
        auto asker = [&](char who) {
            for (int i = 0; i < kAsksEach; ++i) {
                const std::string name = std::string(1, who) + std::to_string(i) + ".com";
                if (kalvora::AskService(server.Url("/whois/c.php?url=" + name), scratch) !=
                    std::vector<std::string>{name}) {
                    ++mixed;
                }
            }
        };
        std::thread first(asker, 'a');
        std::thread second(asker, 'b');
        first.join();
        second.join();
        QCOMPARE(mixed.load(), 0);
        QCOMPARE(server.RequestCount(), std::size_t{2 * kAsksEach});
    }
};

KALVORA_QTEST_MAIN(TestAskService)
#include "test_askservice.moc"
