#pragma once
// The file dialogs of the main window's "Save List...", "Open List..." and "Export Results...". All of
// them go through ChooseFile, so that tests can answer them without a modal loop (SetFileResponder).

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kalvora::ui {

enum class FileAccess { Open, Save };

struct FileRequest {
    FileAccess access = FileAccess::Open;
    QString caption;
    QStringList filters;  // "CSV files (*.csv)", ...; the first is preselected
};

struct FileChoice {
    QString path;    // empty when the user cancelled
    QString filter;  // the filter that was selected, one of the request's
};

// Shows a file dialog. A save dialog asks before replacing a file and adds the selected filter's
// extension to a name typed without one.
FileChoice ChooseFile(QWidget* parent, const FileRequest& request);

// Test seam. While a responder is set no dialog is shown: the responder gets the request and returns
// what the user "chose". Pass {} to restore real dialogs.
using FileResponder = std::function<FileChoice(const FileRequest&)>;
void SetFileResponder(FileResponder responder);

}  // namespace kalvora::ui
