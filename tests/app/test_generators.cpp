// The generator commands of the main window: every two-letter name, the six constant-part openers,
// the formula and word-list dialogs shown modally, and rows reaching the domain list.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "app/mainwindow.h"
#include "dialogs/chardomain.h"
#include "dialogs/formula.h"
#include "dialogs/wordlist.h"
#include "dialogs/wordlist_model.h"
#include "tests/support/app/window.h"
#include "tests/support/qtest_main.h"
#include "tests/support/when_modal.h"
#include "ui/messagebox.h"

using kalvora::test::Names;
using kalvora::test::WhenModal;
using kalvora::ui::MessageRecord;

namespace {

// The six constant-part commands, in the rows' order below.
QAction* TForm1::*const kOpeners[] = {&TForm1::Beginninginconstant2, &TForm1::Endisconstant2,
                                      &TForm1::Beginninginconstant1, &TForm1::Endisconstant1,
                                      &TForm1::Beginninginconstant3, &TForm1::Endisconstant3};

}  // namespace

class TestGenerators : public QObject {
    Q_OBJECT

private:
    QList<MessageRecord> messages_;
    QTemporaryDir dir_;

private Q_SLOTS:
    void init() {
        messages_.clear();
        kalvora::ui::SetMessageResponder([this](const MessageRecord& record) {
            messages_ << record;
            return QMessageBox::Ok;
        });
    }
    void cleanup() {
        kalvora::ui::SetMessageResponder({});
        TForm2::SetFileChooser({});
    }

    void twoLetterNamesTwice() {
        TForm1 form;
        form.AddDomain("first.com");
        form.Insert2CharDomainNames1->trigger();
        QCOMPARE(form.DomainCount(), 677);
        const QStringList names = Names(form);
        QCOMPARE(names.at(1), QStringLiteral("aa.com"));
        QCOMPARE(names.at(27), QStringLiteral("ba.com"));
        QCOMPARE(names.last(), QStringLiteral("zz.com"));
        for (int i = 0; i < form.DomainCount(); ++i) {
            QCOMPARE(form.DomainAt(i)->Status, kalvora::DomainStatus::NotChecked);
        }
        form.Insert2CharDomainNames1->trigger();
        QCOMPARE(form.DomainCount(), 1 + 2 * 676);
        QCOMPARE(Names(form).mid(677), names.mid(1));
        QCOMPARE(form.CountText(), QStringLiteral("1353 domain names"));
    }

    void constantPartOpeners_data() {
        QTest::addColumn<int>("opener");  // index in kOpeners
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        const QString b = TForm6::kConstantBeginning;
        const QString e = TForm6::kConstantEnd;
        QTest::newRow("3, beginning") << 0 << "Generate 3-Char Domains" << b << 1 << "a"
                                      << "aaa.com"
                                      << "azz.com";
        QTest::newRow("3, end") << 1 << "Generate 3-Char Domains" << e << 1 << "a"
                                << "aaa.com"
                                << "zza.com";
        QTest::newRow("4, beginning") << 2 << "Generate 4-Char Domains" << b << 2 << "aa"
                                      << "aaaa.com"
                                      << "aazz.com";
        QTest::newRow("4, end") << 3 << "Generate 4-Char Domains" << e << 2 << "aa"
                                << "aaaa.com"
                                << "zzaa.com";
        QTest::newRow("*, beginning") << 4 << "Generate *-Char Domains" << b << 61 << "aaa"
                                      << "aaaaa.com"
                                      << "aaazz.com";
        QTest::newRow("*, end") << 5 << "Generate *-Char Domains" << e << 61 << "aaa"
                                << "aaaaa.com"
                                << "zzaaa.com";
    }

    void constantPartOpeners() {
        QFETCH(int, opener);
        QFETCH(QString, caption);
        QFETCH(QString, label);
        QFETCH(int, maxLength);
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, last);

        TForm1 form;
        QAction* action = form.*kOpeners[opener];

        // First opening: the table's settings; typing past the maximum is refused; Cancel adds nothing.
        bool seen = false;
        WhenModal<TForm6>([&](TForm6& dialog) {
            seen = dialog.windowTitle() == caption && dialog.Label1->text() == label &&
                   dialog.Edit1->maxLength() == maxLength && dialog.Edit1->text() == text;
            dialog.Edit1->selectAll();
            QTest::keyClicks(dialog.Edit1, QString(maxLength + 1, 'x'));
            seen = seen && dialog.Edit1->text() == QString(maxLength, 'x');
            QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
        });
        action->trigger();
        QVERIFY(seen);
        QCOMPARE(form.DomainCount(), 0);

