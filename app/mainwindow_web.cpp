// Web actions, the About window and the new-version check (AskVersion, app/askservice.h, then the
// question).
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <string>
#include <utility>

#include "app/askservice.h"
#include "app/mainwindow.h"
#include "config/kalvora_config.h"
#include "dialogs/about.h"
#include "model/answer.h"
#include "net/service_urls.h"
#include "ui/messagebox.h"
#include "ui/text.h"

namespace {

const QString kNewVersionCaption = QStringLiteral("New Version");

QString NewVersionText() {
    return QStringLiteral("New version of ") + kalvora::ui::FromUtf8(kalvora::config::kProductName) +
           QStringLiteral(" is available!\n\nDo you want to download the new version now?");
}

}  // namespace

void TForm1::OpenUrl(const QString& url) {
    // The desktop starts the user's program for the scheme without waiting for it; whatever goes
    // wrong on the way is not the user's business here.
    try {
        QDesktopServices::openUrl(QUrl(url));
    } catch (...) {
    }
}

void TForm1::VisitWebSite1Click() {
    if (const std::optional<int> position = SelectedDomain()) {
        OpenUrl(kalvora::ui::FromUtf8(kalvora::net::SiteUrl(DomainAt(*position)->Name)));
    }
}

void TForm1::Whois1Click() {
    if (const std::optional<int> position = SelectedDomain()) {
        OpenUrl(kalvora::ui::FromUtf8(kalvora::net::WhoisPageUrl(DomainAt(*position)->Name)));
    }
}

void TForm1::ToolButton5Click() {
    // Parent-owned and deleted when it closes.
    const std::string host = kalvora::net::ServiceHost();
    TAboutBox::Links links{kalvora::ui::FromUtf8(host), kalvora::ui::FromUtf8(kalvora::net::HomePageUrl()),
                           kalvora::ui::FromUtf8(kalvora::config::kContactEmail),
                           kalvora::ui::FromUtf8(kalvora::net::MailtoUrl())};
    auto* about = new TAboutBox(this, std::move(links), &TForm1::OpenUrl);
    about->exec();
}

void TForm1::Timer1Timer() {
    SetActivityText(QStringLiteral("Checking for new version..."));
    ProcessMessages();
    Timer1->stop();

    // Errors of the scratch file go on to the general error report.
    const kalvora::VersionAnswer answer = kalvora::AskVersion(AnswerDirectory());

    // Unknown is what an unreachable service leaves behind: nothing to offer, nothing to say.
    if (answer == kalvora::VersionAnswer::Other &&
        kalvora::ui::AskOkCancel(this, kNewVersionCaption, NewVersionText())) {
        OpenUrl(kalvora::ui::FromUtf8(kalvora::net::ProductPageUrl()));
    }
    SetActivityText(QString());
}
