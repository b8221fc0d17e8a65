#pragma once
// Holds a status-bar label whose text changes often: the activity text, set and cleared for every
// row that "Check All" checks.
//
// A label placed straight in a QStatusBar asks the bar for a new layout at each new text, and the bar
// answers every layout request by repainting itself and each widget in it (the progress bar, the
// size grip, the other label). In this holder, which has no layout of its own and keeps the label at
// its full size, a new text repaints the label alone; the bar lays the holder out as it laid out the
// label. The label's size is fixed to the holder's, so that a new text does not even post a layout
// request (one wake-up of the event loop fewer per text).

#include <QLabel>
#include <QResizeEvent>
#include <QWidget>

namespace kalvora {

class LabelHolder : public QWidget {
public:
    LabelHolder(QLabel* label, QWidget* parent) : QWidget(parent), label_(label) { label_->setParent(this); }

    QSize sizeHint() const override { return label_->sizeHint(); }
    QSize minimumSizeHint() const override { return label_->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        label_->move(0, 0);
        label_->setFixedSize(size());
        QWidget::resizeEvent(event);
    }

private:
    QLabel* label_;
};

}  // namespace kalvora
