#include "dialogs/extensionbox.h"

#include <QComboBox>

QComboBox* MakeExtensionBox(QWidget* parent, const QRect& geometry) {
    auto* box = new QComboBox(parent);
    box->addItems({QStringLiteral(".com"), QStringLiteral(".net"), QStringLiteral(".org")});
    box->setCurrentIndex(0);
    box->setGeometry(geometry);
    return box;
}
