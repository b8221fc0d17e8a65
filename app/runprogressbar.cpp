#include "app/runprogressbar.h"

#include <algorithm>

namespace kalvora {

namespace {

// A run passes rows already checked in microseconds, and rows checked against a service that answers
// at once in well under a millisecond, while the style draws a progress bar in about a millisecond
// (gradients, rounded corners, shaped text). So the bar's picture follows the run ten times a second,
// not row by row; its text (and accessible description) is always the latest.
constexpr qint64 kQuietMs = 100;
// A request shorter than one frame of a 60 Hz screen cannot be seen waiting; before longer ones the
// picture catches up at once.
constexpr qint64 kSeenWaitMs = 16;

}  // namespace

RunProgressBar::RunProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QStringLiteral("Check All progress"));
    // Room for the text of a million-row run.
    setFixedWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("1000000 of 1000000 \u00B7 about 99 h 59 min left")) +
        16);
    pictureDue_.setSingleShot(true);
    connect(&pictureDue_, &QTimer::timeout, this, &RunProgressBar::ShowPicture);
    hide();
}

void RunProgressBar::RunStarted(int rowCount) {
    progress_.Start(static_cast<std::size_t>(std::max(rowCount, 0)), RunProgress::Clock::now());
    slowRequests_ = false;
    request_.invalidate();
    pictureNow_ = true;
    ShowProgress();
    show();
}

void RunProgressBar::RowsPassed(int rowsPassed, int rowCount) {
    if (request_.isValid()) {
        slowRequests_ = request_.elapsed() >= kSeenWaitMs;
        request_.invalidate();
    }
    progress_.Update(static_cast<std::size_t>(std::max(rowsPassed, 0)),
                     static_cast<std::size_t>(std::max(rowCount, 0)), RunProgress::Clock::now());
    behind_ = true;
    if (sinceShown_.elapsed() >= kQuietMs) {
        ShowProgress();
    }
}

void RunProgressBar::ShowLatest() {
    if (behind_) {
        pictureNow_ = pictureNow_ || slowRequests_;
        ShowProgress();
    }
    request_.start();
}

void RunProgressBar::RunEnded() {
    pictureDue_.stop();
    hide();
}

void RunProgressBar::ShowProgress() {
    latestText_ = QString::fromStdString(progress_.Text());
    // The text a screen reader gives for the bar; its own value is the bare number.
    setAccessibleDescription(latestText_);
    sinceShown_.start();
    behind_ = false;
    if (pictureNow_ || !sincePicture_.isValid() || sincePicture_.elapsed() >= kQuietMs) {
        ShowPicture();
    } else if (!pictureDue_.isActive()) {
        pictureDue_.start(static_cast<int>(std::max<qint64>(kQuietMs - sincePicture_.elapsed(), 1)));
    }
}

void RunProgressBar::ShowPicture() {
    // A range of 0 to 0 would make the bar an endless busy indicator.
    setRange(0, std::max(static_cast<int>(progress_.Total()), 1));
    setValue(static_cast<int>(progress_.Done()));
    setFormat(latestText_);
    update();  // the text may change while the format's does not (text() is the latest)
    sincePicture_.start();
    pictureNow_ = false;
    pictureDue_.stop();
}

}  // namespace kalvora
