#pragma once
// Every message box of the program goes through these functions, so that tests can answer them
// without a modal loop (SetMessageResponder).

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace kalvora::ui {

// The product name: the caption of every message box.
extern const QString kApplicationTitle;

struct MessageRecord {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// A plain message: caption "Kalvora", the text, one OK button, no icon.
void ShowMessage(QWidget* parent, const QString& text);
// The general error report: caption "Kalvora", an error icon, the text, OK.
void ShowErrorReport(QWidget* parent, const QString& text);
// A question with OK (the default) and Cancel; true when the user chose OK.
bool AskOkCancel(QWidget* parent, const QString& caption, const QString& text);

// Test seam. While a responder is set no box is shown: the responder gets what would have been
// shown and returns the button the user "pressed". It may run arbitrary code (e.g. click buttons),
// just as the user could while a real modal box is open. Pass {} to restore real boxes.
using MessageResponder = std::function<QMessageBox::StandardButton(const MessageRecord&)>;
void SetMessageResponder(MessageResponder responder);

}  // namespace kalvora::ui