        // Second opening: fresh default text again; OK adds the 676 names.
        WhenModal<TForm6>([&](TForm6& dialog) {
            seen = dialog.Edit1->text() == text;
            QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        });
        action->trigger();
        QVERIFY(seen);
        QCOMPARE(form.DomainCount(), 676);
        QCOMPARE(Names(form).first(), first);
        QCOMPARE(Names(form).last(), last);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void formulaDialog() {
        TForm1 form;
        // A plain insert keeps the dialog open; Esc then closes it, the row stays.
        WhenModal<TForm3>([](TForm3& dialog) {
            dialog.Edit1->setText("example");
            dialog.ComboBox1->setCurrentIndex(1);
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            if (dialog.isVisible()) {
                QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
            }
        });
        QTest::mouseClick(form.ToolButton4, Qt::LeftButton);
        QCOMPARE(Names(form), QStringList{"example.net"});

        // Fresh defaults at the next opening; a wildcard expands and closes the dialog.
        bool fresh = false;
        WhenModal<TForm3>([&](TForm3& dialog) {
            fresh = dialog.Edit1->text() == "zem*brit" && dialog.ComboBox1->currentText() == ".com";
            QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        });
        form.ToolButton4Click();
        QVERIFY(fresh);
        QCOMPARE(form.DomainCount(), 27);
        QCOMPARE(Names(form).at(1), QStringLiteral("zemabrit.com"));
        QCOMPARE(Names(form).last(), QStringLiteral("zemzbrit.com"));
        QCOMPARE(form.CountText(), QStringLiteral("27 domain names"));
        QVERIFY(messages_.isEmpty());
    }

    void wordListDialog() {
        QVERIFY(dir_.isValid());
        const QString words = dir_.filePath("words.txt");
        {
            QFile file(words);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("The cat saw THE CAT and a dog.");
        }
        const QString missing = dir_.filePath("gone.txt");
        QString next;
        TForm2::SetFileChooser([&](QWidget*) { return next; });

        TForm1 form;
        form.AddDomain("before.com");
        QStringList previewAfterError;
        bool stayedOpen = false;
        WhenModal<TForm2>([&](TForm2& dialog) {
            next = words;
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            // An event whose handler throws reaches the general error report. (Delivered as a queued
            // call: a mouse event unwound through the toolkit's frames would leak its copy.)
            next = missing;
            QMetaObject::invokeMethod(&dialog, &TForm2::BitBtn1Click, Qt::QueuedConnection);
            for (int i = 0; i < 50 && messages_.isEmpty(); ++i) {
                QCoreApplication::processEvents();
            }
            previewAfterError = dialog.Words->Rows();
            stayedOpen = dialog.isVisible();
            QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
        });
        QTest::mouseClick(form.ToolButton3, Qt::LeftButton);

        const QStringList grabbed{"and.com", "cat.com", "dog.com", "saw.com", "the.com"};
        QCOMPARE(previewAfterError, grabbed);
        QVERIFY(stayedOpen);
        QCOMPARE(Names(form), QStringList{"before.com"} + grabbed);
        QCOMPARE(form.CountText(), QStringLiteral("6 domain names"));
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].caption, QStringLiteral("Kalvora"));
        QCOMPARE(messages_[0].icon, QMessageBox::Critical);
        QVERIFY2(messages_[0].text.contains(missing), qPrintable(messages_[0].text));
        QVERIFY2(messages_[0].text.contains("No such file or directory"), qPrintable(messages_[0].text));
        QVERIFY(!QApplication::overrideCursor());

        // Cancel adds nothing.
        WhenModal<TForm2>([&](TForm2& dialog) {
            next = words;
            QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
            QTest::mouseClick(dialog.BitBtn3, Qt::LeftButton);
        });
        form.ToolButton3Click();
        QCOMPARE(form.DomainCount(), 6);
    }
};

KALVORA_QTEST_MAIN(TestGenerators)
#include "test_generators.moc"
