// Name generators reached from the main window: letter pairs, word list, formula. Each dialog is made
// anew at every opening and shown modally; its result is not looked at.
#include <QLabel>
#include <QLineEdit>

#include "app/domaintablemodel.h"
#include "app/mainwindow.h"
#include "dialogs/chardomain.h"
#include "dialogs/formula.h"
#include "dialogs/wordlist.h"
#include "model/namebuilders.h"

void TForm1::ToolButton3Click() {
    TForm2 form(this, [this](const QStringList& names) { Domains->AddDomains(names); });
    form.exec();
}

void TForm1::ToolButton4Click() {
    TForm3 form(this, [this](const QString& name) { AddDomain(name); });
    form.exec();
}

void TForm1::Insert2CharDomainNames1Click() {
    for (const std::u32string& name : kalvora::TwoLetterNames()) {
        AddDomain(QString::fromStdU32String(name));
    }
}

void TForm1::Beginninginconstant2Click() {
    OpenCharDomainDialog(QStringLiteral("Generate 3-Char Domains"), TForm6::kConstantBeginning, 1,
                         QStringLiteral("a"));
}

void TForm1::Endisconstant2Click() {
    OpenCharDomainDialog(QStringLiteral("Generate 3-Char Domains"), TForm6::kConstantEnd, 1,
                         QStringLiteral("a"));
}

void TForm1::Beginninginconstant1Click() {
    OpenCharDomainDialog(QStringLiteral("Generate 4-Char Domains"), TForm6::kConstantBeginning, 2,
                         QStringLiteral("aa"));
}

void TForm1::Endisconstant1Click() {
    OpenCharDomainDialog(QStringLiteral("Generate 4-Char Domains"), TForm6::kConstantEnd, 2,
                         QStringLiteral("aa"));
}

void TForm1::Beginninginconstant3Click() {
    OpenCharDomainDialog(QStringLiteral("Generate *-Char Domains"), TForm6::kConstantBeginning, 61,
                         QStringLiteral("aaa"));
}

void TForm1::Endisconstant3Click() {
    OpenCharDomainDialog(QStringLiteral("Generate *-Char Domains"), TForm6::kConstantEnd, 61,
                         QStringLiteral("aaa"));
}

void TForm1::OpenCharDomainDialog(const QString& caption, const QString& labelCaption, int maxLength,
                                  const QString& text) {
    TForm6 form(this, [this](const QString& name) { AddDomain(name); });
    form.setWindowTitle(caption);
    form.Label1->setText(labelCaption);
    form.Edit1->setMaxLength(maxLength);
    form.Edit1->setText(text);
    form.exec();
}
