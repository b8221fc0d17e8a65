// Checking names against the availability service: Check, check runs, close query.
//
// Everything runs on the user-interface thread. A check pumps the event queue before its request and
// after it has applied the answer, so any handler (a stop, a nested check, row removals, the close
// request) can run there. Rows are therefore held by their identity across every pump and found
// again afterwards; a row that is gone is never written to.
//
// The way of one check: the row's name -> net::AvailabilityUrl -> AskService (download into temp.txt,
// lines read back) -> ReadAvailabilityAnswer -> the row's status, or the "No Result" box.
#include <QCoreApplication>
#include <QFile>
#include <QToolButton>

#include <chrono>
#include <string>

#include "app/askservice.h"
#include "app/checkrun.h"
#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "app/runprogressbar.h"
#include "model/answer.h"
#include "net/scratchdir.h"
#include "net/service_urls.h"
#include "ui/messagebox.h"

namespace {

constexpr int kCheckAllImage = 0;
constexpr int kStopCheckingImage = 6;
const QString kAnswerFileName = QStringLiteral("temp.txt");

}  // namespace

QString TForm1::AnswerDirectory() const {
    if (!answerDirectory_.isEmpty()) {
        return answerDirectory_;
    }
    const std::filesystem::path beside(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    return QFile::decodeName(kalvora::net::ScratchDirectory(beside).c_str());
}

std::filesystem::path TForm1::ScratchFile(const QString& name) const {
    return std::filesystem::path(
        QFile::encodeName(AnswerDirectory() + QLatin1Char('/') + name).toStdString());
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
    const std::string url =
        kalvora::net::AvailabilityUrl(DomainAt(*at)->Name, kalvora::net::DrawQueryNumber());
    const kalvora::AvailabilityAnswer answer =
        kalvora::ReadAvailabilityAnswer(kalvora::AskService(url, ScratchFile(kAnswerFileName)).lines);

    // No pump between the download and the status update: a nested check cannot touch temp.txt here.
    if (answer.verdict != kalvora::Availability::NoResult) {
        Domains->SetLastAnswer(*at, {answer.reason, answer.source, std::chrono::system_clock::now()});
    }
    switch (answer.verdict) {
        case kalvora::Availability::Free:
            SetDomainStatus(*at, kalvora::DomainStatus::Free);
            break;
        case kalvora::Availability::Taken:
            SetDomainStatus(*at, kalvora::DomainStatus::Taken);
            break;
        case kalvora::Availability::Undecided:
            break;  // the row stays as it was, for the next run to try again
        case kalvora::Availability::NoResult:
            kalvora::ui::ShowMessage(this, QStringLiteral("No Result"));
            break;
    }

    // Whatever ran while the message box was open may have moved the row too.
    if (const std::optional<int> now = Domains->PositionOf(id, *at)) {
        FocusDomain(*now);
    }
    SetActivityText(QString());
    ProcessMessages();
}

void TForm1::ShowCheckRunState(kalvora::CheckRun::State state) {
    switch (state) {
        case kalvora::CheckRun::State::Running:
            SetToolButton1Face(kStopCheckingCaption, kStopCheckingImage);
            RunProgressBar1->RunStarted(DomainCount());
            break;
        case kalvora::CheckRun::State::StopAsked:
            // The check under way finishes first; the bar goes when the run has ended.
            SetToolButton1Face(kCheckAllCaption, kCheckAllImage);
            break;
        case kalvora::CheckRun::State::Idle:
            SetToolButton1Face(kCheckAllCaption, kCheckAllImage);
            RunProgressBar1->RunEnded();
            break;
    }
}

void TForm1::ToolButton1Click() {
    if (CheckAllRun->IsRunning()) {
        // A stop request: the run under way notices it at its next row.
        CheckAllRun->RequestStop();
        ProcessMessages();
        return;
    }
    const kalvora::CheckRun::Ticket run = CheckAllRun->Start();
    ProcessMessages();

    if (DomainCount() == 0) {
        kalvora::ui::ShowMessage(this, QStringLiteral("Please insert some domain names first."));
    } else {
        try {
            CheckAllRun->VisitRows(run);
        } catch (...) {
            kalvora::ui::ShowMessage(this, QStringLiteral("Connection Error!"));
        }
    }
    CheckAllRun->Finish(run);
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

void TForm1::FormCloseQuery() {
    if (CheckAllRun->IsRunning()) {
        ToolButton1Click();
    }
}
