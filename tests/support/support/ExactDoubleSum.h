#pragma once
// The exact sum of doubles as a plain loop keeps it, for checking the
// figures' sums: Shewchuk's non-overlapping partial sums, whose sum is
// exact, rounded once at the end as Python's math.fsum rounds them. Another
// way than the figures' own (whole numbers of 2^-149), so that the two
// check each other.

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace orvik::test {

class ExactDoubleSum {
public:
    void Add(double x) {
        std::size_t kept = 0;
        for (double y : partials_) {
            if (std::abs(x) < std::abs(y)) std::swap(x, y);
            const double high = x + y;
            const double low = y - (high - x);
            if (low != 0) partials_[kept++] = low;
            x = high;
        }
        partials_.resize(kept);
        partials_.push_back(x);
    }

    double Value() const {
        std::size_t n = partials_.size();
        if (n == 0) return 0.0;
        double high = partials_[--n];
        double low = 0;
        while (n > 0) {
            const double x = high;
            const double y = partials_[--n];
            high = x + y;
            low = y - (high - x);
            if (low != 0) break;
        }
        if (n > 0 && ((low < 0 && partials_[n - 1] < 0) || (low > 0 && partials_[n - 1] > 0))) {
            const double y = low * 2;
            const double x = high + y;
            if (y == x - high) high = x;
        }
        return high;
    }

private:
    std::vector<double> partials_;
};

}  // namespace orvik::test
