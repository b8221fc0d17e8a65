// The word-list dialog: grabs through a stand-in for the file dialog, the preview's rows, Insert,
// Delete Selected, the ways of closing, and a file that cannot be read.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <system_error>

#include "dialogs/wordlist.h"
#include "dialogs/wordlist_model.h"
#include "tests/support/leave_dialog.h"
#include "tests/support/shown_window.h"

class TestWordList : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QList<QStringList> inserted_;  // one entry per call of the batch callback
    QString nextFile_;             // what the stand-in file dialog answers; empty = cancelled

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return {};
        }
        return file.fileName();
    }

    std::unique_ptr<TForm2> MakeShownForm() {
        return kalvora::test::ShownAndActive(
            std::make_unique<TForm2>(nullptr, [this](const QStringList& rows) { inserted_ << rows; }));
    }

    static void Grab(TForm2& form) { QTest::mouseClick(form.BitBtn1, Qt::LeftButton); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        TForm2::SetFileChooser([this](QWidget*) { return nextFile_; });
    }
    void cleanupTestCase() { TForm2::SetFileChooser({}); }
    void init() {
        inserted_.clear();
        nextFile_.clear();
    }

    void freshAtEveryOpening() {
        for (int opening = 0; opening < 2; ++opening) {
            auto form = MakeShownForm();
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("Domain List"));
            QCOMPARE(form->size(), QSize(482, 333));
            QCOMPARE(form->Words->rowCount(), 0);
            QCOMPARE(form->ComboBox1->currentText(), QStringLiteral(".com"));
            QCOMPARE(form->ComboBox1->count(), 3);
            QCOMPARE(form->ListView1->columnWidth(0), TForm2::kColumnWidth);
            QCOMPARE(form->Words->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Word List"));
            QVERIFY(form->BitBtn2->isDefault());
            QCOMPARE(form->ListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
            // Leave something behind that a reused dialog would show next time.
            nextFile_ = WriteFile("fresh.txt", "alpha beta");
            Grab(*form);
            form->ComboBox1->setCurrentIndex(2);
        }
    }

    void grabs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("extension");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("example sentence")
            << QByteArray("The cat saw THE CAT and a dog.") << 0
            << QStringList{"and.com", "cat.com", "dog.com", "saw.com", "the.com"};
        QTest::newRow("net, locale order")
            << QByteArray("zoo\r\n10th Apple") << 1 << QStringList{"10th.net", "apple.net", "zoo.net"};
        QTest::newRow("windows-1252 letters")
            << QByteArray(
                   "caf\xE9 \xC9"
                   "cole")
            << 2 << QStringList{QString::fromUtf8("café.org"), QString::fromUtf8("École.org")};
        QTest::newRow("blank file") << QByteArray(" \t\r\n") << 0 << QStringList{};
        QTest::newRow("one-byte words") << QByteArray("a b c 1 2 3") << 0 << QStringList{};
    }

    void grabs() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, extension);
        QFETCH(QStringList, rows);
        auto form = MakeShownForm();
        QVERIFY(form);
        form->ComboBox1->setCurrentIndex(extension);
        nextFile_ = WriteFile("grab.txt", bytes);
        Grab(*form);
        QCOMPARE(form->Words->Rows(), rows);
        QVERIFY(!QApplication::overrideCursor());
    }

    void laterGrabsAppendWithTheExtensionThen() {
        auto form = MakeShownForm();
        QVERIFY(form);
        nextFile_ = WriteFile("twice.txt", "foot\nball");
        Grab(*form);
        form->ComboBox1->setCurrentIndex(1);
        Grab(*form);
        nextFile_.clear();  // the file dialog cancelled: nothing changes
        Grab(*form);
        QCOMPARE(form->Words->Rows(), (QStringList{"ball.com", "foot.com", "ball.net", "foot.net"}));
    }

    void unreadableFileThrowsAndKeepsRows() {
        auto form = MakeShownForm();
        QVERIFY(form);
        nextFile_ = WriteFile("ok.txt", "kept rows");
        Grab(*form);
        const QString missing = dir_.filePath("missing.txt");
        nextFile_ = missing;
        try {
            form->BitBtn1Click();
            QFAIL("no error");
        } catch (const std::system_error& error) {
            const QString text = QString::fromUtf8(error.what());
            QVERIFY2(text.contains(missing), qPrintable(text));
            QVERIFY2(text.contains(QString::fromStdString(
                         std::make_error_code(std::errc::no_such_file_or_directory).message())),
                     qPrintable(text));
        }
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(form->Words->Rows(), (QStringList{"kept.com", "rows.com"}));
        QVERIFY(form->isVisible());
    }

    void insertAddsEveryRowAsShownAndCloses() {
        auto form = MakeShownForm();
        QVERIFY(form);
        nextFile_ = WriteFile("insert.txt", "one two three");
        Grab(*form);
        QSignalSpy finished(form.get(), &QDialog::finished);

        // Edit the second row in place.
        const QModelIndex second = form->Words->index(1, 0);
        form->ListView1->setCurrentIndex(second);
        form->ListView1->edit(second);
        auto* editor = form->ListView1->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText("edited.org");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(form->Words->Rows().at(1), QStringLiteral("edited.org"));

        // Enter presses Insert (the default button) once the editor is gone.
        QTest::keyClick(form->ListView1, Qt::Key_Return);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(inserted_, (QList<QStringList>{{"one.com", "edited.org", "two.com"}}));
        QVERIFY(!form->isVisible());
    }

    void insertWithNoRowsCloses() {
        auto form = MakeShownForm();
        QVERIFY(form);
        QSignalSpy finished(form.get(), &QDialog::finished);
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QVERIFY(inserted_.isEmpty() || inserted_ == QList<QStringList>{{}});
    }

    void closingWithoutInsert_data() { kalvora::test::AddWaysToLeaveRows(); }

    void closingWithoutInsert() {
        QFETCH(QString, how);
        auto form = MakeShownForm();
        QVERIFY(form);
        nextFile_ = WriteFile("cancel.txt", "some words here");
        Grab(*form);
        QSignalSpy finished(form.get(), &QDialog::finished);
        kalvora::test::LeaveWithoutOk(*form, how, form->BitBtn3, form->ListView1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QVERIFY(inserted_.isEmpty());
    }

    void deleteSelectedFromTheContextMenu() {
        auto form = MakeShownForm();
        QVERIFY(form);
        nextFile_ = WriteFile("delete.txt", "aa bb cc dd ee ff");
        Grab(*form);
        auto* selection = form->ListView1->selectionModel();
        for (int row : {1, 3, 4}) {
            selection->select(form->Words->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        emit form->ListView1->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(form->PopupMenu1->isVisible());
        QCOMPARE(form->PopupMenu1->actions(), QList<QAction*>{form->Delete1});
        QCOMPARE(form->Delete1->text(), QStringLiteral("Delete Selected"));
        form->PopupMenu1->hide();
        form->Delete1->trigger();
        QCOMPARE(form->Words->Rows(), (QStringList{"aa.com", "cc.com", "ff.com"}));
        form->Delete1->trigger();  // nothing selected now
        QCOMPARE(form->Words->rowCount(), 3);
    }

    void modelPassesTheTester() {
        kalvora::WordListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.AppendRows({"a", "b", "c", "d", "e"});
        model.AppendRows({});
        QVERIFY(model.setData(model.index(2, 0), "C"));
        model.RemoveRowsAt({4, 0, 1});
        QCOMPARE(model.Rows(), (QStringList{"C", "d"}));
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

        // Scattered rows, more runs than are removed one by one: every other row goes.
        QStringList many;
        std::vector<int> odd;
        for (int i = 0; i < 2 * int(kalvora::WordListModel::kMostRunsOneByOne) + 10; ++i) {
            many << QString::number(i);
            if (i % 2 == 1) {
                odd.push_back(i);
            }
        }
        model.AppendRows(many);
        std::vector<int> going;
        for (int i : odd) {
            going.push_back(i + 2);  // after "C" and "d"
        }
        model.RemoveRowsAt(going);
        QCOMPARE(model.rowCount(), 2 + int(many.size() - odd.size()));
        QCOMPARE(model.Rows().mid(0, 4), (QStringList{"C", "d", "0", "2"}));
        QCOMPARE(model.Rows().last(), QString::number(many.size() - 2));
    }
};

QTEST_MAIN(TestWordList)
#include "test_wordlist.moc"
