// The main window: sizing, the entry panel, list editing, sorting, duplicate removal, the count text,
// hot tracking and the general error report. Headless (offscreen).
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <stdexcept>

#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "tests/support/app/window.h"
#include "tests/support/layout_checks.h"
#include "tests/support/qtest_main.h"
#include "ui/messagebox.h"

using kalvora::test::Names;

namespace {

void SelectRows(TForm1& form, const QList<int>& rows) {
    auto* selection = form.ListView1->selectionModel();
    selection->clearSelection();
    for (int row : rows) {
        selection->select(form.Domains->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QList<int> SelectedRows(const TForm1& form) {
    QList<int> rows;
    for (const QModelIndex& index : form.ListView1->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// An object whose event handler throws, to reach the application's general error report.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("disk on fire");
        }
        return QObject::event(event);
    }
};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        form_ = std::make_unique<TForm1>();
        form_->Timer1->stop();  // the version check is not the subject here
        tester_ = std::make_unique<QAbstractItemModelTester>(
            form_->Domains, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup() {
        tester_.reset();
        form_.reset();
    }

    void startsWithAnEmptyListReadyToCheck() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QCOMPARE(form_->windowTitle(), QStringLiteral("Zembrit Kalvora"));
        QCOMPARE(form_->CountText(), QStringLiteral("0 domain names"));
        QCOMPARE(form_->ActivityText(), QString());
        QCOMPARE(form_->Domains->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Domain Name"));
        QCOMPARE(form_->Domains->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Status"));
        // Both column headers and the longest status text show whole; names get the wider column.
        const QFontMetrics metrics = form_->ListView1->fontMetrics();
        const int nameWidth = form_->ListView1->columnWidth(0);
        const int statusWidth = form_->ListView1->columnWidth(1);
        QVERIFY(nameWidth > statusWidth);
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("Domain Name")) < nameWidth);
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("Not checked")) + 16 <
                statusWidth);  // with its picture
        // The entry panel reads as one line: label, box, button side by side, each text whole.
        QCOMPARE(kalvora::test::LayoutFault(*form_->Panel1,
                                            {form_->LabeledEdit1Label, form_->LabeledEdit1, form_->BitBtn1}),
                 QString());
        QCOMPARE(form_->ToolButton1->text(), QStringLiteral("Check All"));
        QCOMPARE(form_->ToolButton1ImageIndex(), 0);
        QVERIFY(form_->Timer1->interval() == 1000);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_->ListView1));
        QTest::keyClick(form_->ListView1, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_->LabeledEdit1));
        QTest::keyClick(form_->LabeledEdit1, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form_->BitBtn1));

        QStringList captions;
        for (QToolButton* button : form_->ToolBar1->findChildren<QToolButton*>()) {
            if (!button->text().isEmpty() && button->parent() == form_->ToolBar1) {
                captions << button->text();
            }
        }
        QCOMPARE(captions, (QStringList{"Check All", "Edit", "Domains by Char", "Domains by List",
                                        "Domains by Formula", "Across TLDs", "About"}));
        for (QToolButton* button : form_->ToolBar1->findChildren<QToolButton*>()) {
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width(),
                     qPrintable(button->text()));
        }
        QCOMPARE(form_->ToolButton11->menu(), form_->PopupMenu1);
        QCOMPARE(form_->ToolButton2->menu(), form_->PopupMenu2);

        // A screen reader finds the entry box by its label.
        QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(form_->LabeledEdit1);
        QVERIFY(entry != nullptr);
        QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Domain Name:"));
    }

    void editMenuListsTheListCommandsInOrder() {
        QStringList entries;
        for (QAction* action : form_->PopupMenu1->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(entries, (QStringList{"Delete Selected", "Delete Redundant Entries", "Delete All", "-",
                                       "Sort Entries", "-", "Check Selected", "Visit Selected...",
                                       "Whois Selected...", "Try in Other TLDs...", "-", "Save List...",
                                       "Open List...", "Export Results..."}));
    }

    void dropDownButtonOpensItsMenuFromTheBody() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QWidget* opened = nullptr;
        QTimer::singleShot(50, [&opened] {
            opened = QApplication::activePopupWidget();
            if (opened != nullptr) {
                opened->close();
            }
        });
        // A click on the body, left of the arrow.
        QTest::mouseClick(form_->ToolButton11, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(opened != nullptr);
        QCOMPARE(opened, static_cast<QWidget*>(form_->PopupMenu1));
    }

    void clientSizeFollowsTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("client");
        QTest::newRow("1024x768") << QSize(1024, 768) << QSize(768, 512);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(1080, 960);
        QTest::newRow("odd width drops the remainder") << QSize(1365, 768) << QSize(768, 682);
    }
    void clientSizeFollowsTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(QSize, client);
        QCOMPARE(TForm1::ClientSizeForScreen(screen), client);
    }

    void entryPanelFollowsTheWidth_data() {
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<int>("entryWidth");
        QTest::addColumn<int>("addLeft");
        QTest::newRow("688 wide") << 688 << 558 << 637;
        QTest::newRow("wide") << 1080 << 950 << 1029;
        QTest::newRow("narrower than 130") << 100 << 0 << 79;
    }
    void entryPanelFollowsTheWidth() {
        QFETCH(int, clientWidth);
        QFETCH(int, entryWidth);
        QFETCH(int, addLeft);
        form_->setMinimumSize(0, 0);
        form_->resize(clientWidth, 400);
        form_->FormResize();
        QCOMPARE(form_->LabeledEdit1->width(), entryWidth);
        QCOMPARE(form_->LabeledEdit1->x(), 77);
        QCOMPARE(form_->BitBtn1->x(), addLeft);
        QCOMPARE(form_->BitBtn1->size(), QSize(50, 22));
    }

    void addButtonAndEnterAppendTheTextUnchanged_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("plain") << Qt::KeyboardModifiers();
        QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
    void addButtonAndEnterAppendTheTextUnchanged() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        form_->LabeledEdit1->setText(QStringLiteral(" My Name "));
        QTest::keyClick(form_->LabeledEdit1, Qt::Key_Return, modifiers);
        QCOMPARE(form_->LabeledEdit1->text(), QStringLiteral(" My Name "));  // the text stays
        QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
        form_->LabeledEdit1->clear();
        QTest::keyClick(form_->LabeledEdit1, Qt::Key_Enter, modifiers);  // keypad Enter, empty text
        QTest::keyClick(form_->LabeledEdit1, Qt::Key_A, modifiers);      // any other key adds nothing
        QCOMPARE(Names(*form_), (QStringList{" My Name ", " My Name ", ""}));
        QCOMPARE(kalvora::StatusText(form_->DomainAt(2)->Status), "Not checked");
        QCOMPARE(form_->CountText(), QStringLiteral("3 domain names"));
    }

    void countTextFollowsEveryChange() {
        form_->AddDomain(QStringLiteral("a.com"));
        QCOMPARE(form_->CountText(), QStringLiteral("1 domain names"));
        form_->Domains->AddDomains({"b.com", "c.com", "d.com"});
        QCOMPARE(form_->CountText(), QStringLiteral("4 domain names"));
        form_->RemoveDomain(0);
        QCOMPARE(form_->CountText(), QStringLiteral("3 domain names"));
        form_->RemoveDomain(7);  // no such row: nothing happens
        QCOMPARE(form_->CountText(), QStringLiteral("3 domain names"));
        form_->DeleteAll1Click();
        QCOMPARE(form_->CountText(), QStringLiteral("0 domain names"));
        QCOMPARE(form_->DomainCount(), 0);
        form_->DeleteAll1Click();  // on an empty list: nothing changes
        QCOMPARE(form_->CountText(), QStringLiteral("0 domain names"));
    }

    void deleteRemovesOnlyTheSelectedRows_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("scattered") << QList<int>{0, 2, 4} << QStringList{"b", "d"};
        QTest::newRow("one block") << QList<int>{1, 2, 3} << QStringList{"a", "e"};
        QTest::newRow("none") << QList<int>{} << QStringList{"a", "b", "c", "d", "e"};
    }
    void deleteRemovesOnlyTheSelectedRows() {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, left);
        form_->Domains->AddDomains({"a", "b", "c", "d", "e"});
        SelectRows(*form_, selected);
        form_->ListView1->setFocus();
        QTest::keyClick(form_->ListView1, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(Names(*form_), left);
        QCOMPARE(form_->CountText(), QString::number(left.size()) + QStringLiteral(" domain names"));

        form_->Domains->AddDomains({"x", "y"});
        SelectRows(*form_, {form_->DomainCount() - 1});
        form_->Delete1Click();  // the menu entry does the same
        QCOMPARE(Names(*form_).last(), QStringLiteral("x"));
    }

    void removingScatteredRowsKeepsSelectionAndFocusOnTheRest() {
        form_->Domains->AddDomains({"a", "a", "b", "c", "b", "d"});
        form_->SetDomainStatus(3, kalvora::DomainStatus::Taken);
        SelectRows(*form_, {3, 5});
        form_->FocusDomain(5);
        kalvora::test::Messages log;
        form_->DeleteMultipleEntries1Click();
        QCOMPARE(Names(*form_), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(kalvora::StatusText(form_->DomainAt(2)->Status), "Registered");
        QCOMPARE(SelectedRows(*form_), (QList<int>{2, 3}));
        QCOMPARE(form_->ListView1->currentIndex().row(), 3);
        QCOMPARE(form_->CountText(), QStringLiteral("4 domain names"));
        QCOMPARE(log.records.size(), 1);
        QCOMPARE(log.records[0].text, QStringLiteral("2 redundant domain names are found and removed."));
        QCOMPARE(log.records[0].caption, QStringLiteral("Kalvora"));
        QCOMPARE(log.records[0].icon, QMessageBox::NoIcon);
        QCOMPARE(log.records[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        form_->DeleteMultipleEntries1Click();
        QCOMPARE(log.records[1].text, QStringLiteral("No redundant domain name is found."));
    }

    void sortKeepsStatusSelectionAndFocus() {
        form_->Domains->AddDomains({"B.com", "a.com", "C.com", "b.com"});
        form_->SetDomainStatus(0, kalvora::DomainStatus::Free);  // B.com
        SelectRows(*form_, {0, 3});                              // B.com, b.com
        form_->FocusDomain(2);                                   // C.com
        form_->SortEntries1Click();
        QCOMPARE(Names(*form_), (QStringList{"a.com", "b.com", "B.com", "C.com"}));
        QCOMPARE(kalvora::StatusText(form_->DomainAt(2)->Status), "EMPTY!");
        QCOMPARE(kalvora::StatusImage(form_->DomainAt(2)->Status), 2);
        QCOMPARE(SelectedRows(*form_), (QList<int>{1, 2}));
        QCOMPARE(form_->ListView1->currentIndex().row(), 3);
        form_->AddDomain(QStringLiteral("A.com"));  // the list does not stay sorted
        QCOMPARE(Names(*form_).last(), QStringLiteral("A.com"));
    }

    void editingANameInPlaceKeepsItsStatus() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->AddDomain(QStringLiteral("old.com"));
        form_->SetDomainStatus(0, kalvora::DomainStatus::Taken);
        const QModelIndex cell = form_->Domains->index(0, 0);
        form_->ListView1->setCurrentIndex(cell);
        form_->ListView1->edit(cell);
        auto* editor = form_->ListView1->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        editor->setText(QStringLiteral("new.com"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(Names(*form_), QStringList{"new.com"});
        QCOMPARE(kalvora::StatusText(form_->DomainAt(0)->Status), "Registered");
        QCOMPARE(kalvora::StatusImage(form_->DomainAt(0)->Status), 3);
        QCOMPARE(form_->DomainCount(), 1);  // Enter in the editor adds nothing
    }

    void statusColumnOnlyIsReadOnly() {
        form_->AddDomain(QStringLiteral("a.com"));
        QVERIFY(form_->Domains->flags(form_->Domains->index(0, 0)) & Qt::ItemIsEditable);
        QVERIFY(!(form_->Domains->flags(form_->Domains->index(0, 1)) & Qt::ItemIsEditable));
    }

    void selectedDomainIsTheFirstInListOrder() {
        form_->Domains->AddDomains({"a", "b", "c", "d"});
        QVERIFY(!form_->SelectedDomain().has_value());
        SelectRows(*form_, {3, 1});
        QCOMPARE(form_->SelectedDomain(), std::optional<int>(1));
    }

    void hotRowIsUnderlinedAndSelectedWhenThePointerRests() {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->Domains->AddDomains({"a.com", "b.com", "c.com"});
        const QRect second = form_->ListView1->visualRect(form_->Domains->index(1, 0));
        QTest::mouseMove(form_->ListView1->viewport(), second.center());
        QTRY_COMPARE(form_->Domains->HotRow(), 1);
        QCOMPARE(form_->ListView1->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTRY_COMPARE(SelectedRows(*form_), QList<int>{1});
    }

    void exceptionInAHandlerReachesTheErrorReport() {
        kalvora::test::Messages log;
        ThrowingObject thrower;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(log.records.size(), 1);
        QCOMPARE(log.records[0].caption, QStringLiteral("Kalvora"));
        QCOMPARE(log.records[0].text, QStringLiteral("disk on fire"));
        QCOMPARE(log.records[0].icon, QMessageBox::Critical);
        // The program carries on.
        form_->AddDomain(QStringLiteral("still.com"));
        QCOMPARE(form_->CountText(), QStringLiteral("1 domain names"));
    }

private:
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

KALVORA_QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
