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

}  // namespace orvik::ui
