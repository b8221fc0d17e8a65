#pragma once
// The progress bar of "Check All", at the right end of the status bar: rows done of the rows the run
// will visit and the time left at the current pace ("212 of 676 · about 3 min left"). It shows while a
// run goes on and hides when the run ends. The same text is its accessible description.

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include "model/runprogress.h"

namespace kalvora {

class RunProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit RunProgressBar(QWidget* parent = nullptr);

    void RunStarted(int rowCount);
    // A row is about to be checked, a request that takes a while: shows where the run stands now.
    void ShowLatest();
    // After every row the run passes, checked or not.
    void RowsPassed(int rowsPassed, int rowCount);
    void RunEnded();

    // The latest progress text, also while the picture of the bar still shows an earlier one.
    QString text() const override { return latestText_; }

private:
    void ShowProgress();
    void ShowPicture();

    RunProgress progress_;
    QString latestText_;
    QElapsedTimer sinceShown_;
    bool behind_ = false;  // rows passed since the text last changed

    QElapsedTimer sincePicture_;  // since the bar's value and text were last handed to the widget
    QTimer pictureDue_;
    QElapsedTimer request_;      // since the request of the row under check began
    bool slowRequests_ = false;  // the last request took long enough to be seen
    bool pictureNow_ = false;    // hand the latest state over at once
};

}  // namespace kalvora
