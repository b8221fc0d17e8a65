// "Save List...", "Open List..." and "Export Results...": the list to and from files.
#include <QCoreApplication>
#include <QFile>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "model/listfile.h"
#include "model/resultexport.h"
#include "ui/busycursor.h"
#include "ui/filechooser.h"
#include "ui/messagebox.h"

namespace {

const QString kListFilter = QStringLiteral("Domain lists (*.txt)");
const QString kAllFilesFilter = QStringLiteral("All files (*)");
const QString kCsvFilter = QStringLiteral("CSV files (*.csv)");
const QString kJsonFilter = QStringLiteral("JSON files (*.json)");
// Line numbers named in the message about unreadable lines; the rest are counted only.
constexpr std::size_t kUnreadableLinesNamed = 10;

// The status texts in the order of DomainStatus, as the list file reads them back.
const std::string_view kStatusTexts[] = {kalvora::StatusText(kalvora::DomainStatus::NotChecked),
                                         kalvora::StatusText(kalvora::DomainStatus::Free),
                                         kalvora::StatusText(kalvora::DomainStatus::Taken)};
static_assert(static_cast<int>(kalvora::DomainStatus::NotChecked) == 0 &&
              static_cast<int>(kalvora::DomainStatus::Free) == 1 &&
              static_cast<int>(kalvora::DomainStatus::Taken) == 2);

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString ErrorText(const QString& doing, const QString& path, const std::filesystem::filesystem_error& error) {
    return doing + QStringLiteral(" \"") + path + QStringLiteral("\":\n") +
           QString::fromLocal8Bit(error.code().message());
}

// The rows of the list as the files see them, without copying any.
kalvora::RowAt RowsOf(const kalvora::DomainList& list) {
    return [&list](std::size_t position) {
        const kalvora::DomainEntry& entry = *list.DomainAt(position);
        kalvora::ListRow row;
        row.name = entry.Name;
        row.status = kalvora::StatusText(entry.Status);
        if (entry.LastAnswer) {
            row.reason = entry.LastAnswer->reason;
            row.source = entry.LastAnswer->source;
            row.checkedAt = entry.LastAnswer->at;
        }
        return row;
    };
}

}  // namespace

void TForm1::SaveList1Click() {
    const kalvora::ui::FileChoice choice = kalvora::ui::ChooseFile(
        this, {kalvora::ui::FileAccess::Save, QStringLiteral("Save List"), {kListFilter, kAllFilesFilter}});
    if (choice.path.isEmpty()) {
        return;
    }
    try {
        const kalvora::ui::BusyCursor busy;
        kalvora::SaveList(ToPath(choice.path), static_cast<std::size_t>(DomainCount()),
                          RowsOf(Domains->List()));
    } catch (const std::filesystem::filesystem_error& error) {
        kalvora::ui::ShowMessage(this, ErrorText(QStringLiteral("Could not save"), choice.path, error));
    }
}

void TForm1::OpenList1Click() {
    const kalvora::ui::FileChoice choice = kalvora::ui::ChooseFile(
        this, {kalvora::ui::FileAccess::Open, QStringLiteral("Open List"), {kListFilter, kAllFilesFilter}});
    if (choice.path.isEmpty()) {
        return;
    }
    kalvora::ParsedList list;
    try {
        const kalvora::ui::BusyCursor busy;
        // The window keeps painting between the stretches of a large file; what the user does waits
        // until the rows are in.
        list = kalvora::OpenList(ToPath(choice.path), kStatusTexts,
                                 [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        std::vector<kalvora::DomainStatus> statuses;
        statuses.reserve(list.statuses.size());
        for (const std::uint8_t place : list.statuses) {
            statuses.push_back(static_cast<kalvora::DomainStatus>(place));
        }
        // Appended as every generator appends: one batch, one insertion, one count text.
        Domains->AddDomains(std::move(list.names), statuses);
    } catch (const std::filesystem::filesystem_error& error) {
        // A device, a pipe or a socket is refused with EINVAL, whose own text says nothing useful.
        kalvora::ui::ShowMessage(this, error.code() == std::errc::invalid_argument
                                           ? QStringLiteral("Could not open \"") + choice.path +
                                                 QStringLiteral("\":\nNot a regular file")
                                           : ErrorText(QStringLiteral("Could not open"), choice.path, error));
        return;
    }
    QStringList leftOut;
    if (list.longNames > 0) {
        leftOut << QString::number(list.longNames) + QStringLiteral(" lines of \"") + choice.path +
                       QStringLiteral("\" were left out: their names are longer than ") +
                       QString::number(kalvora::kLongestListName) + QStringLiteral(" bytes.");
    }
    if (!list.unreadableLines.empty()) {
        QStringList numbers;
        for (std::size_t i = 0; i < list.unreadableLines.size() && i < kUnreadableLinesNamed; ++i) {
            numbers << QString::number(list.unreadableLines[i]);
        }
        if (list.unreadableLines.size() > kUnreadableLinesNamed) {
            numbers << QStringLiteral("...");
        }
        leftOut << QStringLiteral("Lines of \"") + choice.path +
                       QStringLiteral("\" that are not UTF-8 text were left out: ") +
                       numbers.join(QStringLiteral(", "));
    }
    if (!leftOut.isEmpty()) {
        kalvora::ui::ShowMessage(this, leftOut.join(QLatin1Char('\n')));
    }
}

void TForm1::ExportResults1Click() {
    const kalvora::ui::FileChoice choice = kalvora::ui::ChooseFile(
        this, {kalvora::ui::FileAccess::Save, QStringLiteral("Export Results"), {kCsvFilter, kJsonFilter}});
    if (choice.path.isEmpty()) {
        return;
    }
    const kalvora::ExportFormat format =
        choice.filter == kJsonFilter ? kalvora::ExportFormat::Json : kalvora::ExportFormat::Csv;
    try {
        const kalvora::ui::BusyCursor busy;
        kalvora::ExportResults(ToPath(choice.path), format, static_cast<std::size_t>(DomainCount()),
                               RowsOf(Domains->List()));
    } catch (const std::filesystem::filesystem_error& error) {
        kalvora::ui::ShowMessage(this, ErrorText(QStringLiteral("Could not export to"), choice.path, error));
    }
}
