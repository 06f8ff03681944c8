// Generated archives read back with the archive rules written out here, apart
// from the generator: directory, recording bounds, heading layouts and fields,
// records and over-range markers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/ArchiveGenerator.h"

namespace orvik::sim {
namespace {

// How to read the directory for one transfer speed: bytes per entry, their order, and the address
// that stands for the archive's first byte. An entry holds base plus offset, so with base 202 and
// 2-byte entries the first recording, right behind the 100 directory bytes, has address 302.
struct DirectoryFormat {
    std::size_t width;
    bool mostSignificantFirst;
    std::uint32_t base;
};

DirectoryFormat FormatFor(int speedIndex, bool wide) {
    // Speed index 1 keeps its 2-byte entries, high byte first, even when wide is set, so this test
    // has to come before the one on wide.
    if (speedIndex == 1) return {2, true, 181};
    return wide ? DirectoryFormat{3, false, 203} : DirectoryFormat{2, false, 202};
}

// Addresses up to the first entry whose bytes are all 0xFF, at most 50.
std::vector<std::uint32_t> ReadDirectory(const std::vector<std::uint8_t>& a, const DirectoryFormat& f) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < 50; ++i) {
        // Entries are read through a plain pointer, so the archive must hold the full 50 entries;
        // the caller asserts the archive size first.
        const std::uint8_t* e = &a.at(i * f.width);
        bool allFF = true;
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < f.width; ++b) {
            allFF = allFF && e[b] == 0xFF;
            // Address 281 is stored as 01 19 with the high byte first; address 302 with the low
            // byte first is 2E 01.
            value |= f.mostSignificantFirst ? static_cast<std::uint32_t>(e[b]) << (8 * (f.width - 1 - b))
                                            : static_cast<std::uint32_t>(e[b]) << (8 * b);
        }
        // The end entry is tested before its value is kept. A full directory has no end entry, and
        // there the bound of 50 stops the loop.
        if (allFF) break;
        out.push_back(value);
    }
    return out;
}

bool IsDigit(std::uint8_t b) { return b >= 0x30 && b <= 0x39; }

// Tells the layout from the heading bytes alone. Byte 26 is tested first, because bytes 12 to 15
// mean something else in layout 3. Otherwise layout 1 is known by a period written as text: one to
// four digits, the first not zero, left-aligned and filled up with spaces, such as "5   " or "120
// ". What fits neither test counts as layout 2.
int DetectLayout(const std::uint8_t* h) {
    if (h[26] == 0x55 || h[26] == 0xA5 || h[26] == 0xFF) return 3;
    const bool first = h[12] >= 0x31 && h[12] <= 0x39;
    const bool text = first && ((IsDigit(h[13]) && IsDigit(h[14]) && (IsDigit(h[15]) || h[15] == 0x20)) ||
                                (IsDigit(h[13]) && h[14] == 0x20 && h[15] == 0x20) ||
                                (h[13] == 0x20 && h[14] == 0x20 && h[15] == 0x20));
    return text ? 1 : 2;
}

// A BCD byte whose value lies in [lo, hi]; nullopt when it is no BCD at all.
std::optional<unsigned> Bcd(std::uint8_t b) {
    // Both halves of the byte must be decimal digits: 0x59 gives 59, while 0x5A gives nullopt.
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
    return (b >> 4) * 10u + (b & 0x0Fu);
}

::testing::AssertionResult BcdIn(std::uint8_t b, unsigned lo, unsigned hi, const char* what) {
    // Bcd only decodes; the range is checked here, with both bounds allowed. A byte that is no BCD
    // gets its own message, apart from a value out of range.
    const auto v = Bcd(b);
    if (!v) return ::testing::AssertionFailure() << what << ": byte " << int(b) << " is no BCD";
    if (*v < lo || *v > hi)
        return ::testing::AssertionFailure() << what << ": " << *v << " outside " << lo << " to " << hi;
    return ::testing::AssertionSuccess();
}

// Joins up to four bytes, lowest first. For a float stored without its lowest byte, callers read
// three bytes and shift the result left by 8.
std::uint32_t Le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

