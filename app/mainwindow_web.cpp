// Web actions, the About window and the new-version check.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <string>
#include <vector>

#include "app/mainwindow.h"
#include "dialogs/about.h"
#include "dialogs/messagebox.h"
#include "model/answer.h"
#include "net/service_urls.h"

namespace {

// The version this build is; the About window shows the same number.
constexpr std::string_view kOwnVersion = "1.00";
const QString kVersionAnswerFileName = QStringLiteral("temp1.txt");
const QString kNewVersionCaption = QStringLiteral("New Version");
const QString kNewVersionText =
    QStringLiteral("New version of Kalvora is available!\n\nDo you want to download the new version now?");

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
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
        OpenUrl(FromStd(kalvora::net::SiteUrl(DomainAt(*position)->Name)));
    }
}

void TForm1::Whois1Click() {
    if (const std::optional<int> position = SelectedDomain()) {
        OpenUrl(FromStd(kalvora::net::WhoisPageUrl(DomainAt(*position)->Name)));
    }
}

void TForm1::ToolButton5Click() {
    // Parent-owned and deleted when it closes.
    auto* about = new TAboutBox(this, &TForm1::OpenUrl);
    about->exec();
}

void TForm1::Timer1Timer() {
    SetActivityText(QStringLiteral("Checking for new version..."));
    ProcessMessages();
    Timer1->stop();

    const QString answerPath = QDir(AnswerDirectory()).filePath(kVersionAnswerFileName);
    GetInetFile(FromStd(kalvora::net::VersionUrl(kalvora::net::DrawQueryNumber())), answerPath);
    // Errors of the download or of reading the answer back go on to the general error report.
    const std::vector<std::string> lines =
        kalvora::ReadAnswerFile(QFile::encodeName(answerPath).toStdString());

    // No line at all is what an unreachable service leaves behind: nothing to offer, nothing to say.
    if (!lines.empty() && lines.front() != kOwnVersion &&
        kalvora::ui::AskOkCancel(this, kNewVersionCaption, kNewVersionText)) {
        OpenUrl(FromStd(kalvora::net::ProductPageUrl()));
    }
    SetActivityText(QString());
}
