#pragma once
// The hourglass cursor of the windows and the operations.

namespace orvik::ui {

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
