// The series of the chart window.

#include "analysis/ChartSeries.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string_view>

#include "archive/CsvExport.h"
#include "archive/Formats.h"
#include "archive/Records.h"
#include "files/FileError.h"
#include "files/RegularFile.h"

namespace orvik {

namespace {

const char* const kTitlePrefix = "\u0420\u0430\u0441\u0445\u043E\u0434, ";  // "Расход, "
// The marker words of the readout: the value table's out-of-range texts
// without the blank that leads them in the table's value field.
const std::string_view kAboveText = std::string_view(kAboveRangeText).substr(1);
const std::string_view kBelowText = std::string_view(kBelowRangeText).substr(1);
const char* const kReadoutGap = "   ";

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File OpenRecording(const std::string& path) { return File(files::OpenRegularFile(path), &std::fclose); }

// The size of an open file in bytes; the file is left at its end.
std::uint64_t FileSize(std::FILE* file, const std::string& path) {
    errno = 0;
#ifdef _WIN32
    const long long size = _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
#else
    const long long size = fseeko(file, 0, SEEK_END) == 0 ? static_cast<long long>(ftello(file)) : -1;
#endif
    if (size < 0) throw files::FileError(files::FileAction::Seek, path, errno);
    return static_cast<std::uint64_t>(size);
}

// A flow as a point's y value; beyond the float range it stays at the
// largest float, so that no point is infinite.
float PointY(double flow) {
    constexpr double kLimit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(flow, -kLimit, kLimit));
}

bool LocalTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

RecordMoment MomentOf(const std::tm& tm) {
    RecordMoment m;
    m.year = tm.tm_year + 1900LL;
    m.month = tm.tm_mon + 1;
    m.day = tm.tm_mday;
    m.hour = tm.tm_hour;
    m.minute = tm.tm_min;
    m.second = tm.tm_sec;
    return m;
}

// The offset of the computer's local time from UTC, in seconds, in force at
// the local wall-clock time `m`, as the time axis' labels apply it. A time
// that a change to summer time skips is no local time: it takes the offset
// in force at the moment it names in UTC. Of a time that a change back to
// winter time repeats, the C library picks one, as it does for the labels.
long long LocalOffsetSeconds(const RecordMoment& m) {
    const long long wall = SecondsOfMoment(m);
    std::tm tm{};
    tm.tm_year = static_cast<int>(m.year - 1900);
    tm.tm_mon = m.month - 1;
    tm.tm_mday = m.day;
    tm.tm_hour = m.hour;
    tm.tm_min = m.minute;
    tm.tm_sec = m.second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime writes back the local time of the moment it found; a skipped
    // time comes back moved by the change.
    if (t != static_cast<std::time_t>(-1) && SecondsOfMoment(MomentOf(tm)) == wall)
        return wall - static_cast<long long>(t);
    std::tm at{};
    if (!LocalTime(static_cast<std::time_t>(wall), at)) return 0;
    return SecondsOfMoment(MomentOf(at)) - wall;
}

}  // namespace

void ChartSeries::Clear() {
    path_.clear();
    settings_ = RecordSettings{};
    recordCount_ = 0;
    qmaxUsable_ = false;
    markerFlow_ = 0;
    largest_ = 0;
    pointsRead_ = false;
    clock_.reset();
    startMs_ = 0;
    periodMs_ = 0;
    points_ = LinePoints{};  // gives the memory of a large recording back
    extremes_.Clear();
    offScale_.clear();
    figures_.Clear();
}

void ChartSeries::Open(const std::string& path, int headingLayout) {
    Clear();
    const File file = OpenRecording(path);
    const HeadingBytes heading = ReadRecordingHeading(file.get(), path);
    settings_ = ReadRecordSettings(heading, headingLayout == 0 ? DetectHeadingLayout(heading) : headingLayout);
    const std::uint64_t size = std::max<std::uint64_t>(FileSize(file.get(), path), kHeadingSize);
    recordCount_ = (size - kHeadingSize) / static_cast<std::uint64_t>(settings_.RecordWidth);
    path_ = path;
    const double qmax = settings_.QmaxValue;
    qmaxUsable_ = std::isfinite(qmax) && qmax > 0;
    markerFlow_ = qmaxUsable_ ? qmax : 0.0;
}

