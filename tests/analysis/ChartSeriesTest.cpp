// The chart's series without a window: the points read from a recording,
// their times on the time axis, their plotted flow, the flow scale and the
// readout texts. Times are checked in fixed zones of the computer's clock.

#include "analysis/ChartSeries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Headings.h"
#include "analysis/Decimation.h"
#include "analysis/Figures.h"
#include "analysis/PartThreads.h"
#include "analysis/RangeExtremes.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"
#include "archive/Formats.h"
#include "archive/Records.h"
#include "support/Bytes.h"
#include "support/FileErrors.h"
#include "support/SampleRecordings.h"
#include "support/TempDir.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace orvik {
namespace {

using test::Bytes;
using test::TempDir;

constexpr int kYear = 2023;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Two ranges' figures alike in every count, the sum and the extremes; the
// first field that differs is named.
testing::AssertionResult SameFigures(const RangeFigures& f, const RangeFigures& g) {
    const std::pair<const char*, bool> fields[] = {
        {"valid", f.valid == g.valid},
        {"above", f.above == g.above},
        {"below", f.below == g.below},
        {"invalid", f.invalid == g.invalid},
        {"sum", f.sum == g.sum},
        {"min", f.min == g.min},
        {"max", f.max == g.max},
        {"minIndex", f.minIndex == g.minIndex},
        {"maxIndex", f.maxIndex == g.maxIndex},
    };
    for (const auto& [name, same] : fields)
        if (!same) return testing::AssertionFailure() << name << " differs";
    return testing::AssertionSuccess();
}

// The computer's time zone set to a POSIX rule for the test's scope.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        Set(zone);
    }
    ~LocalZone() { Set(saved_ ? saved_->c_str() : nullptr); }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    static void Set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone != nullptr ? zone : "");
        _tzset();
#else
        if (zone != nullptr) ::setenv("TZ", zone, 1);
        else ::unsetenv("TZ");
        ::tzset();
#endif
    }
    std::optional<std::string> saved_;
};

constexpr const char* kUtc = "UTC0";
// Central Europe: summer time from the last Sunday of March, 02:00, to the
// last Sunday of October, 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

using test::FloatBytes;

// A layout 2 heading: start day.month hour:minute, period in seconds, Qmax,
// format byte (decimals in bits 4-5, flow unit in bits 6-7).
using Start = test::HeadingValues;

Bytes Layout2(const Start& s) { return test::MakeHeading(s); }

// A 3-byte record (layouts 1 and 2): the upper three bytes of the float.
Bytes Value3(float v) {
    const Bytes b = FloatBytes(v);
    return Bytes(b.begin() + 1, b.end());
}
const Bytes kAbove3{0xFF, 0xFF, 0x7F};
const Bytes kBelow3{0xFF, 0xFF, 0xFF};

Bytes Recording(const Start& s, const std::vector<float>& values) {
    Bytes b = Layout2(s);
    for (const float v : values) test::Append(b, Value3(v));
    return b;
}

// A series opened, its clock started in kYear and its points read, from a
// recording written into a folder of its own.
class Series {
public:
    explicit Series(const Bytes& recording, int layout = 2, bool read = true) {
        test::WriteBytes(path_, recording);
        series.Open(Path(), layout);
        series.StartClock(kYear);
        if (read) series.ReadPoints();
    }
    std::string Path() const { return files::Utf8Name(path_); }
    const std::filesystem::path& FsPath() const { return path_; }
    std::vector<float> Ys() const { return {series.Points().y.begin(), series.Points().y.end()}; }

    ChartSeries series;

private:
    TempDir dir_;
    std::filesystem::path path_ = dir_.path() / "запись 1.dat";
};

// ---------------------------------------------------------------------------
// Times

TEST(ChartSeriesTimes, RunOnPastTheYearsEnd) {
    const LocalZone zone(kUtc);
    Start s;
    s.day = 31;
    s.hour = 23;
    s.minute = 58;
    const Series chart(Recording(s, {1, 2, 3, 4, 5}));
    const LinePoints& points = chart.series.Points();
    ASSERT_EQ(points.Size(), 5u);
    const double t0 = 1704067080000.0;  // 31.12.2023 23:58 UTC
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(points.X(i), t0 + 60000.0 * static_cast<double>(i)) << i;
    EXPECT_EQ(chart.series.TimeMin(), t0);
    EXPECT_EQ(chart.series.TimeMax(), t0 + 5 * 60000.0);  // 01.01.2024 00:03
    EXPECT_EQ(chart.series.ReadoutText(0), "31.12 23:58:00   1 м3/ч");
    EXPECT_EQ(chart.series.ReadoutText(2), "01.01 00:00:00   3 м3/ч");
    EXPECT_EQ(chart.series.ReadoutText(4), "01.01 00:02:00   5 м3/ч");
}

