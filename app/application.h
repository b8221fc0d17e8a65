#pragma once
// The application object: title "Kalvora", the globe icon on every window, and the general error
// report for exceptions that escape an event handler.

#include <QApplication>

namespace kalvora {

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // Delivers the event; an exception that escapes its handler is shown in the general error report
    // and the program carries on.
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kalvora
