#pragma once
// Threads kept for work done in parts side by side, again and again: they
// are started the first time they are needed and then wait for the next
// round, so that a round costs a wake-up instead of starting and ending a
// thread for each part. Under Windows (measured under wine) starting and
// joining one thread took 1.3 ms, handing kept ones a round 0.06 to 0.3 ms;
// the chart's reading of a million records takes a few milliseconds.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvik {

class PartThreads {
public:
    PartThreads() = default;
    PartThreads(const PartThreads&) = delete;
    PartThreads& operator=(const PartThreads&) = delete;
    ~PartThreads() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // The jthreads join as they go.
    }

    // Runs part(k) for every k in [0, count): part 0 on the calling thread,
    // each other one on a kept thread of its own (started where missing),
    // and returns when all are done. Where no more threads can be started,
    // the parts without one run on the calling thread after part 0. `part`
    // must not throw.
    void Run(unsigned count, const std::function<void(unsigned)>& part) {
        if (count == 0) return;
        try {
            // Only this thread changes the round: a thread started now
            // waits for the one about to begin.
            while (threads_.size() + 1 < count) {
                const auto index = static_cast<unsigned>(threads_.size()) + 1;
                threads_.emplace_back([this, index, seen = round_] { Serve(index, seen); });
            }
        } catch (const std::exception&) {
            // Fewer threads: the rest is done here.
        }
        const auto helped = std::min<unsigned>(count - 1, static_cast<unsigned>(threads_.size()));
        {
            const std::lock_guard lock(mutex_);
            part_ = &part;
            helped_ = helped;
            pending_ = helped;
            ++round_;
        }
        wake_.notify_all();
        part(0);
        for (unsigned k = helped + 1; k < count; ++k) part(k);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        part_ = nullptr;
    }

    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }

private:
    // Thread `index` takes part `index` of every round after round `seen`
    // that has one.
    void Serve(unsigned index, std::uint64_t seen) {
        for (;;) {
            const std::function<void(unsigned)>* part = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) return;
                seen = round_;
                if (index > helped_) continue;
                part = part_;
            }
            (*part)(index);
            {
                const std::lock_guard lock(mutex_);
                --pending_;
            }
            done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(unsigned)>* part_ = nullptr;
    std::uint64_t round_ = 0;
    unsigned helped_ = 0;   // the parts of this round that kept threads take: 1 to helped_
    unsigned pending_ = 0;  // of those, the ones not done yet
    bool stop_ = false;
    std::vector<std::jthread> threads_;  // last: they end before the rest goes
};

}  // namespace orvik
