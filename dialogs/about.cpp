#include "dialogs/about.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <utility>

#include "config/kalvora_config.h"
#include "ui/text.h"

namespace {

constexpr int kClientWidth = 234;
constexpr int kClientHeight = 161;

const QColor kPlainColour(0, 0, 255);
const QColor kLitColour(255, 0, 0);

void SetLinkLook(QLabel* link, bool lit) {
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, lit ? kLitColour : kPlainColour);
    link->setPalette(palette);
    QFont font = link->font();
    font.setUnderline(lit);
    link->setFont(font);
}

}  // namespace

const QString TAboutBox::kCaption =
    QStringLiteral("About ") + kalvora::ui::FromUtf8(kalvora::config::kProductName);
const QString TAboutBox::kMakerText = kalvora::ui::FromUtf8(kalvora::config::kMakerFullName);
const QString TAboutBox::kVersionText = kalvora::ui::FromUtf8(kalvora::config::kProductName) +
                                        QLatin1Char(' ') + kalvora::ui::FromUtf8(kalvora::config::kVersion);
const QString TAboutBox::kCopyrightText =
    QStringLiteral("Copyright (c) ") + kalvora::ui::FromUtf8(kalvora::config::kCopyrightYear) +
    QLatin1Char(' ') + kalvora::ui::FromUtf8(kalvora::config::kMakerName);

TAboutBox::TAboutBox(QWidget* parent, Links links, UrlOpener openUrl)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      links_(std::move(links)),
      openUrl_(std::move(openUrl)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    setModal(true);
    // 8 points at 96 dots per inch; the layout's pixel places assume a narrow sans serif face.
    QFont dialogFont;
    dialogFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                            QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                            QStringLiteral("DejaVu Sans Condensed")});
    dialogFont.setStyleHint(QFont::SansSerif);
    dialogFont.setPixelSize(11);
    setFont(dialogFont);
    setFixedSize(kClientWidth, kClientHeight);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->setLineWidth(1);
    Bevel1->setGeometry(10, 10, 34, 34);

    Image1 = new QLabel(this);
    Image1->setGeometry(11, 11, 32, 32);

    Label1 = AddLabel(kMakerText, 55, 8);
    Label2 = AddLabel(kVersionText, 55, 24);
    Label3 = AddLabel(kCopyrightText, 55, 40);
    Label4 = AddLabel(QStringLiteral("Web Site:"), 55, 64);
    Label5 = AddLink(links_.webSite, links_.webSiteUrl, 108, 64);
    Label6 = AddLabel(QStringLiteral("E-mail:"), 55, 80);
    Label7 = AddLink(links_.email, QStringLiteral("Mailto ") + links_.email, 108, 80);

    BitBtn1 = new QPushButton(QIcon(QStringLiteral(":/icons/btn-ok.svg")), QStringLiteral("&OK"), this);
    BitBtn1->setGeometry(55, 128, 106, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // Mouse moves over the window's surface and over these controls set the links' looks. The frame
    // around the icon gets no mouse tracking: plain moves over it are dropped, so they change nothing.
    RouteMouseMoves(this, &TAboutBox::FormMouseMove);
    for (QWidget* resets :
         std::initializer_list<QWidget*>{Image1, Label1, Label2, Label3, Label4, Label6, BitBtn1}) {
        RouteMouseMoves(resets, &TAboutBox::FormMouseMove);
    }
    RouteMouseMoves(Label5, &TAboutBox::Label5MouseMove);
    RouteMouseMoves(Label7, &TAboutBox::Label7MouseMove);

    // Centred on the screen, not on the main window.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    FormCreate();
}

QLabel* TAboutBox::AddLabel(const QString& text, int left, int top) {
    auto* label = new QLabel(text, this);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel* TAboutBox::AddLink(const QString& text, const QString& toolTip, int left, int top) {
    QLabel* link = AddLabel(text, left, top);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(toolTip);
    SetLinkLook(link, false);
    link->adjustSize();
    return link;
}

void TAboutBox::RouteMouseMoves(QWidget* widget, void (TAboutBox::*onMove)()) {
    // Without tracking a plain move (no button held) would pass this widget by and reach its parent.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    moveRoutes_.insert(widget, onMove);
}

void TAboutBox::FormCreate() {
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/app-globe.svg")).pixmap(32, 32));
}

void TAboutBox::Label5MouseMove() {
    SetLinkLook(Label5, true);
    SetLinkLook(Label7, false);
}

void TAboutBox::Label7MouseMove() {
    SetLinkLook(Label7, true);
    SetLinkLook(Label5, false);
}

void TAboutBox::FormMouseMove() {
    SetLinkLook(Label5, false);
    SetLinkLook(Label7, false);
}

void TAboutBox::Label5Click() {
    openUrl_(links_.webSiteUrl);
}

void TAboutBox::Label7Click() {
    openUrl_(links_.mailtoUrl);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto route = moveRoutes_.constFind(watched);
        if (route != moveRoutes_.cend()) {
            (this->**route)();
            if (watched == this || watched == BitBtn1) {
                return false;  // the window and the button still see their moves (hover)
            }
            // Handled: an ignored move would travel on to the window's surface and reset the links.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label5 || watched == Label7)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* link = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton && link->rect().contains(mouse->position().toPoint())) {
            watched == Label5 ? Label5Click() : Label7Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
