// The worker that runs an operation off the window's thread: reports reach
// the owner's thread in order, a question waits there for its answer, the
// owner's stop ends a real download against the simulator, and what the
// job threw comes back to the owner. Run under ThreadSanitizer too.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "serial/ComPort.h"
#include "operation/Probe.h"
#include "operation/QueuedOperator.h"
#include "operation/Worker.h"
#include "lvtk/Download.h"
#include "sim/Simulator.h"
#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/RecordingOperator.h"

namespace orvik::link {
namespace {

using test::RecordingOperator;

constexpr int kPort = 6;

// The owner's thread: waits for the worker's wakes and runs its reports;
// `each` runs after every round, as the window's own events would.
class Owner {
public:
    std::function<void()> Wake() {
        return [this] {
            {
                std::lock_guard lock(mutex_);
                ++wakes_;
            }
            woken_.notify_all();
        };
    }
    void Loop(Worker& worker, const std::function<void()>& each = {}) {
        while (!worker.RunReports()) {
            if (each) each();
            std::unique_lock lock(mutex_);
            woken_.wait_for(lock, std::chrono::milliseconds(50), [&] { return wakes_ != seen_; });
            seen_ = wakes_;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
    int seen_ = 0;
};

// The recorder as the window's operator: it also notes the thread each
// report ran on (the owner's only), reached through the queued adapter the
// window uses.
class OwnersRecorder final : public RecordingOperator {
public:
    void ShowStep(Step step) override {
        Note();
        RecordingOperator::ShowStep(step);
    }
    void ShowBusyLine(const BusyLine& busy) override {
        Note();
        RecordingOperator::ShowBusyLine(busy);
    }
    void SetGaugeVisible(bool v) override {
        Note();
        RecordingOperator::SetGaugeVisible(v);
    }
    void SetGaugeValue(int v) override {
        Note();
        RecordingOperator::SetGaugeValue(v);
    }
    void ReportBytes(std::uint64_t done, std::uint64_t total) override {
        Note();
        RecordingOperator::ReportBytes(done, total);
    }
    void SetBusyCursor(bool b) override {
        Note();
        RecordingOperator::SetBusyCursor(b);
    }

    std::vector<std::thread::id> threads;  // where each report ran

private:
    void Note() { threads.push_back(std::this_thread::get_id()); }
};

class WorkerTest : public ::testing::Test {
protected:
    // The scan and the download of "считать архив", on the worker.
    void StartDownload(Worker& worker, Operator& op) {
        worker.Start([this, &op] {
            if (ScanPorts(port, state, dir.Files(), op) == ScanResult::Connected)
                result = lvtk::DownloadArchive(port, state, dir.Files(), op);
        });
    }

    test::PortDir dir;
    Owner owner;
    OwnersRecorder rec;
    ComPort port;
    LinkState state;
    std::optional<DownloadResult> result;
};

TEST_F(WorkerTest, ADownloadReportsOnTheOwnersThreadInOrder) {
    sim::Config cfg;
    cfg.archive = test::Bytes(30000, 0x21);
    sim::Simulator meter(dir.path(), kPort, cfg);
    Worker worker(owner.Wake());
    QueuedOperator<> op(worker, rec);
    StartDownload(worker, op);
    owner.Loop(worker);
    EXPECT_EQ(worker.Failure(), nullptr);
    ASSERT_EQ(result, DownloadResult::MeterArchive);
    EXPECT_EQ(test::ReadBytes(dir.Files().ArchiveFile), cfg.archive);
    for (const auto id : rec.threads) ASSERT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(rec.statuses,
              (std::vector<std::string>{"проверка связи", "СОЕДИНЕНИЕ УСТАНОВЛЕНО", "выполняется считывание", ""}));
    std::vector<int> points(101);
    for (int i = 0; i <= 100; ++i) points[i] = i;
    points.push_back(0);
    EXPECT_EQ(rec.gaugeValues, points) << "every gauge step, in the order made";
    EXPECT_EQ(rec.bytesTotal, 30000u);
}

// The owner asks for the stop while the bytes come in; the download ends
// before its next read, the port closed and no file left.
TEST_F(WorkerTest, TheOwnersStopEndsADownload) {
    sim::Config cfg;
    cfg.archive = test::Bytes(60000, 0x33);
    cfg.speedIndex = 3;
    cfg.paced = true;
    sim::Simulator meter(dir.path(), kPort, cfg);
    state.SpeedIndex = 3;
    Worker worker(owner.Wake());
    QueuedOperator<> op(worker, rec);
    StartDownload(worker, op);
    std::uint64_t doneAtStop = 0;
    owner.Loop(worker, [&] {
        if (doneAtStop == 0 && !rec.bytesDone.empty() && rec.bytesDone.back() >= 3000) {
            doneAtStop = rec.bytesDone.back();
            worker.RequestStop();
        }
    });
    ASSERT_EQ(result, DownloadResult::Stopped);
    EXPECT_LT(rec.bytesDone.back(), doneAtStop + 2000) << "no more than what was on its way";
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(state.Connected);
    EXPECT_FALSE(std::filesystem::exists(dir.Files().ArchiveFile));
    EXPECT_FALSE(rec.gaugeVisible);
}

// A question runs on the owner's thread and its answer goes back; an
// exception of the job reaches the owner after every report before it.
TEST_F(WorkerTest, QuestionsWaitForTheOwnerAndFailuresComeBack) {
    Worker worker(owner.Wake());
    std::vector<std::string> seen;
    std::thread::id askedOn;
    worker.Start([&] {
        worker.Report([&] { seen.push_back("first"); });
        int answer = 0;
        worker.Ask([&] {
            askedOn = std::this_thread::get_id();
            answer = 42;
        });
        worker.Report([&seen, answer] { seen.push_back("answer " + std::to_string(answer)); });
        throw std::runtime_error("the job failed");
    });
    owner.Loop(worker);
    EXPECT_EQ(askedOn, std::this_thread::get_id());
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "answer 42"}));
    ASSERT_NE(worker.Failure(), nullptr);
    EXPECT_THROW(std::rethrow_exception(worker.Failure()), std::runtime_error);
}

}  // namespace
}  // namespace orvik::link
