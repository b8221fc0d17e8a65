// The main window: layout, sizing, list editing and duplicate removal.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "app/domaintablemodel.h"
#include "app/keycodes.h"
#include "app/labelholder.h"
#include "app/runprogressbar.h"
#include "config/kalvora_config.h"
#include "model/redundant.h"
#include "ui/dialogparts.h"
#include "ui/listdelegate.h"
#include "ui/messagebox.h"
#include "ui/text.h"

namespace {

// The tool bar's pictures, by index: 0 globe, 1 letter A, 2 book, 3 pencil, 4 star, 5 form with a gear,
// 6 coloured ball, 7 globe with name tags.
constexpr std::array<const char*, 8> kToolBarImages = {
    ":/icons/tb-globe.svg", ":/icons/tb-letter-a.svg",  ":/icons/tb-book.svg", ":/icons/tb-pencil.svg",
    ":/icons/tb-star.svg",  ":/icons/tb-form-gear.svg", ":/icons/tb-ball.svg", ":/icons/tb-tlds.svg"};

QIcon ToolBarImage(int index) {
    return QIcon(QString::fromLatin1(kToolBarImages.at(static_cast<std::size_t>(index))));
}

constexpr int kToolBarHeight = 57;
constexpr int kToolButtonWidth = 103;
constexpr int kToolButtonHeight = 52;
constexpr int kPanelHeight = 30;
constexpr int kStatusBarHeight = 19;
constexpr int kEntryLeft = 77;
constexpr int kEntryTop = 6;
constexpr int kEntryHeight = 21;
constexpr int kAddButtonWidth = 50;
constexpr int kAddButtonHeight = 22;

QString CountTextFor(long long rows) {
    return QString::number(rows) + QStringLiteral(" domain names");
}

}  // namespace

const QString TForm1::kCaption = kalvora::ui::FromUtf8(kalvora::config::kMakerName) + QLatin1Char(' ') +
                                 kalvora::ui::FromUtf8(kalvora::config::kProductName);

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(kCaption);
    setFont(kalvora::ui::LayoutFont());

    BuildMenus();
    BuildToolBar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    BuildEntryPanel();
    BuildList();
    layout->addWidget(Panel1);
    layout->addWidget(ListView1, 1);
    BuildStatusBar();

    setTabOrder(ListView1, LabeledEdit1);
    setTabOrder(LabeledEdit1, BitBtn1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    hoverTimer_ = new QTimer(this);
    hoverTimer_->setSingleShot(true);
    hoverTimer_->setInterval(kHoverSelectMs);

    CheckAllRun = new kalvora::CheckRun(
        *Domains,
        [this](int position) {
            RunProgressBar1->ShowLatest();
            Check(position);
        },
        this);

    ConnectHandlers();
    Timer1->start();
    FormCreate();
}

TForm1::~TForm1() = default;

// --- layout ------------------------------------------------------------------------------------------

