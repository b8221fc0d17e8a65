#include "ui/dialogparts.h"

#include <QDialog>
#include <QIcon>
#include <QPushButton>

namespace kalvora::ui {

QFont LayoutFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

void SubstituteLayoutFonts() {
    const QStringList narrowSans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), narrowSans);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), narrowSans);
}

QPushButton* MakeActionButton(QWidget* parent, const QString& caption, const QRect& geometry) {
    auto* button = new QPushButton(QIcon(QStringLiteral(":/icons/btn-ok.svg")), caption, parent);
    button->setGeometry(geometry);
    button->setDefault(true);
    return button;
}

QPushButton* MakeCancelButton(QWidget* parent, QDialog* dialog, const QRect& geometry) {
    auto* button =
        new QPushButton(QIcon(QStringLiteral(":/icons/btn-cancel.svg")), QStringLiteral("Cancel"), parent);
    button->setGeometry(geometry);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
    return button;
}

}  // namespace kalvora::ui
