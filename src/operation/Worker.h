#pragma once
// Runs one device operation on a thread of its own while the thread that
// started it (the owner: the window's thread) goes on with its own events.
// What the operation reports on its way is queued and carried out on the
// owner's thread, in the order it was reported; a question waits there for
// its answer. The owner's stop is a flag the operation reads between reads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace orvik::link {

// How often the bytes received are worth carrying to the owner: a person
// reads the time left no faster than a few times a second, and a report per
// 512 bytes over a fast line would keep the owner's thread busy for nothing.
// The first and the last report always go.
class BytesPacer {
public:
    bool Due(std::uint64_t done, std::uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (done != 0 && done < total && now - last_ < kInterval) return false;
        last_ = now;
        return true;
    }
    static constexpr std::chrono::milliseconds kInterval{200};

private:
    std::chrono::steady_clock::time_point last_{};
};

class Worker {
public:
    // `wake` is called on the worker's thread after each report is queued
    // and when the job has ended: it makes the owner's loop call RunReports.
    explicit Worker(std::function<void()> wake) : wake_(std::move(wake)) {}
    // Waits for the job; call RunReports until it returns true first.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts `job` on the worker's thread; once.
    void Start(std::function<void()> job);

    // Worker side: queues `action` for the owner's thread.
    void Report(std::function<void()> action);
    // Worker side: queues `action` and waits until the owner has run it.
    void Ask(const std::function<void()>& action);

    // Owner side: runs every queued report. True once the job has ended
    // and everything it reported has run; the thread is then joined.
    bool RunReports();
    // Owner side: the exception the job ended with, if any.
    std::exception_ptr Failure() const { return failure_; }

    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

private:
    std::function<void()> wake_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<std::function<void()>> queue_;
    std::uint64_t queued_ = 0;  // reports queued so far
    std::uint64_t run_ = 0;     // of those, run by the owner
    bool ended_ = false;        // the job has returned or thrown
    std::exception_ptr failure_;
    std::atomic<bool> stop_{false};
};

}  // namespace orvik::link