TEST(ChartSeriesTimes, LayoutThreeStartsOnePeriodLater) {
    const LocalZone zone(kUtc);
    // Start 25.12 14:30, period 600 s; read in 2007.
    ChartSeries series;
    const TempDir dir;
    const std::string path = dir.File("layout3.dat");
    test::WriteBytes(path, test::kSampleLayout3);
    series.Open(path, 0);  // the layout as the heading shows it
    EXPECT_EQ(series.Settings().HeadingLayout, 3);
    series.StartClock(2007);
    series.ReadPoints();
    const double t0 = 1198593000000.0;    // 25.12.2007 14:30 UTC
    ASSERT_EQ(series.RecordCount(), 5u);  // two bytes after them make no record
    ASSERT_EQ(series.Points().Size(), 5u);
    EXPECT_EQ(series.TimeMin(), t0);
    EXPECT_EQ(series.Points().X(0), t0 + 600000.0);
    EXPECT_EQ(series.Points().X(4), t0 + 5 * 600000.0);
    EXPECT_EQ(series.TimeMax(), t0 + 5 * 600000.0);
    EXPECT_EQ(series.ReadoutText(0), "25.12 14:40:00   12.3 л/c");
    EXPECT_EQ(series.ReadoutText(1), "25.12 14:50:00   Q>Qmax");
    EXPECT_EQ(series.ReadoutText(2), "25.12 15:00:00   Q<-Qmax");
}

// The meter's clock keeps no zone: the start is moved by the offset in force
// at it, and every point keeps its even spacing across a change to or from
// summer time.
TEST(ChartSeriesTimes, KeepTheirSpacingAcrossSummerTimeChanges) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C library knows no POSIX rules for summer time";
#else
    const LocalZone zone(kCentralEurope);
    struct Case {
        const char* what;
        int day, month, hour, minute;
        double firstMs;
    } cases[] = {
        {"winter time, into summer time at 02:00", 26, 3, 1, 0, 1679788800000.0},             // 00:00 UTC
        {"a start in the skipped hour: the offset after it", 26, 3, 2, 30, 1679790600000.0},  // 00:30 UTC
        {"summer time, back to winter time at 03:00", 28, 10, 1, 0, 1698534000000.0 - 86400000.0},
        {"summer time", 1, 7, 12, 0, 1688205600000.0},  // 10:00 UTC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start s;
        s.day = c.day;
        s.month = c.month;
        s.hour = c.hour;
        s.minute = c.minute;
        s.period = 600;
        const Series chart(Recording(s, std::vector<float>(18, 5.0f)));
        const LinePoints& points = chart.series.Points();
        ASSERT_EQ(points.Size(), 18u);
        EXPECT_EQ(points.X(0), c.firstMs);
        for (std::size_t i = 1; i < points.Size(); ++i) EXPECT_EQ(points.X(i) - points.X(i - 1), 600000.0) << i;
        EXPECT_EQ(chart.series.TimeMax(), c.firstMs + 18 * 600000.0);
    }
#endif
}

TEST(ChartSeriesTimes, AnInvalidStartHasNoClockButTheHeadingFacts) {
    for (const auto& [day, month] : {std::pair{29, 2}, std::pair{0, 5}, std::pair{1, 13}}) {
        Start s;
        s.day = day;
        s.month = month;
        const TempDir dir;
        const std::string path = dir.File("r.dat");
        test::WriteBytes(path, Recording(s, {1, 2}));
        ChartSeries series;
        series.Open(path, 2);
        EXPECT_THROW(series.StartClock(kYear), ConversionError) << day << "." << month;
        EXPECT_FALSE(series.HasClock());
        EXPECT_EQ(series.Title(), "Расход, м3/ч");
        EXPECT_EQ(series.Scale(), (FlowScale{60, 10}));
        EXPECT_EQ(series.RecordCount(), 2u);
    }
}

// ---------------------------------------------------------------------------
// The flow scale and the plotted flow

TEST(ChartSeriesScale, QmaxGivesTheScaleAndTheMarkerLevel) {
    struct Case {
        float qmax;
        FlowScale scale;
        float marker;  // 1.19 x Qmax
    } cases[] = {
        {50.0f, {60, 10}, 59.5f},
        {2.5f, {3, 0.5}, 2.975f},
        {1000.0f, {1200, 200}, 1190.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qmax);
        Start s;
        s.qmax = c.qmax;
        Bytes b = Recording(s, {c.qmax / 2});
        test::Append(b, kAbove3);
        test::Append(b, kBelow3);
        const Series unread(b, 2, false);
        EXPECT_TRUE(unread.series.QmaxUsable());
        const Series chart(b);
        for (const FlowScale scale : {unread.series.Scale(), chart.series.Scale()}) {  // before and after the points
            EXPECT_DOUBLE_EQ(scale.end, c.scale.end);
            EXPECT_DOUBLE_EQ(scale.increment, c.scale.increment);
        }
        const std::vector<float> ys = chart.Ys();
        ASSERT_EQ(ys.size(), 3u);
        EXPECT_EQ(ys[0], c.qmax / 2);
        EXPECT_FLOAT_EQ(ys[1], c.marker);
        EXPECT_FLOAT_EQ(ys[2], -c.marker);
    }
}

