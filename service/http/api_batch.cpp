#include "service/http/api_batch.h"

#include "service/http/api_answer.h"

#include <mutex>

namespace kalvora::service::http {

namespace {

class BatchCheck : public std::enable_shared_from_this<BatchCheck> {
public:
    BatchCheck(check::Checker& checker, std::vector<std::string> names, std::optional<ClientId> client,
               std::shared_ptr<ReplyStream> stream)
        : checker_(checker), names_(std::move(names)), client_(client), stream_(std::move(stream)) {}

    void Start() {
        stream_->OnDrained([self = shared_from_this()] { self->Ask(); });
        Ask();
    }

private:
    // Asks about further names while there is room. A cached answer comes back within Check(), so
    // this loop, not recursion, carries a list of cached names.
    void Ask() {
        {
            std::lock_guard lock(mutex_);
            if (asking_) {
                return;  // the loop under way sees the room this caller made
            }
            asking_ = true;
        }
        while (true) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex_);
                if (gone_ || next_ == names_.size() || inFlight_ >= kBatchInFlight ||
                    stream_->Backlog() >= kBatchBacklog) {
                    asking_ = false;
                    return;
                }
                index = next_++;
                ++inFlight_;
            }
            checker_.Check(
                names_[index],
                [self = shared_from_this()](check::CheckOutcome outcome) { self->Decided(outcome); },
                check::CheckMode::Quick, client_);
        }
    }

    void Decided(const check::CheckOutcome& outcome) {
        const bool sent = stream_->Write(DomainJson(outcome, std::chrono::system_clock::now()) + "\n");
        bool last = false;
        {
            std::lock_guard lock(mutex_);
            --inFlight_;
            ++decided_;
            gone_ = gone_ || !sent;
            last = decided_ == names_.size();
        }
        if (last) {
            stream_->End();
            stream_->OnDrained({});  // lets go of this check
            return;
        }
        Ask();
    }

    check::Checker& checker_;
    const std::vector<std::string> names_;
    const std::optional<ClientId> client_;
    const std::shared_ptr<ReplyStream> stream_;
    std::mutex mutex_;
    std::size_t next_ = 0;      // the next name to ask about
    std::size_t inFlight_ = 0;  // asked and not yet answered
    std::size_t decided_ = 0;
    bool asking_ = false;  // a thread is in Ask()'s loop
    bool gone_ = false;    // the client has gone: ask about nothing more
};

}  // namespace

void RunBatchCheck(check::Checker& checker, std::vector<std::string> names, std::optional<ClientId> client,
                   std::shared_ptr<ReplyStream> stream) {
    std::make_shared<BatchCheck>(checker, std::move(names), client, std::move(stream))->Start();
}

}  // namespace kalvora::service::http
