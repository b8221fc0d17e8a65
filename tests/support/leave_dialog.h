#pragma once
// The three ways to leave a dialog without its OK, for dialog tests that try each of them:
//
//   void leaving_data() { kalvora::test::AddWaysToLeaveRows(); }
//   void leaving() {
//       QFETCH(QString, how);
//       ...
//       kalvora::test::LeaveWithoutOk(*form, how, form->BitBtn2, form->Edit1);
//   }

#include <QAbstractButton>
#include <QDialog>
#include <QString>
#include <QTest>

namespace kalvora::test {

// The column "how" with one row for each way: "cancel", "esc" and "close" (the row "close box").
inline void AddWaysToLeaveRows() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("esc") << "esc";
    QTest::newRow("close box") << "close";
}

// "cancel" clicks `cancel`, "esc" presses Esc in `focus`; anything else closes the window, as its
// close box does.
inline void LeaveWithoutOk(QDialog& dialog, const QString& how, QAbstractButton* cancel, QWidget* focus) {
    if (how == "cancel") {
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else if (how == "esc") {
        QTest::keyClick(focus, Qt::Key_Escape);
    } else {
        dialog.close();
    }
}

}  // namespace kalvora::test
