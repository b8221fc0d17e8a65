#include "dialogs/chardomain.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <utility>

#include "ui/dialogparts.h"

TForm6::TForm6(QWidget* parent, kalvora::ConstantAt where, AddDomainsFunction addDomains)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      where_(where),
      addDomains_(std::move(addDomains)) {
    setWindowTitle(QStringLiteral("Generate 4-Char Domains"));
    setFont(kalvora::ui::LayoutFont());
    setFixedSize(286, 95);

    Label1 = new QLabel(where_ == kalvora::ConstantAt::Beginning ? kConstantBeginning : kConstantEnd, this);
    Label1->move(8, 11);
    Label1->adjustSize();

    Edit1 = new QLineEdit(QStringLiteral("aa"), this);
    Edit1->setMaxLength(2);
    Edit1->setGeometry(120, 8, 155, 21);

    BitBtn1 = kalvora::ui::MakeActionButton(this, QStringLiteral("OK"), QRect(120, 60, 75, 25));
    connect(BitBtn1, &QPushButton::clicked, this, &TForm6::BitBtn1Click);

    BitBtn2 = kalvora::ui::MakeCancelButton(this, this, QRect(201, 60, 75, 25));

    Label2 = new QLabel(QStringLiteral("Notice: 2-Chars are variable"), this);
    Label2->move(120, 32);
    Label2->adjustSize();

    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    Edit1->setFocus();
}

void TForm6::BitBtn1Click() {
    QStringList names;
    for (const std::u32string& name : kalvora::ConstantPartNames(Edit1->text().toStdU32String(), where_)) {
        names.append(QString::fromStdU32String(name));
    }
    addDomains_(names);
    reject();  // ends like Cancel; the opener does not look at the result
}

void TForm6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    move(screen()->geometry().center() - rect().center());
}
