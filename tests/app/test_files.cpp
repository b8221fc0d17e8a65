// "Save List...", "Open List..." and "Export Results..." in the main window, with the file dialogs and
// message boxes answered by the test.
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "tests/app/test_check_support.h"
#include "tests/support/qtest_main.h"
#include "ui/filechooser.h"

using kalvora::DomainStatus;
using kalvora::test::Messages;
using kalvora::test::Window;
using kalvora::ui::FileAccess;
using kalvora::ui::FileChoice;
using kalvora::ui::FileRequest;

namespace {

std::string Slurp(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const QString& path, std::string_view bytes) {
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

// Answers every file dialog with `path` and the filter at place `filter` (or cancels when `path` is
// empty), and keeps the requests.
class Files {
public:
    Files() {
        kalvora::ui::SetFileResponder([this](const FileRequest& request) {
            requests.push_back(request);
            return path.isEmpty() ? FileChoice{} : FileChoice{path, request.filters.value(filter)};
        });
    }
    ~Files() { kalvora::ui::SetFileResponder({}); }

    QString path;
    int filter = 0;
    std::vector<FileRequest> requests;
};

}  // namespace

class TestFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveThenOpenAppendsTheRowsWithTheirStatus();
    void openLeavesOutUnreadableLinesAndSaysWhich();
    void openLeavesOutLongNamesAndCountsThem();
    void openKeepsTheWindowAliveUnderABusyCursor();
    void exportFollowsTheChosenFileType_data();
    void exportFollowsTheChosenFileType();
    void failuresNameTheFileAndTheReason_data();
    void failuresNameTheFileAndTheReason();
    void cancelledDialogsChangeNothing();

private:
    QTemporaryDir dir_;
};

void TestFiles::saveThenOpenAppendsTheRowsWithTheirStatus() {
    Messages messages;
    Files files;
    Window w;
    w.Add({"aa.com", "b c\t.com", "bücher.de"});
    w.form.SetDomainStatus(0, DomainStatus::Free);
    w.form.SetDomainStatus(2, DomainStatus::Taken);
    const QString path = dir_.filePath(QStringLiteral("list.txt"));
    files.path = path;

    w.form.SaveList1->trigger();
    QCOMPARE(files.requests.at(0).access, FileAccess::Save);
    QCOMPARE(Slurp(path), std::string("aa.com\tEMPTY!\nb c\t.com\tNot checked\nb\xC3\xBC"
                                      "cher.de\tRegistered\n"));

    // Opening appends after the rows already there, in one insertion as the generators do.
    QSignalSpy inserted(w.form.Domains, &QAbstractItemModel::rowsInserted);
    w.form.OpenList1->trigger();
    QCOMPARE(files.requests.at(1).access, FileAccess::Open);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(w.form.DomainCount(), 6);
    QCOMPARE(w.form.CountText(), QStringLiteral("6 domain names"));
    QCOMPARE(w.form.DomainAt(4)->Name, std::string("b c\t.com"));
    QCOMPARE(w.form.DomainAt(5)->Name, std::string("bücher.de"));
    QCOMPARE(w.Statuses(),
             (QStringList{"EMPTY!", "Not checked", "Registered", "EMPTY!", "Not checked", "Registered"}));
    QCOMPARE(messages.texts, QStringList{});
}

void TestFiles::openLeavesOutUnreadableLinesAndSaysWhich() {
    Messages messages;
    Files files;
    Window w;
    const QString path = dir_.filePath(QStringLiteral("mixed.txt"));
    Write(path, "aa.com\r\n\xFF\xFE.com\tEMPTY!\r\n\r\nbb.com\tTaken\r\ncc.com\xC3\r\ndd.com\tRegistered");
    files.path = path;
    w.form.OpenList1->trigger();
    QCOMPARE(w.form.DomainCount(), 3);
    QCOMPARE(w.Statuses(), (QStringList{"Not checked", "Not checked", "Registered"}));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].contains(path), qPrintable(messages.texts[0]));
    QVERIFY2(messages.texts[0].endsWith(QStringLiteral(": 2, 5")), qPrintable(messages.texts[0]));
}

void TestFiles::openLeavesOutLongNamesAndCountsThem() {
    Messages messages;
    Files files;
    Window w;
    const QString path = dir_.filePath(QStringLiteral("long.txt"));
    const std::string name253 = std::string(249, 'a') + ".com";
    Write(path, "aa.com\n" + name253 + "\tEMPTY!\n" + std::string(250, 'b') + ".com\tEMPTY!\n" +
                    std::string(200000, 'c') + "\nbb.com");
    files.path = path;
    w.form.OpenList1->trigger();
    QCOMPARE(w.form.DomainCount(), 3);
    QCOMPARE(w.form.DomainAt(1)->Name, name253);
    QCOMPARE(w.Statuses(), (QStringList{"Not checked", "EMPTY!", "Not checked"}));
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(QStringLiteral("2 lines of \"") + path) &&
                 messages.texts[0].contains(QStringLiteral("longer than 253 bytes")),
             qPrintable(messages.texts[0]));
}

