// The answer file is written by a thread of its own: no store or look-up waits for a purge, and
// no write is lost without being counted.
#include "service/common/cache.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <future>
#include <thread>

namespace kalvora::service {
namespace {

using namespace std::chrono_literals;
using Clock = Cache::Clock;

class CacheWriterTest : public test::ScratchFolderTest {
protected:
    std::string Path() const { return (dir_ / "answers.sqlite").string(); }

    std::unique_ptr<Cache> OpenOrFail(CacheWriter::Limits limits = {}) {
        std::string error;
        auto cache = Cache::Open(Path(), times_, error, limits);
        EXPECT_TRUE(cache) << error;
        return cache;
    }

    static std::string Name(const char* kind, int i) { return kind + std::to_string(i) + ".test"; }

    const CacheTimes times_{3600s, 60s};
};

// A purge of 100,000 expired rows while answers go on being stored and looked up: every call
// returns at once (the bound is generous: a call that waited for the purge would take seconds),
// and afterwards the file holds exactly the fresh answers.
TEST_F(CacheWriterTest, APurgeOfALargeFileHoldsUpNoStoreOrLookUp) {
    constexpr int kOld = 100000;
    const std::string body(1000, 'b');
    const auto now = Clock::now();
    {
        // Learnt half an hour ago: still good at opening, expired by the time the sweep looks.
        auto filler = OpenOrFail({kOld, std::size_t{1} << 30});
        for (int i = 0; i < kOld; ++i) {
            filler->Store(Name("old", i), Verdict::Taken("rdap.example", body), now - 30min);
        }
    }  // closing writes every queued row
    auto cache = OpenOrFail();
    ASSERT_EQ(cache->Size(), static_cast<std::size_t>(kOld));

    auto sweep = std::async(std::launch::async, [&] { return cache->Sweep(now + 31min); });
    Clock::duration slowest{};
    int fresh = 0;
    const auto timed = [&](auto&& call) {
        const auto began = Clock::now();
        call();
        slowest = std::max(slowest, Clock::now() - began);
    };
    do {
        const std::string name = Name("fresh", fresh++);
        timed([&] { cache->Store(name, Verdict::Taken("rdap.example", body), now); });
        timed([&] { EXPECT_TRUE(cache->Find(name, now)); });
        timed([&] { EXPECT_FALSE(cache->Find(Name("old", fresh), now + 31min)); });
        std::this_thread::sleep_for(1ms);
    } while (sweep.wait_for(0s) != std::future_status::ready);
    EXPECT_EQ(sweep.get(), static_cast<std::size_t>(kOld));
    EXPECT_LT(slowest, 1s) << "a store or look-up waited for the purge";
    EXPECT_GT(fresh, 1) << "the purge is over before anything was asked: the case shows nothing";

    const CacheWriteCounts counts = cache->WriteCounts();
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_EQ(counts.dropped, 0u);
    cache.reset();
    auto reopened = OpenOrFail();
    EXPECT_EQ(reopened->Size(), static_cast<std::size_t>(fresh)) << "every fresh answer, no old one";
}

// Two services on one file, both writing at once: every write is in the file or counted.
TEST_F(CacheWriterTest, TwoCachesOnOneFileLoseNoWriteSilently) {
    constexpr int kEach = 3000;
    const std::string body(4000, 'b');
    std::array<CacheWriteCounts, 2> counts;
    {
        auto first = OpenOrFail();
        auto second = OpenOrFail();
        const auto fill = [&](Cache& cache, const char* kind) {
            for (int i = 0; i < kEach; ++i) {
                cache.Store(Name(kind, i), Verdict::Taken("rdap.example", body), Clock::now());
                if (i % 100 == 0) {
                    std::this_thread::sleep_for(1ms);  // so that the two writers take turns
                }
            }
        };
        std::thread a([&] { fill(*first, "a"); });
        std::thread b([&] { fill(*second, "b"); });
        a.join();
        b.join();
        first->Sweep(Clock::now() - 1h);  // waits until its queue is in the file
        second->Sweep(Clock::now() - 1h);
        counts = {first->WriteCounts(), second->WriteCounts()};
    }
    std::uint64_t written = 0;
    for (const CacheWriteCounts& c : counts) {
        EXPECT_EQ(c.written + c.failed + c.dropped, static_cast<std::uint64_t>(kEach));
        EXPECT_EQ(c.failed, 0u) << "the busy timeout lets each wait for the other's batch";
        written += c.written;
    }
    auto reopened = OpenOrFail();
    EXPECT_EQ(reopened->Size(), written);
}

// While the file is locked by another process, the queue fills: further writes are dropped and
// counted, and memory still answers for every name.
TEST_F(CacheWriterTest, AFullQueueDropsTheWriteButMemoryAnswers) {
    constexpr int kStored = 10;
    constexpr std::size_t kQueue = 2;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
    auto cache = OpenOrFail({kQueue, std::size_t{1} << 20});
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < kStored; ++i) {
        cache->Store(Name("n", i), Verdict::Free("rdap.example"), Clock::now());
    }
    for (int i = 0; i < kStored; ++i) {
        EXPECT_TRUE(cache->Find(Name("n", i), Clock::now())) << i;
    }
    const CacheWriteCounts held = cache->WriteCounts();
    // The writer holds one batch (at most a full queue) while it waits for the lock; the queue
    // holds kQueue more.
    EXPECT_GE(held.dropped, kStored - 2 * kQueue);
    EXPECT_LE(held.queued, kQueue);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    cache->Sweep(Clock::now() - 1h);
    const CacheWriteCounts after = cache->WriteCounts();
    EXPECT_EQ(after.written + after.dropped, static_cast<std::uint64_t>(kStored));
    EXPECT_EQ(after.failed, 0u);
    cache.reset();
    EXPECT_EQ(OpenOrFail()->Size(), after.written);
}

}  // namespace
}  // namespace kalvora::service
