// The "Across TLDs" dialog: presets from the service's list or the built-in one, the free-text TLD
// field, base names left out with their reason, the live count, the rows Insert adds and their
// order, and the whole dialog driven from the keyboard.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "dialogs/acrosstlds.h"
#include "tests/support/shown_window.h"
#include "ui/dialogparts.h"

Q_DECLARE_METATYPE(std::optional<kalvora::TldPreset>)

namespace {

// What a service answers: com and net decide "free", es only "taken", it over WHOIS, рф as IDN.
std::vector<kalvora::TldInfo> ServedList() {
    return {{"com", "", "rdap", "generic"},         {"de", "", "rdap", "country-code"},
            {"es", "", "dns-only", "country-code"}, {"it", "", "whois", "country-code"},
            {"net", "", "rdap", "generic"},         {"xn--p1ai", "рф", "rdap", "country-code"}};
}

}  // namespace

class TestAcrossTlds : public QObject {
    Q_OBJECT

private:
    QList<QStringList> batches_;
    int fetches_ = 0;

    std::unique_ptr<AcrossTldsDialog> MakeShownDialog(bool serviceUp, const QStringList& bases = {}) {
        auto fetch = [this, serviceUp]() -> TldListFetch {
            ++fetches_;
            if (!serviceUp) {
                return {std::nullopt, QStringLiteral("no answer from the service")};
            }
            return {ServedList(), {}};
        };
        auto dialog = kalvora::test::ShownAndActive(std::make_unique<AcrossTldsDialog>(
            nullptr, bases, fetch, [this](const QStringList& names) { batches_ << names; }));
        // The list is asked for right after the dialog first shows.
        if (dialog && !QTest::qWaitFor([&] { return dialog->TldListAsked(); })) {
            return nullptr;
        }
        return dialog;
    }

private Q_SLOTS:
    void initTestCase() { kalvora::ui::SubstituteLayoutFonts(); }
    void init() {
        batches_.clear();
        fetches_ = 0;
    }

