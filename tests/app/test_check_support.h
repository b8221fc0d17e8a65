#pragma once
// Shared by the check tests: a loopback fixture service for the main window (the window and its
// recorded message boxes are in tests/support/app/window.h), and hooks that run code from inside the
// window's event pumps.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/service_urls.h"
#include "tests/support/app/window.h"
#include "tests/support/fixture_server.h"

namespace kalvora::test {

// Runs `action` once, from inside the first event pump in which `when()` holds. A posted call that
// re-posts itself is delivered once per pump, so it sees the window as each pump sees it.
class PumpHook : public QObject {
public:
    PumpHook(std::function<bool()> when, std::function<void()> action)
        : when_(std::move(when)), action_(std::move(action)) {
        Post();
    }
    bool Fired() const { return fired_; }

private:
    void Post() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!fired_ && when_()) {
                    fired_ = true;
                    action_();
                }
                if (!fired_) {
                    Post();
                }
            },
            Qt::QueuedConnection);
    }

    std::function<bool()> when_;
    std::function<void()> action_;
    bool fired_ = false;
};

// The answer of the fake service for a name: the body, keyed by the decoded "url" value.
// Names without an entry get "1\r\n".
class ServiceFixture {
public:
    ServiceFixture() {
        // The service is on 127.0.0.1: no proxy of the environment may stand in between.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            qunsetenv(name);
        }
        server.Script("/whois/c.php", [this](const RecordedRequest& request) {
            const std::string name = request.QueryValue("url").value_or("");
            std::lock_guard lock(mutex_);
            const auto it = answers_.find(name);
            return Reply::Text(it == answers_.end() ? "1\r\n" : it->second);
        });
        kalvora::net::SetServiceHostForTesting(server.HostPort());
    }
    ~ServiceFixture() { kalvora::net::SetServiceHostForTesting({}); }

    void Answer(const std::string& name, std::string body) {
        std::lock_guard lock(mutex_);
        answers_[name] = std::move(body);
    }
    // The decoded names asked for, in order.
    std::vector<std::string> AskedNames() const {
        std::vector<std::string> names;
        for (const RecordedRequest& r : server.Requests()) {
            names.push_back(r.QueryValue("url").value_or("?"));
        }
        return names;
    }

    FixtureServer server;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> answers_;
};

}  // namespace kalvora::test
