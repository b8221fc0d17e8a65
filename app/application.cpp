#include "app/application.h"

#include <QFont>
#include <QIcon>
#include <QWidget>

#include <exception>

#include "ui/dialogparts.h"
#include "ui/messagebox.h"

namespace kalvora {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The application name, not the display name: the platform would otherwise append it to every
    // window title.
    setApplicationName(ui::kApplicationTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icons/app-globe.svg")));
    ui::SubstituteLayoutFonts();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ui::ShowErrorReport(activeWindow(), QString::fromUtf8(error.what()));
    } catch (...) {
        ui::ShowErrorReport(activeWindow(), QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace kalvora
