// The series of the chart window.

#include "analysis/ChartSeries.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <string_view>

#include "archive/Formats.h"
#include "archive/Records.h"
#include "files/ByteOrder.h"
#include "files/FileError.h"
#include "files/RegularFile.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>
#else
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <string>
#endif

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

// Reads `bytes` bytes at `offset` of an open file without moving its
// position (POSIX pread, Windows ReadFile at an offset): threads read parts
// of one open file side by side. Whether all were read.
bool ReadAt(std::FILE* file, std::uint8_t* to, std::size_t bytes, std::uint64_t offset) {
    while (bytes > 0) {
#ifdef _WIN32
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30));
        if (!ReadFile(handle, to, wanted, &got, &at) || got == 0) return false;
#else
        const ssize_t got = ::pread(fileno(file), to, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
#endif
        to += got;
        bytes -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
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

#if defined(__linux__)
// The processors a CPU quota of the process' control group (cgroup v2
// cpu.max, or v1 cpu.cfs_quota_us over cpu.cfs_period_us) allows, the
// tightest on the way up from its own group; 0 for no quota.
unsigned CgroupQuotaProcessors() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    unsigned least = 0;
    const auto take = [&least](double quota, double period) {
        if (!(quota > 0) || !(period > 0)) return;
        const auto n = static_cast<unsigned>(std::max(1.0, std::ceil(quota / period)));
        least = least == 0 ? n : std::min(least, n);
    };
    while (std::getline(groups, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (controllers.empty()) {  // v2: the one hierarchy
            for (;;) {
                std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
                std::string quota;
                double period = 0;
                if (max >> quota >> period && quota != "max") take(std::atof(quota.c_str()), period);
                if (path.empty() || path == "/") break;
                path = path.substr(0, path.rfind('/'));
            }
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            double quota = 0;
            double period = 0;
            std::ifstream("/sys/fs/cgroup/cpu" + path + "/cpu.cfs_quota_us") >> quota;
            std::ifstream("/sys/fs/cgroup/cpu" + path + "/cpu.cfs_period_us") >> period;
            take(quota, period);
        }
    }
    return least;
}
#endif

}  // namespace

unsigned ProcessorsToUse() {
    unsigned n = 0;
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        n = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    // A job's hard cap on the processors' time counts like fewer of them.
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    if (QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate, nullptr) &&
        (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) &&
        (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) && n > 0) {
        const unsigned capped = std::max(
            1u,
            static_cast<unsigned>(
                (static_cast<unsigned long long>(rate.CpuRate) * std::thread::hardware_concurrency() + 9999) / 10000));
        n = std::min(n, capped);
    }
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    if (const unsigned quota = CgroupQuotaProcessors(); quota != 0 && (n == 0 || quota < n)) n = quota;
#endif
    if (n == 0) n = std::thread::hardware_concurrency();
    return std::max(1u, n);
}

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
    // The memory stays for the next reading.
    points_.Clear();
    extremes_.Clear();
    offScale_.clear();
    figures_.Clear();
}

void ChartSeries::Release() {
    Clear();
    partThreads_.reset();
    partBytes_ = {};
    points_ = LinePoints{};
    extremes_.Release();
    offScale_ = {};
    figures_.Release();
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
    clock_.emplace(RecordingClock(settings_, year));
    const RecordMoment start = clock_->At(0);
    startMs_ = static_cast<double>(SecondsOfMoment(start) - LocalOffsetSeconds(start)) * 1000.0;
    periodMs_ = static_cast<double>(settings_.SamplePeriod) * 1000.0;
}

