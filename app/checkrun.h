#pragma once
// The state of "Check All": idle, running, or running but asked to stop. The main window shows it on
// its check button and never reads it back from there.
//
// A run visits the rows from the top and checks those not checked yet. Each check pumps the event
// queue, so anything may happen between two rows: rows added or removed (the count is read anew after
// every row, and rows that move up past the run's position are not visited), a stop, even a new run
// started from inside the pump. A run therefore carries the number it was started with and goes on
// only while it is still the current run and no stop was asked.

#include <QObject>

#include <cstdint>
#include <functional>

namespace kalvora {

class DomainTableModel;

class CheckRun : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Running, StopAsked };
    // Checks the row at a position; may pump events and throw (the run then ends).
    using CheckRow = std::function<void(int position)>;

    CheckRun(const DomainTableModel& rows, CheckRow checkRow, QObject* parent = nullptr);

    bool IsRunning() const { return state_ == State::Running; }

    // A new run becomes the current one. A stopped run further up the call chain ends at its next row.
    using Ticket = std::uint64_t;
    Ticket Start();
    // Visits the rows for the run `ticket` until the end of the list, a stop or a newer run.
    // Exceptions of a check pass through.
    void VisitRows(Ticket ticket);
    // Asks the current run to stop at its next row.
    void RequestStop();
    // The run `ticket` is over, whichever way it ended.
    void Finish(Ticket ticket);

Q_SIGNALS:
    void stateChanged(kalvora::CheckRun::State state);
    // After every row the run passes (checked or not): rows passed so far, rows in the list now.
    void progressed(int rowsPassed, int rowCount);

private:
    void SetState(State state);
    bool IsCurrent(Ticket ticket) const { return ticket == current_ && state_ == State::Running; }

    const DomainTableModel& rows_;
    CheckRow checkRow_;
    State state_ = State::Idle;
    Ticket current_ = 0;
};

}  // namespace kalvora
