#pragma once
// The system asking the program to end: SIGTERM (a log-out, a shutdown,
// `kill`), SIGINT (Ctrl+C in the terminal it was started from) and SIGHUP
// (that terminal closed). Left to their default, they end the process on
// the spot, and nothing that a close puts away is put away: the drivers'
// report socket stays in its folder, the recording being viewed stays in
// the working folder. Caught here, each is handed to the window's thread,
// in whatever event loop runs there, so that the program can end as a
// close ends it. Windows has no such signals (it closes the windows); there
// this does nothing.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace orvik::app {

class EndSignals final : public QObject {
public:
    // From now on the signals are caught, and `onSignal` is called with
    // the first one on the window's thread. After it, the signals have their
    // default effect again: asked a second time, the program ends at once.
    explicit EndSignals(std::function<void(int)> onSignal);
    // The signals have their default effect again.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The signal caught (0: none yet).
    int Caught() const { return caught_; }

private:
    void Take();

    std::function<void(int)> onSignal_;
    int caught_ = 0;
#ifndef _WIN32
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
#endif
};

// Ends the process with `signal` as if it had not been caught (its status
// then tells the parent so); nothing when `signal` is 0.
void EndWithSignal(int signal);

}  // namespace orvik::app
