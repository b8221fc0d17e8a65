#include "app/checkrun.h"

#include <utility>

#include "app/domaintablemodel.h"

namespace kalvora {

CheckRun::CheckRun(const DomainTableModel& rows, CheckRow checkRow, QObject* parent)
    : QObject(parent), rows_(rows), checkRow_(std::move(checkRow)) {}

CheckRun::Ticket CheckRun::Start() {
    ++current_;
    SetState(State::Running);
    return current_;
}

void CheckRun::VisitRows(Ticket ticket) {
    int position = 0;
    do {
        if (!IsCurrent(ticket)) {
            return;
        }
        const DomainEntry* entry = rows_.List().DomainAt(static_cast<std::size_t>(position));
        if (entry != nullptr && entry->Status == DomainStatus::NotChecked) {
            checkRow_(position);
        }
        ++position;
        if (ticket == current_) {
            Q_EMIT progressed(position, rows_.rowCount());
        }
    } while (position < rows_.rowCount());
}

void CheckRun::RequestStop() {
    if (state_ == State::Running) {
        SetState(State::StopAsked);
    }
}

void CheckRun::Finish(Ticket ticket) {
    // Runs end innermost first, so a run that is not the current one finds a newer one already over.
    if (ticket == current_ || state_ != State::Running) {
        SetState(State::Idle);
    }
}

void CheckRun::SetState(State state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    Q_EMIT stateChanged(state_);
}

}  // namespace kalvora
