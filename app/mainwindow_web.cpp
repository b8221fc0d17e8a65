// Web actions, the About window and the new-version check.
#include "app/mainwindow.h"

void TForm1::OpenUrl(const QString& /*url*/) {}
void TForm1::VisitWebSite1Click() {}
void TForm1::Whois1Click() {}
void TForm1::ToolButton5Click() {}
void TForm1::Timer1Timer() {}
