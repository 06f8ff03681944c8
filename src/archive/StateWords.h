#pragma once
// The words for a record's state, the same in every output an operator
// reads: the CSV for a spreadsheet (its state column), the Excel workbook
// ("Значения", and the columns of "Итоги"), the figures of stats --excel
// and the figures the windows show. A record is valid (its value counts in
// the figures), above Qmax or below -Qmax (the meter's markers Q>Qmax and
// Q<-Qmax, no value), or invalid (no number, infinite, or past the chart's
// flow axis); above and below are out of range.

namespace orvik {

struct RecordStateWords {
    const char* valid;
    const char* above;
    const char* below;
    const char* invalid;
};

// One record's state.
inline constexpr RecordStateWords kStateWords{"верное", "выше Qmax", "ниже -Qmax", "ошибочное"};
// How many records of a range were of each state, as a column names it.
inline constexpr RecordStateWords kStateCountWords{"верных", "выше Qmax", "ниже -Qmax", "ошибочных"};
// The records above Qmax and below -Qmax together.
inline constexpr const char* kOutOfRangeWords = "вне диапазона";

}  // namespace orvik