void ChartSeries::ReadPoints() {
    const auto start = std::chrono::steady_clock::now();
    struct TimeOnExit {
        std::chrono::steady_clock::time_point start;
        double& to;
        ~TimeOnExit() {
            to = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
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

// A float's magnitude orders as its bits with the sign cleared, and every
// infinity and NaN lies above the largest finite one. So the records that
// are measurements under `limit` (IsMeasurable) are those whose bits, sign
// cleared, are no greater than these: the bits of the largest float no
// farther from 0 than `limit`; -1 where none is.
std::int32_t MeasurableBits(double limit) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    if (!(limit >= 0)) return -1;
    if (limit >= static_cast<double>(kLargest)) return std::bit_cast<std::int32_t>(kLargest);
    float f = static_cast<float>(limit);
    if (static_cast<double>(f) > limit) f = std::nextafter(f, 0.0f);
    return std::bit_cast<std::int32_t>(f);
}

// Turns `count` records of `Width` bytes (3: the upper three bytes of the
// value; 4: all of it) into plotted values and kinds, without a branch per
// record. A value that is no measurement (its bits beyond `measurable`,
// MeasurableBits: not finite, or beyond the flow axis) is plotted at 0 and
// counted invalid for now; returns whether there was one. Nothing here has
// its address taken, so the loop keeps all it needs in registers. Each
// record is one four-byte load: a record of three reads one byte past its
// end, so the bytes must be followed by kLoadSlack more.
constexpr std::size_t kLoadSlack = 1;
template <std::size_t Width>
bool RecordsToPoints(const std::uint8_t* bytes, std::size_t count, std::int32_t measurable, float* y,
                     RecordKind* kinds) {
    static_assert(std::endian::native == std::endian::little, "a record's bytes are loaded as they lie");
    bool notMeasured = false;
    std::size_t j = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Four records to a register, one sixteen-byte load for them: the same
    // points and kinds as the loop below makes one by one, at a fraction of
    // its cost. Records of three go to their lanes two by two: the load and
    // the load moved down by six bytes give records 0 and 1, and 2 and 3,
    // in the two 64-bit halves, each shifted to its place in its lane. The
    // load stays inside the records: it stops six records before the end.
    {
        const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
        const __m128i largest = _mm_set1_epi32(measurable);
        const __m128i invalid = _mm_set1_epi8(static_cast<char>(RecordKind::Invalid));
        const __m128i first = _mm_set1_epi64x(0x00000000FFFFFF00);
        const __m128i second = _mm_set1_epi64x(static_cast<long long>(0xFFFFFF0000000000u));
        static_assert(sizeof(RecordKind) == 1 && static_cast<int>(RecordKind::Valid) == 0);
        // The points of records j to j + 3; their lanes not measured.
        const auto four = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at * Width));
            __m128i bits = v;
            if constexpr (Width == 3) {
                const __m128i pairs = _mm_unpacklo_epi64(v, _mm_srli_si128(v, 6));
                bits = _mm_or_si128(_mm_and_si128(_mm_slli_epi64(pairs, 8), first),
                                    _mm_and_si128(_mm_slli_epi64(pairs, 16), second));
            }
            const __m128i bad = _mm_cmpgt_epi32(_mm_and_si128(bits, magnitude), largest);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y + at), _mm_andnot_si128(bad, bits));
            return bad;
        };
        __m128i anyBad = _mm_setzero_si128();
        constexpr std::size_t kRoom = Width == 3 ? 2 : 0;  // records past the last one loaded
        // Sixteen at a time, their kinds in one store.
        for (; j + 16 + kRoom <= count; j += 16) {
            const __m128i low = _mm_packs_epi32(four(j), four(j + 4));
            const __m128i high = _mm_packs_epi32(four(j + 8), four(j + 12));
            const __m128i sixteen = _mm_packs_epi16(low, high);  // 0xFF where not measured
            _mm_storeu_si128(reinterpret_cast<__m128i*>(kinds + j), _mm_and_si128(sixteen, invalid));
            anyBad = _mm_or_si128(anyBad, sixteen);
        }
        for (; j + 4 + kRoom <= count; j += 4) {
            const __m128i bad = four(j);
            const __m128i narrow = _mm_packs_epi16(_mm_packs_epi32(bad, bad), _mm_setzero_si128());
            const auto kindsOfFour = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_and_si128(narrow, invalid)));
            std::memcpy(kinds + j, &kindsOfFour, sizeof kindsOfFour);
            anyBad = _mm_or_si128(anyBad, bad);
        }
        notMeasured = _mm_movemask_epi8(anyBad) != 0;
    }
#endif
    for (; j < count; ++j) {
        std::uint32_t bits;
        std::memcpy(&bits, bytes + j * Width, sizeof bits);
        if constexpr (Width == 3) bits <<= 8;  // the byte past the record goes
        const bool measured = static_cast<std::int32_t>(bits & 0x7FFFFFFFu) <= measurable;
        y[j] = measured ? std::bit_cast<float>(bits) : 0.0f;
        kinds[j] = measured ? RecordKind::Valid : RecordKind::Invalid;
        notMeasured |= !measured;
    }
    return notMeasured;
}

