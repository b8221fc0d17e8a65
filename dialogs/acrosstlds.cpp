#include "dialogs/acrosstlds.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ui/busycursor.h"
#include "ui/dialogparts.h"

namespace {

// How many left-out entries the note names; the rest are counted. The note must stay a few lines.
constexpr std::size_t kNamedLeftOut = 5;
// How many TLDs without "free" the note names.
constexpr std::size_t kNamedTakenOnly = 8;

QString Quoted(const std::string& text) {
    return QStringLiteral("\u201c") + QString::fromStdString(text) + QStringLiteral("\u201d");
}

QLabel* MakeNote(QWidget* parent) {
    auto* note = new QLabel(parent);
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    note->setFocusPolicy(Qt::NoFocus);
    return note;
}

// The label and the accessible name of a note follow its text, so screen readers read it too.
void SetNote(QLabel* note, const QString& text) {
    note->setText(text);
    note->setAccessibleName(text);
    note->setVisible(!text.isEmpty());
}

}  // namespace

AcrossTldsDialog::AcrossTldsDialog(QWidget* parent, const QStringList& baseNames, FetchTldList fetch,
                                   AddDomainsFunction addDomains)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      fetch_(std::move(fetch)),
      addDomains_(std::move(addDomains)),
      list_(kalvora::BuiltInTldList()) {
    setWindowTitle(QStringLiteral("Across TLDs"));
    setFont(kalvora::ui::LayoutFont());
    setMinimumWidth(380);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    BaseNamesEdit = new QPlainTextEdit(this);
    BaseNamesEdit->setTabChangesFocus(true);
    BaseNamesEdit->setPlaceholderText(QStringLiteral("kalvora"));
    BaseNamesEdit->setAccessibleName(QStringLiteral("Base names, one per line"));
    BaseNamesEdit->setPlainText(baseNames.join(QLatin1Char('\n')));
    auto* baseLabel = new QLabel(QStringLiteral("&Base names\n(one per line):"), this);
    baseLabel->setBuddy(BaseNamesEdit);
    form->addRow(baseLabel, BaseNamesEdit);

    PresetBox = new QComboBox(this);
    PresetBox->addItem(QStringLiteral("None (only the TLDs typed below)"));
    for (kalvora::TldPreset preset : kalvora::kTldPresets) {
        PresetBox->addItem(QString::fromUtf8(kalvora::PresetLabel(preset)));
    }
    PresetBox->setItemData(1, QString::fromUtf8(kalvora::PopularSource()), Qt::ToolTipRole);
    PresetBox->setAccessibleName(QStringLiteral("TLD preset"));
    auto* presetLabel = new QLabel(QStringLiteral("TLD &preset:"), this);
    presetLabel->setBuddy(PresetBox);
    form->addRow(presetLabel, PresetBox);

    TldEdit = new QLineEdit(this);
    TldEdit->setPlaceholderText(QStringLiteral("com, io, dev"));
    TldEdit->setAccessibleName(QStringLiteral("More TLDs"));
    TldEdit->setAccessibleDescription(
        QStringLiteral("Separated by commas or spaces, with or without a dot; IDN TLDs in either form"));
    auto* tldLabel = new QLabel(QStringLiteral("&More TLDs:"), this);
    tldLabel->setBuddy(TldEdit);
    form->addRow(tldLabel, TldEdit);

    ListNote = MakeNote(this);
    ChosenNote = MakeNote(this);
    RefusedNote = MakeNote(this);
    CountLabel = new QLabel(this);
    CountLabel->setTextFormat(Qt::PlainText);

    InsertButton = kalvora::ui::MakeActionButton(this, QStringLiteral("&Insert"), QRect(0, 0, 75, 25));
    CancelButton = kalvora::ui::MakeCancelButton(this, this, QRect(0, 0, 75, 25));
    connect(InsertButton, &QPushButton::clicked, this, &AcrossTldsDialog::InsertClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CountLabel, 1);
    buttons->addWidget(InsertButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ListNote);
    layout->addWidget(ChosenNote);
    layout->addWidget(RefusedNote);
    layout->addLayout(buttons);

    setTabOrder(BaseNamesEdit, PresetBox);
    setTabOrder(PresetBox, TldEdit);
    setTabOrder(TldEdit, InsertButton);
    setTabOrder(InsertButton, CancelButton);

    connect(BaseNamesEdit, &QPlainTextEdit::textChanged, this, &AcrossTldsDialog::Refresh);
    connect(PresetBox, &QComboBox::currentIndexChanged, this, &AcrossTldsDialog::Refresh);
    connect(TldEdit, &QLineEdit::textChanged, this, &AcrossTldsDialog::Refresh);

    SetNote(ListNote, QStringLiteral("Asking the service which TLDs it knows\u2026"));
    SelectPreset(kalvora::TldPreset::Popular);
    Refresh();
    BaseNamesEdit->setFocus();
}

void AcrossTldsDialog::SelectPreset(std::optional<kalvora::TldPreset> preset) {
    int index = 0;
    for (std::size_t i = 0; preset && i < kalvora::kTldPresets.size(); ++i) {
        if (kalvora::kTldPresets[i] == *preset) {
            index = static_cast<int>(i) + 1;
        }
    }
    PresetBox->setCurrentIndex(index);
}

