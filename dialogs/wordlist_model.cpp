#include "dialogs/wordlist_model.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace kalvora {

void WordListModel::AppendRows(const QStringList& rows) {
    if (rows.isEmpty()) {
        return;
    }
    const auto first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.append(rows);
    endInsertRows();
}

void WordListModel::RemoveRowsAt(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end(), std::greater<>());
    // Runs of adjacent rows, from the last to the first.
    std::vector<std::pair<int, int>> runs;
    for (std::size_t i = 0; i < positions.size();) {
        const int last = positions[i];
        int first = last;
        while (++i < positions.size() && positions[i] == first - 1) {
            first = positions[i];
        }
        runs.emplace_back(first, last);
    }
    if (runs.size() <= kMostRunsOneByOne) {
        for (const auto& [first, last] : runs) {
            beginRemoveRows({}, first, last);
            rows_.remove(first, last - first + 1);
            endRemoveRows();
        }
        return;
    }
    // Many scattered rows: one pass over the list instead of moving its tail once per run.
    beginResetModel();
    std::vector<bool> going(rows_.size(), false);
    for (int position : positions) {
        going[static_cast<std::size_t>(position)] = true;
    }
    QStringList kept;
    kept.reserve(rows_.size() - static_cast<qsizetype>(positions.size()));
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (!going[static_cast<std::size_t>(i)]) {
            kept.append(std::move(rows_[i]));
        }
    }
    rows_ = std::move(kept);
    endResetModel();
}

int WordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant WordListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return rows_.at(index.row());
}

bool WordListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole) {
        return false;
    }
    rows_[index.row()] = value.toString();
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags WordListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

QVariant WordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return QStringLiteral("Word List");
    }
    return {};
}

}  // namespace kalvora
