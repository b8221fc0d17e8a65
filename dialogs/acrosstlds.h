#pragma once
// The "Across TLDs" generator: base names (one per line) times a set of TLDs (a preset and the TLDs
// typed in a free-text field) become rows, in base-name order, each base name with every TLD in the
// chosen order. The TLD list is asked of the service once per opening, through a function the window
// hands over (dialogs do not reach the network themselves); when the service cannot be asked, the
// dialog says so and offers the presets built into the program.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/tldset.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What asking the service for its TLD list gave.
struct TldListFetch {
    std::optional<std::vector<kalvora::TldInfo>> list;  // nothing when the list could not be had
    QString failure;                                    // then: why
};

class AcrossTldsDialog : public QDialog {
    Q_OBJECT

public:
    // Appends rows to the domain list, in order, in one step.
    using AddDomainsFunction = std::function<void(const QStringList&)>;
    using FetchTldList = std::function<TldListFetch()>;

    AcrossTldsDialog(QWidget* parent, const QStringList& baseNames, FetchTldList fetch,
                     AddDomainsFunction addDomains);

    QPlainTextEdit* BaseNamesEdit = nullptr;
    QComboBox* PresetBox = nullptr;  // "None", then the presets (kalvora::kTldPresets)
    QLineEdit* TldEdit = nullptr;    // more TLDs: "com, io, dev"
    QLabel* ListNote = nullptr;      // where the TLD list comes from
    QLabel* ChosenNote = nullptr;    // chosen TLDs the service can only find taken
    QLabel* RefusedNote = nullptr;   // base names and TLD entries left out, with the reason
    QLabel* CountLabel = nullptr;    // "Names to add: N"
    QPushButton* InsertButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Selects a preset (nothing: "None").
    void SelectPreset(std::optional<kalvora::TldPreset> preset);
    // Whether the TLD list has been asked for, and whether the service gave it.
    bool TldListAsked() const { return asked_; }
    bool UsingServiceList() const { return fromService_; }
    // The TLDs (A-labels, in order) and the names Insert would add now.
    const std::vector<std::string>& ChosenTlds() const { return tlds_; }
    long long NameCount() const;
    QStringList Names() const;

public Q_SLOTS:
    // Asks for the TLD list (once; later calls do nothing). Called after the dialog is first shown.
    void AskForTldList();
    void InsertClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();  // re-reads the fields: chosen TLDs, base names, notes, count

    FetchTldList fetch_;
    AddDomainsFunction addDomains_;
    std::vector<kalvora::TldInfo> list_;  // the service's list, else the built-in one
    bool asked_ = false;
    bool fromService_ = false;
    bool centred_ = false;
    std::vector<std::string> tlds_;
    std::vector<std::string> bases_;
};