void TForm1::BuildMenus() {
    PopupMenu1 = new QMenu(this);
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete Selected"));
    DeleteMultipleEntries1 = PopupMenu1->addAction(QStringLiteral("Delete Redundant Entries"));
    DeleteAll1 = PopupMenu1->addAction(QStringLiteral("Delete All"));
    PopupMenu1->addSeparator();  // N1
    SortEntries1 = PopupMenu1->addAction(QStringLiteral("Sort Entries"));
    PopupMenu1->addSeparator();  // N2
    CheckSelected1 = PopupMenu1->addAction(QIcon(QStringLiteral(":/icons/li-question.svg")),
                                           QStringLiteral("Check Selected"));
    VisitWebSite1 = PopupMenu1->addAction(QStringLiteral("Visit Selected..."));
    Whois1 = PopupMenu1->addAction(QStringLiteral("Whois Selected..."));
    TryInOtherTlds1 = PopupMenu1->addAction(QStringLiteral("Try in Other TLDs..."));
    PopupMenu1->addSeparator();
    SaveList1 = PopupMenu1->addAction(QStringLiteral("Save List..."));
    OpenList1 = PopupMenu1->addAction(QStringLiteral("Open List..."));
    ExportResults1 = PopupMenu1->addAction(QStringLiteral("Export Results..."));

    PopupMenu2 = new QMenu(this);
    Insert2CharDomainNames1 = PopupMenu2->addAction(QStringLiteral("Insert 2-Char Domain Names"));
    Insert3CharDomainNames1 = PopupMenu2->addMenu(QStringLiteral("Insert 3-Char Domain Names"));
    Beginninginconstant2 = Insert3CharDomainNames1->addAction(QStringLiteral("Beginning is constant..."));
    Endisconstant2 = Insert3CharDomainNames1->addAction(QStringLiteral("End is constant..."));
    Insert4CharDomainNames1 = PopupMenu2->addMenu(QStringLiteral("Insert 4-Char Domain Names"));
    Beginninginconstant1 = Insert4CharDomainNames1->addAction(QStringLiteral("Beginning is constant..."));
    Endisconstant1 = Insert4CharDomainNames1->addAction(QStringLiteral("End is constant..."));
    InsertCharDomainNames1 = PopupMenu2->addMenu(QStringLiteral("Insert *-Char Domain Names"));
    Beginninginconstant3 = InsertCharDomainNames1->addAction(QStringLiteral("Beginning is constant..."));
    Endisconstant3 = InsertCharDomainNames1->addAction(QStringLiteral("End is constant..."));
}

void TForm1::BuildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setFixedHeight(kToolBarHeight);
    ToolBar1->setStyleSheet(QStringLiteral(
        "QToolBar#ToolBar1 { border: none; spacing: 0px; padding: 2px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #d9dde4); }"));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    auto makeButton = [this](const QString& caption, int image, QMenu* menu) {
        auto* button = new QToolButton(ToolBar1);
        button->setText(caption);
        button->setIcon(ToolBarImage(image));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        int width = kToolButtonWidth;
        if (menu != nullptr) {
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
            width += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
        }
        // Never cut a caption short: a face wider than the standard width widens the button instead.
        button->setFixedSize(std::max(width, button->sizeHint().width()), kToolButtonHeight);
        ToolBar1->addWidget(button);
        return button;
    };
    ToolButton1 = makeButton(kCheckAllCaption, 0, nullptr);
    ToolBar1->addSeparator();  // ToolButton6
    ToolButton11 = makeButton(QStringLiteral("Edit"), 5, PopupMenu1);
    ToolBar1->addSeparator();  // ToolButton10
    ToolButton2 = makeButton(QStringLiteral("Domains by Char"), 1, PopupMenu2);
    ToolBar1->addSeparator();  // ToolButton7
    ToolButton3 = makeButton(QStringLiteral("Domains by List"), 2, nullptr);
    ToolBar1->addSeparator();  // ToolButton8
    ToolButton4 = makeButton(QStringLiteral("Domains by Formula"), 3, nullptr);
    ToolBar1->addSeparator();
    ToolButton12 = makeButton(QStringLiteral("Across TLDs"), 7, nullptr);
    ToolBar1->addSeparator();  // ToolButton9
    ToolButton5 = makeButton(QStringLiteral("About"), 4, nullptr);
}

void TForm1::BuildEntryPanel() {
    Panel1 = new QWidget(centralWidget());
    Panel1->setFixedHeight(kPanelHeight);
    LabeledEdit1Label = new QLabel(QStringLiteral("Domain Name:"), Panel1);
    LabeledEdit1 = new QLineEdit(kExampleName, Panel1);
    LabeledEdit1Label->setBuddy(LabeledEdit1);
    LabeledEdit1Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabeledEdit1Label->setGeometry(0, kEntryTop, kEntryLeft - 4, kEntryHeight);
    LabeledEdit1->setGeometry(kEntryLeft, kEntryTop, 0, kEntryHeight);
    BitBtn1 = new QPushButton(QStringLiteral("Add"), Panel1);
    BitBtn1->setGeometry(kEntryLeft + 2, kEntryTop, kAddButtonWidth, kAddButtonHeight);
    BitBtn1->setAutoDefault(false);
}

