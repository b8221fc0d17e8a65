// The About window: layout, the two link looks under mouse moves, link clicks and closing.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/about.h"
#include "tests/support/layout_checks.h"
#include "ui/dialogparts.h"

namespace {

// The links the opener hands over; the main window builds them from the service's addresses.
const TAboutBox::Links kLinks{QStringLiteral("127.0.0.1:8642"), QStringLiteral("http://127.0.0.1:8642/"),
                              QStringLiteral("info@kalvora.example"),
                              QStringLiteral("mailto:info@kalvora.example")};

bool IsLit(const QLabel* link) {
    return link->palette().color(QPalette::WindowText) == QColor(255, 0, 0) && link->font().underline();
}

bool IsPlain(const QLabel* link) {
    return link->palette().color(QPalette::WindowText) == QColor(0, 0, 255) && !link->font().underline();
}

// Where to put the mouse for one step of a move sequence, in the window's coordinates.
QPoint SpotOf(const TAboutBox& box, const QString& where) {
    if (where == "surface")
        return {200, 100};  // empty window area
    if (where == "bevel")
        return box.Bevel1->pos() + QPoint(0, 17);  // the frame's left edge, not the icon
    auto* widget = box.findChild<QWidget*>(where);
    Q_ASSERT(widget);
    return widget->geometry().center();
}

}  // namespace

class TestAbout : public QObject {
    Q_OBJECT

private:
    QStringList opened_;
    std::unique_ptr<TAboutBox> MakeShownBox() {
        auto box =
            std::make_unique<TAboutBox>(nullptr, kLinks, [this](const QString& url) { opened_ << url; });
        // Give each control its name so the tables below can refer to it.
        const std::pair<QWidget*, const char*> names[] = {
            {box->Image1, "Image1"}, {box->Label1, "Label1"}, {box->Label2, "Label2"},
            {box->Label3, "Label3"}, {box->Label4, "Label4"}, {box->Label5, "Label5"},
            {box->Label6, "Label6"}, {box->Label7, "Label7"}, {box->BitBtn1, "BitBtn1"}};
        for (const auto& [widget, name] : names)
            widget->setObjectName(name);
        box->show();
        if (!QTest::qWaitForWindowExposed(box.get()))
            return nullptr;
        return box;
    }

private Q_SLOTS:
    void initTestCase() { kalvora::ui::SubstituteLayoutFonts(); }  // the program's faces
    void init() { opened_.clear(); }

    // What the window says and how it reads: every text whole, nothing over anything else, each
    // link on the line of its caption, the icon inside its frame, OK the default button.
    void textsAndLayout() {
        TAboutBox box(nullptr, kLinks, [](const QString&) {});
        QCOMPARE(box.windowTitle(), QStringLiteral("About Kalvora"));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QVERIFY(box.testAttribute(Qt::WA_DeleteOnClose));
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));

        QVERIFY(box.Bevel1->geometry().contains(box.Image1->geometry()));
        QVERIFY(!box.Image1->pixmap().isNull());
        QCOMPARE(box.BitBtn1->text(), QStringLiteral("&OK"));
        QVERIFY(box.BitBtn1->isDefault());

        const QString host = kLinks.webSite;
        const QString mail = kLinks.email;
        const struct {
            QLabel* label;
            QString text;
        } labels[] = {
            {box.Label1, "Zembrit Software"},
            {box.Label2, "Kalvora 1.00"},
            {box.Label3, "Copyright (c) 2026 Zembrit"},
            {box.Label4, "Web Site:"},
            {box.Label5, host},
            {box.Label6, "E-mail:"},
            {box.Label7, mail},
        };
        for (const auto& [label, text] : labels) {
            QCOMPARE(label->text(), text);
        }
        QCOMPARE(kalvora::test::LayoutFault(box, {box.Bevel1, box.Label1, box.Label2, box.Label3, box.Label4,
                                                  box.Label5, box.Label6, box.Label7, box.BitBtn1}),
                 QString());
        QCOMPARE(box.Label5->y(), box.Label4->y());
        QCOMPARE(box.Label7->y(), box.Label6->y());
        QCOMPARE(box.Label5->toolTip(), kLinks.webSiteUrl);
        QCOMPARE(box.Label7->toolTip(), "Mailto " + mail);
        for (QLabel* link : {box.Label5, box.Label7}) {
            QVERIFY(IsPlain(link));
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    void mouseMovesLightTheLinks_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<bool>("webLit");
        QTest::addColumn<bool>("mailLit");
        QTest::newRow("onto the web link") << QStringList{"Label5"} << true << false;
        QTest::newRow("onto the mail link") << QStringList{"Label7"} << false << true;
        QTest::newRow("web link straight to mail link") << QStringList{"Label5", "Label7"} << false << true;
        QTest::newRow("mail link straight to web link") << QStringList{"Label7", "Label5"} << true << false;
        for (const char* reset :
             {"surface", "Image1", "Label1", "Label2", "Label3", "Label4", "Label6", "BitBtn1"}) {
            QTest::addRow("web link then %s resets", reset) << QStringList{"Label5", reset} << false << false;
            QTest::addRow("mail link then %s resets", reset)
                << QStringList{"Label7", reset} << false << false;
        }
        QTest::newRow("icon frame keeps the web link lit") << QStringList{"Label5", "bevel"} << true << false;
        QTest::newRow("icon frame keeps the mail link lit")
            << QStringList{"Label7", "bevel"} << false << true;
        QTest::newRow("icon frame leaves plain links plain") << QStringList{"bevel"} << false << false;
    }

    void mouseMovesLightTheLinks() {
        QFETCH(QStringList, path);
        QFETCH(bool, webLit);
        QFETCH(bool, mailLit);
        auto box = MakeShownBox();
        QVERIFY(box);
        for (const QString& where : path)
            QTest::mouseMove(box.get(), SpotOf(*box, where));
        QCOMPARE(IsLit(box->Label5), webLit);
        QCOMPARE(IsPlain(box->Label5), !webLit);
        QCOMPARE(IsLit(box->Label7), mailLit);
        QCOMPARE(IsPlain(box->Label7), !mailLit);
    }

    void clickingALinkOpensItAndKeepsTheWindow() {
        auto box = MakeShownBox();
        QVERIFY(box);
        QTest::mouseMove(box.get(), SpotOf(*box, "Label5"));
        QTest::mouseClick(box->Label5, Qt::LeftButton, {}, box->Label5->rect().center());
        QTest::mouseMove(box.get(), SpotOf(*box, "Label7"));
        QTest::mouseClick(box->Label7, Qt::LeftButton, {}, box->Label7->rect().center());
        QCOMPARE(opened_, (QStringList{kLinks.webSiteUrl, kLinks.mailtoUrl}));
        QVERIFY(box->isVisible());
        QVERIFY(IsLit(box->Label7));
        // A right click opens nothing.
        QTest::mouseClick(box->Label5, Qt::RightButton, {}, box->Label5->rect().center());
        QCOMPARE(opened_.size(), 2);
    }

    void okOrEnterClosesAndDestroys_data() {
        QTest::addColumn<bool>("useEnter");
        QTest::newRow("OK button") << false;
        QTest::newRow("Enter") << true;
    }

    void okOrEnterClosesAndDestroys() {
        QFETCH(bool, useEnter);
        QPointer<TAboutBox> box = MakeShownBox().release();
        QVERIFY(box);
        QSignalSpy finished(box.data(), &QDialog::finished);
        if (useEnter) {
            QTest::keyClick(box.data(), Qt::Key_Return);
        } else {
            QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QTRY_VERIFY(box.isNull());
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
