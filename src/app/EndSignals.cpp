#include "app/EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <csignal>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvik::app {

#ifndef _WIN32

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe the handler tells the window's thread through.
volatile std::sig_atomic_t signalPipe = -1;

// All a signal handler may do: one write of the signal's number.
extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (signalPipe >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(signalPipe, &number, 1);
    }
    errno = saved;
}

// The signals' dispositions before ours; a signal the program was started
// with ignored (nohup ignores SIGHUP) stays ignored.
struct sigaction before[std::size(kSignals)];
bool caught[std::size(kSignals)];

void Catch() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        caught[i] = ::sigaction(kSignals[i], nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN &&
                    ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

void Release() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (caught[i]) ::sigaction(kSignals[i], &before[i], nullptr);
        caught[i] = false;
    }
}

}  // namespace

EndSignals::EndSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default effect.
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Take);
    signalPipe = pipe_[1];
    Catch();
}

EndSignals::~EndSignals() {
    if (pipe_[0] < 0) return;
    Release();
    signalPipe = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void EndSignals::Take() {
    unsigned char number = 0;
    while (::read(pipe_[0], &number, 1) == 1) {
        if (caught_ != 0) continue;
        caught_ = number;
    }
    if (caught_ == 0 || !onSignal_) return;
    // Once: a second request ends the program without waiting.
    Release();
    const std::function<void(int)> onSignal = std::exchange(onSignal_, nullptr);
    onSignal(caught_);
}

void EndWithSignal(int signal) {
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

#else

EndSignals::EndSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {}
EndSignals::~EndSignals() = default;
void EndSignals::Take() {}
void EndWithSignal(int) {}

#endif

}  // namespace orvik::app