// Without a usable Qmax the scale is ±1 until the points are read, then as
// if the largest measured magnitude were Qmax; markers and values that are
// not finite count for nothing there and lie at ±1.19 of it.
TEST(ChartSeriesScale, WithoutAUsableQmaxTheMeasurementsGiveIt) {
    struct Case {
        const char* what;
        float qmax;
        std::vector<Bytes> records;
        FlowScale scale;
        std::vector<float> ys;
    } cases[] = {
        {"Qmax 0", 0.0f, {Value3(10), kAbove3, Value3(-25), kBelow3}, {30, 6}, {10, 29.75f, -25, -29.75f}},
        {"Qmax negative", -50.0f, {Value3(10), kAbove3, Value3(-25), kBelow3}, {30, 6}, {10, 29.75f, -25, -29.75f}},
        {"Qmax not a number", kNan, {Value3(10), kAbove3, Value3(-25), kBelow3}, {30, 6}, {10, 29.75f, -25, -29.75f}},
        {"Qmax infinite", kInf, {Value3(-5), Value3(4)}, {6, 1.2}, {-5, 4}},
        {"infinities count for nothing",
         0.0f,
         {Value3(kInf), Value3(2), Value3(-kInf)},
         {2.4, 0.48},
         {2.38f, 2, -2.38f}},
        {"no records", 0.0f, {}, {1, 0.2}, {}},
        {"only zeros and markers", 0.0f, {Value3(0), kAbove3}, {1, 0.2}, {0, 0.99166667f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start s;
        s.qmax = c.qmax;
        Bytes b = Layout2(s);
        for (const Bytes& r : c.records) test::Append(b, r);
        const Series unread(b, 2, false);
        EXPECT_FALSE(unread.series.QmaxUsable());
        EXPECT_EQ(unread.series.Scale(), (FlowScale{1, 0.2}));
        const Series chart(b);
        const FlowScale scale = chart.series.Scale();
        EXPECT_DOUBLE_EQ(scale.end, c.scale.end);
        EXPECT_DOUBLE_EQ(scale.increment, c.scale.increment);
        EXPECT_EQ(scale.increment, scale.end / 5);
        const std::vector<float> ys = chart.Ys();
        ASSERT_EQ(ys.size(), c.ys.size());
        for (std::size_t i = 0; i < ys.size(); ++i) EXPECT_FLOAT_EQ(ys[i], c.ys[i]) << i;
    }
}

// Markers are what the core's one rule calls them (bytes 2 and 3 both 0xFF
// before 0x7F or 0xFF). A value that is not finite, or lies beyond the flow
// axis (1.2 × Qmax), is no measurement: plotted at the marker level by its
// sign, read out as the value table writes it, and counted invalid; any
// other value is plotted where it is.
TEST(ChartSeriesScale, MarkersAndValuesThatAreNotFinite) {
    const LocalZone zone(kUtc);
    struct Case {
        const char* what;
        Bytes record;  // four bytes, least significant first
        float y;
        std::string readout;
    };
    const Case cases[] = {
        {"above Qmax", {0x12, 0xFF, 0xFF, 0x7F}, 59.5f, "Q>Qmax"},
        {"below -Qmax", {0x00, 0xFF, 0xFF, 0xFF}, -59.5f, "Q<-Qmax"},
        {"+Inf", {0x00, 0x00, 0x80, 0x7F}, 59.5f, "+Inf м3/ч"},
        {"-Inf", {0x00, 0x00, 0x80, 0xFF}, -59.5f, "-Inf м3/ч"},
        {"not a number", {0x00, 0x00, 0xC0, 0x7F}, 59.5f, "Nan м3/ч"},
        {"not a number, sign set", {0x00, 0x00, 0xC0, 0xFF}, -59.5f, "Nan м3/ч"},
        {"0xFF 0xFF not in bytes 2 and 3", {0xFF, 0xFF, 0x80, 0x7F}, 59.5f, "Nan м3/ч"},
        {"beyond 2^127", FloatBytes(3e38f), 59.5f, FormatRecordValue(3e38f, 0, 2) + " м3/ч"},
        {"below -2^127", FloatBytes(-3e38f), -59.5f, FormatRecordValue(-3e38f, 0, 2) + " м3/ч"},
        {"just beyond the axis", FloatBytes(60.25f), 59.5f, "60.25 м3/ч"},
        {"at the axis's end", FloatBytes(-60.0f), -60.0f, "-60.00 м3/ч"},
        {"a measurement", FloatBytes(-12.5f), -12.5f, "-12.50 м3/ч"},
    };
    Start s;
    s.format = 0x20;  // two decimals, м3/ч
    // Layout 3 keeps four bytes a record: the heading of the sample with
    // Qmax 50, two decimals and m3/h.
    Bytes b = test::HeadingOnly(test::kSampleLayout3);
    const Bytes q = FloatBytes(50.0f);
    std::copy(q.begin(), q.end(), b.begin() + 8);
    b[12] = s.format;
    for (const Case& c : cases) test::Append(b, c.record);
    const Series chart(b, 3);
    ASSERT_EQ(chart.series.Points().Size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(chart.series.Points().y[i], cases[i].y);
        const std::string readout = chart.series.ReadoutText(i);
        EXPECT_EQ(readout.substr(17), cases[i].readout);
    }
    // The figures count the two measurements as valid, the eight values that
    // are none (five not finite, three beyond the axis) as invalid.
    const RangeFigures all = chart.series.Figures().Range(0, std::size(cases));
    EXPECT_EQ(all.valid, 2u);
    EXPECT_EQ(all.invalid, 8u);
    EXPECT_EQ(all.above + all.below, 2u);
    EXPECT_EQ(all.min, -60.0f);
    EXPECT_EQ(all.max, -12.5f);
}

// The 3-byte records of layouts 1 and 2 hold the upper three bytes: a
// marker there is FF FF 7F or FF FF FF; a value that is not a number with
// another middle byte is none.
TEST(ChartSeriesScale, ThreeByteMarkers) {
    Start s;
    s.format = 0x10;  // one decimal
    Bytes b = Layout2(s);
    for (const Bytes& r : {kAbove3, kBelow3, Bytes{0x00, 0xC0, 0x7F}, Bytes{0xFF, 0xFE, 0xFF}, Value3(1.5f)})
        test::Append(b, r);
    const Series chart(b);
    EXPECT_EQ(chart.Ys(), (std::vector<float>{59.5f, -59.5f, 59.5f, -59.5f, 1.5f}));
    EXPECT_EQ(chart.series.ReadoutText(0).substr(17), "Q>Qmax");
    EXPECT_EQ(chart.series.ReadoutText(1).substr(17), "Q<-Qmax");
    EXPECT_EQ(chart.series.ReadoutText(2).substr(17), "Nan м3/ч");
    EXPECT_EQ(chart.series.ReadoutText(3).substr(17), "Nan м3/ч");
    EXPECT_EQ(chart.series.ReadoutText(4).substr(17), "1.5 м3/ч");
}

TEST(ChartSeriesScale, TitlesNameTheFlowUnit) {
    struct Case {
        int layout;
        std::uint8_t format;
        const char* title;
    } cases[] = {
        {2, 0x00, "Расход, м3/ч"},   {2, 0x40, "Расход, м3/c"},  // Latin c
        {2, 0x80, "Расход, л/с"},                                // Cyrillic с
        {3, 0x80, "Расход, л/c"},                                // Latin c
        {3, 0xC0, "Расход, м3/сут"},
    };
    for (const Case& c : cases) {
        Bytes b = c.layout == 3 ? test::HeadingOnly(test::kSampleLayout3) : Layout2(Start{});
        b[c.layout == 3 ? 12 : 11] = c.format;
        const Series chart(b, c.layout, false);
        EXPECT_EQ(chart.series.Title(), c.title) << c.layout << " " << int{c.format};
    }
}

// ---------------------------------------------------------------------------
// Reading

TEST(ChartSeriesReading, FailuresNameTheFile) {
    const TempDir dir;
    ChartSeries series;
    const std::string missing = dir.File("нет такой записи.dat");
    EXPECT_EQ(test::Failure([&] { series.Open(missing, 2); }).action(), files::FileAction::Open);
    const std::string shortFile = dir.File("short.dat");
    test::WriteBytes(shortFile, Bytes(20, 0));
    EXPECT_EQ(test::Failure([&] { series.Open(shortFile, 2); }).action(), files::FileAction::ReadPastEnd);

    // Gone between the heading and the points: none read, the scale as
    // without points.
    Start s;
    s.qmax = 0;
    const std::string gone = dir.File("gone.dat");
    test::WriteBytes(gone, Recording(s, {4, 5}));
    series.Open(gone, 2);
    series.StartClock(kYear);
    std::filesystem::remove(gone);
    const files::FileError e = test::Failure([&] { series.ReadPoints(); });
    EXPECT_EQ(e.action(), files::FileAction::Open);
    EXPECT_NE(std::string(e.what()).find(gone), std::string::npos) << e.what();
    EXPECT_EQ(series.Points().Size(), 0u);
    EXPECT_EQ(series.Scale(), (FlowScale{1, 0.2}));
}

// Clear forgets the recording but keeps the memory: the same recording read
// again, or a smaller one, goes where the points were, figures and pyramid
// as if read afresh. Release gives the memory back.
TEST(ChartSeriesReading, ClearForgetsEverythingButTheMemory) {
    const LocalZone zone(kUtc);
    std::vector<float> values(40000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 97) / 4;
    Series chart(Recording(Start{}, values));
    ASSERT_EQ(chart.series.Points().Size(), values.size());
    const float* points = chart.series.Points().y.data();
    const RangeFigures before = chart.series.Figures().Range(5, 39000);
    chart.series.Clear();
    EXPECT_EQ(chart.series.Points().Size(), 0u);
    EXPECT_EQ(chart.series.RecordCount(), 0u);
    EXPECT_FALSE(chart.series.HasClock());
    EXPECT_EQ(chart.series.Figures().Count(), 0u);
    EXPECT_EQ(chart.series.Extremes().Blocks(), 0u);
    EXPECT_GE(chart.series.Points().y.capacity(), values.size());  // the memory kept
    // Read again, whole and in parts: each record once, where the points
    // were, and the same figures.
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        chart.series.Open(chart.Path(), 2);
        chart.series.StartClock(kYear);
        chart.series.SetReadThreads(threads);
        chart.series.ReadPoints();
        chart.series.ReadPoints();
        EXPECT_EQ(chart.Ys(), values);
        EXPECT_EQ(chart.series.Points().y.data(), points);
        const RangeFigures again = chart.series.Figures().Range(5, 39000);
        EXPECT_EQ(again.valid, before.valid);
        EXPECT_EQ(again.sum, before.sum);
        EXPECT_EQ(again.minIndex, before.minIndex);
        EXPECT_EQ(again.maxIndex, before.maxIndex);
        const auto e = chart.series.Extremes().Of(chart.series.Points().y.data(), 0, values.size());
        EXPECT_EQ(e.low, 0u);
        EXPECT_EQ(e.high, 96u);
        chart.series.Clear();
    }
    // A smaller recording in the kept memory: only its own records.
    Series small(Recording(Start{}, {1, 2, 3}), 2, false);
    chart.series.Open(small.Path(), 2);
    chart.series.StartClock(kYear);
    chart.series.ReadPoints();
    EXPECT_EQ(chart.Ys(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(chart.series.Figures().Range(0, 3).sum, 6.0);
    EXPECT_EQ(chart.series.Figures().Range(0, 3).max, 3.0f);
    // Given back.
    chart.series.Release();
    EXPECT_EQ(chart.series.Points().Size(), 0u);
    EXPECT_EQ(chart.series.Points().y.capacity(), 0u);
    EXPECT_EQ(chart.series.RecordCount(), 0u);
}

// The pyramid and the figures are made while the points are read, before
// the markers find their level: they must answer as if made afterwards from
// the points and the file. Markers several to a block, in the first and
// the last (short) block, with and without a usable Qmax.
TEST(ChartSeriesReading, ExtremesAndFiguresMadeWhileReadingMatchTheFinishedPoints) {
    const LocalZone zone(kUtc);
    for (const float qmax : {0.0f, 50.0f}) {
        for (const std::size_t n : {std::size_t{5}, std::size_t{32}, std::size_t{8192 + 45}, std::size_t{20011}}) {
            SCOPED_TRACE(testing::Message() << "Qmax " << qmax << ", " << n << " records");
            std::mt19937 random(static_cast<unsigned>(n));
            std::uniform_real_distribution<float> value(-40, 40);
            Start s;
            s.qmax = qmax;
            s.period = 1;
            Bytes b = Layout2(s);
            for (std::size_t i = 0; i < n; ++i) {
                const bool marker = i == 0 || i == n - 1 || i % 997 == 3 || i % 997 == 9 || random() % 500 == 0;
                if (marker) test::Append(b, random() % 2 ? kAbove3 : kBelow3);
                else test::Append(b, Value3(value(random)));
            }
            const Series chart(b);
            const LinePoints& points = chart.series.Points();
            ASSERT_EQ(points.Size(), n);
            RangeExtremes afterwards;
            afterwards.Build(points.y.data(), n);
            ASSERT_EQ(chart.series.Extremes().Blocks(), afterwards.Blocks());
            RecordFigures fromFile;
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(files::OpenRegularFile(chart.Path()),
                                                                       &std::fclose);
            ASSERT_EQ(std::fseek(file.get(), kHeadingSize, SEEK_SET), 0);
            ReadFigures(file.get(), chart.series.Settings(), fromFile);
            ASSERT_EQ(chart.series.Figures().Count(), n);
            std::uniform_int_distribution<std::size_t> at(0, n);
            for (int i = 0; i < 300; ++i) {
                std::size_t first = i == 0 ? 0 : at(random);
                std::size_t end = i == 0 ? n : at(random);
                if (first > end) std::swap(first, end);
                const auto got = chart.series.Extremes().Of(points.y.data(), first, end);
                const auto want = afterwards.Of(points.y.data(), first, end);
                ASSERT_EQ(got.low, want.low) << first << ".." << end;
                ASSERT_EQ(got.high, want.high) << first << ".." << end;
                ASSERT_TRUE(SameFigures(chart.series.Figures().Range(first, end), fromFile.Range(first, end)))
                    << first << ".." << end;
            }
        }
    }
}

// A large recording is read in parts side by side, one a thread; a file
// that changed since it was opened leaves that to the reading of one record
// after the other: the points are then those the file holds now, every one
// once, and the figures as if read one by one, whatever the threads.
TEST(ChartSeriesReading, ARecordingChangedSinceOpenedIsReadAsItIsNow) {
    const LocalZone zone(kUtc);
    struct Case {
        const char* what;
        unsigned threads;    // the threads the reading may use
        std::size_t opened;  // records when opened
        std::size_t now;     // records when read
        std::size_t cut;     // bytes of a record cut off at the end
    };
    // 100000 records in five parts: from 0, 24576, 40960, 65536 and 81920.
    const Case cases[] = {
        {"one thread", 1, 100000, 100000, 0},
        {"two parts, unchanged", 2, 100000, 100000, 0},
        {"five parts, unchanged", 5, 100000, 100000, 0},
        {"more threads than parts", 8, 40000, 40000, 0},
        {"five parts, cut short in the last", 5, 100000, 90001, 2},
        {"five parts, cut short in a middle one", 5, 100000, 50000, 1},
        {"five parts, cut short in the first", 5, 100000, 9000, 1},
        {"three parts, grown", 3, 100000, 123457, 0},
        // Parts longer than what a part reads at once.
        {"two long parts, unchanged", 2, 300000, 300000, 0},
        {"two long parts, cut short in the last one's second read", 2, 300000, 240000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-40, 40);
        std::vector<float> values;
        Start s;
        s.qmax = 50;
        Bytes full = Layout2(s);
        const std::size_t heading = full.size();
        for (std::size_t i = 0; i < std::max(c.opened, c.now); ++i) {
            if (i % 4999 == 17) {
                test::Append(full, kAbove3);
                values.push_back(std::numeric_limits<float>::quiet_NaN());
            } else {
                // Kept as the three bytes hold it.
                values.push_back(std::bit_cast<float>(std::bit_cast<std::uint32_t>(value(random)) & 0xFFFFFF00u));
                test::Append(full, Value3(values.back()));
            }
        }
        Series chart(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(heading + 3 * c.opened)), 2, false);
        ASSERT_EQ(chart.series.RecordCount(), c.opened);
        Bytes now(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(heading + 3 * c.now));
        now.insert(now.end(), c.cut, std::uint8_t{0x41});
        test::WriteBytes(chart.FsPath(), now);
        chart.series.SetReadThreads(c.threads);
        chart.series.ReadPoints();
        const LinePoints& points = chart.series.Points();
        ASSERT_EQ(points.Size(), c.now);
        for (std::size_t i = 0; i < c.now; ++i) {
            if (std::isnan(values[i])) ASSERT_FLOAT_EQ(points.y[i], 59.5f) << i;  // the marker's level
            else ASSERT_EQ(points.y[i], values[i]) << i;
        }
        RecordFigures fromFile;
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(files::OpenRegularFile(chart.Path()), &std::fclose);
        ASSERT_EQ(std::fseek(file.get(), kHeadingSize, SEEK_SET), 0);
        ReadFigures(file.get(), chart.series.Settings(), fromFile);
        ASSERT_EQ(chart.series.Figures().Count(), c.now);
        using Run = std::pair<std::size_t, std::size_t>;
        for (const auto& [first, end] :
             {Run{0, c.now}, Run{5, c.now - 3}, Run{c.now / 2 - 100, c.now / 2 + 1000}, Run{24570, c.now - 24570}}) {
            EXPECT_TRUE(SameFigures(chart.series.Figures().Range(first, end), fromFile.Range(first, end)))
                << first << ".." << end;
        }
        RangeExtremes afterwards;
        afterwards.Build(points.y.data(), points.Size());
        const auto got = chart.series.Extremes().Of(points.y.data(), 0, points.Size());
        const auto want = afterwards.Of(points.y.data(), 0, points.Size());
        EXPECT_EQ(got.low, want.low);
        EXPECT_EQ(got.high, want.high);
    }
}

// A million records, read once into a million points without a copy: the
// times, the values and the markers, and the decimation drawing straight
// from the series keeps the extremes.
TEST(ChartSeriesReading, AMillionPoints) {
    const LocalZone zone(kUtc);
    constexpr std::size_t kRecords = 1000000;
    constexpr std::size_t kSpike = 654321;
    constexpr std::size_t kDip = 123457;
    Start s;
    s.period = 1;
    Bytes b = Layout2(s);
    b.reserve(27 + 3 * kRecords + 2);
    for (std::size_t i = 0; i < kRecords; ++i) {
        if (i % 100000 == 99999) {
            test::Append(b, i % 200000 == 99999 ? kAbove3 : kBelow3);
            continue;
        }
        float v = static_cast<float>(10 + (i % 13));
        if (i == kSpike) v = 45.0f;
        if (i == kDip) v = -33.0f;
        test::Append(b, Value3(v));
    }
    b.push_back(0x42);  // no record
    const Series chart(b);
    const LinePoints& points = chart.series.Points();
    ASSERT_EQ(chart.series.RecordCount(), kRecords);
    ASSERT_EQ(points.Size(), kRecords);
    ASSERT_EQ(points.y.size(), kRecords);
    EXPECT_EQ(points.y.capacity(), kRecords);  // reserved once, never grown
    EXPECT_TRUE(points.x.empty());             // the times are computed, not stored
    const double t0 = 1702548000000.0;         // 14.12.2023 10:00 UTC
    EXPECT_EQ(points.X(0), t0);
    EXPECT_EQ(points.X(kRecords - 1), t0 + 1000.0 * (kRecords - 1));
    EXPECT_EQ(chart.series.TimeMax(), t0 + 1000.0 * kRecords);
    std::size_t above = 0, below = 0;
    for (std::size_t i = 0; i < kRecords; ++i) {
        if (i % 100000 == 99999) {
            const bool up = i % 200000 == 99999;
            (up ? above : below) += points.y[i] == (up ? 59.5f : -59.5f);
        } else if (i != kSpike && i != kDip && points.y[i] != static_cast<float>(10 + (i % 13))) {
            ADD_FAILURE() << "point " << i << " is " << points.y[i];
            break;
        }
    }
    EXPECT_EQ(above, 5u);
    EXPECT_EQ(below, 5u);
    EXPECT_EQ(chart.series.ReadoutText(kSpike), "21.12 23:45:21   45 м3/ч");
    EXPECT_EQ(chart.series.ReadoutText(99999), "15.12 13:46:39   Q>Qmax");
    EXPECT_EQ(chart.series.ReadoutText(199999), "16.12 17:33:19   Q<-Qmax");

    std::vector<std::size_t> picked;
    DecimateColumns(points, chart.series.TimeMin(), chart.series.TimeMax(), 1200, picked);
    EXPECT_LE(picked.size(), MaxDecimatedPoints(1200));
    EXPECT_NE(std::find(picked.begin(), picked.end(), kSpike), picked.end());
    EXPECT_NE(std::find(picked.begin(), picked.end(), kDip), picked.end());
    EXPECT_NE(std::find(picked.begin(), picked.end(), std::size_t{99999}), picked.end());
    // The pyramid read with the points (markers placed) picks the same.
    std::vector<std::size_t> fromPyramid;
    DecimateColumns(points, chart.series.Extremes(), chart.series.TimeMin(), chart.series.TimeMax(), 1200, fromPyramid);
    EXPECT_EQ(fromPyramid, picked);
    EXPECT_EQ(chart.series.Extremes().Blocks(), (kRecords + 31) / 32);
}

// Any bytes at all, of three and of four a record, in every count around
// the groups the reading takes them in (and past a block of its reading):
// a finite value within the flow axis is its point as the bytes hold it,
// anything else lies at the marker level on the side of its sign, and the
// figures count those values as valid, every other record by its kind.
TEST(ChartSeriesReading, EveryBitPatternBecomesItsPoint) {
    std::mt19937 random(23);
    for (const int layout : {2, 3}) {
        const std::size_t width = layout == 3 ? 4 : 3;
        for (const std::size_t count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 31, 33, 64, 8195}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << ", " << count << " records");
            Start s;
            s.layout = layout;
            s.qmax = 50;
            Bytes recording = test::MakeHeading(s);
            std::vector<std::uint32_t> bits(count);
            for (std::uint32_t& b : bits) {
                b = static_cast<std::uint32_t>(random());
                if (width == 3) b &= 0xFFFFFF00u;
                if (random() % 3 == 0) b |= 0x7F800000u;  // not finite, or a marker
            }
            for (const std::uint32_t b : bits)
                for (std::size_t k = 4 - width; k < 4; ++k)
                    recording.push_back(static_cast<std::uint8_t>(b >> (8 * k)));
            const Series chart(recording, layout);
            const LinePoints& points = chart.series.Points();
            ASSERT_EQ(points.Size(), count);
            std::uint64_t measured = 0;
            for (std::size_t i = 0; i < count; ++i) {
                const float v = std::bit_cast<float>(bits[i]);
                if (IsMeasurable(v, MeasurableLimit(s.qmax))) {
                    ++measured;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(points.y[i]), bits[i]) << i;
                } else {
                    ASSERT_FLOAT_EQ(points.y[i], std::signbit(v) ? -59.5f : 59.5f) << i;
                }
            }
            const RangeFigures all = chart.series.Figures().Range(0, count);
            EXPECT_EQ(all.valid, measured);
            EXPECT_EQ(all.valid + all.above + all.below + all.invalid, count);
        }
    }
}

