#pragma once
// Stands in for the desktop: while it lives, every address handed to QDesktopServices::openUrl with
// one of its schemes is recorded, as it would go on the wire, instead of opened. An address that
// does not parse is recorded as "(invalid)": the desktop refuses such an address.

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <initializer_list>
#include <string>
#include <vector>

namespace kalvora::test {

class UrlRecorder : public QObject {
    Q_OBJECT

public:
    explicit UrlRecorder(std::initializer_list<const char*> schemes);
    ~UrlRecorder() override;
    UrlRecorder(const UrlRecorder&) = delete;
    UrlRecorder& operator=(const UrlRecorder&) = delete;

    QStringList opened;

public Q_SLOTS:
    void open(const QUrl& url);

private:
    std::vector<std::string> schemes_;
};

}  // namespace kalvora::test
