// Name generators reached from the main window: letter pairs, word list, formula.
#include "app/mainwindow.h"

void TForm1::ToolButton3Click() {}
void TForm1::ToolButton4Click() {}
void TForm1::Insert2CharDomainNames1Click() {}
void TForm1::Beginninginconstant2Click() {}
void TForm1::Endisconstant2Click() {}
void TForm1::Beginninginconstant1Click() {}
void TForm1::Endisconstant1Click() {}
void TForm1::Beginninginconstant3Click() {}
void TForm1::Endisconstant3Click() {}
void TForm1::OpenCharDomainDialog(const QString&, const QString&, int, const QString&) {}
