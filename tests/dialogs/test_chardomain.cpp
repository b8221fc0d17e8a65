// The constant-part dialog: OK appends 676 names in the dialog's mode and closes; Cancel, Esc and
// the close box append nothing.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/chardomain.h"
#include "tests/support/layout_checks.h"
#include "tests/support/leave_dialog.h"
#include "tests/support/shown_window.h"
#include "ui/dialogparts.h"

class TestCharDomain : public QObject {
    Q_OBJECT

private:
    QStringList rows_;

    std::unique_ptr<TForm6> MakeShownForm(const QString& mode, int maxLength, const QString& text) {
        const auto where =
            mode == TForm6::kConstantBeginning ? kalvora::ConstantAt::Beginning : kalvora::ConstantAt::End;
        auto form =
            std::make_unique<TForm6>(nullptr, where, [this](const QStringList& names) { rows_ << names; });
        form->Edit1->setMaxLength(maxLength);
        form->Edit1->setText(text);
        return kalvora::test::ShownAndActive(std::move(form));
    }

private Q_SLOTS:
    void initTestCase() { kalvora::ui::SubstituteLayoutFonts(); }  // the program's faces
    void init() { rows_.clear(); }

    // The mode it is made with shows on the dialog; the edit starts with a two-letter constant.
    void modeAndStartingText_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("label");
        QTest::newRow("beginning") << int(kalvora::ConstantAt::Beginning) << TForm6::kConstantBeginning;
        QTest::newRow("end") << int(kalvora::ConstantAt::End) << TForm6::kConstantEnd;
    }
    void modeAndStartingText() {
        QFETCH(int, where);
        QFETCH(QString, label);
        TForm6 form(nullptr, kalvora::ConstantAt(where), {});
        QCOMPARE(form.Label1->text(), label);
        QCOMPARE(form.Edit1->text(), QStringLiteral("aa"));
        QCOMPARE(form.Edit1->maxLength(), 2);
    }

    // Texts fit, nothing overlaps, the size is fixed; OK is the default button and Cancel rejects.
    void layoutAUserCanRead() {
        TForm6 form(nullptr, kalvora::ConstantAt::End, {});
        form.Label1->setText(TForm6::kConstantBeginning);  // the longer of the two mode texts
        form.Label1->adjustSize();
        QCOMPARE(kalvora::test::LayoutFault(
                     form, {form.Label1, form.Edit1, form.Label2, form.BitBtn1, form.BitBtn2}),
                 QString());
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(form.BitBtn1->isDefault());
        QVERIFY(!form.BitBtn2->isDefault());
        QSignalSpy finished(&form, &QDialog::finished);
        form.BitBtn2->click();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    }

    void focusAndTabOrder() {
        auto form = MakeShownForm(TForm6::kConstantEnd, 1, QStringLiteral("a"));
        QVERIFY(form);
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        const QWidget* expected[] = {form->BitBtn1, form->BitBtn2, form->Edit1};
        for (const QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void ending_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("constant");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("firstSecondLast");  // empty: no rows

        const QString begin = TForm6::kConstantBeginning;
        const QString end = TForm6::kConstantEnd;
        QTest::newRow("ok click, beginning") << begin << "aa"
                                             << "ok" << QStringList{"aaaa.com", "aaab.com", "aazz.com"};
        QTest::newRow("enter, end") << end << "aa"
                                    << "enter" << QStringList{"aaaa.com", "abaa.com", "zzaa.com"};
        QTest::newRow("ok, empty constant") << end << ""
                                            << "ok" << QStringList{"aa.com", "ab.com", "zz.com"};
        QTest::newRow("ok, kept as typed") << begin << "Ab c"
                                           << "ok" << QStringList{"Ab caa.com", "Ab cab.com", "Ab czz.com"};
        QTest::newRow("cancel") << begin << "qq"
                                << "cancel" << QStringList{};
        QTest::newRow("esc") << end << "qq"
                             << "esc" << QStringList{};
        QTest::newRow("close box") << begin << "qq"
                                   << "close" << QStringList{};
    }

    void ending() {
        QFETCH(QString, mode);
        QFETCH(QString, constant);
        QFETCH(QString, how);
        QFETCH(QStringList, firstSecondLast);

        auto form = MakeShownForm(mode, 61, constant);
        QVERIFY(form);
        QSignalSpy finished(form.get(), &QDialog::finished);
        if (how == "ok") {
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        } else if (how == "enter") {
            QTest::keyClick(form->Edit1, Qt::Key_Return);
        } else {
            kalvora::test::LeaveWithoutOk(*form, how, form->BitBtn2, form->Edit1);
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QVERIFY(!form->isVisible());
        if (firstSecondLast.isEmpty()) {
            QVERIFY(rows_.isEmpty());
            return;
        }
        QCOMPARE(rows_.size(), 676);
        QCOMPARE(rows_.first(), firstSecondLast[0]);
        QCOMPARE(rows_.at(1), firstSecondLast[1]);
        QCOMPARE(rows_.last(), firstSecondLast[2]);
    }
};

QTEST_MAIN(TestCharDomain)
#include "test_chardomain.moc"