// A large file is read in stretches: between them the window paints and its timers run (user input
// waits), under the busy cursor; the rows come in one insertion at the end.
void TestFiles::openKeepsTheWindowAliveUnderABusyCursor() {
    Messages messages;
    Files files;
    Window w;
    w.Add({"aa.com"});
    const QString path = dir_.filePath(QStringLiteral("large.txt"));
    std::string text;
    constexpr int kRows = 300000;  // about 6 MB: more than one stretch
    for (int i = 0; i < kRows; ++i) {
        text += "name-" + std::to_string(i) + ".com\tRegistered\n";
    }
    Write(path, text);
    files.path = path;
    int rowsWhenTimerRan = -1;
    bool busy = false;
    QTimer::singleShot(0, &w.form, [&] {
        rowsWhenTimerRan = w.form.DomainCount();
        busy = QGuiApplication::overrideCursor() != nullptr &&
               QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    QSignalSpy inserted(w.form.Domains, &QAbstractItemModel::rowsInserted);
    w.form.OpenList1->trigger();
    QCOMPARE(rowsWhenTimerRan, 1);
    QVERIFY(busy);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(w.form.DomainCount(), kRows + 1);
    QCOMPARE(messages.texts, QStringList{});
}

void TestFiles::exportFollowsTheChosenFileType_data() {
    QTest::addColumn<int>("filter");  // place in the dialog's filter list
    QTest::addColumn<bool>("json");
    QTest::newRow("csv") << 0 << false;
    QTest::newRow("json") << 1 << true;
}

// The file type chosen in the dialog decides the format, whatever the name ends with.
void TestFiles::exportFollowsTheChosenFileType() {
    QFETCH(int, filter);
    QFETCH(bool, json);
    Files files;
    Window w;
    w.Add({"aa.com", "b,\"c\".com"});
    w.form.SetDomainStatus(0, DomainStatus::Taken);
    w.form.Domains->SetLastAnswer(0, {"registered", "rdap.example", std::chrono::system_clock::time_point{}});
    const QString path = dir_.filePath(QStringLiteral("results.out"));
    files.path = path;
    files.filter = filter;
    w.form.ExportResults1->trigger();

    const std::string text = Slurp(path);
    if (!json) {
        QCOMPARE(text, std::string("name,status,reason,checked-at\r\n"
                                   "aa.com,Registered,registered,1970-01-01T00:00:00Z\r\n"
                                   "\"b,\"\"c\"\".com\",Not checked,,\r\n"));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray rows = document.array();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toObject()[QStringLiteral("reason")].toString(), QStringLiteral("registered"));
    QCOMPARE(rows[0].toObject()[QStringLiteral("source")].toString(), QStringLiteral("rdap.example"));
    QCOMPARE(rows[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("b,\"c\".com"));
    QVERIFY(rows[1].toObject()[QStringLiteral("checkedAt")].isNull());
}

void TestFiles::failuresNameTheFileAndTheReason_data() {
    QTest::addColumn<int>("command");  // 0 save, 1 open, 2 export, 3 open a named pipe
    QTest::addColumn<QString>("reason");
    QTest::newRow("save under a plain file") << 0 << QStringLiteral("Not a directory");
    QTest::newRow("open a missing file") << 1 << QStringLiteral("No such file or directory");
    QTest::newRow("export under a plain file") << 2 << QStringLiteral("Not a directory");
    // Opened without waiting for a writer, and refused.
    QTest::newRow("open a named pipe") << 3 << QStringLiteral("Not a regular file");
}

void TestFiles::failuresNameTheFileAndTheReason() {
    QFETCH(int, command);
    QFETCH(QString, reason);
    Messages messages;
    Files files;
    Window w;
    w.Add({"aa.com"});
    Write(dir_.filePath(QStringLiteral("plain")), "x");
    const QString pipe = dir_.filePath(QStringLiteral("pipe"));
    QVERIFY(QFile::exists(pipe) || ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QString path = command == 1   ? dir_.filePath(QStringLiteral("missing.txt"))
                         : command == 3 ? pipe
                                        : dir_.filePath(QStringLiteral("plain/list.txt"));
    files.path = path;
    QAction* action = command == 0                   ? w.form.SaveList1
                      : command == 1 || command == 3 ? w.form.OpenList1
                                                     : w.form.ExportResults1;
    action->trigger();
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].contains(path) && messages.texts[0].contains(reason),
             qPrintable(messages.texts[0]));
    QCOMPARE(w.form.DomainCount(), 1);
    QCOMPARE(Slurp(dir_.filePath(QStringLiteral("plain"))), std::string("x"));
}

void TestFiles::cancelledDialogsChangeNothing() {
    Messages messages;
    Files files;  // answers with no file
    Window w;
    w.Add({"aa.com"});
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
    for (QAction* action : {w.form.SaveList1, w.form.OpenList1, w.form.ExportResults1}) {
        action->trigger();
    }
    QCOMPARE(files.requests.size(), 3u);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
    QCOMPARE(w.form.DomainCount(), 1);
    QCOMPARE(messages.texts, QStringList{});
}

KALVORA_QTEST_MAIN(TestFiles)
#include "test_files.moc"