std::string ChartSeries::Title() const {
    return kTitlePrefix + FlowUnitText(settings_.FlowUnitCode, settings_.HeadingLayout);
}

FlowScale ChartSeries::Scale() const {
    if (qmaxUsable_) {
        const double qmax = settings_.QmaxValue;
        return {kFlowAxisEnd * qmax, qmax / 5};
    }
    const double end = pointsRead_ && largest_ > 0 ? kFlowAxisEnd * largest_ : 1.0;
    return {end, end / 5};
}

void ChartSeries::StartClock(int year) {
    clock_.reset();
    clock_.emplace(CsvRecordClock(settings_, year));
    const RecordMoment start = clock_->At(0);
    startMs_ = static_cast<double>(SecondsOfMoment(start) - LocalOffsetSeconds(start)) * 1000.0;
    periodMs_ = static_cast<double>(settings_.SamplePeriod) * 1000.0;
}

void ChartSeries::ReadPoints() {
    const auto start = std::chrono::steady_clock::now();
    struct TimeOnExit {
        std::chrono::steady_clock::time_point start;
        double& to;
        ~TimeOnExit() { to = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); }
    } timer{start, readMs_};
    points_.Clear();
    offScale_.clear();
    largest_ = 0;
    // However the reading ends, the points read so far are placed.
    try {
        ReadRecords();
    } catch (...) {
        PlaceOffScalePoints();
        throw;
    }
    PlaceOffScalePoints();
}

namespace {

// Turns `count` records of `Width` bytes (3: the upper three bytes of the
// value; 4: all of it) into plotted values and kinds, without a branch per
// record. A value that is not finite is plotted at 0 and counted invalid
// for now; returns whether there was one. Nothing here has its address
// taken, so the loop keeps all it needs in registers.
template <std::size_t Width>
bool RecordsToPoints(const std::uint8_t* bytes, std::size_t count, float* y, RecordKind* kinds) {
    bool notFinite = false;
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint8_t* b = bytes + j * Width;
        std::uint32_t bits = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16);
        if constexpr (Width == 4) bits |= std::uint32_t{b[3]} << 24;
        else bits <<= 8;
        const float value = std::bit_cast<float>(bits);
        const bool finite = std::isfinite(value);
        y[j] = finite ? value : 0.0f;
        kinds[j] = finite ? RecordKind::Valid : RecordKind::Invalid;
        notFinite |= !finite;
    }
    return notFinite;
}

std::uint32_t RecordBits(const std::uint8_t* b, std::size_t width) {
    if (width == 4) return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                           (std::uint32_t{b[3]} << 24);
    return (std::uint32_t{b[0]} << 8) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 24);
}

}  // namespace

