/*
 * Builds synthetic meter archives and filler blocks as byte vectors from a seeded generator.
 * GenerateArchive first checks the plan and works out where each recording would start, so a plan
 * that does not fit throws before any output is built. It then reserves the directory and,
 * recording by recording, fills in the entry, appends the heading from MakeHeading and appends the
 * curve from AppendRecords. One Rng per recording passes through these steps, so adding, removing
 * or moving a draw changes what follows it in that recording.
 */
#include "sim/ArchiveGenerator.h"

#include <array>
#include <bit>
#include <stdexcept>
#include <string>

namespace orvik::sim {

namespace {

// The directory keeps room for this many entries even when fewer are used. The error texts in
// GenerateArchive spell out 50, so change them together.
constexpr int kDirectoryEntries = 50;
constexpr std::size_t kHeadingSize = 27;

// splitmix64: small, fast and the same everywhere, so the same parameters
// give the same archive on every machine.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // The odd increment takes the state through all 2^64 values before it repeats, so any seed
        // works, 0 included.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0.
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    // The table's length is the modulus, so adding an entry to a table changes what existing seeds
    // produce.
    template <typename T, std::size_t N>
    T Pick(const std::array<T, N>& table) {
        return table[Below(N)];
    }

private:
    std::uint64_t state_;
};

// Two decimal digits, tens in the high half: 37 becomes 0x37. Hundreds are dropped, so callers
// keep the value below 100.
std::uint8_t Bcd(unsigned value) { return static_cast<std::uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }

// Lowest byte first: 300 (0x012C) in 2 bytes gives 2C 01. Higher bytes that do not fit are dropped
// silently, so callers limit the value first.
void PutLe(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Sine of an angle in degrees by Bhaskara's rational approximation: smooth,
// within 0.002 of the true sine, and built from + - * / alone, so the curve is
// bit-for-bit the same wherever it is computed.
double SineDegrees(double x) {
    // Expects 0 <= x < 360. The second half circle is the first one mirrored, so only 0 to 180
    // needs the formula.
    double sign = 1.0;
    if (x >= 180.0) {
        x -= 180.0;
        sign = -1.0;
    }
    // At 90 degrees p is 8100 and the result 32400 / 32400 = 1; at 30 degrees p is 4500 and the
    // result 18000 / 36000 = 0.5.
    const double p = x * (180.0 - x);
    return sign * 4.0 * p / (40500.0 - p);
}

struct Recording {
    int layout;
    int values;
};

// A new period must have at most four digits for the layout 1 text and stay below 0x2000 for
// layout 2.
constexpr std::array<unsigned, 12> kPeriods{1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 3600};
// Maximum flows whose lowest mantissa byte is 0, so they survive the 3-byte form.
constexpr std::array<float, 7> kQmax{5.0f, 12.5f, 25.0f, 50.0f, 100.0f, 250.0f, 1000.0f};
constexpr std::array<unsigned, 10> kDiameters{15, 25, 50, 80, 100, 150, 200, 300, 500, 1000};

// Fills bytes 0-11 shared by layouts 1 and 2: volume, duration, scaling,
// Qmax and the format byte.
void FillCommonV12(std::uint8_t* h, Rng& rng, std::uint64_t durationS, float qmax) {
    const unsigned counter = rng.Below(100000000u);
    unsigned rest = counter;  // eight BCD digits, lowest pair first
    // A counter of 12345678 is stored as 78 56 34 12.
    for (int k = 0; k < 4; ++k, rest /= 100) h[k] = Bcd(rest % 100);
    unsigned hours = static_cast<unsigned>(durationS / 3600);
    unsigned minutes = static_cast<unsigned>(durationS / 60 % 60);
    unsigned seconds = static_cast<unsigned>(durationS % 60);
    // 100 records at a period of 3600 s last 100 hours and are stored as 99:59:59.
    if (hours > 99) {  // two BCD digits of hours: the longest duration shown is 99:59:59
        hours = 99;
        minutes = 59;
        seconds = 59;
    }
    h[4] = Bcd(seconds);
    h[5] = Bcd(minutes);
    h[6] = Bcd(hours);
    const unsigned exponent = rng.Below(5);
    const bool negative = rng.Below(8) == 0;
    h[7] = static_cast<std::uint8_t>(exponent | (negative ? 0x80 : 0x00));
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(qmax);
    // Drops the lowest mantissa byte: 12.5 is 0x41480000 and is stored as 00 48 41. This loses
    // nothing only because of how kQmax was chosen.
    PutLe(h + 8, bits >> 8, 3);
    h[11] = static_cast<std::uint8_t>(rng.Below(8) | rng.Below(4) << 4 | rng.Below(4) << 6);
}

void PutDiameterText(std::uint8_t* out, unsigned mm) {
    std::string text = std::to_string(mm);
    // Pads on the right to the fixed field width: 80 becomes "80" and four spaces.
    text.resize(6, ' ');
    for (int i = 0; i < 6; ++i) out[i] = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
}

void PutStart(std::uint8_t* minuteHourDayMonth, Rng& rng) {
    minuteHourDayMonth[0] = Bcd(rng.Below(60));
    minuteHourDayMonth[1] = Bcd(rng.Below(24));
    minuteHourDayMonth[2] = Bcd(1 + rng.Below(28));  // every month has days 1 to 28
    minuteHourDayMonth[3] = Bcd(1 + rng.Below(12));
}

// Any layout other than 1 or 2 is written as layout 3; GenerateArchive has already rejected the
// rest. Each layout sets all 27 bytes, at its own offsets.
std::array<std::uint8_t, kHeadingSize> MakeHeading(int layout, int values, unsigned period, float qmax, Rng& rng) {
    std::array<std::uint8_t, kHeadingSize> h{};
    const std::uint64_t durationS = static_cast<std::uint64_t>(values) * period;
    if (layout == 1 || layout == 2) {
        FillCommonV12(h.data(), rng, durationS, qmax);
        const unsigned diameter = rng.Pick(kDiameters);
        if (layout == 1) {
            // Period as left-aligned decimal text; the first digit is never 0.
            std::string text = std::to_string(period);
            text.resize(4, ' ');
            for (int i = 0; i < 4; ++i) h[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(text[i]);
            PutStart(&h[16], rng);
            PutDiameterText(&h[20], diameter);
            h[26] = static_cast<std::uint8_t>(rng.Below(0x50));  // below 0x55: never a layout 3 mark
        } else {
            // Periods stay below 0x2000, so byte 13 is neither a digit nor a
            // space and bytes 12-15 never read as a layout 1 period text.
            PutLe(&h[12], period, 2);
            PutStart(&h[14], rng);
            PutDiameterText(&h[18], diameter);
            // Well number below 65536: byte 26 stays 0, never a layout 3 mark.
            const unsigned well = rng.Below(3) == 0 ? 0 : 1 + rng.Below(60000);
            PutLe(&h[24], well, 3);
        }
    } else {
        const bool negative = rng.Below(8) == 0;
        const std::uint32_t magnitude = static_cast<std::uint32_t>(rng.Next() & 0x7FFFFFFFu);
        // Sign and magnitude, not two's complement: -5 would be stored as 0x80000005.
        PutLe(&h[0], magnitude | (negative ? 0x80000000u : 0u), 4);
        std::uint64_t minutes = durationS / 60;
        unsigned seconds = static_cast<unsigned>(durationS % 60);
        // The minutes field has 16 bits. At a period of 3600 s, 1093 records last 65580 minutes
        // and are stored as 65535 minutes 59 seconds.
        if (minutes > 0xFFFF) {
            minutes = 0xFFFF;
            seconds = 59;
        }
        PutLe(&h[4], minutes, 2);
        h[6] = static_cast<std::uint8_t>(seconds);
        h[7] = static_cast<std::uint8_t>(rng.Below(6));
        PutLe(&h[8], std::bit_cast<std::uint32_t>(qmax), 4);
        h[12] = static_cast<std::uint8_t>(rng.Below(8) | rng.Below(4) << 4 | rng.Below(4) << 6);
        PutLe(&h[13], period, 2);
        // Day and month come before hour and minute here, the reverse of the order PutStart
        // writes, so that helper does not fit.
        h[15] = Bcd(1 + rng.Below(28));
        h[16] = Bcd(1 + rng.Below(12));
        h[17] = Bcd(20 + rng.Below(10));
        h[18] = Bcd(rng.Below(24));
        h[19] = Bcd(rng.Below(60));
        PutLe(&h[20], std::bit_cast<std::uint32_t>(static_cast<float>(rng.Pick(kDiameters))), 4);
        constexpr std::array<std::uint8_t, 5> kKinds{1, 2, 3, 9, 0xFF};
        h[24] = rng.Pick(kKinds);
        h[25] = static_cast<std::uint8_t>(rng.Below(256));
        h[26] = 0x55;
    }
    return h;
}

void AppendRecords(std::vector<std::uint8_t>& out, int layout, int values, float qmax, bool markers, Rng& rng) {
    // 20 to 99 records per wave, never 0, as the loop divides by it.
    const unsigned cycle = 20 + rng.Below(80);
    const double phase = rng.Below(360);
    // Some recordings dip below zero (reverse flow), the others stay positive.
    const double centre = rng.Below(4) == 0 ? 0.2 : 0.5;
    // With centre 0.5 the curve runs from 0.05 to 0.95 of Qmax, with centre 0.2 from -0.25 to
    // 0.65.
    const double amplitude = 0.45;
    // For 8 records the markers fall on records 2 and 5. The value -1 matches no k and so turns a
    // marker off.
    const int above = values >= 8 && markers ? values / 3 : -1;
    const int below = values >= 8 && markers ? 2 * values / 3 : -1;
    for (int k = 0; k < values; ++k) {
        std::uint32_t bits;
        if (k == above) {
            // Both marker patterns are NaNs as floats, so no finite flow value can be mistaken for
            // one. Their lowest byte is 0, so the 3-byte form keeps them whole.
            bits = 0x7FFFFF00u;  // bits 8-31 = 0xFF 0xFF 0x7F
        } else if (k == below) {
            bits = 0xFFFFFF00u;  // bits 8-31 = 0xFF 0xFF 0xFF
        } else {
            // Taking k modulo the cycle first keeps this part below 360, so with the phase added
            // one subtraction is enough to return to SineDegrees' range. With cycle 40, phase 300
            // and k = 10, the angle is 90 + 300 = 390, which becomes 30.
            const double angle = static_cast<double>((static_cast<unsigned>(k) % cycle) * 360u) / cycle + phase;
            const double fraction = centre + amplitude * SineDegrees(angle >= 360.0 ? angle - 360.0 : angle);
            bits = std::bit_cast<std::uint32_t>(static_cast<float>(qmax * fraction));
        }
        if (layout == 3) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        } else {
            // Starts at byte 1: the 3-byte form leaves out the lowest mantissa byte.
            for (int i = 1; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
}

}  // namespace

std::vector<std::uint8_t> GenerateArchive(const ArchivePlan& plan) {
    if (plan.layout < 1 || plan.layout > 3) throw std::invalid_argument("heading layout must be 1, 2 or 3");
    if (plan.speedIndex < 1 || plan.speedIndex > 3) throw std::invalid_argument("speed index must be 1, 2 or 3");
    std::vector<int> counts = plan.valueCounts;
    if (counts.empty()) {
        if (plan.recordings < 0 || plan.recordings > kDirectoryEntries)
            throw std::invalid_argument("recordings must be 0 to 50");
        // A negative valuesPerRecording passes here and is caught by the loop below, which checks
        // both sources of counts.
        counts.assign(static_cast<std::size_t>(plan.recordings), plan.valuesPerRecording);
    }
    if (counts.size() > static_cast<std::size_t>(kDirectoryEntries))
        throw std::invalid_argument("at most 50 recordings");
    for (int n : counts)
        if (n < 0) throw std::invalid_argument("a record count cannot be negative");

    const bool bigEndianEntries = plan.speedIndex == 1;
    const int entryWidth = (!bigEndianEntries && plan.wide) ? 3 : 2;
    const std::uint32_t base = bigEndianEntries ? 181u : (plan.wide ? 203u : 202u);
    // An entry of all 0xFF bytes ends the directory, so it is no address.
    const std::uint64_t maxAddress = entryWidth == 3 ? 0xFFFFFEu : 0xFFFEu;
    const std::uint64_t maxLength = plan.wide ? 0xFFFFFFu : 0xFFFFu;  // the download's length header
    // Must match the number of bytes AppendRecords writes per record, or the checks below would
    // test other addresses than those written.
    const std::size_t recordWidth = plan.layout == 3 ? 4 : 3;
    const std::size_t directorySize = static_cast<std::size_t>(kDirectoryEntries * entryWidth);

    // Runs through the same sizes as out.size() will later, in 64 bits so that large counts cannot
    // wrap. Only a recording's start must fit an entry; its end is limited by maxLength alone.
    std::uint64_t total = directorySize;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (base + total > maxAddress)
            throw std::invalid_argument("recording " + std::to_string(i + 1) + " would start at address " +
                                        std::to_string(base + total) + ", beyond what " + std::to_string(entryWidth) +
                                        "-byte directory entries hold");
        total += kHeadingSize + static_cast<std::uint64_t>(counts[i]) * recordWidth;
    }
    if (total > maxLength)
        throw std::invalid_argument("archive of " + std::to_string(total) + " bytes does not fit the length header");

    // Filling with 0xFF makes each entry that is not overwritten an end entry.
    std::vector<std::uint8_t> out(directorySize, 0xFF);
    out.reserve(static_cast<std::size_t>(total));
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Counted from base, not from the start of the vector: in a narrow archive at speed index
        // 2 the first recording is at 202 + 100 = 302.
        const std::uint32_t address = base + static_cast<std::uint32_t>(out.size());
        std::uint8_t* entry = &out[i * static_cast<std::size_t>(entryWidth)];
        if (bigEndianEntries) {
            entry[0] = static_cast<std::uint8_t>(address >> 8);
            entry[1] = static_cast<std::uint8_t>(address);
        } else {
            PutLe(entry, address, entryWidth);
        }
        // The seed depends on the recording's number but not on the other recordings, so changing
        // one record count leaves the contents of the others as they were.
        Rng rng(static_cast<std::uint64_t>(plan.seed) << 32 ^ (i + 1) * 0x100000001B3ull ^
                static_cast<std::uint64_t>(plan.layout) << 8);
        const unsigned period = rng.Pick(kPeriods);
        const float qmax = rng.Pick(kQmax);
        // The heading and the curve get the same qmax, so the records stay in proportion to the
        // maximum flow the heading states.
        const auto heading = MakeHeading(plan.layout, counts[i], period, qmax, rng);
        out.insert(out.end(), heading.begin(), heading.end());
        AppendRecords(out, plan.layout, counts[i], qmax, plan.markers, rng);
    }
    return out;
}

std::vector<std::uint8_t> GenerateLvtkBlock(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    Rng rng(0x4C56544Bull << 32 | seed);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = rng.Next();
        // The last word may be used in part: for size 13 the second word gives 5 bytes. With the
        // same seed, a shorter block is the beginning of a longer one.
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) out[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    return out;
}

}  // namespace orvik::sim