// The reading takes records sixteen and four at a time where it can and
// one by one at the end; each must draw the line where the flow axis ends. Values at
// either side of that edge (of a Qmax whose axis' end is a float, and of
// one whose end lies between two), markers, values that are no number, 0s
// and a tiny value, in every lane of the four and at the end, read whole
// and in parts: each record's point, kind and the figures of any range are
// those that one record after the other gives, read as its bytes.
TEST(ChartSeriesReading, TheFlowAxisEndsAlikeInEveryLane) {
    const LocalZone zone(kUtc);
    struct Reading {
        std::size_t count;
        unsigned threads;
    };
    std::vector<Reading> readings;
    for (std::size_t count = 1; count <= 14; ++count) readings.push_back({count, 1});
    for (const std::size_t count : {16, 17, 18, 19, 20, 21, 22, 31, 33, 34, 35, 63, 8195})
        readings.push_back({count, 1});
    readings.push_back({50001, 3});  // three parts, each on a thread of its own
    for (const int layout : {2, 3}) {
        const std::size_t width = layout == 3 ? 4 : 3;
        const std::uint32_t lowest = width == 3 ? 0x100u : 1u;  // the last bit a record holds
        for (const float qmax : {50.0f, 5.3f, 0.0f}) {
            Start s;
            s.layout = layout;
            s.qmax = qmax;
            const Bytes heading = test::MakeHeading(s);
            HeadingBytes held{};
            std::copy(heading.begin(), heading.end(), held.begin());
            // Qmax as the heading holds it (in three bytes in layout 2).
            const double limit = MeasurableLimit(ReadRecordSettings(held, layout));
            // The largest magnitude a record of this width holds within the
            // axis, and the least beyond it (without a Qmax: the largest
            // finite one, and infinity).
            float edge = std::numeric_limits<float>::max();
            if (std::isfinite(limit)) {
                edge = static_cast<float>(limit);
                if (static_cast<double>(edge) > limit) edge = std::nextafter(edge, 0.0f);
            }
            const std::uint32_t within = std::bit_cast<std::uint32_t>(edge) & ~(lowest - 1);
            const std::uint32_t beyond = within + lowest;
            const std::uint32_t sign = 0x80000000u;
            const std::uint32_t half = std::bit_cast<std::uint32_t>(qmax > 0 ? qmax / 2 : 12.5f) & ~(lowest - 1);
            // An odd number of them: over the records every one lands in
            // every lane.
            const std::uint32_t patterns[] = {within,
                                              beyond,
                                              within | sign,
                                              beyond | sign,
                                              half,
                                              half | sign,
                                              0,
                                              sign,
                                              lowest,
                                              std::bit_cast<std::uint32_t>(3e38f) & ~(lowest - 1),
                                              std::bit_cast<std::uint32_t>(-1000.0f),
                                              0x7F800000u,
                                              0xFF800000u,
                                              0x7FC00000u,
                                              0x7FFFFF00u,
                                              0xFFFFFF00u,
                                              within - lowest};
            static_assert(std::size(patterns) % 2 == 1);
            for (const Reading& r : readings) {
                SCOPED_TRACE(testing::Message() << "layout " << layout << ", Qmax " << qmax << ", " << r.count
                                                << " records on " << r.threads << " threads");
                Bytes recording = heading;
                std::vector<ValueBuffer> records(r.count);
                for (std::size_t i = 0; i < r.count; ++i) {
                    const std::uint32_t b = patterns[(i + r.count) % std::size(patterns)];
                    records[i] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8),
                                  static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 24)};
                    for (std::size_t k = 4 - width; k < 4; ++k) recording.push_back(records[i][k]);
                }
                Series chart(recording, layout, false);
                chart.series.SetReadThreads(r.threads);
                chart.series.ReadPoints();
                const LinePoints& points = chart.series.Points();
                ASSERT_EQ(points.Size(), r.count);
                const double markerFlow = chart.series.Scale().end / ChartSeries::kFlowAxisEnd;
                const RecordFigures& figures = chart.series.Figures();
                for (std::size_t i = 0; i < r.count; ++i) {
                    const RecordKind kind = KindOfRecord(records[i], limit);
                    const RangeFigures one = figures.Range(i, i + 1);
                    ASSERT_EQ(one.valid, kind == RecordKind::Valid ? 1u : 0u) << i;
                    ASSERT_EQ(one.above, kind == RecordKind::Above ? 1u : 0u) << i;
                    ASSERT_EQ(one.below, kind == RecordKind::Below ? 1u : 0u) << i;
                    ASSERT_EQ(one.invalid, kind == RecordKind::Invalid ? 1u : 0u) << i;
                    const float value = RecordValue(records[i]);
                    if (kind == RecordKind::Valid) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(points.y[i]), std::bit_cast<std::uint32_t>(value)) << i;
                    } else {
                        const bool up =
                            kind == RecordKind::Above || (kind == RecordKind::Invalid && !std::signbit(value));
                        const double level = (up ? 1 : -1) * ChartSeries::kMarkerLevel * markerFlow;
                        ASSERT_FLOAT_EQ(points.y[i],
                                        static_cast<float>(std::clamp(level, -double{std::numeric_limits<float>::max()},
                                                                      double{std::numeric_limits<float>::max()})))
                            << i;
                    }
                }
                // The figures of one record after the other, from the file.
                RecordFigures oneByOne;
                const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(files::OpenRegularFile(chart.Path()),
                                                                           &std::fclose);
                ASSERT_EQ(std::fseek(file.get(), kHeadingSize, SEEK_SET), 0);
                ReadFigures(file.get(), chart.series.Settings(), oneByOne);
                std::mt19937 random(static_cast<unsigned>(r.count));
                std::uniform_int_distribution<std::size_t> at(0, r.count);
                for (int k = 0; k < 200; ++k) {
                    std::size_t first = k == 0 ? 0 : at(random);
                    std::size_t end = k == 0 ? r.count : at(random);
                    if (first > end) std::swap(first, end);
                    ASSERT_TRUE(SameFigures(figures.Range(first, end), oneByOne.Range(first, end)))
                        << first << ".." << end;
                }
            }
        }
    }
}

