#pragma once
// Pieces every window of the program is built from.

#include <QFont>
#include <QRect>
#include <QString>

class QDialog;
class QPushButton;
class QWidget;

namespace kalvora::ui {

// The 8-point sans face (11 pixels high) the windows are laid out for.
QFont LayoutFont();

// Where the narrow 8-point faces the windows are laid out for are missing, the closest free faces
// stand in rather than a wide default. Called once by the application, before any window.
void SubstituteLayoutFonts();

// A dialog's action button: the green check mark, and the default button (Enter presses it).
QPushButton* MakeActionButton(QWidget* parent, const QString& caption, const QRect& geometry);

// A dialog's cancel button: closes `dialog` with the cancel result, as Esc does.
QPushButton* MakeCancelButton(QWidget* parent, QDialog* dialog, const QRect& geometry);

}  // namespace kalvora::ui
