#pragma once
// While a device operation runs, the program blocks on it: the windows keep
// painting, but the operator's mouse and keyboard input is dropped, so that
// nothing else can start until the operation ends.

#include <QObject>

namespace orvik::ui {

class InputBlocker final : public QObject {
public:
    static InputBlocker& Instance();
    bool Active() const { return depth_ > 0; }
    void Enter();
    void Leave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int depth_ = 0;
};

// Blocks input for its lifetime.
class BlockInput {
public:
    BlockInput() { InputBlocker::Instance().Enter(); }
    ~BlockInput() { InputBlocker::Instance().Leave(); }
    BlockInput(const BlockInput&) = delete;
    BlockInput& operator=(const BlockInput&) = delete;
};

// Lets input through for its lifetime (a message box during an operation).
class AllowInput {
public:
    AllowInput();
    ~AllowInput();
    AllowInput(const AllowInput&) = delete;
    AllowInput& operator=(const AllowInput&) = delete;

private:
    int saved_;
};

// Processes pending window events (painting, timers) while input is blocked.
void KeepPainting();

// The hourglass over the whole program, as one window or operation shows
// it: each Show adds one, Clear takes back every one this owner showed (and
// so does its end), whoever else shows one too.
class BusyCursor {
public:
    BusyCursor() = default;
    ~BusyCursor() { Clear(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void Show();
    void Clear();
    // Show (true) or Clear (false).
    void Set(bool busy) { busy ? Show() : Clear(); }

private:
    int shown_ = 0;
};

// The hourglass of `cursor` for the lifetime of the scope.
class BusyScope {
public:
    explicit BusyScope(BusyCursor& cursor) : cursor_(cursor) { cursor_.Show(); }
    ~BusyScope() { cursor_.Clear(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BusyCursor& cursor_;
};

}  // namespace orvik::ui
