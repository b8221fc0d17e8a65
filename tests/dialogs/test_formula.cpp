// The formula dialog: the four outcomes of Insert (no wildcard, one, two or more), which of them
// close the dialog, and the message.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/formula.h"
#include "tests/support/layout_checks.h"
#include "tests/support/leave_dialog.h"
#include "tests/support/shown_window.h"
#include "ui/dialogparts.h"
#include "ui/messagebox.h"

class TestFormula : public QObject {
    Q_OBJECT

private:
    QStringList rows_;
    QStringList messages_;

    std::unique_ptr<TForm3> MakeShownForm() {
        return kalvora::test::ShownAndActive(
            std::make_unique<TForm3>(nullptr, [this](const QStringList& names) { rows_ << names; }));
    }

private Q_SLOTS:
    void initTestCase() { kalvora::ui::SubstituteLayoutFonts(); }  // the program's faces
    void init() {
        rows_.clear();
        messages_.clear();
        kalvora::ui::SetMessageResponder([this](const kalvora::ui::MessageRecord& record) {
            messages_ << record.caption + "|" + record.text;
            return QMessageBox::Ok;
        });
    }
    void cleanup() { kalvora::ui::SetMessageResponder({}); }

    // What the user starts with and can read: the extensions to pick from, every text whole (the
    // ampersand literal), no control over another, Insert as the default button, the tab order.
    void startsReadableWithTheFormulaFocused() {
        auto form = MakeShownForm();
        QVERIFY(form);
        QCOMPARE(kalvora::test::LayoutFault(
                     *form, {form->Label1, form->Label4, form->Label5, form->Label6, form->Label2,
                             form->Edit1, form->Label3, form->ComboBox1, form->BitBtn1, form->BitBtn2}),
                 QString());
        QCOMPARE(form->ComboBox1->count(), 3);
        QCOMPARE(form->ComboBox1->itemText(0), QStringLiteral(".com"));
        QCOMPARE(form->ComboBox1->itemText(1), QStringLiteral(".net"));
        QCOMPARE(form->ComboBox1->itemText(2), QStringLiteral(".org"));
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral(".com"));
        QCOMPARE(form->Label5->textFormat(), Qt::PlainText);
        QVERIFY(form->BitBtn1->isDefault());
        QVERIFY(!form->BitBtn2->isDefault());
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        const QWidget* expected[] = {form->BitBtn1, form->BitBtn2, form->ComboBox1, form->Edit1};
        for (const QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void insert_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("extension");  // index in ComboBox1
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<QStringList>("firstAndLast");  // empty: no row
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("warns");

        QTest::newRow("default") << "zem*brit" << 0 << false << QStringList{"zemabrit.com", "zemzbrit.com"}
                                 << 26 << true << false;
        QTest::newRow("number, enter")
            << "ab#" << 1 << true << QStringList{"ab0.net", "ab9.net"} << 10 << true << false;
        QTest::newRow("vowel") << "%x" << 2 << false << QStringList{"ax.org", "ux.org"} << 5 << true << false;
        QTest::newRow("consonant") << "&" << 0 << false << QStringList{"b.com", "z.com"} << 21 << true
                                   << false;
        QTest::newRow("case kept") << "Shop*Top" << 0 << false << QStringList{"ShopaTop.com", "ShopzTop.com"}
                                   << 26 << true << false;
        QTest::newRow("dot kept") << "shop*.com" << 0 << false
                                  << QStringList{"shopa.com.com", "shopz.com.com"} << 26 << true << false;
        QTest::newRow("no wildcard") << "example" << 1 << false << QStringList{"example.net", "example.net"}
                                     << 1 << false << false;
        QTest::newRow("empty") << "" << 0 << true << QStringList{".com", ".com"} << 1 << false << false;
        QTest::newRow("a**") << "a**" << 0 << false << QStringList{} << 0 << false << true;
        QTest::newRow("a*#") << "a*#" << 0 << true << QStringList{} << 0 << false << true;
        QTest::newRow("%&") << "%&" << 0 << false << QStringList{} << 0 << false << true;
    }

    void insert() {
        QFETCH(QString, formula);
        QFETCH(int, extension);
        QFETCH(bool, pressEnter);
        QFETCH(QStringList, firstAndLast);
        QFETCH(int, count);
        QFETCH(bool, closes);
        QFETCH(bool, warns);

        auto form = MakeShownForm();
        QVERIFY(form);
        QSignalSpy finished(form.get(), &QDialog::finished);
        form->Edit1->setText(formula);
        form->ComboBox1->setCurrentIndex(extension);
        if (pressEnter) {
            QTest::keyClick(form->Edit1, Qt::Key_Return);
        } else {
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        }
        QCOMPARE(rows_.size(), count);
        if (count > 0) {
            QCOMPARE(rows_.first(), firstAndLast[0]);
            QCOMPARE(rows_.last(), firstAndLast[1]);
        }
        QCOMPARE(messages_, warns ? QStringList{"Kalvora|" + TForm3::kOnlyOnceMessage} : QStringList{});
        QCOMPARE(finished.size(), closes ? 1 : 0);
        QCOMPARE(form->isVisible(), !closes);
        if (!closes) {
            // Still usable, with formula and extension unchanged: a second Insert repeats the first.
            QCOMPARE(form->Edit1->text(), formula);
            QCOMPARE(form->ComboBox1->currentIndex(), extension);
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
            QCOMPARE(rows_.size(), 2 * count);
            QCOMPARE(messages_.size(), warns ? 2 : 0);
        }
    }

    void cancelAfterPlainInsertKeepsRows_data() { kalvora::test::AddWaysToLeaveRows(); }

    void cancelAfterPlainInsertKeepsRows() {
        QFETCH(QString, how);
        auto form = MakeShownForm();
        QVERIFY(form);
        QSignalSpy finished(form.get(), &QDialog::finished);
        form->Edit1->setText("plain");
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        form->Edit1->setText("then*cancelled");
        kalvora::test::LeaveWithoutOk(*form, how, form->BitBtn2, form->Edit1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(rows_, QStringList{"plain.com"});
    }
};

QTEST_MAIN(TestFormula)
#include "test_formula.moc"