void AcrossTldsDialog::AskForTldList() {
    if (asked_) {
        return;
    }
    asked_ = true;
    TldListFetch fetched;
    {
        const kalvora::ui::BusyCursor busy;
        fetched = fetch_ ? fetch_() : TldListFetch{std::nullopt, QStringLiteral("no service configured")};
    }
    if (fetched.list && !fetched.list->empty()) {
        list_ = std::move(*fetched.list);
        fromService_ = true;
        long long decidable = 0;
        for (const kalvora::TldInfo& info : list_) {
            decidable += info.DecidesFree() ? 1 : 0;
        }
        SetNote(ListNote,
                QStringLiteral("The service knows %1 TLDs and can decide \u201cfree\u201d for %2 of them.")
                    .arg(list_.size())
                    .arg(decidable));
    } else {
        const QString why = fetched.list ? QStringLiteral("its TLD list is empty") : fetched.failure;
        SetNote(ListNote, QStringLiteral("The service could not be asked for its TLD list (%1). The presets "
                                         "built into the program are offered.")
                              .arg(why));
    }
    Refresh();
}

void AcrossTldsDialog::Refresh() {
    const int presetIndex = PresetBox->currentIndex();
    tlds_ = presetIndex > 0 ? kalvora::PresetTlds(
                                  kalvora::kTldPresets.at(static_cast<std::size_t>(presetIndex - 1)), list_)
                            : std::vector<std::string>{};
    const kalvora::TldText typed = kalvora::ParseTldText(TldEdit->text().toStdString());
    std::unordered_set<std::string> chosen(tlds_.begin(), tlds_.end());
    for (const std::string& tld : typed.tlds) {
        if (chosen.insert(tld).second) {
            tlds_.push_back(tld);
        }
    }

    const kalvora::BaseNames bases =
        kalvora::CheckBaseNames(kalvora::BaseNameLines(BaseNamesEdit->toPlainText().toStdString()));
    bases_ = bases.names;

    // The chosen TLDs for which the service can find names taken but never free.
    std::unordered_map<std::string_view, const kalvora::TldInfo*> byTld;
    for (const kalvora::TldInfo& info : list_) {
        byTld.emplace(info.tld, &info);
    }
    QStringList takenOnly;
    long long takenOnlyCount = 0;
    for (const std::string& tld : tlds_) {
        const auto known = byTld.find(tld);
        if (known != byTld.end() && !known->second->DecidesFree()) {
            if (static_cast<std::size_t>(takenOnly.size()) < kNamedTakenOnly) {
                takenOnly.append(QStringLiteral(".") + QString::fromStdString(kalvora::TldForDisplay(tld)));
            }
            ++takenOnlyCount;
        }
    }
    QString chosenText;
    if (takenOnlyCount > 0) {
        chosenText =
            QStringLiteral("For %1 of these TLDs the service can find a name taken but never free: %2")
                .arg(takenOnlyCount)
                .arg(takenOnly.join(QStringLiteral(", ")));
        if (takenOnlyCount > takenOnly.size()) {
            chosenText += QStringLiteral(", \u2026");
        }
        chosenText += QLatin1Char('.');
    }
    SetNote(ChosenNote, chosenText);

    QStringList leftOut;
    std::size_t leftOutCount = 0;
    for (const kalvora::RefusedBaseName& refused : bases.refused) {
        if (leftOutCount++ < kNamedLeftOut) {
            leftOut.append(Quoted(refused.name) + QStringLiteral(" (") +
                           QString::fromStdString(refused.reason) + QLatin1Char(')'));
        }
    }
    for (const std::string& entry : typed.refused) {
        if (leftOutCount++ < kNamedLeftOut) {
            leftOut.append(Quoted(entry) + QStringLiteral(" (not a TLD)"));
        }
    }
    QString refusedText;
    if (leftOutCount > 0) {
        refusedText = QStringLiteral("Left out: ") + leftOut.join(QStringLiteral("; "));
        if (leftOutCount > kNamedLeftOut) {
            refusedText += QStringLiteral("; and %1 more").arg(leftOutCount - kNamedLeftOut);
        }
        refusedText += QLatin1Char('.');
    }
    SetNote(RefusedNote, refusedText);

    const QString count = QStringLiteral("Names to add: %1").arg(NameCount());
    CountLabel->setText(count);
    CountLabel->setAccessibleName(count);
    InsertButton->setEnabled(NameCount() > 0);
}

long long AcrossTldsDialog::NameCount() const {
    return static_cast<long long>(bases_.size()) * static_cast<long long>(tlds_.size());
}

QStringList AcrossTldsDialog::Names() const {
    std::vector<std::string> shown;
    shown.reserve(tlds_.size());
    std::unordered_map<std::string_view, std::string_view> unicodeOf;
    for (const kalvora::TldInfo& info : list_) {
        if (!info.unicode.empty()) {
            unicodeOf.emplace(info.tld, info.unicode);
        }
    }
    for (const std::string& tld : tlds_) {
        const auto known = unicodeOf.find(tld);
        shown.push_back(known != unicodeOf.end() ? std::string(known->second) : kalvora::TldForDisplay(tld));
    }
    const std::vector<std::string> names = kalvora::ExpandAcrossTlds(bases_, shown);
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) {
        list.append(QString::fromStdString(name));
    }
    return list;
}

void AcrossTldsDialog::InsertClick() {
    if (NameCount() == 0) {
        return;
    }
    addDomains_(Names());
    accept();
}

void AcrossTldsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!centred_) {
        centred_ = true;
        adjustSize();
        if (parentWidget() != nullptr) {
            move(parentWidget()->window()->geometry().center() - rect().center());
        } else {
            move(screen()->geometry().center() - rect().center());
        }
    }
    if (!asked_) {
        // After the first paint, so the dialog is on screen while the service is asked.
        QTimer::singleShot(0, this, &AcrossTldsDialog::AskForTldList);
    }
}