float FloatOf(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Checks one heading's fields for its layout and returns
// {sampling period, duration in seconds, Qmax}.
struct HeadingFacts {
    // In seconds, whichever way the layout stores it: as text in layout 1, as a 2-byte number in
    // layouts 2 and 3.
    unsigned period;
    std::uint64_t durationS;
    float qmax;
};

HeadingFacts CheckHeading(const std::uint8_t* h, int layout) {
    HeadingFacts f{};
    if (layout == 1 || layout == 2) {
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(BcdIn(h[k], 0, 99, "volume digits"));
        EXPECT_TRUE(BcdIn(h[4], 0, 59, "duration seconds"));
        EXPECT_TRUE(BcdIn(h[5], 0, 59, "duration minutes"));
        EXPECT_TRUE(BcdIn(h[6], 0, 99, "duration hours"));
        f.durationS = *Bcd(h[6]) * 3600ull + *Bcd(h[5]) * 60ull + *Bcd(h[4]);
        EXPECT_LE(h[7] & 0x0F, 9);
        // Only the upper three bytes of the float are stored, and the shift puts zero in place of
        // the lowest. Bytes 00 C8 42 give 0x42C80000, which is 100.0.
        f.qmax = FloatOf(Le(&h[8], 3) << 8);
        EXPECT_LE(h[11] & 0x0F, 7) << "a liquid code with a name";
        // The period takes four text bytes in layout 1 but two binary bytes in layout 2, so the
        // start time and the diameter lie two bytes earlier in layout 2.
        const std::size_t startAt = layout == 1 ? 16 : 14;
        const std::size_t diameterAt = layout == 1 ? 20 : 18;
        EXPECT_TRUE(BcdIn(h[startAt], 0, 59, "start minute"));
        EXPECT_TRUE(BcdIn(h[startAt + 1], 0, 23, "start hour"));
        EXPECT_TRUE(BcdIn(h[startAt + 2], 1, 31, "start day"));
        EXPECT_TRUE(BcdIn(h[startAt + 3], 1, 12, "start month"));
        for (std::size_t i = diameterAt; i < diameterAt + 6; ++i) EXPECT_TRUE(h[i] >= 0x20 && h[i] < 0x7F);
        if (layout == 1) {
            unsigned period = h[12] - 0x30u;
            // Builds the number digit by digit up to the first space or the end of the four bytes:
            // "120 " goes 1, 12, 120.
            for (int i = 13; i < 16 && h[i] != 0x20; ++i) period = period * 10 + (h[i] - 0x30u);
            f.period = period;
        } else {
            f.period = Le(&h[12], 2);
        }
    } else {
        // Stricter than DetectLayout, which also takes two other values here as layout 3: a
        // generated heading must carry this one.
        EXPECT_EQ(h[26], 0x55);
        // Here the duration is binary, whole minutes and then the remaining seconds: 3E 00 1E is
        // 62 minutes and 30 seconds, 3750 in all.
        f.durationS = Le(&h[4], 2) * 60ull + h[6];
        EXPECT_LE(h[6], 59);
        f.qmax = FloatOf(Le(&h[8], 4));
        EXPECT_LE(h[12] & 0x0F, 7) << "a liquid code with a name";
        f.period = Le(&h[13], 2);
        EXPECT_TRUE(BcdIn(h[15], 1, 31, "start day"));
        EXPECT_TRUE(BcdIn(h[16], 1, 12, "start month"));
        EXPECT_TRUE(BcdIn(h[17], 0, 99, "start year"));
        EXPECT_TRUE(BcdIn(h[18], 0, 23, "start hour"));
        EXPECT_TRUE(BcdIn(h[19], 0, 59, "start minute"));
        // Layout 3 stores the diameter as a 4-byte float, where the other layouts have six
        // printable characters.
        const float diameter = FloatOf(Le(&h[20], 4));
        EXPECT_TRUE(std::isfinite(diameter) && diameter > 0.0f);
    }
    // With a period of zero, a duration of zero would match any number of records in the caller's
    // check.
    EXPECT_GT(f.period, 0u);
    EXPECT_TRUE(std::isfinite(f.qmax) && f.qmax > 0.0f);
    return f;
}

struct GeneratorCase {
    const char* name;
    int layout;
    bool wide;
    int speedIndex;
    // Values in each recording, one element per recording; the expected sizes are worked out from
    // the same list.
    std::vector<int> counts;
    bool markers = true;
};

TEST(ArchiveGenerator, ArchivesReadBackByTheArchiveRules) {
    const GeneratorCase cases[] = {
        {"layout 1, narrow, 9600", 1, false, 1, std::vector<int>(3, 100)},
        {"layout 1, narrow, 19200, uneven", 1, false, 2, {0, 1, 7, 8, 250}},
        {"layout 2, narrow, 115200, full directory", 2, false, 3, std::vector<int>(50, 10)},
        {"layout 2, wide, 19200, no recordings", 2, true, 2, {}},
        {"layout 2, wide, 9600", 2, true, 1, std::vector<int>(4, 20)},
        {"layout 3, wide, 115200", 3, true, 3, {500, 3}},
        {"layout 3, narrow, 9600", 3, false, 1, std::vector<int>(5, 60)},
        {"layout 3, wide, 19200, full directory", 3, true, 2, std::vector<int>(50, 2)},
        {"layout 1, no markers", 1, false, 2, {30, 30}, false},
        {"layout 3, no markers", 3, true, 3, {30}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchivePlan plan;
        plan.layout = c.layout;
        plan.wide = c.wide;
        plan.speedIndex = c.speedIndex;
        plan.recordings = static_cast<int>(c.counts.size());
        plan.valueCounts = c.counts;
        plan.markers = c.markers;
        const auto archive = GenerateArchive(plan);

        const DirectoryFormat f = FormatFor(c.speedIndex, c.wide);
        const std::size_t recordWidth = c.layout == 3 ? 4 : 3;
        // The directory takes 50 entries however many are used, and each recording adds a 27-byte
        // heading and its records. The first case gives 100 + 3 x (27 + 300) = 1081 bytes.
        std::size_t expectedSize = 50 * f.width;
        for (int n : c.counts) expectedSize += 27 + static_cast<std::size_t>(n) * recordWidth;
        ASSERT_EQ(archive.size(), expectedSize);

        const auto addresses = ReadDirectory(archive, f);
        ASSERT_EQ(addresses.size(), c.counts.size());
        // Behind a full directory the next bytes already belong to the first recording, so an end
        // entry is looked for only below 50.
        if (c.counts.size() < 50) {
            for (std::size_t b = 0; b < f.width; ++b) EXPECT_EQ(archive[c.counts.size() * f.width + b], 0xFF);
        }
        std::size_t expectedOffset = 50 * f.width;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            SCOPED_TRACE("recording " + std::to_string(i + 1));
            // The subtraction below is unsigned and would wrap for an address under the base.
            ASSERT_GE(addresses[i], f.base);
            const std::size_t offset = addresses[i] - f.base;
            ASSERT_EQ(offset, expectedOffset) << "recordings follow the directory and each other";
            // The directory stores no lengths: a recording ends where the next one starts, the
            // last one at the end of the archive.
            const std::size_t end = i + 1 < addresses.size() ? addresses[i + 1] - f.base : archive.size();
            ASSERT_GE(end, offset + 27);
            const std::uint8_t* h = &archive[offset];
            EXPECT_EQ(DetectLayout(h), c.layout);
            const HeadingFacts facts = CheckHeading(h, c.layout);

            const std::size_t dataBytes = end - offset - 27;
            EXPECT_EQ(dataBytes % recordWidth, 0u);
            const std::size_t records = dataBytes / recordWidth;
            EXPECT_EQ(records, static_cast<std::size_t>(c.counts[i]));
            EXPECT_EQ(facts.durationS, records * facts.period) << "duration = records x period";

            int above = 0, below = 0;
            for (std::size_t r = 0; r < records; ++r) {
                const std::uint8_t* p = &archive[offset + 27 + r * recordWidth];
                // A 4-byte record has its lowest byte first; skipping it lets one marker test
                // serve both widths. The markers must be sorted out before the value checks, since
                // as floats their bits are NaN and would fail isfinite.
                const std::uint8_t* hi = recordWidth == 4 ? p + 1 : p;  // value bits 8-31
                if (hi[0] == 0xFF && hi[1] == 0xFF && hi[2] == 0x7F) {
                    ++above;
                } else if (hi[0] == 0xFF && hi[1] == 0xFF && hi[2] == 0xFF) {
                    ++below;
                } else {
                    const std::uint32_t bits = recordWidth == 4 ? Le(p, 4) : Le(p, 3) << 8;
                    const float v = FloatOf(bits);
                    ASSERT_TRUE(std::isfinite(v)) << "record " << r;
                    ASSERT_LE(std::fabs(v), facts.qmax) << "record " << r;
                }
            }
            // One marker of each kind is due from 8 records on; the counts 7 and 8 in the uneven
            // case lie on both sides of that limit.
            const int markers = c.markers && records >= 8 ? 1 : 0;
            EXPECT_EQ(above, markers);
            EXPECT_EQ(below, markers);
            expectedOffset = end;
        }
    }
}

TEST(ArchiveGenerator, SameSpecSameBytesOtherSeedOtherBytes) {
    for (int layout = 1; layout <= 3; ++layout) {
        SCOPED_TRACE("layout " + std::to_string(layout));
        ArchivePlan plan;
        plan.layout = layout;
        plan.recordings = 4;
        plan.valuesPerRecording = 50;
        const auto a = GenerateArchive(plan);
        EXPECT_EQ(GenerateArchive(plan), a);
        plan.seed = 2;
        const auto b = GenerateArchive(plan);
        // Equal sizes are asserted before the directories are compared, as std::equal reads 100
        // bytes of b without knowing its end.
        ASSERT_EQ(b.size(), a.size());
        EXPECT_NE(b, a);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + 100, b.begin())) << "the directory depends on sizes only";
    }
    EXPECT_EQ(GenerateLvtkBlock(1000, 5), GenerateLvtkBlock(1000, 5));
    EXPECT_NE(GenerateLvtkBlock(1000, 5), GenerateLvtkBlock(1000, 6));
    EXPECT_EQ(GenerateLvtkBlock(13, 5).size(), 13u);
    EXPECT_TRUE(GenerateLvtkBlock(0, 5).empty());
}