void TForm1::BuildList() {
    ListView1 = new QTreeView(centralWidget());
    Domains = new kalvora::DomainTableModel(this);
    ListView1->setModel(Domains);
    ListView1->setItemDelegate(new kalvora::ui::GridHotTrackDelegate(ListView1));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setMouseTracking(true);
    ListView1->viewport()->setAttribute(Qt::WA_Hover);  // the delegate underlines the hovered row
    ListView1->header()->setSectionsMovable(true);
    ListView1->header()->setStretchLastSection(false);
    // The selection is hidden while the list does not have the focus.
    QPalette palette = ListView1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    ListView1->setPalette(palette);
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
}

void TForm1::BuildStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setFixedHeight(kStatusBarHeight);
    setStatusBar(StatusBar1);
    StatusPanel0 = new QLabel(CountTextFor(0), StatusBar1);
    StatusPanel0->setFixedWidth(130);
    StatusPanel1 = new QLabel;
    // The activity text changes twice per check: its length must not relayout the status bar, nor
    // repaint the whole bar (see LabelHolder).
    auto* activity = new kalvora::LabelHolder(StatusPanel1, StatusBar1);
    activity->setMinimumWidth(200);
    activity->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(activity, 1);
    RunProgressBar1 = new kalvora::RunProgressBar(StatusBar1);
    RunProgressBar1->setMaximumHeight(kStatusBarHeight - 4);  // inside the bar's frame
    StatusBar1->addPermanentWidget(RunProgressBar1);
}

void TForm1::ConnectHandlers() {
    connect(ToolButton1, &QToolButton::clicked, this, &TForm1::ToolButton1Click);
    connect(ToolButton11, &QToolButton::clicked, this, &TForm1::ToolButton11Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TForm1::ToolButton2Click);
    connect(ToolButton3, &QToolButton::clicked, this, &TForm1::ToolButton3Click);
    connect(ToolButton4, &QToolButton::clicked, this, &TForm1::ToolButton4Click);
    connect(ToolButton5, &QToolButton::clicked, this, &TForm1::ToolButton5Click);
    connect(ToolButton12, &QToolButton::clicked, this, &TForm1::ToolButton12Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    LabeledEdit1->installEventFilter(this);

    connect(Delete1, &QAction::triggered, this, &TForm1::Delete1Click);
    connect(DeleteMultipleEntries1, &QAction::triggered, this, &TForm1::DeleteMultipleEntries1Click);
    connect(DeleteAll1, &QAction::triggered, this, &TForm1::DeleteAll1Click);
    connect(SortEntries1, &QAction::triggered, this, &TForm1::SortEntries1Click);
    connect(CheckSelected1, &QAction::triggered, this, &TForm1::CheckSelected1Click);
    connect(VisitWebSite1, &QAction::triggered, this, &TForm1::VisitWebSite1Click);
    connect(Whois1, &QAction::triggered, this, &TForm1::Whois1Click);
    connect(TryInOtherTlds1, &QAction::triggered, this, &TForm1::TryInOtherTlds1Click);
    connect(SaveList1, &QAction::triggered, this, &TForm1::SaveList1Click);
    connect(OpenList1, &QAction::triggered, this, &TForm1::OpenList1Click);
    connect(ExportResults1, &QAction::triggered, this, &TForm1::ExportResults1Click);

    connect(Insert2CharDomainNames1, &QAction::triggered, this, &TForm1::Insert2CharDomainNames1Click);
    connect(Beginninginconstant2, &QAction::triggered, this, &TForm1::Beginninginconstant2Click);
    connect(Endisconstant2, &QAction::triggered, this, &TForm1::Endisconstant2Click);
    connect(Beginninginconstant1, &QAction::triggered, this, &TForm1::Beginninginconstant1Click);
    connect(Endisconstant1, &QAction::triggered, this, &TForm1::Endisconstant1Click);
    connect(Beginninginconstant3, &QAction::triggered, this, &TForm1::Beginninginconstant3Click);
    connect(Endisconstant3, &QAction::triggered, this, &TForm1::Endisconstant3Click);

    connect(ListView1, &QTreeView::customContextMenuRequested, this, [this](const QPoint& position) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(position));
    });
    connect(Domains, &QAbstractItemModel::rowsInserted, this, &TForm1::ListView1Insert);
    connect(Domains, &kalvora::DomainTableModel::domainsAboutToBeRemoved, this, &TForm1::ListView1Deletion);
    connect(CheckAllRun, &kalvora::CheckRun::stateChanged, this, &TForm1::ShowCheckRunState);
    connect(CheckAllRun, &kalvora::CheckRun::progressed, RunProgressBar1,
            &kalvora::RunProgressBar::RowsPassed);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(hoverTimer_, &QTimer::timeout, this, &TForm1::HoverTimeout);
}

