#pragma once
// The constant-part dialog of the letter-pair generators: OK appends the 676 names made of the typed
// constant part and each letter pair (constant first or last, as Label1 says) and closes.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm6 : public QDialog {
    Q_OBJECT

public:
    // Appends one row to the domain list.
    using AddDomainFunction = std::function<void(const QString&)>;

    TForm6(QWidget* parent, AddDomainFunction addDomain);

    static inline const QString kConstantBeginning = QStringLiteral("Constant Beginning:");
    static inline const QString kConstantEnd = QStringLiteral("Constant End:");

    QLabel* Label1 = nullptr;  // the mode: kConstantBeginning or kConstantEnd
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "OK"
    QPushButton* BitBtn2 = nullptr;  // "Cancel"
    QLabel* Label2 = nullptr;

public Q_SLOTS:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AddDomainFunction addDomain_;
};
