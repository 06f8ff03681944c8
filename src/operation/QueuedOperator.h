#pragma once
// The one way an operation on the worker reaches the operator's side: each
// report the operation makes on the worker's thread is queued and carried
// out by `owner` on the owner's thread, in the order it was made; the bytes
// received go at the pace a person reads them (BytesPacer). The stop is the
// worker's flag, read between reads. `Base` is the operator interface the
// operation is given: Operator, or one that extends it with questions,
// which a derived class carries with Call.

#include <cstdint>
#include <functional>

#include "operation/Operator.h"
#include "operation/Worker.h"

namespace orvik::link {

template <class Base = Operator>
class QueuedOperator : public Base {
public:
    // `owner` is only called on the owner's thread, from RunReports.
    QueuedOperator(Worker& worker, Operator& owner) : worker_(worker), owner_(owner) {}

    void ShowStep(Step step) override {
        Post([o = &owner_, step] { o->ShowStep(step); });
    }
    void ShowBusyLine(const BusyLine& busy) override {
        Post([o = &owner_, busy] { o->ShowBusyLine(busy); });
    }
    void SetGaugeVisible(bool visible) override {
        Post([o = &owner_, visible] { o->SetGaugeVisible(visible); });
    }
    void SetGaugeValue(int value) override {
        Post([o = &owner_, value] { o->SetGaugeValue(value); });
    }
    void ReportBytes(std::uint64_t done, std::uint64_t total) override {
        if (pacer_.Due(done, total)) Post([o = &owner_, done, total] { o->ReportBytes(done, total); });
    }
    void SetBusyCursor(bool busy) override {
        Post([o = &owner_, busy] { o->SetBusyCursor(busy); });
    }
    bool StopRequested() const override { return worker_.StopRequested(); }

protected:
    // Queues `f` for the owner's thread.
    void Post(std::function<void()> f) { worker_.Report(std::move(f)); }
    // Runs `f` on the owner's thread and waits for it: a question.
    void Call(const std::function<void()>& f) { worker_.Ask(f); }

private:
    Worker& worker_;
    Operator& owner_;
    BytesPacer pacer_;
};

}  // namespace orvik::link