// --- sizing ------------------------------------------------------------------------------------------

void TForm1::FormCreate() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    resize(ClientSizeForScreen(screen->size()));
}

QSize TForm1::ClientSizeForScreen(const QSize& screen) {
    // Width from the screen's height, height from half its width: the window is laid out for that.
    return {screen.height(), screen.width() / 2};
}

void TForm1::FormResize() {
    const int entryWidth = std::max(0, width() - 130);
    LabeledEdit1->setGeometry(kEntryLeft, kEntryTop, entryWidth, kEntryHeight);
    BitBtn1->move(LabeledEdit1->x() + entryWidth + 2, kEntryTop);
}

void TForm1::FormShow() {
    ListView1->setColumnWidth(kalvora::DomainTableModel::NameColumn, 200);
    ListView1->setColumnWidth(kalvora::DomainTableModel::StatusColumn, 100);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormShow();
    ListView1->setFocus();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept();
}

// --- drop-down buttons ---------------------------------------------------------------------------------

void TForm1::ToolButton11Click() {
    ToolButton11->showMenu();
}
void TForm1::ToolButton2Click() {
    ToolButton2->showMenu();
}

void TForm1::SetToolButton1Face(const QString& caption, int imageIndex) {
    ToolButton1->setText(caption);
    ToolButton1->setIcon(ToolBarImage(imageIndex));
    toolButton1ImageIndex_ = imageIndex;
}

