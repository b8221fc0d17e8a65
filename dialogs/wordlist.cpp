#include "dialogs/wordlist.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/extensionbox.h"
#include "dialogs/wordlist_model.h"
#include "model/wordimport/wordfile.h"
#include "ui/busycursor.h"
#include "ui/dialogparts.h"
#include "ui/listdelegate.h"
#include "ui/text.h"

namespace {

QString ChooseWithFileDialog(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // a typed name need not exist; opening it then fails
    dialog.setNameFilters({TForm2::kTextFilesFilter, TForm2::kAllFilesFilter});
    dialog.selectNameFilter(TForm2::kTextFilesFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

TForm2::FileChooser& Chooser() {
    static TForm2::FileChooser chooser;
    return chooser;
}

}  // namespace

void TForm2::SetFileChooser(FileChooser chooser) {
    Chooser() = std::move(chooser);
}

TForm2::TForm2(QWidget* parent, AddDomainsFunction addDomains)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      addDomains_(std::move(addDomains)) {
    setWindowTitle(QStringLiteral("Domain List"));
    setFont(kalvora::ui::LayoutFont());
    resize(482, 333);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildTopPanel();
    BuildList();
    BuildBottomPanel();
    layout->addWidget(Panel1);
    layout->addWidget(ListView1, 1);
    layout->addWidget(Panel2);
}

void TForm2::BuildTopPanel() {
    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(35);

    BitBtn1 = new QPushButton(QIcon(QStringLiteral(":/icons/btn-folder.svg")),
                              QStringLiteral("Grab Text File"), Panel1);
    BitBtn1->setIconSize(QSize(16, 16));
    BitBtn1->setGeometry(5, 4, 105, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);

    Label1 = new QLabel(QStringLiteral("Domain Extension:"), Panel1);
    Label1->move(144, 12);
    Label1->adjustSize();

    ComboBox1 = MakeExtensionBox(Panel1, QRect(239, 8, 82, 21));
}

void TForm2::BuildList() {
    Words = new kalvora::WordListModel(this);
    ListView1 = new QTreeView(this);
    ListView1->setModel(Words);
    ListView1->setItemDelegate(new kalvora::ui::GridHotTrackDelegate(ListView1));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    ListView1->header()->setStretchLastSection(false);

    // Hot tracking: the row under the mouse is underlined and shows a hand.
    ListView1->setMouseTracking(true);
    ListView1->viewport()->setAttribute(Qt::WA_Hover);
    connect(ListView1, &QAbstractItemView::entered, this,
            [this] { ListView1->viewport()->setCursor(Qt::PointingHandCursor); });
    connect(ListView1, &QAbstractItemView::viewportEntered, this,
            [this] { ListView1->viewport()->unsetCursor(); });

    PopupMenu1 = new QMenu(this);
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete Selected"));
    connect(Delete1, &QAction::triggered, this, &TForm2::Delete1Click);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });
}

void TForm2::BuildBottomPanel() {
    Panel2 = new QFrame(this);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);
    Panel2->setFixedHeight(35);

    BitBtn2 = kalvora::ui::MakeActionButton(Panel2, QStringLiteral("Insert"), QRect(8, 6, 75, 25));
    BitBtn2->setIconSize(QSize(18, 18));
    connect(BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);

    BitBtn3 = kalvora::ui::MakeCancelButton(Panel2, this, QRect(89, 6, 75, 25));
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        move(screen()->geometry().center() - rect().center());
        FormShow();
    }
}

void TForm2::FormShow() {
    ListView1->setColumnWidth(0, kColumnWidth);
}

void TForm2::BitBtn1Click() {
    const FileChooser& chooser = Chooser();
    const QString chosen = chooser ? chooser(this) : ChooseWithFileDialog(this);
    if (chosen.isEmpty()) {
        return;
    }
    const QString path = QFileInfo(chosen).absoluteFilePath();
    QStringList rows;
    {
        const kalvora::ui::BusyCursor busy;
        const kalvora::NameList names = kalvora::WordListNamesFromFile(
            QFile::encodeName(path).toStdString(), ComboBox1->currentText().toStdString());
        rows.reserve(static_cast<qsizetype>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) {
            rows.append(kalvora::ui::FromUtf8(names[i]));
        }
    }
    Words->AppendRows(rows);
}

void TForm2::BitBtn2Click() {
    addDomains_(Words->Rows());
    accept();
}

void TForm2::Delete1Click() {
    std::vector<int> positions;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows()) {
        positions.push_back(index.row());
    }
    Words->RemoveRowsAt(std::move(positions));
}
