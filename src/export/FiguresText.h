#pragma once
// The figures as the windows show them (UTF-8, Russian): the chart's line
// for the range on screen and the table of the text window, by hour or by
// day. Numbers take the decimal separator the windows use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Figures.h"
#include "export/ReportLines.h"

namespace orvik {

struct FiguresTextStyle {
    int valueDecimals = 2;  // of the flow values (the heading's)
    std::string flowUnit;   // FlowUnitText
    char16_t decimalSeparator = u',';
};

// A duration in whole seconds: "3 ч", "1 ч 30 мин", "2 сут 4 ч", "45 с";
// "0 с" for none.
std::string DurationText(long long seconds);

// The chart's line for the records of `figures`:
//   "16.01 15:00 – 16.01 18:00 (3 ч): объём 12,35 м3; средний 4,12 м3/ч;
//    мин 3,9 (16:20); макс 4,5125 (17:05); вне диапазона 2"
// from the first record's time to the last one's plus one period; the
// minimum and maximum as the CSV writes them (every digit the float has,
// whatever the display's decimals), the volume and mean with at least two
// decimals. Without a
// valid record the volume, mean, minimum and maximum give way to "нет
// верных значений"; invalid records add "; ошибочных N"; without records
// the line is "нет записей".
std::string FiguresLineText(const RangeFigures& figures, const RecordTimes& times, std::uint16_t period,
                            const VolumeUnit& unit, const FiguresTextStyle& style);

// The table of the text window, by hour or by day (FigureTable), as the
// rows of its report: a title line ("Итоги по часам" or "Итоги по
// суткам"), the column heads and one row per period, in fixed columns,
// numbers as in the line; a number wider than its column keeps a blank
// before it. A row is formatted only when it is asked for; what the report
// needs to know of all of them, their lengths, is found in one pass over
// the table that formats none of them but the few whose numbers may not
// fit their columns (for those it takes the row's figures and measures
// them). The text keeps the figures and its own clock.
class FigureTableText final : public ReportRows {
public:
    // The table of `figures`, record i at time index firstTimeIndex + i of
    // `clock`; `grouping` is Hour or Day.
    FigureTableText(std::shared_ptr<const RecordFigures> figures, const RecordClock& clock,
                    std::uint64_t firstTimeIndex, const FiguresTextStyle& style, FigureGrouping grouping);
    FigureTableText(const FigureTableText&) = delete;
    FigureTableText& operator=(const FigureTableText&) = delete;

    // "Итоги по часам" / "Итоги по суткам".
    std::string Title() const;
    // The column heads, as wide as a row whose numbers fit their columns.
    std::string Heads() const;

    const RowLengths& Lengths() const override { return lengths_; }
    void Text(std::uint64_t row, std::string& out) const override;

    const FigureTable& Table() const { return table_; }

private:
    // The length of row `row` (UTF-16 code units), without formatting it
    // where its numbers surely fit.
    std::size_t MeasureRow(std::uint64_t row) const;

    std::shared_ptr<const RecordFigures> figures_;
    RecordClock clock_;
    FigureTable table_;  // over *figures_ and clock_
    FiguresTextStyle style_;
    std::string separator_;  // UTF-8
    // What a valid value adds to the volume at most, per unit of its
    // magnitude; the magnitudes below which a volume and a mean fit.
    double volumePerValue_;
    double volumeFitsBelow_;
    double meanFitsBelow_;
    RowLengths lengths_;
};

}  // namespace orvik
