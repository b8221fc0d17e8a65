#include "ui/messagebox.h"

#include <QWidget>

#include <utility>

#include "config/kalvora_config.h"
#include "ui/text.h"

namespace kalvora::ui {

const QString kApplicationTitle = FromUtf8(config::kProductName);

namespace {

MessageResponder& Responder() {
    static MessageResponder responder;
    return responder;
}

QMessageBox::StandardButton Show(QWidget* parent, const MessageRecord& record,
                                 QMessageBox::StandardButton defaultButton) {
    if (Responder()) {
        // Copy: the responder may replace itself while it runs.
        MessageResponder responder = Responder();
        return responder(record);
    }
    QMessageBox box(record.icon, record.caption, record.text, record.buttons, parent);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    Show(parent, {kApplicationTitle, text, QMessageBox::NoIcon, QMessageBox::Ok}, QMessageBox::Ok);
}

void ShowErrorReport(QWidget* parent, const QString& text) {
    Show(parent, {kApplicationTitle, text, QMessageBox::Critical, QMessageBox::Ok}, QMessageBox::Ok);
}

bool AskOkCancel(QWidget* parent, const QString& caption, const QString& text) {
    const MessageRecord record{caption, text, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel};
    return Show(parent, record, QMessageBox::Ok) == QMessageBox::Ok;
}

void SetMessageResponder(MessageResponder responder) {
    Responder() = std::move(responder);
}

}  // namespace kalvora::ui
