#pragma once
// The figures as the windows show them (UTF-8, Russian): the chart's line
// for the range on screen and the table of the text window, by hour or by
// day. Numbers take the decimal separator the windows use.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/Figures.h"

namespace orvik {

struct FiguresTextStyle {
    int valueDecimals = 2;       // of the flow values (the heading's)
    std::string flowUnit;        // FlowUnitText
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

// The table of the text window: a title line ("Итоги по часам" or "Итоги по
// суткам"; `grouping` is Hour or Day), the column heads and one line per row
// (FigureTable), in fixed columns, numbers as in the line; a number wider
// than its column keeps a blank before it.
std::vector<std::string> FigureTableLines(const std::vector<FigureRow>& rows, const RecordTimes& times,
                                          const VolumeUnit& unit, const FiguresTextStyle& style,
                                          FigureGrouping grouping);

}  // namespace orvik
