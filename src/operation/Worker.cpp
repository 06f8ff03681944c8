/*
 * Carries a job's reports from its thread to the owner's through one queue under one mutex.
 * Queueing counts each action and wakes the owner, whose RunReports takes them in order and counts
 * those run. Ask sleeps until that second count reaches its own number.
 */
#include "operation/Worker.h"

#include <cstdint>

namespace orvik::link {

Worker::~Worker() {
    if (thread_.joinable()) thread_.join();
}

void Worker::Start(std::function<void()> job) {
    thread_ = std::thread([this, job = std::move(job)] {
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            // Stored together with ended_, so an owner that sees the end also finds the failure.
            std::lock_guard lock(mutex_);
            failure_ = failure;
            ended_ = true;
        }
        wake_();
    });
}

void Worker::Report(std::function<void()> action) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(action));
        ++queued_;
    }
    wake_();
}

void Worker::Ask(const std::function<void()>& action) {
    std::uint64_t mine = 0;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(action);
        mine = ++queued_;
    }
    wake_();
    std::unique_lock lock(mutex_);
    // With two reports queued before it, mine is 3; if the owner has already run all three, the
    // wait ends at once.
    answered_.wait(lock, [&] { return run_ >= mine; });
}

bool Worker::RunReports() {
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                if (!ended_) return false;
                break;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        // Outside the lock: the action may open a dialog and run the
        // owner's events for a long time.
        next();
        {
            std::lock_guard lock(mutex_);
            ++run_;
        }
        answered_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace orvik::link
