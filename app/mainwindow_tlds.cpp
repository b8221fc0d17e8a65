// "Across TLDs": the generator dialog (dialogs/acrosstlds.h), opened from its tool button or, with the
// selected rows' names as base names, from "Try in Other TLDs...". The dialog gets the service's TLD
// list through AskTldList (app/askservice.h), like every query.
#include <QItemSelectionModel>
#include <QStringList>
#include <QTreeView>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "app/askservice.h"
#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "dialogs/acrosstlds.h"

namespace {

// A row's name without its last label: "kalvora.com" -> "kalvora". A name without a dot is all base.
std::string WithoutTld(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

void TForm1::ToolButton12Click() {
    OpenAcrossTldsDialog({});
}

void TForm1::TryInOtherTlds1Click() {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : ListView1->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());  // list order, whatever order they were selected in
    QStringList bases;
    std::set<std::string> seen;
    for (int row : rows) {
        std::string base = WithoutTld(DomainAt(row)->Name);
        if (seen.insert(base).second) {
            bases.append(QString::fromStdString(base));
        }
    }
    OpenAcrossTldsDialog(bases);
}

void TForm1::OpenAcrossTldsDialog(const QStringList& baseNames) {
    auto fetch = [this]() -> TldListFetch {
        kalvora::TldListAnswer answer = kalvora::AskTldList(AnswerDirectory());
        return {std::move(answer.list), QString::fromLocal8Bit(answer.problem)};
    };
    AcrossTldsDialog dialog(this, baseNames, fetch,
                            [this](const QStringList& names) { Domains->AddDomains(names); });
    dialog.exec();
}
