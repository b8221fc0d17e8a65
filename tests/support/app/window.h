#pragma once
// The main window as the app's tests and window benchmarks set it up: its answer file in a temporary
// folder and its version check quiet, with every message box answered and recorded.

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <initializer_list>

#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "ui/messagebox.h"

namespace kalvora::test {

// Records every message box, whole and by its text; `onMessage` may act while the "box" is open, as
// a user could.
class Messages {
public:
    Messages() {
        kalvora::ui::SetMessageResponder([this](const kalvora::ui::MessageRecord& record) {
            records.push_back(record);
            texts.push_back(record.text);
            if (onMessage) {
                onMessage(record);
            }
            return QMessageBox::Ok;
        });
    }
    ~Messages() { kalvora::ui::SetMessageResponder({}); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    QList<kalvora::ui::MessageRecord> records;
    QStringList texts;
    std::function<void(const kalvora::ui::MessageRecord&)> onMessage;
};

// The names of the window's rows, in order.
inline QStringList Names(const TForm1& form) {
    QStringList names;
    for (int i = 0; i < form.DomainCount(); ++i) {
        names << QString::fromStdString(form.DomainAt(i)->Name);
    }
    return names;
}

// A main window whose answer file goes to a temporary directory and whose timer stays quiet.
struct Window {
    Window() {
        form.Timer1->stop();
        form.SetAnswerDirectory(answers.path().toStdString());
    }
    void Add(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            form.AddDomain(QString::fromUtf8(name));
        }
    }
    void Add(const QStringList& names) {
        for (const QString& name : names) {
            form.AddDomain(name);
        }
    }
    QString StatusOf(int row) const {
        return QString::fromUtf8(kalvora::StatusText(form.DomainAt(row)->Status).data());
    }
    int ImageOf(int row) const { return kalvora::StatusImage(form.DomainAt(row)->Status); }
    QStringList Statuses() const {
        QStringList s;
        for (int i = 0; i < form.DomainCount(); ++i) {
            s << StatusOf(i);
        }
        return s;
    }
    // How many rows have `status`.
    int RowsWith(DomainStatus status) const {
        int rows = 0;
        for (int i = 0; i < form.DomainCount(); ++i) {
            rows += form.DomainAt(i)->Status == status ? 1 : 0;
        }
        return rows;
    }
    QString Caption() const { return form.ToolButton1->text(); }
    bool Running() const { return Caption() == TForm1::kStopCheckingCaption; }
    bool CheckingShows(const QString& name) const {
        return form.ActivityText() == QStringLiteral("Checking ") + name + QStringLiteral("...");
    }

    QTemporaryDir answers;
    TForm1 form;
};

}  // namespace kalvora::test
