#pragma once
// The Qt item model over the domain list: two columns ("Domain Name", "Status") with pictures.
// Every change of the list goes through here so that views and persistent indexes (selection,
// focus mark) follow it. Changes of many rows are announced once (one insert, one layout change,
// one reset), never row by row.

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/domainlist.h"

namespace kalvora {

class NameCollator;

class DomainTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn = 0, StatusColumn = 1, ColumnCount = 2 };

    explicit DomainTableModel(QObject* parent = nullptr);
    ~DomainTableModel() override;

    const DomainList& List() const { return list_; }

    RowId AddDomain(const QString& name);
    void AddDomains(const QStringList& names);
    // Rows with their statuses (a list read from a file), announced as one insertion.
    void AddDomains(std::vector<std::string> names, const std::vector<DomainStatus>& statuses);
    void SetDomainStatus(int position, DomainStatus status);
    // Keeps the reason and source of the service's last answer for the row: the status cell's tooltip
    // and accessible description.
    void SetLastAnswer(int position, AnswerNote note);
    std::optional<int> PositionOf(RowId id, int hint) const;

    void RemoveDomain(int position);
    // Removes every row whose flag is set; selection and focus stay on the rows that remain.
    // Returns the number of rows removed.
    long long RemoveMarked(const std::vector<bool>& remove);
    void RemoveAllDomains();
    // Sorts by name with the locale collation; rows keep status, selection and focus.
    void SortDomains();

    // The row under the mouse pointer, which the window selects once the pointer rests on it; -1 for none.
    void SetHotRow(int row);
    int HotRow() const { return hotRow_; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // Raised before rows go, while they are still counted, with the number of rows about to go.
    void domainsAboutToBeRemoved(int count);

private:
    // Moves persistent indexes (selection, focus) from old to new positions; kRemoved drops them.
    void RemapPersistentRows(const std::vector<std::size_t>& newPositionOfOld);

    DomainList list_;
    std::unique_ptr<NameCollator> collator_;  // built at the first sort
    std::vector<QIcon> statusIcons_;
    int hotRow_ = -1;
};

}  // namespace kalvora