    void insertsWhatItCounts_data() {
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QString>("bases");
        QTest::addColumn<std::optional<kalvora::TldPreset>>("preset");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("note");  // a text one of the notes must hold

        using P = kalvora::TldPreset;
        const std::optional<P> none;
        QTest::newRow("popular_from_the_service")
            << true << "kalvora" << std::optional(P::Popular) << ""
            << QStringList{"kalvora.com", "kalvora.net", "kalvora.de"} << "The service knows 6 TLDs";
        QTest::newRow("country_codes_taken_only_named")
            << true << "kalvora" << std::optional(P::CountryCodes) << ""
            << QStringList{"kalvora.de", "kalvora.es", "kalvora.it", "kalvora.рф"}
            << "For 1 of these TLDs the service can find a name taken but never free: .es.";
        QTest::newRow("generic") << true << "kalvora" << std::optional(P::Generic) << ""
                                 << QStringList{"kalvora.com", "kalvora.net"} << "";
        QTest::newRow("decides_free")
            << true << "kalvora" << std::optional(P::DecidesFree) << ""
            << QStringList{"kalvora.com", "kalvora.de", "kalvora.it", "kalvora.net", "kalvora.рф"} << "";
        QTest::newRow("free_text_every_form")
            << true << "kalvora" << none << ".COM, io dev;рф xn--p1ai com"
            << QStringList{"kalvora.com", "kalvora.io", "kalvora.dev", "kalvora.рф"} << "";
        QTest::newRow("preset_then_typed_without_repeats")
            << true << "kalvora" << std::optional(P::Generic) << "io, net"
            << QStringList{"kalvora.com", "kalvora.net", "kalvora.io"} << "";
        QTest::newRow("base_names_in_order_tlds_in_order")
            << true << "beta\r\nalpha\n\nbeta\n"
            << none << "io com" << QStringList{"beta.io", "beta.com", "alpha.io", "alpha.com"} << "";
        QTest::newRow("invalid_base_names_named_and_left_out")
            << true << "good\nba d\nx.y\n" + QString(64, 'a') << none << "com, c_m" << QStringList{"good.com"}
            << QStringLiteral(
                   "Left out: \u201cba d\u201d (contains a space); \u201cx.y\u201d (contains a dot); "
                   "\u201c") +
                   QString(64, 'a') +
                   QStringLiteral(
                       "\u201d (longer than 63 bytes as an A-label); \u201cc_m\u201d (not a TLD).");
        QTest::newRow("case_of_base_names_kept")
            << true << "KalVora" << none << "io" << QStringList{"KalVora.io"} << "";
        QTest::newRow("service_unreachable_built_in_presets")
            << false << "kalvora" << std::optional(P::Popular) << ""
            << QStringList{"kalvora.com", "kalvora.net", "kalvora.cn", "kalvora.de",
                           "kalvora.uk",  "kalvora.ru",  "kalvora.nl", "kalvora.br",
                           "kalvora.au",  "kalvora.fr",  "kalvora.in", "kalvora.eu"}
            << "The service could not be asked for its TLD list (no answer from the service). The presets "
               "built "
               "into the program are offered.";
        QTest::newRow("nothing_chosen") << true << "kalvora" << none << "" << QStringList{} << "";
        QTest::newRow("no_base_name") << true << "" << std::optional(P::Popular) << "" << QStringList{} << "";
    }
    void insertsWhatItCounts() {
        QFETCH(bool, serviceUp);
        QFETCH(QString, bases);
        QFETCH(std::optional<kalvora::TldPreset>, preset);
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        QFETCH(QString, note);

        auto dialog = MakeShownDialog(serviceUp);
        QVERIFY(dialog);
        QCOMPARE(dialog->UsingServiceList(), serviceUp);
        dialog->BaseNamesEdit->setPlainText(bases);
        dialog->SelectPreset(preset);
        dialog->TldEdit->setText(typed);

        QCOMPARE(dialog->CountLabel->text(), QStringLiteral("Names to add: %1").arg(names.size()));
        QCOMPARE(dialog->InsertButton->isEnabled(), !names.isEmpty());
        const QString notes =
            dialog->ListNote->text() + "\n" + dialog->ChosenNote->text() + "\n" + dialog->RefusedNote->text();
        QVERIFY2(notes.contains(note), qPrintable(notes));

        QTest::mouseClick(dialog->InsertButton, Qt::LeftButton);
        if (names.isEmpty()) {
            QVERIFY(batches_.isEmpty());
            QVERIFY(dialog->isVisible());
        } else {
            QCOMPARE(batches_.size(), 1);  // one batch
            QCOMPARE(batches_.first(), names);
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
        }
        QCOMPARE(fetches_, 1);  // asked once per opening
    }

    // Everything reachable from the keyboard: labelled fields, Tab between them, Enter inserts.
    void keyboardOnly() {
        auto dialog = MakeShownDialog(true, {"kalvora"});
        QVERIFY(dialog);
        for (QWidget* field :
             {static_cast<QWidget*>(dialog->BaseNamesEdit), static_cast<QWidget*>(dialog->PresetBox),
              static_cast<QWidget*>(dialog->TldEdit)}) {
            QVERIFY(!field->accessibleName().isEmpty());
            bool labelled = false;
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                labelled = labelled || label->buddy() == field;
            }
            QVERIFY2(labelled, qPrintable(field->accessibleName()));
        }
        QTRY_VERIFY(dialog->BaseNamesEdit->hasFocus());
        QTest::keyClick(dialog->BaseNamesEdit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(dialog->BaseNamesEdit, Qt::Key_Return);
        QTest::keyClicks(dialog->BaseNamesEdit, "other");
        QTest::keyClick(dialog->BaseNamesEdit, Qt::Key_Tab);
        QVERIFY(dialog->PresetBox->hasFocus());
        QTest::keyClick(dialog->PresetBox, Qt::Key_Home);  // "None"
        QTest::keyClick(dialog->PresetBox, Qt::Key_Tab);
        QVERIFY(dialog->TldEdit->hasFocus());
        QTest::keyClicks(dialog->TldEdit, "io, .DEV");
        QCOMPARE(dialog->CountLabel->accessibleName(), QStringLiteral("Names to add: 4"));
        QTest::keyClick(dialog->TldEdit, Qt::Key_Return);
        QCOMPARE(batches_, (QList<QStringList>{{"kalvora.io", "kalvora.dev", "other.io", "other.dev"}}));
    }
};

QTEST_MAIN(TestAcrossTlds)
#include "test_acrosstlds.moc"
