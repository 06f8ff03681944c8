/*
 * Reads a recording: its heading, the settings derived from it, and the measurement records behind
 * it, with their values and times as text. ReadRecordSettings takes the bytes from
 * ReadRecordingHeading; its result gives RecordReader the record width and first time index, and
 * RecordClock the start and period. The reader numbers the records, and the clock turns such a
 * number into a date and time. Reader and heading share the position of the open file, so the
 * heading must not be read from it during a reading pass. The only process-wide state is the fixed
 * year, a fallback for recordings without one.
 */
#include "archive/Records.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "archive/DecimalText.h"
#include "files/FileError.h"

namespace orvik {

HeadingBytes ReadRecordingHeading(std::FILE* recording, const std::string& name) {
    HeadingBytes heading{};
    // Drops an error flag left by earlier use of the file; otherwise ferror below could take a
    // merely short file for a read failure.
    std::clearerr(recording);
    if (std::fseek(recording, 0, SEEK_SET) != 0) throw files::FileError(files::FileAction::Seek, name, errno);
    if (std::fread(heading.data(), 1, heading.size(), recording) != heading.size()) {
        if (std::ferror(recording)) throw files::FileError(files::FileAction::Read, name, errno);
        throw files::FileError(files::FileAction::ReadPastEnd, name);
    }
    return heading;
}

RecordSettings ReadRecordSettings(const HeadingBytes& h, int layout) {
    if (layout < 1 || layout > 3)
        throw std::invalid_argument("heading layout must be 1, 2 or 3, not " + std::to_string(layout));
    RecordSettings s;
    s.HeadingLayout = layout;
    s.RecordWidth = RecordWidth(layout);
    std::uint16_t period = StoredPeriod(h, layout);
    if (layout == 3) {
        // Its heading keeps the year it started in, two digits of this
        // century, read as the heading view shows them.
        s.StartYear = 2000 + PairTextValue(BcdPair(h[17]));
        // A recording that ended before its first full period holds one
        // value for the time it ran.
        const DurationV3 d = DurationOfV3(h);
        // With a period of 600 s and a run of 2 min 5 s, the period becomes 125 s. From 167
        // minutes on the stored period stands.
        if (d.minutes < 167 && d.minutes * 60 + d.seconds < period)
            period = static_cast<std::uint16_t>(d.minutes * 60 + d.seconds);
    } else if (layout == 1 && period == 0) {
        // A zero period would put every record at the start moment.
        period = 1;
    }
    s.SamplePeriod = period;
    s.Start = StartStampOf(h, layout);
    const std::uint8_t format = FormatByte(h, layout);
    s.ValueDecimals = QmaxDecimals(format);
    s.FlowUnitCode = FlowUnitCode(format);
    s.QmaxValue = QmaxOf(h, layout);
    // The first record of layout 3 stands one period after the start: with a start at 10:00 and a
    // period of 60 s it is timed 10:01, in the other layouts 10:00.
    s.FirstTimeIndex = layout == 3 ? 1 : 0;
    return s;
}

std::string FlowUnitText(int code, int layout) {
    // "c" in "м3/c" and in the layout 3 "л/c" is the Latin letter; the
    // layouts 1 and 2 "л/с" and "м3/сут" are all Cyrillic.
    switch (code & 3) {
        case 0: return "\u043C3/\u0447";                                               // м3/ч
        case 1: return "\u043C3/c";                                                    // м3/c, Latin c
        case 2: return layout == 3 ? "\u043B/c" : "\u043B/\u0441";                     // л/c (Latin c) or л/с
        default: return layout == 3 ? "\u043C3/\u0441\u0443\u0442" : "\u043B/\u0441";  // м3/сут or л/с
    }
}

RecordClass ClassifyRecordValue(const ValueBuffer& b) {
    // Both marker patterns are NaN when read as a float, so ask for the class before using the
    // value. Byte 0 is left out because three-byte records do not carry it.
    if (b[1] == 0xFF && b[2] == 0xFF) {
        if (b[3] == 0x7F) return RecordClass::AboveRange;
        if (b[3] == 0xFF) return RecordClass::BelowRange;
    }
    return RecordClass::InRange;
}

float RecordValue(const ValueBuffer& b) { return FloatOfBytes(b.data()); }

double MeasurableLimit(float qmax) {
    if (!std::isfinite(qmax) || qmax <= 0) return std::numeric_limits<double>::infinity();
    return kFlowAxisEnd * static_cast<double>(qmax);
}

namespace {

constexpr std::uint64_t kPow10[] = {1ULL,      10ULL,      100ULL,      1000ULL,      10000ULL,
                                    100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL};

// Writes the value's text (unpadded) into `out`; returns its length.
std::size_t RecordValueText(char* out, float value, int decimals) {
    if (std::isnan(value)) {
        std::memcpy(out, "Nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        std::memcpy(out, value > 0 ? "+Inf" : "-Inf", 4);
        return 4;
    }
    char* p = out;
    // signbit also catches -0.0, which a comparison with 0 would miss. A negative value that
    // rounds to zero keeps its sign: -0.04 with one decimal gives "-0.0".
    if (std::signbit(value)) *p++ = '-';
    const double magnitude = std::fabs(static_cast<double>(value));
    // Within these limits the scaled number is at most 1e18, which fits 64 bits.
    if (decimals >= 0 && decimals <= 9 && magnitude < 1e9) {
        // A float has 24 significant bits and 10^d = 2^d × 5^d with 5^9 below
        // 2^21, so the product fits the 53 bits of a double exactly and
        // std::round rounds the exact value, halves away from zero.
        const auto scaled = static_cast<std::uint64_t>(std::round(magnitude * static_cast<double>(kPow10[decimals])));
        // 0.125 with two decimals scales to 12.5 and rounds to 13, so `whole` is 0 and `fraction`
        // 13.
        std::uint64_t whole = scaled / kPow10[decimals];
        std::uint64_t fraction = scaled % kPow10[decimals];
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
        while (n > 0) *p++ = digits[--n];
        if (decimals > 0) {
            *p++ = '.';
            // Filling from the right keeps leading zeros: fraction 5 with two decimals becomes
            // "05".
            for (int k = decimals - 1; k >= 0; --k) {
                p[k] = static_cast<char>('0' + fraction % 10);
                fraction /= 10;
            }
            p += decimals;
        }
        return static_cast<std::size_t>(p - out);
    }
    ExactDecimal exact = ExactDecimalOf(value);
    exact.negative = false;  // the sign is already written
    // Fixed text below 1e36 needs at most a sign, 36 digits, a point and 9 decimals, 47 characters
    // in all, which fits the callers' 64-byte buffers.
    std::string text = magnitude >= 1e36 ? ScientificText(exact, 7, ".") : FixedText(exact, 0, decimals, ".");
    std::memcpy(p, text.data(), text.size());
    return static_cast<std::size_t>(p - out) + text.size();
}

}  // namespace

std::size_t FormatRecordValueTo(char* out, float value, int fieldWidth, int decimals) {
    if (decimals < 0 || decimals > 9) throw std::invalid_argument("decimals must be 0 to 9");
    // The text is built aside because its length decides the padding. `out` needs room for the
    // longer of field and text: an overlong text is not cut. No terminating zero is written.
    char text[64];
    const std::size_t n = RecordValueText(text, value, decimals);
    const std::size_t pad =
        fieldWidth > 0 && static_cast<std::size_t>(fieldWidth) > n ? static_cast<std::size_t>(fieldWidth) - n : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text, n);
    return pad + n;
}

std::string FormatRecordValue(float value, int fieldWidth, int decimals) {
    std::string text;
    // Unlike FormatRecordValueTo, this accepts any number of decimals: a negative one counts as 0,
    // and above 9 the exact decimal text is used.
    decimals = std::max(decimals, 0);
    if (decimals <= 9) {
        char buf[64];
        text.assign(buf, RecordValueText(buf, value, decimals));
    } else if (std::isnan(value) || std::isinf(value)) {
        char buf[8];
        text.assign(buf, RecordValueText(buf, value, 0));
    } else {
        ExactDecimal exact = ExactDecimalOf(value);
        text = std::fabs(value) >= 1e36f ? ScientificText(exact, 7, ".") : FixedText(exact, 0, decimals, ".");
    }
    if (fieldWidth > 0 && text.size() < static_cast<std::size_t>(fieldWidth))
        text.insert(0, static_cast<std::size_t>(fieldWidth) - text.size(), ' ');
    return text;
}

ConversionError::ConversionError(std::string startText)
    : std::runtime_error("Начало регистрации \u00AB" + startText + "\u00BB не является правильной датой и временем"),
      startText_(std::move(startText)) {}

ConversionError::ConversionError(std::string startText, const std::string& message)
    : std::runtime_error(message), startText_(std::move(startText)) {}

// startText is copied, not moved, into the first argument: the message in the second also reads
// it, and the order in which arguments are evaluated is not fixed.
RecordPastLastDate::RecordPastLastDate(std::uint64_t record, std::string startText)
    : ConversionError(startText, "Время записи №" + std::to_string(record) + " (начало регистрации \u00AB" + startText +
                                     "\u00BB) позже 31.12.9999") {}

RecordPastLastDate::RecordPastLastDate(std::uint64_t record, std::string startText, PeriodEnd)
    : ConversionError(startText, "Итоги до записи №" + std::to_string(record) + " (начало регистрации \u00AB" +
                                     startText + "\u00BB) кончаются позже 31.12.9999") {}

namespace {

bool IsLeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(long long year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, int m, int d) {
    // The year is counted from March, so a leap day is its last day and one formula covers all
    // month lengths.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself, era 4, year 369 and day 306 give 584388 + 135080 − 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, long long& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are numbered from March = 0: day 306 gives 10, which is January of the next calendar
    // year.
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// 0 means no fixed year, so ClockYear asks the system clock. Being atomic, it can be set while
// another thread reads it.
std::atomic<int> gFixedYear{0};

void TwoDigits(char* out, int v) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

std::string StartText(const StartStamp& s) {
    return PairText(DayPair(s.day)) + "." + PairText(MonthPair(s.month)) + " " + PairText(BcdPair(s.hour)) + ":" +
           PairText(BcdPair(s.minute)) + ":00";
}

int ClockYear() {
    const int fixed = gFixedYear.load();
    if (fixed != 0) return fixed;
    return LocalTimeNow().tm_year + 1900;
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

void SetClockYear(std::optional<int> year) { gFixedYear.store(year.value_or(0)); }

int RecordYear(const RecordSettings& settings, int givenYear) {
    // 0 stands for "not given" in both tests. ReadRecordSettings takes a year from the heading for
    // layout 3 alone.
    if (givenYear != 0) return givenYear;
    if (settings.StartYear != 0) return settings.StartYear;
    return ClockYear();
}

RecordClock RecordingClock(const RecordSettings& settings, int year) {
    return RecordClock(settings.Start, settings.SamplePeriod, RecordYear(settings, year));
}

RecordClock::RecordClock(const StartStamp& s, std::uint16_t samplePeriod, int year) : period_(samplePeriod) {
    // The start is read the way its text reads: each digit pair as a number.
    const int day = PairTextValue(DayPair(s.day));
    const int month = PairTextValue(MonthPair(s.month));
    const int hour = PairTextValue(BcdPair(s.hour));
    const int minute = PairTextValue(BcdPair(s.minute));
    // The month is tested before DaysInMonth uses it as an index. The year matters too: 29.02
    // passes in 2024 and throws in 2023.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59)
        throw ConversionError(StartText(s));
    startSeconds_ = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

RecordMoment RecordClock::At(std::uint64_t timeIndex) const {
    // The product needs 64 bits: time index 70000 at a period of 65535 s is already past 32.
    return MomentOfSeconds(startSeconds_ + static_cast<long long>(std::uint64_t{period_} * timeIndex));
}

RecordMoment MomentOfSeconds(long long t) {
    long long days = t / 86400;
    long long secondOfDay = t % 86400;
    // Division truncates toward zero: t = -1 gives day 0 and second -1, corrected to second 86399
    // of day -1, which is 23:59:59 on 1969-12-31.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    RecordMoment m;
    CivilFromDays(days, m.year, m.month, m.day);
    m.hour = static_cast<int>(secondOfDay / 3600);
    m.minute = static_cast<int>(secondOfDay / 60 % 60);
    m.second = static_cast<int>(secondOfDay % 60);
    return m;
}

// dd.mm hh:mm:ss, 14 characters.
void RecordClock::TextAt(std::uint64_t timeIndex, char* out) const {
    const RecordMoment m = At(timeIndex);
    TwoDigits(out, m.day);
    out[2] = '.';
    TwoDigits(out + 3, m.month);
    out[5] = ' ';
    TwoDigits(out + 6, m.hour);
    out[8] = ':';
    TwoDigits(out + 9, m.minute);
    out[11] = ':';
    TwoDigits(out + 12, m.second);
}

long long SecondsOfMoment(const RecordMoment& m) {
    return DaysFromCivil(m.year, m.month, m.day) * 86400 + m.hour * 3600 + m.minute * 60 + m.second;
}

// Every reading pass starts at the first record itself: the recording may
// be shared with other readers.
RecordReader::RecordReader(std::FILE* recording, const RecordSettings& settings, std::string name)
    : file_(recording),
      name_(std::move(name)),
      width_(settings.RecordWidth),
      firstByte_(5 - settings.RecordWidth),
      nextIndex_(static_cast<std::uint64_t>(settings.FirstTimeIndex)) {
    if (width_ != 3 && width_ != 4) throw std::invalid_argument("record width must be 3 or 4");
    // Rounded down to whole records: 65535 bytes for width 3, 65536 for width 4.
    buffer_.resize(static_cast<std::size_t>(64 * 1024 / width_ * width_));
    std::clearerr(file_);
    // Past the end of a short file is a valid position; reading there ends.
    if (std::fseek(file_, kHeadingSize, SEEK_SET) != 0) throw files::FileError(files::FileAction::Seek, name_, errno);
}

std::size_t RecordReader::ReadSome(char* into, std::size_t size) {
    // Reads on from the file's current position, which the constructor set once, so nothing else
    // may move it during the pass.
    const std::size_t got = std::fread(into, 1, size, file_);
    if (got < size) {
        if (std::ferror(file_)) throw files::FileError(files::FileAction::Read, name_, errno);
        eof_ = true;
    }
    return got;
}

bool RecordReader::Fill() {
    const std::size_t left = end_ - pos_;
    // The start of a split record moves to the front so that its remaining bytes are read right
    // behind it; the regions may overlap, hence memmove.
    if (left != 0) std::memmove(buffer_.data(), buffer_.data() + pos_, left);
    pos_ = 0;
    end_ = left;
    while (!eof_ && end_ < static_cast<std::size_t>(width_))
        end_ += ReadSome(buffer_.data() + end_, buffer_.size() - end_);
    // An incomplete record at the end of the file is dropped without an error.
    return end_ >= static_cast<std::size_t>(width_);
}

bool RecordReader::Next(Record& record) {
    if (end_ - pos_ < static_cast<std::size_t>(width_) && !Fill()) return false;
    // A three-byte record fills only bytes 1 to 3, so byte 0, the lowest of the float, has to be
    // cleared first.
    record.Buffer = ValueBuffer{};
    std::memcpy(record.Buffer.data() + (firstByte_ - 1), buffer_.data() + pos_, static_cast<std::size_t>(width_));
    pos_ += static_cast<std::size_t>(width_);
    record.TimeIndex = nextIndex_++;
    return true;
}

std::size_t RecordReader::NextRecords(const std::uint8_t*& bytes) {
    const auto width = static_cast<std::size_t>(width_);
    if (end_ - pos_ < width && !Fill()) return 0;
    const std::size_t count = (end_ - pos_) / width;
    // Points into the reader's own buffer, so the records must be used before the next call of
    // Next or NextRecords. They lie back to back, `width` bytes each, with consecutive time
    // indexes that the caller has to count itself.
    bytes = reinterpret_cast<const std::uint8_t*>(buffer_.data() + pos_);
    pos_ += count * width;
    nextIndex_ += count;
    return count;
}

}  // namespace orvik
