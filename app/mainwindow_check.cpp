// Checking names against the availability service: Check, check runs, close query.
//
// Everything runs on the user-interface thread. A check pumps the event queue before its request and
// after it has applied the answer, so any handler (a stop, a nested check, row removals, the close
// request) can run there. Rows are therefore held by their identity across every pump and found
// again afterwards; a row that is gone is never written to.
//
// The way of one check: the row's name -> AskAvailability (app/askservice.h) -> the status the answer
// gives (StatusFromAnswer, model/answer.h) and its reason and source on the row, or the "No Result" box.
#include <QCoreApplication>
#include <QFile>
#include <QToolButton>

#include <chrono>
#include <optional>

#include "app/askservice.h"
#include "app/checkrun.h"
#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "app/runprogressbar.h"
#include "model/answer.h"
#include "net/scratchdir.h"
#include "ui/messagebox.h"

namespace {

constexpr int kCheckAllImage = 0;
constexpr int kStopCheckingImage = 6;

}  // namespace

std::filesystem::path TForm1::AnswerDirectory() const {
    if (!answerDirectory_.empty()) {
        return answerDirectory_;
    }
    return kalvora::net::ScratchDirectory(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
}

void TForm1::Check(int position) {
    const kalvora::DomainEntry* entry = DomainAt(position);
    if (entry == nullptr) {
        return;
    }
    const kalvora::RowId id = entry->Id;
    NoteActivityText(QStringLiteral("Checking ") + QString::fromStdString(entry->Name) +
                     QStringLiteral("..."));
    ProcessMessages();

    // The pump may have removed or moved the row, or renamed it in place.
    const std::optional<int> at = Domains->PositionOf(id, position);
    if (!at) {
        SetActivityText(QString());
        return;
    }
    // The activity text is painted while the service works on the answer, not in the pump before the
    // request: painting the text costs about as long as a loopback service takes to answer.
    kalvora::AvailabilityAnswer answer;
    try {
        answer = kalvora::AskAvailability(DomainAt(*at)->Name, AnswerDirectory(),
                                          [this] { ShowActivityText(ActivityPicture::Now); });
    } catch (...) {
        ShowActivityText(ActivityPicture::AtNextPaint);  // the error report shows it
        throw;
    }
    ShowActivityText(ActivityPicture::AtNextPaint);  // an ask that never waited, or the "No Result" box

    // No pump between the download and the status update: a nested check cannot touch temp.txt here.
    if (answer.verdict == kalvora::Availability::NoResult) {
        kalvora::ui::ShowMessage(this, QStringLiteral("No Result"));
    } else {
        Domains->SetLastAnswer(*at, {answer.reason, answer.source, std::chrono::system_clock::now()});
        // An undecided answer leaves the row as it was, for the next run to try again.
        if (const std::optional<kalvora::DomainStatus> status = kalvora::StatusFromAnswer(answer.verdict)) {
            SetDomainStatus(*at, *status);
        }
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
