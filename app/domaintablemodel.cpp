#include "app/domaintablemodel.h"

#include <algorithm>
#include <string>

#include "model/collation.h"
#include "ui/text.h"

namespace kalvora {

namespace {
// "Not checked — rate-limited, retry in 40 s · rdap.example": the status with what the last answer
// gave as its reason and source. Nothing for a row the service has not answered with either.
QVariant StatusToolTip(const DomainEntry& row) {
    if (!row.LastAnswer || (row.LastAnswer->reason.empty() && row.LastAnswer->source.empty())) {
        return {};
    }
    QString text = QString::fromLatin1(StatusText(row.Status)) + QStringLiteral(" \u2014 ");
    text += ui::FromUtf8(row.LastAnswer->reason);
    if (!row.LastAnswer->reason.empty() && !row.LastAnswer->source.empty()) {
        text += QStringLiteral(" \u00B7 ");
    }
    text += ui::FromUtf8(row.LastAnswer->source);
    return text;
}
}  // namespace

DomainTableModel::DomainTableModel(QObject* parent) : QAbstractTableModel(parent) {
    for (const char* file : {":/icons/li-globe.svg", ":/icons/li-question.svg", ":/icons/li-check.svg",
                             ":/icons/li-cross.svg"}) {
        statusIcons_.emplace_back(QString::fromLatin1(file));
    }
}

DomainTableModel::~DomainTableModel() = default;

RowId DomainTableModel::AddDomain(const QString& name) {
    const int position = rowCount();
    beginInsertRows({}, position, position);
    const RowId id = list_.AddDomain(name.toStdString());
    endInsertRows();
    return id;
}

void DomainTableModel::AddDomains(const QStringList& names) {
    if (names.isEmpty()) {
        return;
    }
    std::vector<std::string> converted;
    converted.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        converted.push_back(name.toStdString());
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(names.size()) - 1);
    list_.AddDomains(std::move(converted));
    endInsertRows();
}

void DomainTableModel::AddDomains(std::vector<std::string> names, const std::vector<DomainStatus>& statuses) {
    if (names.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(names.size()) - 1);
    list_.AddDomains(std::move(names), statuses);
    endInsertRows();
}

void DomainTableModel::SetLastAnswer(int position, AnswerNote note) {
    list_.SetLastAnswer(static_cast<std::size_t>(position), std::move(note));
    Q_EMIT dataChanged(index(position, StatusColumn), index(position, StatusColumn),
                       {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void DomainTableModel::SetDomainStatus(int position, DomainStatus status) {
    list_.SetDomainStatus(static_cast<std::size_t>(position), status);
    Q_EMIT dataChanged(index(position, StatusColumn), index(position, StatusColumn));
}

std::optional<int> DomainTableModel::PositionOf(RowId id, int hint) const {
    const auto position = list_.PositionOf(id, static_cast<std::size_t>(std::max(hint, 0)));
    if (!position) {
        return std::nullopt;
    }
    return static_cast<int>(*position);
}

void DomainTableModel::RemoveDomain(int position) {
    if (position < 0 || position >= rowCount()) {
        return;
    }
    Q_EMIT domainsAboutToBeRemoved(1);
    beginRemoveRows({}, position, position);
    list_.RemoveDomain(static_cast<std::size_t>(position));
    endRemoveRows();
}

long long DomainTableModel::RemoveMarked(const std::vector<bool>& remove) {
    const auto first = std::find(remove.begin(), remove.end(), true);
    if (first == remove.end()) {
        return 0;
    }
    const auto removed = std::count(first, remove.end(), true);
    const auto firstRow = static_cast<int>(first - remove.begin());
    const auto lastRow =
        static_cast<int>(remove.rend() - std::find(remove.rbegin(), remove.rend(), true)) - 1;
    Q_EMIT domainsAboutToBeRemoved(static_cast<int>(removed));
    if (lastRow - firstRow + 1 == removed) {
        // One contiguous block: an ordinary row removal.
        beginRemoveRows({}, firstRow, lastRow);
        list_.RemoveRange(static_cast<std::size_t>(firstRow), static_cast<std::size_t>(lastRow));
        endRemoveRows();
        return removed;
    }
    // Scattered rows: one compaction and one layout change, instead of a view update per row.
    Q_EMIT layoutAboutToBeChanged();
    RemapPersistentRows(list_.RemoveMarked(remove));
    Q_EMIT layoutChanged();
    return removed;
}

void DomainTableModel::RemoveAllDomains() {
    if (rowCount() == 0) {
        return;
    }
    Q_EMIT domainsAboutToBeRemoved(rowCount());
    beginResetModel();
    list_.RemoveAllDomains();
    hotRow_ = -1;
    endResetModel();
}

void DomainTableModel::SortDomains() {
    if (rowCount() < 2) {
        return;
    }
    if (!collator_) {
        collator_ = std::make_unique<NameCollator>();
    }
    std::vector<std::string_view> names;
    names.reserve(list_.DomainCount());
    for (std::size_t i = 0; i < list_.DomainCount(); ++i) {
        names.emplace_back(list_.DomainAt(i)->Name);
    }
    const std::vector<std::size_t> order = collator_->SortOrder(names);
    names.clear();

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::size_t> newPositionOfOld(order.size());
    for (std::size_t newPosition = 0; newPosition < order.size(); ++newPosition) {
        newPositionOfOld[order[newPosition]] = newPosition;
    }
    list_.Reorder(order);
    RemapPersistentRows(newPositionOfOld);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DomainTableModel::RemapPersistentRows(const std::vector<std::size_t>& newPositionOfOld) {
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        const std::size_t moved = newPositionOfOld[static_cast<std::size_t>(old.row())];
        after.append(moved == DomainList::kRemoved ? QModelIndex()
                                                   : index(static_cast<int>(moved), old.column()));
    }
    changePersistentIndexList(before, after);
    if (hotRow_ >= 0) {
        const std::size_t moved = newPositionOfOld[static_cast<std::size_t>(hotRow_)];
        hotRow_ = moved == DomainList::kRemoved ? -1 : static_cast<int>(moved);
    }
}

void DomainTableModel::SetHotRow(int row) {
    hotRow_ = row;
}

int DomainTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.DomainCount());
}

int DomainTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DomainTableModel::data(const QModelIndex& index, int role) const {
    const DomainEntry* row =
        index.isValid() ? list_.DomainAt(static_cast<std::size_t>(index.row())) : nullptr;
    if (row == nullptr) {
        return {};
    }
    const bool nameColumn = index.column() == NameColumn;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return nameColumn ? ui::FromUtf8(row->Name) : QString::fromLatin1(StatusText(row->Status));
        case Qt::DecorationRole: {
            const int image = nameColumn ? kImageGlobe : StatusImage(row->Status);
            if (image >= 0 && image < static_cast<int>(statusIcons_.size())) {
                return statusIcons_[static_cast<std::size_t>(image)];
            }
            return {};
        }
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:  // the same for keyboard and screen-reader users
            return nameColumn ? QVariant() : StatusToolTip(*row);
        default:
            return {};
    }
}

QVariant DomainTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == NameColumn ? QStringLiteral("Domain Name") : QStringLiteral("Status");
}

Qt::ItemFlags DomainTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == NameColumn) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

bool DomainTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != NameColumn || role != Qt::EditRole ||
        index.row() >= rowCount()) {
        return false;
    }
    list_.SetDomainName(static_cast<std::size_t>(index.row()), value.toString().toStdString());
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

}  // namespace kalvora