TEST(ArchiveGenerator, RecordingsDifferAndFollowASmoothCurve) {
    ArchivePlan plan;
    plan.layout = 2;
    plan.recordings = 2;
    plan.valuesPerRecording = 40;
    const auto a = GenerateArchive(plan);
    // Two equal recordings of 147 bytes follow the 100-byte directory, so the second one runs to
    // the end of the archive.
    const std::size_t size = 27 + 40 * 3;
    const std::vector<std::uint8_t> first(a.begin() + 100, a.begin() + 100 + static_cast<long>(size));
    const std::vector<std::uint8_t> second(a.begin() + 100 + static_cast<long>(size), a.end());
    EXPECT_NE(first, second);
    // Neighbouring values (markers skipped) differ by far less than Qmax.
    const float qmax = FloatOf(Le(&first[8], 3) << 8);
    std::optional<float> previous;
    int values = 0;
    for (std::size_t r = 0; r < 40; ++r) {
        const std::uint8_t* p = &first[27 + 3 * r];
        // Both markers begin with FF FF, so two bytes are enough here. previous stays as it was,
        // and the values on either side of a marker are compared with each other.
        if (p[0] == 0xFF && p[1] == 0xFF) continue;
        const float v = FloatOf(Le(p, 3) << 8);
        if (previous) {
            EXPECT_LT(std::fabs(v - *previous), qmax / 2) << r;
        }
        previous = v;
        ++values;
    }
    // 40 records less one marker above and one below the range. A value skipped by mistake as a
    // marker would show here too.
    EXPECT_EQ(values, 38);
}

