#include "tests/support/app/url_recorder.h"

#include <QDesktopServices>

namespace kalvora::test {

UrlRecorder::UrlRecorder(std::initializer_list<const char*> schemes)
    : schemes_(schemes.begin(), schemes.end()) {
    for (const std::string& scheme : schemes_) {
        QDesktopServices::setUrlHandler(QString::fromStdString(scheme), this, "open");
    }
}

UrlRecorder::~UrlRecorder() {
    for (const std::string& scheme : schemes_) {
        QDesktopServices::unsetUrlHandler(QString::fromStdString(scheme));
    }
}

void UrlRecorder::open(const QUrl& url) {
    opened << (url.isValid() ? url.toString(QUrl::FullyEncoded) : QStringLiteral("(invalid)"));
}

}  // namespace kalvora::test
