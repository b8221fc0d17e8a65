#pragma once
// The rows of the word-list preview: one editable column "Word List". Rows arrive in batches
// (one insert notification per grab) and go by ranges.

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

namespace kalvora {

class WordListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    const QStringList& Rows() const { return rows_; }
    // Appends `rows` after the existing ones, announced as one insertion.
    void AppendRows(const QStringList& rows);
    // Removes the rows at `positions` (any order, no repeats): runs of adjacent rows one at a time
    // from the last to the first, or, when there are more runs than kMostRunsOneByOne, all at once
    // (a model reset).
    void RemoveRowsAt(std::vector<int> positions);
    static constexpr std::size_t kMostRunsOneByOne = 64;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList rows_;
};

}  // namespace kalvora