// --- keys and the mouse ---------------------------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == LabeledEdit1) {
            LabeledEdit1KeyDown(kalvora::VirtualKeyCode(*key), key->modifiers());
        } else if (watched == ListView1) {
            ListView1KeyDown(kalvora::VirtualKeyCode(*key), key->modifiers());
        }
        return false;  // the control still gets the key
    }
    if (watched == ListView1->viewport()) {
        switch (event->type()) {
            case QEvent::MouseMove:
                ListViewMouseMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
                break;
            case QEvent::Leave:
                hoverTimer_->stop();
                Domains->SetHotRow(-1);
                ListView1->viewport()->unsetCursor();
                break;
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::ListViewMouseMoved(const QPoint& position) {
    const int row = ListView1->indexAt(position).row();
    if (row == Domains->HotRow()) {
        return;
    }
    Domains->SetHotRow(row);
    if (row >= 0) {
        ListView1->viewport()->setCursor(Qt::PointingHandCursor);
        hoverTimer_->start();
    } else {
        ListView1->viewport()->unsetCursor();
        hoverTimer_->stop();
    }
}

void TForm1::HoverTimeout() {
    const int row = Domains->HotRow();
    const QWidget* focus = QApplication::focusWidget();
    const bool editing = focus != nullptr && focus != ListView1 && ListView1->isAncestorOf(focus);
    if (row < 0 || row >= DomainCount() || QGuiApplication::mouseButtons() != Qt::NoButton || editing) {
        return;
    }
    ListView1->selectionModel()->setCurrentIndex(
        Domains->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// --- the domain list
// ----------------------------------------------------------------------------------------

kalvora::RowId TForm1::AddDomain(const QString& name) {
    return Domains->AddDomain(name);
}

int TForm1::DomainCount() const {
    return Domains->rowCount();
}

const kalvora::DomainEntry* TForm1::DomainAt(int position) const {
    return position < 0 ? nullptr : Domains->List().DomainAt(static_cast<std::size_t>(position));
}

void TForm1::SetDomainStatus(int position, kalvora::DomainStatus status) {
    Domains->SetDomainStatus(position, status);
}

std::optional<int> TForm1::SelectedDomain() const {
    std::optional<int> first;
    for (const QItemSelectionRange& range : ListView1->selectionModel()->selection()) {
        if (!first || range.top() < *first) {
            first = range.top();
        }
    }
    return first;
}

void TForm1::FocusDomain(int position) {
    // Only the mark moves: the view does not scroll to it (a check run would otherwise scroll and
    // repaint the whole list once per row).
    const bool autoScroll = ListView1->hasAutoScroll();
    ListView1->setAutoScroll(false);
    ListView1->selectionModel()->setCurrentIndex(Domains->index(position, 0), QItemSelectionModel::NoUpdate);
    ListView1->setAutoScroll(autoScroll);
}

void TForm1::RemoveDomain(int position) {
    Domains->RemoveDomain(position);
}

void TForm1::RemoveSelectedDomains() {
    const QItemSelection selection = ListView1->selectionModel()->selection();
    if (selection.isEmpty()) {
        return;
    }
    std::vector<bool> remove(static_cast<std::size_t>(DomainCount()), false);
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            remove[static_cast<std::size_t>(row)] = true;
        }
    }
    ListView1->setUpdatesEnabled(false);
    Domains->RemoveMarked(remove);
    ListView1->setUpdatesEnabled(true);
}

void TForm1::RemoveAllDomains() {
    ListView1->setUpdatesEnabled(false);
    Domains->RemoveAllDomains();
    ListView1->setUpdatesEnabled(true);
}

void TForm1::SortDomains() {
    Domains->SortDomains();
}

// --- status bar
// -----------------------------------------------------------------------------------------------

QString TForm1::CountText() const {
    return StatusPanel0->text();
}
QString TForm1::ActivityText() const {
    return activityText_;
}
void TForm1::SetActivityText(const QString& text) {
    activityText_ = text;
    StatusPanel1->setText(text);
}
void TForm1::NoteActivityText(const QString& text) {
    activityText_ = text;
}
void TForm1::ShowActivityText(ActivityPicture when) {
    if (StatusPanel1->text() == activityText_) {
        return;
    }
    StatusPanel1->setText(activityText_);
    if (when == ActivityPicture::Now) {
        StatusPanel1->repaint();
    }
}

void TForm1::ProcessMessages() {
    QCoreApplication::processEvents();
}

// --- list editing handlers
// ---------------------------------------------------------------------------------------

void TForm1::BitBtn1Click() {
    AddDomain(LabeledEdit1->text());
}

void TForm1::LabeledEdit1KeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
    if (key == kalvora::kVkReturn) {
        AddDomain(LabeledEdit1->text());
    }
}

void TForm1::ListView1KeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
    if (key == kalvora::kVkDelete) {
        RemoveSelectedDomains();
    }
}

void TForm1::Delete1Click() {
    RemoveSelectedDomains();
}
void TForm1::DeleteAll1Click() {
    RemoveAllDomains();
}
void TForm1::SortEntries1Click() {
    SortDomains();
}

void TForm1::ListView1Insert() {
    StatusPanel0->setText(CountTextFor(DomainCount()));
}

void TForm1::ListView1Deletion(int rowsGoing) {
    StatusPanel0->setText(CountTextFor(DomainCount() - rowsGoing));
}

void TForm1::DeleteMultipleEntries1Click() {
    const long long removed = Domains->RemoveMarked(kalvora::FindRedundantRows(Domains->List()));
    kalvora::ui::ShowMessage(this, QString::fromStdString(kalvora::RedundantRemovalMessage(removed)));
}
