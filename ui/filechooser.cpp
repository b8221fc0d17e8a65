#include "ui/filechooser.h"

#include <QFileDialog>
#include <QRegularExpression>

#include <utility>

namespace kalvora::ui {

namespace {

FileResponder& Responder() {
    static FileResponder responder;
    return responder;
}

// "CSV files (*.csv)" -> "csv"; nothing for "All files (*)".
QString SuffixOf(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral(R"(\(\*\.([A-Za-z0-9]+))"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

FileChoice ChooseFile(QWidget* parent, const FileRequest& request) {
    if (Responder()) {
        // Copy: the responder may replace itself while it runs.
        FileResponder responder = Responder();
        return responder(request);
    }
    QFileDialog dialog(parent, request.caption);
    dialog.setAcceptMode(request.access == FileAccess::Save ? QFileDialog::AcceptSave
                                                            : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.access == FileAccess::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    if (!request.filters.isEmpty()) {
        dialog.selectNameFilter(request.filters.first());
        dialog.setDefaultSuffix(SuffixOf(request.filters.first()));
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return {dialog.selectedFiles().first(), dialog.selectedNameFilter()};
}

void SetFileResponder(FileResponder responder) {
    Responder() = std::move(responder);
}

}  // namespace kalvora::ui
