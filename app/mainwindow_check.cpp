// Checking names against the availability service: Check, GetInetFile, check runs, close query.
//
// Everything runs on the user-interface thread. A check pumps the event queue before its request and
// after it has applied the answer, so any handler (a stop, a nested check, row removals, the close
// request) can run there. Rows are therefore held by their identity across every pump and found
// again afterwards; a row that is gone is never written to.
#include <QCoreApplication>
#include <QFile>
#include <QToolButton>

#include <exception>
#include <string>

#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "dialogs/messagebox.h"
#include "model/answer.h"
#include "net/inetfile.h"
#include "net/service_urls.h"

namespace {

constexpr int kCheckAllImage = 0;
constexpr int kStopCheckingImage = 6;
const QString kAnswerFileName = QStringLiteral("temp.txt");

}  // namespace

QString TForm1::AnswerDirectory() const {
    return answerDirectory_.isEmpty() ? QCoreApplication::applicationDirPath() : answerDirectory_;
}

bool TForm1::GetInetFile(const QString& url, const QString& fileName) {
    return kalvora::net::GetInetFile(url.toStdString(), QFile::encodeName(fileName).toStdString());
}

void TForm1::Check(int position) {
    const kalvora::DomainEntry* entry = DomainAt(position);
    if (entry == nullptr) {
        return;
    }
    const kalvora::RowId id = entry->Id;
    SetActivityText(QStringLiteral("Checking ") + QString::fromStdString(entry->Name) +
                    QStringLiteral("..."));
    ProcessMessages();

    // The pump may have removed or moved the row, or renamed it in place.
    const std::optional<int> at = Domains->PositionOf(id, position);
    if (!at) {
        SetActivityText(QString());
        return;
    }
    const QString answerPath = AnswerDirectory() + QLatin1Char('/') + kAnswerFileName;
    const std::string url =
        kalvora::net::AvailabilityUrl(DomainAt(*at)->Name, kalvora::net::DrawQueryNumber());
    GetInetFile(QString::fromStdString(url), answerPath);
    const std::vector<std::string> lines =
        kalvora::ReadAnswerFile(QFile::encodeName(answerPath).toStdString());

    // No pump between the download and the status update: a nested check cannot touch temp.txt here.
    if (lines.empty()) {
        kalvora::ui::ShowMessage(this, QStringLiteral("No Result"));
    } else if (lines.front() == "0") {
        SetDomainStatus(*at, kalvora::kStatusEmpty, kalvora::kImageEmpty);
    } else if (lines.front() == "1") {
        SetDomainStatus(*at, kalvora::kStatusRegistered, kalvora::kImageRegistered);
    }

    // Whatever ran while the message box was open may have moved the row too.
    if (const std::optional<int> now = Domains->PositionOf(id, *at)) {
        FocusDomain(*now);
    }
    SetActivityText(QString());
    ProcessMessages();
}

void TForm1::ToolButton1Click() {
    if (ToolButton1->text() != kCheckAllCaption) {
        // A stop request: the run under way notices the caption at its next step.
        SetToolButton1Face(kCheckAllCaption, kCheckAllImage);
        ProcessMessages();
        return;
    }
    SetToolButton1Face(kStopCheckingCaption, kStopCheckingImage);
    ProcessMessages();

    if (DomainCount() == 0) {
        kalvora::ui::ShowMessage(this, QStringLiteral("Please insert some domain names first."));
    } else {
        try {
            int index = 0;
            do {
                if (ToolButton1->text() != kStopCheckingCaption) {
                    return;  // stopped; whoever stopped the run has restored the button
                }
                const kalvora::DomainEntry* entry = DomainAt(index);
                if (entry != nullptr && entry->Status == kalvora::kStatusNotChecked) {
                    Check(index);
                }
                ++index;
            } while (index < DomainCount());
        } catch (...) {
            kalvora::ui::ShowMessage(this, QStringLiteral("Connection Error!"));
        }
    }
    SetToolButton1Face(kCheckAllCaption, kCheckAllImage);
}

void TForm1::CheckSelected1Click() {
    const std::optional<int> selected = SelectedDomain();
    if (!selected) {
        ToolButton1Click();  // the same as clicking the button: starts a run, or stops the one under way
        return;
    }
    try {
        Check(*selected);
    } catch (...) {
        kalvora::ui::ShowMessage(this, QStringLiteral("Connection Error!"));
    }
}

void TForm1::FormCloseQuery(bool& /*canClose*/) {
    if (ToolButton1->text() == kStopCheckingCaption) {
        ToolButton1Click();
    }
}
