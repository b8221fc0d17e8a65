#pragma once
// The formula dialog: a name with at most one wildcard ("*", "%", "&", "#") becomes one row for each
// character the wildcard stands for, plus the chosen extension.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm3 : public QDialog {
    Q_OBJECT

public:
    // Appends one row to the domain list.
    using AddDomainFunction = std::function<void(const QString&)>;

    TForm3(QWidget* parent, AddDomainFunction addDomain);

    static inline const QString kOnlyOnceMessage = QStringLiteral("You can use special characters only once");

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;  // the formula
    QLabel* Label3 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "Insert"
    QPushButton* BitBtn2 = nullptr;  // "Cancel"
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // the extension

    // Positions of `text` that hold `c`.
    std::int32_t HowMany(const QString& text, char32_t c) const;
    // The formula up to its first `marker` (from position `from`), and from that marker up to
    // position `to` - 1. A missing marker is told in a message and taken as standing at position 0.
    QString GetPartOfLine3(const QString& marker, std::int64_t from);
    QString GetPartOfLine4(const QString& marker, std::int64_t to);

public Q_SLOTS:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AddDomainFunction addDomain_;
};
