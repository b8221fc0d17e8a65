// Checking names against the availability service: Check, GetInetFile, check runs, close query.
#include "app/mainwindow.h"

void TForm1::Check(int /*position*/) {}
bool TForm1::GetInetFile(const QString& /*url*/, const QString& /*fileName*/) { return true; }
QString TForm1::AnswerDirectory() const { return answerDirectory_; }
void TForm1::ToolButton1Click() {}
void TForm1::CheckSelected1Click() {}
void TForm1::FormCloseQuery(bool& /*canClose*/) {}