std::uint32_t RecordBits(const std::uint8_t* b, std::size_t width) {
    if (width == 4) return files::LittleEndian32(b);
    return files::UpperLittleEndian24(b);
}

// Records are read and turned into points in blocks this large: small
// enough to stay in the cache while their points and kinds are written and
// the figures read them. A multiple of the figures' block.
constexpr std::size_t kReadRecords = 8192;
static_assert(kReadRecords % RangeExtremes::kBlock == 0);
// A part read side by side with others reads this many records at a time
// (a few hundred kilobytes) into memory it keeps: a read at an offset can
// cost far more than its bytes (under wine 24 µs each, where reading the
// 24 KiB of a block of reading takes 2 µs).
constexpr std::size_t kReadAtOnce = 8 * kReadRecords;
// A part read on a thread of its own holds at least this many records: a
// thread costs some tens of microseconds to start, a part of this size a
// few hundred to read.
constexpr std::uint64_t kPartRecords = 2 * kReadRecords;
// The most parts read side by side: past this the memory, not the
// processors, sets the pace.
constexpr unsigned kMostParts = 8;

}  // namespace

void ChartSeries::ToPoints(const std::uint8_t* bytes, std::size_t width, std::size_t count, std::size_t base,
                           double limit, float* y, RecordKind* kinds, std::vector<OffScale>& offScale) {
    const std::int32_t measurable = MeasurableBits(limit);
    const bool notMeasured = width == 4 ? RecordsToPoints<4>(bytes, count, measurable, y, kinds)
                                        : RecordsToPoints<3>(bytes, count, measurable, y, kinds);
    // A marker's bytes read as a value are not a number, so only a value
    // that is no measurement can be one: its kind, and its place once the
    // marker flow is known.
    for (std::size_t j = 0; notMeasured && j < count; ++j) {
        if (kinds[j] == RecordKind::Valid) continue;
        const std::uint32_t bits = RecordBits(bytes + j * width, width);
        const ValueBuffer buffer{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                 static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
        kinds[j] = KindOfRecord(buffer, limit);
        offScale.push_back({base + j, ClassifyRecordValue(buffer), std::bit_cast<float>(bits)});
    }
}

bool ChartSeries::ReadPart(std::FILE* file, std::size_t first, std::size_t end, std::vector<std::uint8_t>& bytes,
                           std::vector<OffScale>& offScale) {
    const auto width = static_cast<std::size_t>(settings_.RecordWidth);
    bytes.resize(kReadAtOnce * width + kLoadSlack);
    // The points, kinds and the figures' tables of this part's blocks are
    // written where they belong: no other part writes any of them.
    float* const y = points_.y.data();
    RecordKind* const kinds = keptKinds_;
    constexpr std::size_t kBlock = RangeExtremes::kBlock;
    for (std::size_t at = first; at < end;) {
        const std::size_t read = std::min(kReadAtOnce, end - at);
        if (!ReadAt(file, bytes.data(), read * width, kHeadingSize + static_cast<std::uint64_t>(at) * width))
            return false;
        for (std::size_t from = at; from < at + read;) {
            const std::size_t count = std::min(kReadRecords, at + read - from);
            ToPoints(bytes.data() + (from - at) * width, width, count, from, MeasurableLimit(settings_), y + from,
                     kinds + from, offScale);
            // The figures of the whole blocks turned into points, while
            // they are fresh in the cache (`first` starts a block).
            figures_.SumPart(y, first / kBlock, from / kBlock, (from + count) / kBlock);
            from += count;
        }
        at += read;
    }
    return true;
}

unsigned ChartSeries::PartsFor(std::uint64_t records) const {
    // Asked only of a recording worth splitting.
    if (records / kPartRecords < 2) return 1;
    unsigned threads = readThreads_ != 0 ? readThreads_ : ProcessorsToUse();
    threads = std::clamp(threads, 1u, kMostParts);
    return static_cast<unsigned>(std::clamp<std::uint64_t>(records / kPartRecords, 1, threads));
}

std::size_t ChartSeries::ReadInParts(std::FILE* file, unsigned count) {
    const auto n = static_cast<std::size_t>(recordCount_);
    constexpr std::size_t kBlock = RangeExtremes::kBlock;
    // Part k holds the records [bounds[k], bounds[k + 1]); each but the
    // last starts and ends on a block of reading.
    std::vector<std::size_t> bounds(count + 1, n);
    for (unsigned k = 0; k < count; ++k) bounds[k] = (n / count * k + kReadRecords - 1) / kReadRecords * kReadRecords;
    // What each part after the first finds: its points off the scale.
    struct Later {
        std::vector<OffScale> offScale;
        bool read = false;
    };
    std::vector<Later> later(count - 1);
    bool firstRead = false;
    // Whatever fails on any part (the file cut short, an error) is left to
    // the reading of every record one after the other.
    const std::function<void(unsigned)> part = [&](unsigned k) {
        bool& read = k == 0 ? firstRead : later[k - 1].read;
        try {
            read = ReadPart(file, bounds[k], bounds[k + 1], partBytes_[k], k == 0 ? offScale_ : later[k - 1].offScale);
        } catch (...) {
            read = false;
        }
    };
    if (!partThreads_) partThreads_ = std::make_unique<PartThreads>();
    if (partBytes_.size() < count) partBytes_.resize(count);
    // Within the room reserved for them, so nothing throws from here on.
    // Neither is filled with zeros first: each part's pages are first
    // touched by the thread that fills them.
    points_.y.resize(n);
    keptKinds_ = figures_.KeptKindsInParts(n);
    partThreads_->Run(count, part);
    keptKinds_ = nullptr;
    const bool allRead = firstRead && std::all_of(later.begin(), later.end(), [](const Later& p) { return p.read; });
    if (!allRead) {
        points_.y.clear();
        offScale_.clear();
        figures_.Start(settings_, recordCount_);
        return 0;
    }
    for (const Later& part : later) offScale_.insert(offScale_.end(), part.offScale.begin(), part.offScale.end());
    std::vector<std::size_t> partBlocks(count);
    for (unsigned k = 0; k < count; ++k) partBlocks[k] = bounds[k] / kBlock;
    figures_.JoinPartsInPlace(partBlocks.data(), count);
    return n;
}

void ChartSeries::ReadRecords() {
    const File file = OpenRecording(path_);
    // The records are read in blocks of our own: no second buffer in between.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    if (std::fseek(file.get(), kHeadingSize, SEEK_SET) != 0)
        throw files::FileError(files::FileAction::Seek, path_, errno);
    // The records are evenly spaced in time: their x values are not stored.
    points_.SetEvenlySpaced(TimeOf(static_cast<std::uint64_t>(settings_.FirstTimeIndex)), periodMs_);
    points_.Reserve(static_cast<std::size_t>(recordCount_));
    figures_.Start(settings_, recordCount_);

    const auto width = static_cast<std::size_t>(settings_.RecordWidth);
    // A large recording: its parts side by side; then, one after the other,
    // whatever they did not read (all of it, when one failed, and records
    // the file gained since it was opened).
    const unsigned parts = PartsFor(recordCount_);
    if (parts > 1 && recordCount_ <= std::numeric_limits<std::uint32_t>::max() - 2) {
        const std::size_t read = ReadInParts(file.get(), parts);
        if (!files::SeekFile(file.get(), kHeadingSize + static_cast<std::uint64_t>(read) * width))
            throw files::FileError(files::FileAction::Seek, path_, errno);
    }
    const std::size_t room = kReadRecords * width;
    std::vector<std::uint8_t> bytes(room + kLoadSlack);
    std::vector<RecordKind> kinds(kReadRecords);
    std::size_t held = 0;  // bytes of a record cut by the end of a block
    for (bool end = false; !end;) {
        const std::size_t wanted = room - held;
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
        ToPoints(bytes.data(), width, count, base, MeasurableLimit(settings_), y, kinds.data(), offScale_);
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
    // The largest measured magnitude: every measured value is a valid record,
    // so it is the larger magnitude of the figures' lowest and highest.
    const RangeFigures all = figures_.Range(0, n);
    largest_ = all.HasValid()
                   ? std::max(std::fabs(static_cast<double>(all.min)), std::fabs(static_cast<double>(all.max)))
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
