// "Across TLDs": the generator dialog (dialogs/acrosstlds.h), opened from its tool button or, with the
// selected rows' names as base names, from "Try in Other TLDs...". The dialog gets the service's TLD
// list through AskService, like every query, into the scratch file "tlds.json".
#include <QItemSelectionModel>
#include <QStringList>
#include <QTreeView>

#include <algorithm>
#include <set>
#include <string>
#include <system_error>

#include "app/askservice.h"
#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "dialogs/acrosstlds.h"
#include "model/tldset.h"
#include "net/service_urls.h"

namespace {

const QString kTldListFileName = QStringLiteral("tlds.json");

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
        try {
            const kalvora::ServiceReply reply =
                kalvora::AskService(kalvora::net::TldsUrl(), ScratchFile(kTldListFileName));
            if (reply.lines.empty()) {
                return {std::nullopt, QString::fromStdString(reply.missingReason)};
            }
            std::string body;
            for (const std::string& line : reply.lines) {
                body += line;
                body += '\n';
            }
            std::string error;
            auto list = kalvora::ParseTldList(body, error);
            if (!list) {
                return {std::nullopt, QStringLiteral("its answer is no TLD list")};
            }
            return {std::move(list), {}};
        } catch (const std::system_error& error) {
            return {std::nullopt, QString::fromLocal8Bit(error.what())};
        }
    };
    AcrossTldsDialog dialog(this, baseNames, fetch,
                            [this](const QStringList& names) { Domains->AddDomains(names); });
    dialog.exec();
}