struct BadParameters {
    const char* name;
    ArchivePlan plan;
};

// Starts from the default plan, so a case spells out only what it changes. The parameter is a
// plain function pointer, which takes only lambdas without captures.
ArchivePlan With(void (*change)(ArchivePlan&)) {
    ArchivePlan s;
    change(s);
    return s;
}

TEST(ArchiveGenerator, RefusesSpecsOutOfRange) {
    const BadParameters cases[] = {
        {"layout 0", With([](ArchivePlan& s) { s.layout = 0; })},
        {"layout 4", With([](ArchivePlan& s) { s.layout = 4; })},
        {"speed index 0", With([](ArchivePlan& s) { s.speedIndex = 0; })},
        {"speed index 4", With([](ArchivePlan& s) { s.speedIndex = 4; })},
        {"51 recordings", With([](ArchivePlan& s) { s.recordings = 51; })},
        {"-1 recordings", With([](ArchivePlan& s) { s.recordings = -1; })},
        {"51 counts", With([](ArchivePlan& s) { s.valueCounts.assign(51, 1); })},
        {"negative count", With([](ArchivePlan& s) {
             s.valueCounts = {3, -1};
         })},
        {"narrow archive beyond 65535 bytes", With([](ArchivePlan& s) {
             // 100 + 27 + 30000 x 3 = 90127 bytes.
             s.recordings = 1;
             s.valuesPerRecording = 30000;
         })},
        {"9600, wide: second recording beyond a 2-byte address", With([](ArchivePlan& s) {
             // The first recording has address 281, the second 281 + 27 + 90000 = 90308, which two
             // bytes cannot hold.
             s.wide = true;
             s.speedIndex = 1;
             s.valueCounts = {30000, 1};
         })},
        {"wide archive beyond 16 MiB", With([](ArchivePlan& s) {
             // The records alone fill 4 x 2^22 bytes, exactly 16 MiB; directory and heading take
             // it over.
             s.wide = true;
             s.layout = 3;
             s.recordings = 1;
             s.valuesPerRecording = 1 << 22;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(GenerateArchive(c.plan), std::invalid_argument);
    }
    // Just inside the limits.
    ArchivePlan s;
    // The refused case above without its second recording: only start addresses have to fit in two
    // bytes, and 281 does.
    s.wide = true;
    s.speedIndex = 1;
    s.valueCounts = {30000};  // one recording at a 2-byte address, longer than 65535 bytes
    EXPECT_EQ(GenerateArchive(s).size(), 100u + 27u + 90000u);
    s = ArchivePlan{};
    s.recordings = 1;
    // Rounds down to 21802 values and 65533 bytes; one more value would make 65536.
    s.valuesPerRecording = (0xFFFF - 100 - 27) / 3;
    EXPECT_LE(GenerateArchive(s).size(), 0xFFFFu);
}

}  // namespace
}  // namespace orvik::sim
