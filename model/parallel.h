#pragma once
// Work split over a few threads.

#include <cstddef>
#include <functional>

namespace kalvora {

// The cores worth using for one job: at least 1, at most 4.
unsigned WorkerThreads();

// Calls work(0) to work(count - 1) at once, each on a thread of its own (work(0) on the calling
// thread), and returns when all are done. The first failure is thrown again here.
void RunOnThreads(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace kalvora