// Kept threads take every part of every round once, whatever the number of
// parts from one round to the next: part 0 on the caller, each other one on
// a thread of its own, started once and kept; what the parts wrote is there
// when the round is done.
TEST(PartThreads, EveryPartOnceARoundWhateverTheCount) {
    PartThreads threads;
    const std::thread::id caller = std::this_thread::get_id();
    unsigned most = 0;
    for (const unsigned count : {3u, 1u, 5u, 2u, 8u, 8u, 4u}) {
        SCOPED_TRACE(count);
        std::vector<int> runs(count, 0);
        std::vector<std::thread::id> on(count);
        threads.Run(count, [&](unsigned k) {
            ++runs[k];
            on[k] = std::this_thread::get_id();
        });
        most = std::max(most, count);
        EXPECT_EQ(runs, std::vector<int>(count, 1));
        EXPECT_EQ(on[0], caller);
        for (unsigned k = 1; k < count; ++k) {
            EXPECT_NE(on[k], caller) << k;
            for (unsigned j = 1; j < k; ++j) EXPECT_NE(on[k], on[j]) << k << " " << j;
        }
        EXPECT_EQ(threads.Threads(), most - 1);  // kept, never more than asked for
    }
}

// The threads a large recording is read on follow the processors the
// process may run on, not the machine's: under an affinity of two of them
// (as taskset gives), two.
TEST(ProcessorsToUse, FollowTheAffinity) {
#if defined(__linux__)
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    const int have = CPU_COUNT(&saved);
    EXPECT_LE(ProcessorsToUse(), static_cast<unsigned>(have));
    if (have < 3) GTEST_SKIP() << "fewer than three processors to choose from";
    for (const int wanted : {1, 2}) {
        cpu_set_t some;
        CPU_ZERO(&some);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const unsigned got = ProcessorsToUse();
        ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
        EXPECT_EQ(got, static_cast<unsigned>(wanted));
    }
#else
    EXPECT_GE(ProcessorsToUse(), 1u);
#endif
}

}  // namespace
}  // namespace orvik
