#include "service/rdap/bootstrap_refresh.h"

#include "base/atomic_file.h"
#include "base/read_file.h"
#include "service/rdap/url_policy.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <filesystem>

namespace kalvora::service::rdap {

namespace {

// Replaces `path` with `text` (base::WriteFileAtomically: readers see the old file or the new one,
// never a part, and a crash leaves one of them whole), creating its folder when needed.
bool WriteAtomically(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    try {
        if (target.has_parent_path()) {
            fs::create_directories(target.parent_path());
        }
        base::WriteFileAtomically(target, text);
    } catch (const fs::filesystem_error& failure) {
        error = "cannot save " + path + ": " + failure.code().message();
        return false;
    }
    return true;
}

std::shared_ptr<const Bootstrap> WithExtras(Bootstrap table, const std::vector<RdapExtra>& extras) {
    table.AddExtras(extras);
    return std::make_shared<const Bootstrap>(std::move(table));
}

}  // namespace

std::optional<std::string> RejectReason(const Bootstrap& candidate, const Bootstrap& inUse,
                                        std::chrono::system_clock::time_point now) {
    const auto published = candidate.publicationTime();
    if (!published) {
        return std::string("no publication time (RFC 3339)");
    }
    // In whole seconds: a date near year 9999 does not fit the clock's finer unit.
    if (*published > std::chrono::floor<std::chrono::seconds>(now) + kLongestPublicationLead) {
        return "published " + candidate.publication() + ", more than a day ahead of this machine's clock";
    }
    if (inUse.publicationTime() && *published < *inUse.publicationTime()) {
        return "published " + candidate.publication() + ", before the copy in use (" + inUse.publication() +
               ")";
    }
    if (candidate.fileTlds() * 2 < inUse.fileTlds()) {
        return "lists " + std::to_string(candidate.fileTlds()) + " TLDs, under half of the " +
               std::to_string(inUse.fileTlds()) + " in use";
    }
    // A file of made-up TLDs may be as long as the real one: it must keep most of those in use.
    const std::size_t kept = inUse.FileTldsAlsoIn(candidate);
    if (kept * 2 < inUse.fileTlds()) {
        return "keeps only " + std::to_string(kept) + " of the " + std::to_string(inUse.fileTlds()) +
               " TLDs in use";
    }
    return std::nullopt;
}

std::unique_ptr<BootstrapStore> OpenBootstrapStore(const std::string& copyPath, bool allowHttpLoopback,
                                                   const std::vector<RdapExtra>& extras, bool refreshing) {
    Bootstrap builtIn = Bootstrap::BuiltIn();
    std::string text;
    if (!copyPath.empty() && base::TryReadWholeFile(copyPath, text)) {
        std::string error;
        auto saved = Bootstrap::FromJson(text, allowHttpLoopback, error);
        if (saved && !RejectReason(*saved, builtIn, std::chrono::system_clock::now())) {
            return std::make_unique<BootstrapStore>(WithExtras(std::move(*saved), extras),
                                                    "saved copy " + copyPath, refreshing);
        }
    }
    return std::make_unique<BootstrapStore>(WithExtras(std::move(builtIn), extras), "built in", refreshing);
}

BootstrapRefresher::BootstrapRefresher(CurlWorker& worker, BootstrapStore& store,
                                       std::vector<RdapExtra> extras, RefreshOptions options, LogFunction log)
    : worker_(worker),
      store_(store),
      extras_(std::move(extras)),
      options_(std::move(options)),
      log_(std::move(log)) {}

void BootstrapRefresher::Start() {
    worker_.Post([this] {
        Run([this](const std::string&) {
            // The next one a full interval after this one ended, whatever came of it.
            worker_.PostAt(CurlWorker::Clock::now() + options_.interval, [this] { Start(); });
        });
    });
}

void BootstrapRefresher::RefreshNow(std::function<void(const std::string& outcome)> done) {
    worker_.Post([this, done = std::move(done)]() mutable { Run(std::move(done)); });
}

void BootstrapRefresher::Run(std::function<void(const std::string&)> done) {
    if (running_) {
        if (done) {
            done("a refresh is already running");
        }
        return;
    }
    running_ = true;
    FetchExtras extras;
    extras.maxBody = options_.maxBody;
    const Validators validators = ReadValidators();
    if (!validators.etag.empty()) {
        extras.headers.push_back("If-None-Match: " + validators.etag);
    }
    if (!validators.lastModified.empty()) {
        extras.headers.push_back("If-Modified-Since: " + validators.lastModified);
    }
    worker_.Fetch(
        options_.url, options_.allowHttpLoopback && NamesLoopbackAddress(options_.url),
        [this, done = std::move(done)](FetchResult result) {
            running_ = false;
            const std::string outcome = Accept(result);
            store_.NoteRefresh(std::chrono::system_clock::now(), outcome);
            if (done) {
                done(outcome);
            }
        },
        extras);
}

std::string BootstrapRefresher::Accept(const FetchResult& result) {
    const std::string from = "bootstrap refresh from " + options_.url + ": ";
    auto reject = [&](const std::string& why) {
        const std::string outcome = "rejected: " + why;
        log_(LogLevel::Warning,
             from + outcome + "; keeping " + DescribeBootstrap(*store_.Current(), store_.Origin()));
        return outcome;
    };
    if (!result.failure.empty()) {
        return reject("download failed: " + result.failure);
    }
    if (result.bodyTooLarge) {
        return reject("file larger than " + std::to_string(options_.maxBody) + " bytes");
    }
    if (result.status == 304) {
        log_(LogLevel::Info,
             from + "not modified; keeping " + DescribeBootstrap(*store_.Current(), store_.Origin()));
        return "not modified";
    }
    if (result.status != 200) {
        return reject("status " + std::to_string(result.status));
    }
    std::string error;
    auto candidate = Bootstrap::FromJson(result.body, options_.allowHttpLoopback, error);
    if (!candidate) {
        return reject(error);
    }
    if (const auto why = RejectReason(*candidate, *store_.Current(), std::chrono::system_clock::now())) {
        return reject(*why);
    }
    std::string saved = "saved as " + options_.copyPath;
    if (options_.copyPath.empty()) {
        saved = "not saved";
    } else if (!SaveCopy(result.body, {result.etag, result.lastModified}, error)) {
        saved = "not saved: " + error;
    }
    auto table = WithExtras(std::move(*candidate), extras_);
    const std::string origin = "download " + options_.url;
    log_(LogLevel::Info, from + "updated to " + DescribeBootstrap(*table, origin) + " (" + saved + ")");
    store_.Replace(std::move(table), origin);
    return "updated";
}

BootstrapRefresher::Validators BootstrapRefresher::ReadValidators() const {
    Validators validators;
    std::string text;
    if (options_.copyPath.empty() || !std::filesystem::exists(options_.copyPath) ||
        !base::TryReadWholeFile(options_.copyPath + ".meta", text)) {
        return validators;
    }
    boost::system::error_code ec;
    const auto meta = boost::json::parse(text, ec);
    if (ec || !meta.is_object()) {
        return validators;
    }
    auto field = [&](const char* key) {
        const auto* value = meta.as_object().if_contains(key);
        // Header values go back out in a request: no line breaks may come along.
        if (value == nullptr || !value->is_string() ||
            value->as_string().subview().find_first_of("\r\n") != std::string_view::npos) {
            return std::string();
        }
        return std::string(value->as_string());
    };
    validators.etag = field("etag");
    validators.lastModified = field("last_modified");
    return validators;
}

bool BootstrapRefresher::SaveCopy(const std::string& body, const Validators& validators,
                                  std::string& error) const {
    if (!WriteAtomically(options_.copyPath, body, error)) {
        return false;
    }
    boost::json::object meta;
    meta["etag"] = validators.etag;
    meta["last_modified"] = validators.lastModified;
    meta["url"] = options_.url;
    return WriteAtomically(options_.copyPath + ".meta", boost::json::serialize(meta) + "\n", error);
}

}  // namespace kalvora::service::rdap