void ChartSeries::ReadRecords() {
    const File file = OpenRecording(path_);
    // The records are read in blocks of our own: no second buffer in between.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    if (std::fseek(file.get(), kHeadingSize, SEEK_SET) != 0)
        throw files::FileError(files::FileAction::Seek, path_, errno);
    // The records are evenly spaced in time: their x values are not stored.
    points_.SetEvenlySpaced(TimeOf(static_cast<std::uint64_t>(settings_.FirstTimeIndex)), periodMs_);
    points_.Reserve(static_cast<std::size_t>(recordCount_));
    figures_.Start(settings_.SamplePeriod, VolumeUnitOf(settings_.FlowUnitCode, settings_.HeadingLayout), recordCount_);

    const auto width = static_cast<std::size_t>(settings_.RecordWidth);
    // A block of records small enough to stay in the cache while its points
    // and kinds are written and the figures read them.
    constexpr std::size_t kRecords = 8192;
    std::vector<std::uint8_t> bytes(kRecords * width);
    std::vector<RecordKind> kinds(kRecords);
    std::size_t held = 0;  // bytes of a record cut by the end of a block
    for (bool end = false; !end;) {
        const std::size_t wanted = bytes.size() - held;
        const std::size_t got = std::fread(bytes.data() + held, 1, wanted, file.get());
        if (got < wanted) {
            if (std::ferror(file.get())) throw files::FileError(files::FileAction::Read, path_, errno);
            end = true;  // a final piece shorter than a record is no record
        }
        held += got;
        const std::size_t count = held / width;
        const std::size_t base = points_.Size();
        points_.y.resize(base + count);
        float* y = points_.y.data() + base;
        const bool notFinite = width == 4 ? RecordsToPoints<4>(bytes.data(), count, y, kinds.data())
                                          : RecordsToPoints<3>(bytes.data(), count, y, kinds.data());
        // A marker's bytes read as a value are not a number, so only a value
        // that is not finite can be one: its kind, and its place once the
        // marker flow is known.
        for (std::size_t j = 0; notFinite && j < count; ++j) {
            if (kinds[j] == RecordKind::Valid) continue;
            const std::uint32_t bits = RecordBits(bytes.data() + j * width, width);
            const ValueBuffer buffer{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                     static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
            kinds[j] = KindOfRecord(buffer);
            offScale_.push_back({base + j, ClassifyRecordValue(buffer), std::bit_cast<float>(bits)});
        }
        // While the block's values are in the cache: the figures' sums and
        // extremes of every whole block read so far.
        figures_.AppendKept(kinds.data(), points_.y.data(), count);
        held -= count * width;
        if (held != 0) std::memmove(bytes.data(), bytes.data() + count * width, held);
    }
}

void ChartSeries::PlaceOffScalePoints() {
    pointsRead_ = true;
    const float* y = points_.y.data();
    const std::size_t n = points_.Size();
    figures_.Finish(y);
    // The largest measured magnitude: every finite value is a valid record,
    // so it is the larger magnitude of the figures' lowest and highest.
    const RangeFigures all = figures_.Range(0, n);
    largest_ = all.HasValid() ? std::max(std::fabs(static_cast<double>(all.min)), std::fabs(static_cast<double>(all.max)))
                              : 0.0;
    if (!qmaxUsable_) markerFlow_ = Scale().end / kFlowAxisEnd;
    for (const OffScale& point : offScale_) points_.y[point.index] = MarkerY(point);
    // The chart's pyramid is a copy of the figures': where every record of
    // a block is valid, their entries are the extremes of its points. A
    // block with a point off the scale is found again now that its points
    // are placed, and the levels above it with it.
    constexpr std::size_t kBlock = RangeExtremes::kBlock;
    if (figures_.Extremes().Blocks() != (n + kBlock - 1) / kBlock) {
        extremes_.Build(y, n);
        return;
    }
    extremes_ = figures_.Extremes();
    std::size_t found = extremes_.Blocks();  // ascending indices: each block once
    for (const OffScale& point : offScale_) {
        const std::size_t b = point.index / kBlock;
        if (b != found) extremes_.SetBlock(y, b, RangeExtremes::Scan(y, b * kBlock, std::min(n, (b + 1) * kBlock)));
        found = b;
    }
}

std::pair<std::size_t, std::size_t> ChartSeries::PointsWithin(double xMin, double xMax) const {
    return PointsInside(points_, xMin, xMax);
}

float ChartSeries::MarkerY(const OffScale& point) const {
    const bool above = point.recordClass == RecordClass::AboveRange ||
                       (point.recordClass == RecordClass::InRange && !std::signbit(point.value));
    return PointY((above ? kMarkerLevel : -kMarkerLevel) * markerFlow_);
}

std::string ChartSeries::ReadoutText(std::size_t index) const {
    char time[14];
    clock_->TextAt(static_cast<std::uint64_t>(settings_.FirstTimeIndex) + index, time);
    std::string text(time, sizeof time);
    text += kReadoutGap;
    float value = points_.y[index];
    const auto offScale = std::lower_bound(offScale_.begin(), offScale_.end(), index,
                                           [](const OffScale& p, std::size_t i) { return p.index < i; });
    if (offScale != offScale_.end() && offScale->index == index) {
        if (offScale->recordClass == RecordClass::AboveRange) return text.append(kAboveText);
        if (offScale->recordClass == RecordClass::BelowRange) return text.append(kBelowText);
        value = offScale->value;
    }
    return text + FormatRecordValue(value, 0, settings_.ValueDecimals) + " " +
           FlowUnitText(settings_.FlowUnitCode, settings_.HeadingLayout);
}

}  // namespace orvik
