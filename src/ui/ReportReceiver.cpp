#include "ui/ReportReceiver.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvik::ui {

namespace {

#ifndef _WIN32
std::uint64_t UniqueHandle() {
    static std::atomic<std::uint32_t> next{0};
    return static_cast<std::uint64_t>(::getpid()) << 32 | next.fetch_add(1);
}
#endif

}  // namespace

ReportReceiver::ReportReceiver(QWidget& window) : QObject(&window), window_(window) {
#ifdef _WIN32
    handle_ = static_cast<std::uint64_t>(window_.winId());
    QCoreApplication::instance()->installNativeEventFilter(this);
#else
    handle_ = UniqueHandle();
    Listen();
#endif
}

ReportReceiver::~ReportReceiver() {
#ifdef _WIN32
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
#else
    // The notifiers go before the descriptors they watch.
    for (auto& [fd, notifier] : connections_) delete notifier;
    connections_.clear();
    delete listener_;
    listener_ = nullptr;
    server_.reset();
#endif
}

std::string ReportReceiver::SocketPath() const {
#ifdef _WIN32
    return std::string();
#else
    return server_ ? server_->Path() : std::string();
#endif
}

void ReportReceiver::Hold() { ++holds_; }

void ReportReceiver::Release() {
    if (holds_ > 0 && --holds_ == 0 && !queue_.empty()) ScheduleDelivery();
}

void ReportReceiver::Receive(lvtk::Report report) {
    // Progress that is overtaken before it is shown need not wait in line:
    // only the latest of a run of progress reports is kept.
    if (report.code == lvtk::kReportProgress && !queue_.empty() && queue_.back().code == lvtk::kReportProgress) {
        queue_.back() = std::move(report);
    } else {
        queue_.push_back(std::move(report));
    }
    if (queue_.size() > kMaxQueued) {
        static bool warned = false;
        if (!warned) qWarning("orvik: too many driver reports wait; the oldest are dropped");
        warned = true;
        queue_.pop_front();
    }
    ScheduleDelivery();
}

void ReportReceiver::ScheduleDelivery() {
    if (deliveryScheduled_ || holds_ > 0) return;
    deliveryScheduled_ = true;
    QTimer::singleShot(0, this, &ReportReceiver::Deliver);
}

void ReportReceiver::Deliver() {
    deliveryScheduled_ = false;
    if (holds_ > 0 || queue_.empty()) return;
    std::vector<lvtk::Report> batch;
    while (!queue_.empty() && batch.size() < kBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    // What arrives while these are shown (an error box waits for the
    // operator) waits for the next batch.
    HoldReports hold(this);
    // Statuses that are no numbers are told together, in one error box at
    // the end of the batch: a driver gone wrong must not bury the window
    // under one box each.
    lvtk::ReportEffect notAnInteger;
    for (const lvtk::Report& r : batch) {
        const lvtk::ReportEffect effect = lvtk::DecodeReport(r.code, r.cbData, r.payload.data(), r.payload.size());
        if (effect.kind == lvtk::ReportEffect::NotAnInteger) {
            notAnInteger.kind = effect.kind;
            notAnInteger.text += (notAnInteger.text.empty() ? "" : "\n") + effect.text;
            continue;
        }
        if (onEffect) onEffect(effect);
    }
    if (notAnInteger.kind == lvtk::ReportEffect::NotAnInteger && onEffect) onEffect(notAnInteger);
    if (onBatchDone) onBatchDone();
}

#ifdef _WIN32

bool ReportReceiver::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType != "windows_generic_MSG") return false;
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_COPYDATA || reinterpret_cast<std::uintptr_t>(msg->hwnd) != handle_) return false;
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(msg->lParam);
    if (record != nullptr) {
        // The record lives only while the sender waits: it is copied, and
        // the sender goes on at once. A code beyond 32 bits is none of ours.
        lvtk::Report report;
        report.code = record->dwData > 0xFFFFFFFFu ? 0u : static_cast<std::uint32_t>(record->dwData);
        report.cbData = record->cbData;
        if (report.code != lvtk::kReportProgress && record->lpData != nullptr) {
            // A status is a few bytes; a record claiming more is cut to the
            // payload a report may have before anything is copied.
            const auto* data = static_cast<const std::uint8_t*>(record->lpData);
            report.payload.assign(data, data + std::min<DWORD>(record->cbData, lvtk::kMaxReportPayload));
        }
        Receive(std::move(report));
    }
    if (result != nullptr) *result = 0;
    return true;
}

void ReportReceiver::Listen() {}
void ReportReceiver::AcceptConnections() {}
void ReportReceiver::ReadConnection(int) {}

#else

bool ReportReceiver::nativeEventFilter(const QByteArray&, void*, qintptr*) { return false; }

void ReportReceiver::Listen() {
    const std::string path = lvtk::ReportSocketPath(handle_);
    try {
        if (path.empty()) throw std::runtime_error("no private folder for the report socket");
        server_ = std::make_unique<lvtk::ReportServer>(path);
    } catch (const std::exception& e) {
        qWarning("orvik: the driver's reports cannot come in: %s", e.what());
        return;
    }
    listener_ = new QSocketNotifier(static_cast<qintptr>(server_->ListenFd()), QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, &ReportReceiver::AcceptConnections);
}

void ReportReceiver::AcceptConnections() {
    for (const int fd : server_->Accept()) {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
        connections_[fd] = notifier;
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { ReadConnection(fd); });
    }
    if (server_->OutOfDescriptors()) {
        // The connection stays queued and the socket readable: listening
        // again at once would only spin.
        listener_->setEnabled(false);
        QTimer::singleShot(kAcceptPauseMs, this, [this] {
            if (listener_ != nullptr) listener_->setEnabled(true);
        });
    }
}

void ReportReceiver::ReadConnection(int fd) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    QSocketNotifier* notifier = it->second;
    std::vector<lvtk::Report> got;
    switch (server_->Read(fd, got, kBatch)) {
        case lvtk::ReportServer::ReadResult::Open: break;
        case lvtk::ReportServer::ReadResult::More:
            // Whole records wait in our buffer, which no readiness of the
            // socket would announce: the next turn of the event loop takes
            // the next batch.
            notifier->setEnabled(false);
            QTimer::singleShot(0, this, [this, fd] {
                const auto again = connections_.find(fd);
                if (again == connections_.end()) return;
                again->second->setEnabled(true);
                ReadConnection(fd);
            });
            break;
        case lvtk::ReportServer::ReadResult::Closed:
            connections_.erase(it);
            notifier->setEnabled(false);
            notifier->deleteLater();
            break;
    }
    for (lvtk::Report& r : got) Receive(std::move(r));
}

#endif

}  // namespace orvik::ui
