#include "dialogs/formula.h"

#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <utility>

#include "dialogs/extensionbox.h"
#include "model/namebuilders.h"
#include "ui/dialogparts.h"
#include "ui/messagebox.h"

namespace {

QLabel* AddLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // "&" stays a literal ampersand
    label->move(left, top);
    label->adjustSize();
    return label;
}

}  // namespace

TForm3::TForm3(QWidget* parent, AddDomainsFunction addDomains)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      addDomains_(std::move(addDomains)) {
    setWindowTitle(QStringLiteral("Domain Formula"));
    setFont(kalvora::ui::LayoutFont());
    resize(201, 228);

    Label1 = AddLabel(this, QStringLiteral("* Any Character"), 8, 8);
    Label2 = AddLabel(this, QStringLiteral("Please enter your domain formula:"), 8, 96);
    Edit1 = new QLineEdit(QStringLiteral("zem*brit"), this);
    Edit1->setGeometry(8, 109, 186, 21);
    Label3 = AddLabel(this, QStringLiteral("Please select your domain extention:"), 8, 136);

    BitBtn1 = kalvora::ui::MakeActionButton(this, QStringLiteral("Insert"), QRect(8, 195, 75, 25));
    connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);

    BitBtn2 = kalvora::ui::MakeCancelButton(this, this, QRect(89, 195, 75, 25));

    Label4 = AddLabel(this, QStringLiteral("% Vowel (aeiou)"), 8, 27);
    Label5 = AddLabel(this, QStringLiteral("& Consonant (bcdfghjklmnpqrstvwxyz)"), 8, 46);
    Label6 = AddLabel(this, QStringLiteral("# Number (0123456789)"), 8, 64);

    ComboBox1 = MakeExtensionBox(this, QRect(8, 155, 186, 22));

    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, ComboBox1);
    Edit1->setFocus();
}

void TForm3::BitBtn1Click() {
    const kalvora::FormulaResult result =
        kalvora::ExpandFormula(Edit1->text().toStdU32String(), ComboBox1->currentText().toStdU32String());
    if (result.wildcards > 1) {
        kalvora::ui::ShowMessage(this, kOnlyOnceMessage);
        return;
    }
    QStringList names;
    for (const std::u32string& name : result.names) {
        names.append(QString::fromStdU32String(name));
    }
    addDomains_(names);
    if (result.wildcards == 1) {
        reject();  // ends like Cancel; the opener does not look at the result
    }
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    move(screen()->geometry().center() - rect().center());
}
