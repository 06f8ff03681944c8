#include "export/XlsxExport.h"

#include <sys/stat.h>
#include <xlsxwriter.h>

#include <clocale>
#ifndef _WIN32
#include <locale.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/Figures.h"
#include "archive/Heading.h"
#include "archive/Records.h"
#include "archive/StateWords.h"
#include "export/CsvExport.h"
#include "export/FiguresCsv.h"
#include "files/ExclusiveFile.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "files/RegularFile.h"
#include "files/ReplacingFileWriter.h"

namespace orvik {

namespace {

constexpr const char* kHeadingSheet = "Заголовок";
constexpr const char* kFiguresSheet = "Итоги";
constexpr const char* kChartSheet = "График";
constexpr const char* kChartDataSheet = "Данные графика";
constexpr const char* kTitlePrefix = "Расход, ";
constexpr const char* kFileLabel = "Файл:";
constexpr const char* kTimeColumn = "Время";
constexpr const char* kStateColumn = "Состояние";
constexpr const char* kWholeTable = "За всю запись";
constexpr const char* kHourTable = "По часам";
constexpr const char* kDayTable = "По суткам";
// Excel's own codes; a Russian Excel shows this one as ДД.ММ.ГГГГ чч:мм:сс.
constexpr const char* kDateTimeFormat = "dd.mm.yyyy hh:mm:ss";
constexpr const char* kChartTimeFormat = "dd.mm.yyyy hh:mm";
// The embedded chart covers the cells A1:M32 of its sheet, 975 x 640
// pixels, about the printable part of a landscape A4 page: 13 columns of
// 10 characters (75 pixels) and 32 rows of the sheet's default height, 15
// points (20 pixels), which the sheet states. A reader places the chart
// either by those cells or by its size written beside them; libxlsxwriter
// works out the cells from the size, and in its constant-memory mode it
// takes every row at the default height, so the rows keep it and both
// ways give the same place.
constexpr lxw_col_t kChartColumns = 13;
constexpr lxw_row_t kChartRows = 32;
constexpr double kChartColumnWidth = 10;
constexpr double kChartWidth = kChartColumns * 75.0;
constexpr double kChartHeight = kChartRows * 20.0;
// A4, the paper of every sheet: a page set-up without a paper size means
// US Letter to a reader.
constexpr std::uint8_t kPaperA4 = 9;

// Days from Excel's day 0 (30.12.1899, counting its false 29.02.1900) to
// 01.01.1970.
constexpr double kExcelDaysTo1970 = 25569.0;

// Whether a workbook shows the moment as the date it is. Excel's dates run
// to 31.12.9999; they begin in 1900, but Excel counts a 29 February 1900
// that never was, and LibreOffice does not: the same day number is one day
// apart in the two before 1 March 1900, and such a moment is refused.
bool ExcelShows(const RecordMoment& m) { return (m.year > 1900 || (m.year == 1900 && m.month >= 3)) && m.year <= 9999; }
const long long kFirstExcelSecond = SecondsOfMoment(RecordMoment{1900, 3, 1, 0, 0, 0});

// A record time a workbook cannot show as it is.
class ExcelDateOutOfRange : public ConversionError {
public:
    ExcelDateOutOfRange(std::uint64_t record, const std::string& startText)
        : ConversionError(startText, "Время записи №" + std::to_string(record) + " (начало регистрации \u00AB" +
                                         startText +
                                         "\u00BB) книга Excel не покажет верно: в ней верны даты с 01.03.1900 по "
                                         "31.12.9999") {}
};

// libxlsxwriter writes its numbers (the cells' values, the columns' widths,
// the page margins) with the C library's printf, which takes the decimal
// separator of the locale: under a Qt program's setlocale(LC_ALL, "") on a
// Russian system "46402,075", which no reader takes. The library is not
// ours to change (Debian's build has no locale-free formatting), so while
// it writes, this thread alone runs in the "C" locale, whatever the
// process has set; other threads keep theirs.
class CLocaleOnThisThread {
public:
#ifdef _WIN32
    CLocaleOnThisThread() : mode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
        const char* now = std::setlocale(LC_ALL, nullptr);
        if (now != nullptr) previous_ = now;
        if (std::setlocale(LC_ALL, "C") == nullptr) {
            _configthreadlocale(mode_);
            throw std::runtime_error("setlocale(LC_ALL, \"C\") failed");
        }
    }
    ~CLocaleOnThisThread() {
        if (!previous_.empty()) std::setlocale(LC_ALL, previous_.c_str());
        _configthreadlocale(mode_);
    }

private:
    int mode_;
    std::string previous_;
#else
    CLocaleOnThisThread() : c_(::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
        if (c_ == static_cast<locale_t>(0)) throw std::system_error(errno, std::generic_category(), "newlocale");
        previous_ = ::uselocale(c_);
    }
    ~CLocaleOnThisThread() {
        ::uselocale(previous_);
        ::freelocale(c_);
    }

private:
    locale_t c_;
    locale_t previous_;
#endif
public:
    CLocaleOnThisThread(const CLocaleOnThisThread&) = delete;
    CLocaleOnThisThread& operator=(const CLocaleOnThisThread&) = delete;
};

// A failure of the workbook's own writing.
[[noreturn]] void Fail(lxw_error error, const std::string& outName) {
    throw files::FileError(files::FileAction::Write, outName, std::string("книга Excel: ") + lxw_strerror(error));
}

void Check(lxw_error error, const std::string& outName) {
    if (error != LXW_NO_ERROR) Fail(error, outName);
}

// The number a spreadsheet should hold for a record's value: the one the
// CSV writes (the shortest text that reads back as the same float), so that
// 0.1 is 0.1 and not 0.100000001490116.
double CellValue(float value) {
    char text[kCsvValueTextSize];
    const std::size_t n = CsvValueText(text, value);
    double result = 0;
    std::from_chars(text, text + n, result);
    return result;
}

// A moment as an Excel date and time: days since day 0, the time of day as
// the fraction.
double ExcelTime(long long seconds) { return static_cast<double>(seconds) / 86400.0 + kExcelDaysTo1970; }
double ExcelTime(const RecordMoment& moment) { return ExcelTime(SecondsOfMoment(moment)); }

const char* StateText(RecordKind kind) {
    switch (kind) {
        case RecordKind::Above: return kStateWords.above;
        case RecordKind::Below: return kStateWords.below;
        case RecordKind::Invalid: return kStateWords.invalid;
        case RecordKind::Valid: break;
    }
    return kStateWords.valid;
}

// The label of a heading item as a cell: without the text export's
// indentation.
std::string LabelCell(const char* label) {
    std::string_view text(label);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return std::string(text);
}

// A text as a cell holds it. A workbook escapes a character its XML cannot
// carry as _xHHHH_ (libxlsxwriter does so for the control characters it
// sees); a NUL, which would end the C string, is escaped here, and so is
// the "_" of a text that reads like such an escape, so that every heading
// byte comes back as it was.
std::string CellText(std::string_view text) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            out += "_x0000_";
        } else if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) &&
                   hex(text[i + 3]) && hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_') {
            out += "_x005F_";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string FileNameOf(const std::string& name) {
    const std::filesystem::path path = files::FsPath(name);
    return path.has_filename() ? files::Utf8Name(path.filename()) : name;
}

