#pragma once
// Where the driver programs' reports come in for one window, and what they
// mean for it. On Windows a driver sends WM_COPYDATA to the window's native
// handle; elsewhere it connects to a local socket named after the handle
// (lvtk/ReportChannel.h). Either way the window is given decoded effects: a
// status text, a progress value or an error text.
//
// Reports never land in the middle of an exchange with a device: while a
// hold is in place they wait, in order, and take effect once the last hold
// ends. The same happens while the effects of a batch are being shown (an
// error box runs an event loop of its own), so one batch never interleaves
// with another.
//
// A flood of reports cannot hold the window either: at most kBatch reports
// are taken per turn of the event loop, and the window repaints once per
// batch.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lvtk/DriverReport.h"
#include "lvtk/ReportChannel.h"

class QSocketNotifier;
class QWidget;

namespace orvik::ui {

class ReportReceiver final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr std::size_t kBatch = 64;
    // A report queue that outgrows this while held loses its oldest reports.
    static constexpr std::size_t kMaxQueued = 100000;
    // How long accepting pauses when the process is out of descriptors.
    static constexpr int kAcceptPauseMs = 250;

    // Receives for `window` (whose native handle drivers are given on
    // Windows). Off Windows the socket is made at once; when it cannot be,
    // the window goes without reports and a warning is logged.
    explicit ReportReceiver(QWidget& window);
    ~ReportReceiver() override;

    // The handle a driver is given: the window's native handle on Windows;
    // elsewhere a number unique among the running instances of the program
    // (the process id in the upper 32 bits, the receiver's number within the
    // process in the lower), which names the socket.
    std::uint64_t Handle() const { return handle_; }
    // Where the reports come in on this system; empty on Windows and when
    // the socket could not be made.
    std::string SocketPath() const;

    // Each effect of a report, in the order the reports came.
    std::function<void(const lvtk::ReportEffect&)> onEffect;
    // After the effects of one batch (the window repaints once).
    std::function<void()> onBatchDone;

    // While any hold is in place, reports wait.
    void Hold();
    void Release();

    // One report as it came in (the socket or a WM_COPYDATA record).
    void Receive(lvtk::Report report);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Listen();
    void AcceptConnections();
    void ReadConnection(int fd);
    void ScheduleDelivery();
    void Deliver();

    QWidget& window_;
    std::uint64_t handle_ = 0;
    int holds_ = 0;
    bool deliveryScheduled_ = false;
    std::deque<lvtk::Report> queue_;
#ifndef _WIN32
    std::unique_ptr<lvtk::ReportServer> server_;
    QSocketNotifier* listener_ = nullptr;
    std::map<int, QSocketNotifier*> connections_;
#endif
};

// Holds the reports of a receiver for its lifetime (none when null).
class HoldReports {
public:
    explicit HoldReports(ReportReceiver* receiver) : receiver_(receiver) {
        if (receiver_ != nullptr) receiver_->Hold();
    }
    ~HoldReports() {
        if (receiver_ != nullptr) receiver_->Release();
    }
    HoldReports(const HoldReports&) = delete;
    HoldReports& operator=(const HoldReports&) = delete;

private:
    ReportReceiver* receiver_;
};

}  // namespace orvik::ui
