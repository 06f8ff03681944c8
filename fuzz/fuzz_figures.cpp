// Feeds arbitrary bytes, read as a recording (a heading, then records), to
// the figures: every table (--by all, hour, day) and ranges chosen by the
// bytes themselves are checked against a plain loop over the same records;
// the counts add up, the sums are the exact sums to 12 significant digits,
// the mean lies between the minimum and the maximum. The text window's
// tables by hour and by day know the length of every row they format.
// Broken invariants abort.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "analysis/Figures.h"
#include "archive/Cp1251.h"
#include "archive/Formats.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "export/CsvExport.h"
#include "export/FiguresText.h"
#include "support/ExactDoubleSum.h"

namespace {

using orvik::fuzz::Require;

struct Rec {
    orvik::RecordKind kind;
    float value;
};

void CheckRange(const orvik::RecordFigures& figures, const std::vector<Rec>& recs, std::uint64_t a, std::uint64_t b) {
    const orvik::RangeFigures f = figures.Range(a, b);
    b = std::min<std::uint64_t>(b, recs.size());
    a = std::min(a, b);
    Require(f.begin == a && f.end == b);
    std::uint64_t valid = 0, above = 0, below = 0, invalid = 0;
    orvik::test::ExactDoubleSum sum;
    float low = 0, high = 0;
    std::uint64_t lowAt = 0, highAt = 0;
    for (std::uint64_t i = a; i < b; ++i) {
        switch (recs[i].kind) {
            case orvik::RecordKind::Above: ++above; break;
            case orvik::RecordKind::Below: ++below; break;
            case orvik::RecordKind::Invalid: ++invalid; break;
            case orvik::RecordKind::Valid:
                if (valid == 0 || recs[i].value < low) low = recs[i].value, lowAt = i;
                if (valid == 0 || recs[i].value > high) high = recs[i].value, highAt = i;
                ++valid;
                sum.Add(recs[i].value);
                break;
        }
    }
    Require(f.valid == valid && f.above == above && f.below == below && f.invalid == invalid);
    if (valid == 0) return;
    const double want = sum.Value();
    Require(std::fabs(f.sum - want) <= 1e-12 * std::fabs(want));
    Require(f.min == low && f.max == high && f.minIndex == lowAt && f.maxIndex == highAt);
    Require(f.Mean() >= f.min && f.Mean() <= f.max);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<orvik::RecordSettings> read = orvik::fuzz::SettingsOf(data, size);
    if (!read) return 0;
    const orvik::RecordSettings& settings = *read;
    std::FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    Require(file != nullptr);
    std::fseek(file, orvik::kHeadingSize, SEEK_SET);
    orvik::RecordFigures figures;
    orvik::ReadFigures(file, settings, figures);
    std::fclose(file);

    // The records as a plain loop sees them.
    const double limit = orvik::MeasurableLimit(settings);
    std::vector<Rec> recs;
    const auto width = static_cast<std::size_t>(settings.RecordWidth);
    for (std::size_t at = orvik::kHeadingSize; at + width <= size; at += width) {
        orvik::ValueBuffer buffer{};
        std::memcpy(buffer.data() + (4 - width), data + at, width);
        const orvik::RecordKind kind = orvik::KindOfRecord(buffer, limit);
        recs.push_back({kind, orvik::RecordValue(buffer)});
    }
    Require(figures.Count() == recs.size());

    // Ranges from the bytes after the heading.
    const std::uint64_t n = recs.size();
    CheckRange(figures, recs, 0, n);
    for (std::size_t at = orvik::kHeadingSize; at + 4 <= size && at < orvik::kHeadingSize + 64; at += 4) {
        const std::uint64_t a = (data[at] | data[at + 1] << 8) % (n + 2);
        const std::uint64_t b = (data[at + 2] | data[at + 3] << 8) % (n + 2);
        CheckRange(figures, recs, std::min(a, b), std::max(a, b));
    }

    // Every table: rows in order, covering every record once, each row its
    // records' figures.
    try {
        const orvik::RecordClock clock = orvik::RecordingClock(settings, 2026);
        const orvik::RecordTimes times{clock, static_cast<std::uint64_t>(settings.FirstTimeIndex)};
        for (const orvik::FigureGrouping g :
             {orvik::FigureGrouping::Whole, orvik::FigureGrouping::Hour, orvik::FigureGrouping::Day}) {
            const orvik::FigureTable table(figures, times, g);
            std::uint64_t next = 0;
            for (std::uint64_t r = 0; r < table.Count(); ++r) {
                const orvik::FigureRow row = table.Row(r);
                Require(row.figures.begin == next && row.figures.end > next);
                // A period of 0 (layout 2 takes it as it stands) puts every
                // record at one moment: the whole recording's row then
                // lasts no time.
                const long long from = orvik::SecondsOfMoment(row.start);
                const long long to = orvik::SecondsOfMoment(row.end);
                Require(settings.SamplePeriod > 0 || g != orvik::FigureGrouping::Whole ? from < to : from == to);
                CheckRange(figures, recs, row.figures.begin, row.figures.end);
                next = row.figures.end;
            }
            Require(next == n);
        }
        // Lengths known without formatting are those of the rows formatted.
        const auto shared = std::make_shared<const orvik::RecordFigures>(figures);
        const orvik::FiguresTextStyle style{settings.ValueDecimals, "x", u','};
        for (const orvik::FigureGrouping g : {orvik::FigureGrouping::Hour, orvik::FigureGrouping::Day}) {
            const orvik::FigureTableText text(shared, clock, static_cast<std::uint64_t>(settings.FirstTimeIndex), style,
                                              g);
            Require(text.Lengths().Count() == orvik::FigureTable(figures, times, g).Count());
            std::string row;
            std::uint64_t start = 0;
            for (std::uint64_t r = 0; r < text.Lengths().Count(); ++r) {
                text.Text(r, row);
                Require(text.Lengths().Length(r) == orvik::Utf16Length(row));
                Require(text.Lengths().Start(r) == start);
                start += orvik::Utf16Length(row) + 1;
            }
        }
    } catch (const orvik::ConversionError&) {
        // A start that is no date makes no table.
    }
    return 0;
}