// Whether the workbook of `recording` might pass 4 GiB, past which the zip
// container needs its 64-bit records. A sheet's part stays far below that
// (a million rows make about 120 MB of XML), but the whole workbook takes
// about 20 compressed bytes a record: some 200 million records would pass
// it. The 64-bit records are asked for only then, since not every reader
// takes them well; a recording whose size is unknown (a pipe) counts as
// large.
bool MayPassFourGiB(std::FILE* recording) {
#ifdef _WIN32
    struct _stat64 st {};
    if (::_fstat64(::_fileno(recording), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return true;
#else
    struct stat st {};
    if (::fstat(::fileno(recording), &st) != 0 || !S_ISREG(st.st_mode)) return true;
#endif
    return st.st_size > 400LL * 1000 * 1000;  // 100 million four-byte records
}

class Writer {
public:
    Writer(const std::string& bookName, const std::string& tmpdir, std::FILE* recording, const XlsxOptions& options,
           std::string recordingName, std::string outName)
        : options_(options), recordingName_(std::move(recordingName)), outName_(std::move(outName)) {
        tmpdir_ = tmpdir;
        lxw_workbook_options bookOptions{};
        bookOptions.constant_memory = LXW_TRUE;
        bookOptions.tmpdir = tmpdir_.empty() ? nullptr : tmpdir_.data();
        bookOptions.use_zip64 = MayPassFourGiB(recording) ? LXW_TRUE : LXW_FALSE;
        book_ = workbook_new_opt(bookName.c_str(), &bookOptions);
        if (book_ == nullptr) Fail(LXW_ERROR_CREATING_XLSX_FILE, outName_);
        dateTime_ = workbook_add_format(book_);
        format_set_num_format(dateTime_, kDateTimeFormat);
        bold_ = workbook_add_format(book_);
        format_set_bold(bold_);
        headerRow_ = workbook_add_format(book_);
        format_set_bold(headerRow_);
        format_set_bottom(headerRow_, LXW_BORDER_THIN);
        format_set_text_wrap(headerRow_);
    }
    ~Writer() {
        // A workbook that failed half-way is closed all the same, to give
        // its memory and temporary files back; the caller removes the file.
        if (book_ != nullptr) workbook_close(book_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Write(std::FILE* recording) {
        const int layout = options_.HeadingLayout;
        const HeadingBytes bytes = ReadRecordingHeading(recording, recordingName_);
        const RecordSettings settings = ReadRecordSettings(bytes, layout);
        WriteHeading(DecodeHeading(bytes, layout, options_.DecimalSeparator), layout);

        title_ = kTitlePrefix + FlowUnitText(settings.FlowUnitCode, layout);
        startText_ = StartText(settings.Start);
        // Room for every record at once (the figures keep a value of each).
        const std::optional<std::uint64_t> left = files::BytesLeft(recording);
        figures_.Start(settings, left ? *left / static_cast<std::uint64_t>(settings.RecordWidth) : 0);
        WriteValues(recording, settings);
        figures_.Finish();
        if (figures_.Count() > 0) {
            const RecordTimes times{*clock_, static_cast<std::uint64_t>(settings.FirstTimeIndex)};
            WriteFigures(&times);
            WriteChart(times);
        } else {
            WriteFigures(nullptr);
        }
        const lxw_error closed = workbook_close(book_);
        book_ = nullptr;
        Check(closed, outName_);
    }

private:
    lxw_worksheet* AddSheet(const std::string& name) {
        lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
        if (sheet == nullptr) Fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, outName_);
        worksheet_set_paper(sheet, kPaperA4);
        return sheet;
    }

    void Text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text,
              lxw_format* format = nullptr) {
        if (text.empty()) return;
        Check(worksheet_write_string(sheet, row, col, CellText(text).c_str(), format), outName_);
    }
    // A text of this program's own, which needs no escapes.
    void Word(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const char* word) {
        Check(worksheet_write_string(sheet, row, col, word, nullptr), outName_);
    }
    void Number(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value, lxw_format* format = nullptr) {
        Check(worksheet_write_number(sheet, row, col, value, format), outName_);
    }

    void WriteHeading(const RecordingHeading& heading, int layout) {
        lxw_worksheet* sheet = AddSheet(kHeadingSheet);
        // The longest label, "Начало регистрации (день/месяц/год/час:минута):",
        // has 48 characters.
        worksheet_set_column(sheet, 0, 0, 52, nullptr);
        worksheet_set_column(sheet, 1, 1, 30, nullptr);
        // Printed on one page.
        worksheet_fit_to_pages(sheet, 1, 1);
        Text(sheet, 0, 0, kFileLabel, bold_);
        Text(sheet, 0, 1, options_.RecordingTitle.empty() ? FileNameOf(recordingName_) : options_.RecordingTitle);
        lxw_row_t row = 1;
        for (const auto& [label, field] : HeadingItems(heading, layout)) {
            Text(sheet, row, 0, LabelCell(label), bold_);
            Text(sheet, row, 1, *field);
            ++row;
        }
    }

    // A new values sheet with its header row; the one before gets its filter.
    void StartValuesSheet() {
        FinishValuesSheet();
        values_ = AddSheet(ValuesSheetName(valueSheets_++));
        worksheet_set_column(values_, 0, 0, 20, nullptr);
        worksheet_set_column(values_, 1, 1, 16, nullptr);
        worksheet_set_column(values_, 2, 2, 24, nullptr);
        worksheet_freeze_panes(values_, 1, 0);
        // The header row heads every printed page.
        Check(worksheet_repeat_rows(values_, 0, 0), outName_);
        Text(values_, 0, 0, kTimeColumn, headerRow_);
        Text(values_, 0, 1, title_, headerRow_);
        Text(values_, 0, 2, kStateColumn, headerRow_);
        row_ = 1;
    }
    void FinishValuesSheet() {
        if (values_ != nullptr) Check(worksheet_autofilter(values_, 0, 0, row_ - 1, 2), outName_);
    }

    void WriteValues(std::FILE* recording, const RecordSettings& settings) {
        const std::uint32_t rows = std::max<std::uint32_t>(2, std::min(options_.RowsPerSheet, kExcelRows));
        StartValuesSheet();
        Record record;
        std::uint64_t count = 0;
        const double limit = MeasurableLimit(settings);
        RecordReader reader(recording, settings, recordingName_);
        while (reader.Next(record)) {
            // The clock is set at the first record, so that a start that is
            // no date fails only a recording that has records.
            if (!clock_) clock_.emplace(RecordingClock(settings, options_.Year));
            ++count;
            const RecordMoment moment = clock_->At(record.TimeIndex);
            if (!ExcelShows(moment)) throw ExcelDateOutOfRange(count, StartText(settings.Start));
            if (row_ == rows) StartValuesSheet();
            const RecordKind kind = KindOfRecord(record.Buffer, limit);
            figures_.Append(record.Buffer);
            Number(values_, row_, 0, ExcelTime(moment), dateTime_);
            // A value past the chart's flow axis is shown as it is, and
            // marked invalid, as the CSV has it.
            const float value = RecordValue(record.Buffer);
            if (ClassifyRecordValue(record.Buffer) == RecordClass::InRange && std::isfinite(value))
                Number(values_, row_, 1, CellValue(value));
            Word(values_, row_, 2, StateText(kind));
            ++row_;
        }
        FinishValuesSheet();
    }

    // The header row of a figures table.
    void FiguresHeader(lxw_worksheet* sheet, lxw_row_t row) {
        const std::vector<std::string> columns = FiguresColumnNames(true);
        for (std::size_t c = 0; c < columns.size(); ++c)
            Text(sheet, row, static_cast<lxw_col_t>(c), columns[c], headerRow_);
    }

    void StartFiguresSheet() {
        lxw_worksheet* sheet = AddSheet(FiguresSheetName(figuresSheets_++));
        for (const lxw_col_t c : {0, 1, 8, 10}) worksheet_set_column(sheet, c, c, 20, nullptr);
        worksheet_set_column(sheet, 2, 7, 12, nullptr);
        worksheet_set_column(sheet, 9, 9, 12, nullptr);
        worksheet_set_column(sheet, 11, 13, 12, nullptr);
        // Fourteen columns: printed across, as many pages down as it takes,
        // each page as wide as the paper.
        worksheet_set_landscape(sheet);
        worksheet_fit_to_pages(sheet, 1, 0);
        figuresSheet_ = sheet;
        figuresRow_ = 0;
    }
    // The title and the header row of a table, where it begins and at the
    // top of each sheet it goes on in.
    void FiguresTableHead(const char* name) {
        Text(figuresSheet_, figuresRow_++, 0, name, bold_);
        FiguresHeader(figuresSheet_, figuresRow_++);
    }

    // The three tables one under the other, a blank row between them, on
    // "Итоги", going on in "Итоги 2", ... past a sheet's rows; the columns
    // are those of orvik-export stats. A table begins where its title, its
    // header and its first row fit on the sheet; without records (`times`
    // null) the tables have their title and header rows only.
    void WriteFigures(const RecordTimes* times) {
        const std::pair<const char*, FigureGrouping> tables[] = {
            {kWholeTable, FigureGrouping::Whole}, {kHourTable, FigureGrouping::Hour}, {kDayTable, FigureGrouping::Day}};
        std::vector<FigureTable> made;
        made.reserve(std::size(tables));
        if (times != nullptr) {
            for (const auto& [name, grouping] : tables) {
                made.emplace_back(figures_, *times, grouping);
                // A day of 31.12.9999 ends where Excel's dates do not go.
                made.back().RequireFourDigitYears(startText_);
            }
        }
        const lxw_row_t rows = std::max<std::uint32_t>(3, std::min(options_.RowsPerSheet, kExcelRows));
        StartFiguresSheet();
        for (std::size_t t = 0; t < std::size(tables); ++t) {
            const char* name = tables[t].first;
            const std::uint64_t count = made.empty() ? 0 : made[t].Count();
            if (figuresRow_ + (count > 0 ? 3 : 2) > rows) StartFiguresSheet();
            FiguresTableHead(name);
            for (std::uint64_t r = 0; r < count; ++r) {
                if (figuresRow_ == rows) {
                    StartFiguresSheet();
                    FiguresTableHead(name);
                }
                WriteFigureRow(made[t], r);
                ++figuresRow_;
            }
            ++figuresRow_;
        }
    }

    void WriteFigureRow(const FigureTable& table, std::uint64_t r) {
        lxw_worksheet* sheet = figuresSheet_;
        const lxw_row_t row = figuresRow_;
        const auto [begin, end] = table.Records(r);
        const RangeFigures f = figures_.Range(begin, end);
        Number(sheet, row, 0, ExcelTime(table.StartSeconds(r)), dateTime_);
        Number(sheet, row, 1, ExcelTime(table.EndSeconds(r)), dateTime_);
        Number(sheet, row, 2, static_cast<double>(f.Records()));
        Number(sheet, row, 3, static_cast<double>(f.valid));
        if (f.HasValid()) {
            Number(sheet, row, 4, f.volume);
            Text(sheet, row, 5, figures_.Unit().unit);
            Number(sheet, row, 6, f.Mean());
            Number(sheet, row, 7, CellValue(f.min));
            Number(sheet, row, 8, ExcelTime(table.RecordSeconds(f.minIndex)), dateTime_);
            Number(sheet, row, 9, CellValue(f.max));
            Number(sheet, row, 10, ExcelTime(table.RecordSeconds(f.maxIndex)), dateTime_);
        } else {
            Text(sheet, row, 5, figures_.Unit().unit);
        }
        Number(sheet, row, 11, static_cast<double>(f.above));
        Number(sheet, row, 12, static_cast<double>(f.below));
        Number(sheet, row, 13, static_cast<double>(f.invalid));
    }

    // The lowest and the highest valid record of each of kChartBuckets
    // equal runs, in their order (one point when they are the same
    // record), on a hidden sheet; a run without a valid record gives an
    // empty row, which the chart shows as a gap. Returns the rows written.
    lxw_row_t WriteChartData(const RecordTimes& times) {
        lxw_worksheet* sheet = AddSheet(kChartDataSheet);
        worksheet_hide(sheet);
        Text(sheet, 0, 0, kTimeColumn, headerRow_);
        Text(sheet, 0, 1, title_, headerRow_);
        const std::uint64_t n = figures_.Count();
        lxw_row_t row = 1;
        auto point = [&](std::uint64_t index, float value) {
            Number(sheet, row, 0, ExcelTime(times.At(index)), dateTime_);
            Number(sheet, row, 1, CellValue(value));
            ++row;
        };
        for (std::uint64_t b = 0; b < kChartBuckets; ++b) {
            const std::uint64_t begin = n * b / kChartBuckets;
            const std::uint64_t end = n * (b + 1) / kChartBuckets;
            if (begin == end) continue;
            const RangeFigures f = figures_.Range(begin, end);
            if (!f.HasValid()) {
                // An empty row, unless the row before is one already.
                if (!gapBefore_) ++row;
                gapBefore_ = true;
                continue;
            }
            gapBefore_ = false;
            if (f.minIndex == f.maxIndex) {
                point(f.minIndex, f.min);
            } else if (f.minIndex < f.maxIndex) {
                point(f.minIndex, f.min);
                point(f.maxIndex, f.max);
            } else {
                point(f.maxIndex, f.max);
                point(f.minIndex, f.min);
            }
        }
        return row;
    }

    // The chart on a worksheet of its own, embedded over its cells (a
    // chart sheet is one that not every reader keeps), as large as a
    // landscape page, which it prints on alone.
    void WriteChart(const RecordTimes& times) {
        lxw_worksheet* chartSheet = AddSheet(kChartSheet);
        worksheet_gridlines(chartSheet, LXW_HIDE_ALL_GRIDLINES);
        worksheet_set_landscape(chartSheet);
        worksheet_fit_to_pages(chartSheet, 1, 1);
        Check(worksheet_set_column(chartSheet, 0, kChartColumns - 1, kChartColumnWidth, nullptr), outName_);
        // The cells under the chart are its page, which holds no text.
        Check(worksheet_print_area(chartSheet, 0, 0, kChartRows - 1, kChartColumns - 1), outName_);
        // One blank cell all the same: libxlsxwriter closes the temporary
        // file of a sheet written in constant-memory mode only when the
        // sheet holds a cell, and on Windows an open temporary file stays
        // in the output's folder until the program ends.
        Check(worksheet_write_blank(chartSheet, 0, 0, bold_), outName_);
        lxw_chart* chart = workbook_add_chart(book_, LXW_CHART_SCATTER_STRAIGHT);
        if (chart == nullptr) Fail(LXW_ERROR_MEMORY_MALLOC_FAILED, outName_);
        std::string sheet = ValuesSheetName(0);
        lxw_row_t last = static_cast<lxw_row_t>(figures_.Count());  // row of the last record
        if (figures_.Count() > kChartAllPoints || valueSheets_ > 1) {
            sheet = kChartDataSheet;
            last = WriteChartData(times) - 1;
        }
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(series, sheet.c_str(), 1, 0, last, 0);
        chart_series_set_values(series, sheet.c_str(), 1, 1, last, 1);
        chart_series_set_name(series, title_.c_str());
        lxw_chart_line line{};
        line.color = 0x1F4E9A;
        line.width = 1.0;
        chart_series_set_line(series, &line);
        chart_title_set_name(chart, title_.c_str());
        chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
        chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
        lxw_chart_axis* x = chart->x_axis;
        chart_axis_set_name(x, kTimeColumn);
        chart_axis_set_num_format(x, kChartTimeFormat);
        // Below the plot, not along the zero line of a flow that goes negative.
        chart_axis_set_label_position(x, LXW_CHART_AXIS_LABEL_POSITION_LOW);
        const RecordMoment first = times.At(0);
        const RecordMoment end = times.At(figures_.Count());
        // The axis of a recording whose first record is on 01.03.1900 begins
        // no earlier (the start of layout 3 is a period before it).
        chart_axis_set_min(x, ExcelTime(std::max(SecondsOfMoment(first), kFirstExcelSecond)));
        chart_axis_set_max(x, ExcelTime(end));
        chart_axis_major_gridlines_set_visible(x, LXW_TRUE);
        chart_axis_set_name(chart->y_axis, title_.c_str());
        chart_axis_major_gridlines_set_visible(chart->y_axis, LXW_TRUE);
        lxw_chart_options placing{};
        placing.x_scale = kChartWidth / 480.0;
        placing.y_scale = kChartHeight / 288.0;
        placing.object_position = LXW_OBJECT_DONT_MOVE_DONT_SIZE;
        placing.description = title_.data();
        Check(worksheet_insert_chart_opt(chartSheet, 0, 0, chart, &placing), outName_);
    }

    XlsxOptions options_;
    std::string recordingName_;
    std::string startText_;
    std::string outName_;
    std::string tmpdir_;
    lxw_workbook* book_ = nullptr;
    lxw_format* dateTime_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* headerRow_ = nullptr;
    std::string title_;
    std::optional<RecordClock> clock_;
    RecordFigures figures_;
    lxw_worksheet* values_ = nullptr;
    std::uint64_t valueSheets_ = 0;
    lxw_worksheet* figuresSheet_ = nullptr;
    std::uint64_t figuresSheets_ = 0;
    lxw_row_t figuresRow_ = 0;
    lxw_row_t row_ = 0;
    bool gapBefore_ = false;
};

// A temporary file for the workbook, its name plain ASCII, removed again
// when this goes.
class ScratchBook {
public:
    // In `folder` (empty: the current folder), or in the system's
    // temporary folder when the C library cannot spell `folder`.
    ScratchBook(const std::filesystem::path& folder, const std::string& outName) {
        std::filesystem::path place = folder.empty() ? std::filesystem::path(".") : folder;
        std::optional<std::string> narrow = files::NarrowName(place);
        if (!narrow) {
            std::error_code error;
            place = std::filesystem::temp_directory_path(error);
            if (!error) narrow = files::NarrowName(place);
        }
        if (!narrow)
            throw files::FileError(files::FileAction::Create, outName,
                                   "ни папку файла, ни временную папку нельзя назвать в кодовой странице системы");
        folder_ = *narrow;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = ".orvik-" + files::UniqueTag() + ".xlsx";
            std::FILE* file = nullptr;
            try {
                file = files::CreateNewFile(place / name);
            } catch (const files::FileError& e) {
                // The operator knows the file asked for, not our temporary one.
                throw files::FileError(files::FileAction::Create, outName, e.sysError());
            }
            if (file == nullptr) continue;
            std::fclose(file);
            path_ = place / name;
            // The separator Windows and the others both read.
#ifdef _WIN32
            narrow_ = folder_ + "\\" + name;
#else
            narrow_ = folder_ + "/" + name;
#endif
            return;
        }
        throw files::FileError(files::FileAction::Create, outName, EEXIST);
    }
    ~ScratchBook() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchBook(const ScratchBook&) = delete;
    ScratchBook& operator=(const ScratchBook&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::string& narrow() const { return narrow_; }
    const std::string& folder() const { return folder_; }

private:
    std::filesystem::path path_;
    std::string narrow_;
    std::string folder_;
};

}  // namespace

namespace {

// "Name", "Name 2", "Name 3", ...
std::string NumberedSheetName(const char* name, std::uint64_t index) {
    std::string sheet = name;
    if (index > 0) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // about " " + std::to_string(...).
        sheet += ' ';
        sheet += std::to_string(index + 1);
    }
    return sheet;
}

}  // namespace

std::string ValuesSheetName(std::uint64_t index) { return NumberedSheetName("Значения", index); }
std::string FiguresSheetName(std::uint64_t index) { return NumberedSheetName(kFiguresSheet, index); }

void WriteXlsxWorkbook(const std::string& bookName, const std::string& tmpdir, std::FILE* recording,
                       const XlsxOptions& options, const std::string& recordingName, const std::string& outName) {
    const CLocaleOnThisThread cLocale;
    Writer writer(bookName, tmpdir, recording, options, recordingName, outName);
    writer.Write(recording);
}

void WriteXlsxFile(const std::string& outName, std::FILE* recording, const XlsxOptions& options,
                   const std::string& recordingName) {
    const ScratchBook scratch(files::FsPath(outName).parent_path(), outName);
    WriteXlsxWorkbook(scratch.narrow(), scratch.folder(), recording, options, recordingName, outName);
    files::CopyFileReplacing(files::Utf8Name(scratch.path()), outName);
}

}  // namespace orvik
