#pragma once
// The series of the chart window: the flow of one recording against time, as
// the chart plots it. It reads the recording (the heading, then every record
// once), gives each point its moment on the time axis and its plotted flow,
// and knows the scale of the flow axis and the title. The window only asks
// it and paints; the per-column decimation draws from Points() directly.
//
// Plotted flow: a measured value as it is; an over-range marker, and a value
// that is no measurement (infinite, not a number, or beyond the flow axis:
// IsMeasurable), just inside the flow axis at ±kMarkerLevel times the
// marker flow, on the side of its sign. The
// marker flow is Qmax, or, when the heading holds no usable Qmax (0,
// negative, not a number), the largest measured magnitude: the flow axis is
// then scaled as if that were Qmax.
//
// Used in steps, as the window shows them one after the other:
//   Open(path, layout)   the heading: settings, record count, scale, title
//   StartClock(year)     the start read as a date: from here on, times
//   ReadPoints()         every record, once
// Clear() forgets the recording and gives the memory of its points back.

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/Decimation.h"
#include "analysis/Figures.h"
#include "analysis/PartThreads.h"
#include "archive/Records.h"

namespace orvik {

// The full scale of the flow axis: from -end to +end, with a grid line every
// `increment` counted from -end.
struct FlowScale {
    double end = 1.0;
    double increment = 0.2;

    bool operator==(const FlowScale&) const = default;
};

// The processors this process may run on: those of its affinity (taskset,
// start /affinity), fewer where a CPU quota of its control group (Linux) or
// job (Windows) allows less time; std::thread::hardware_concurrency() counts
// the machine's, whatever the process may use.
unsigned ProcessorsToUse();

class ChartSeries {
public:
    // A marker is plotted this far out, in multiples of the marker flow; the
    // flow axis ends a little further out, at kFlowAxisEnd.
    static constexpr double kMarkerLevel = 1.19;
    static constexpr double kFlowAxisEnd = ::orvik::kFlowAxisEnd;  // past it no value is a measurement

    // The figures read the values of the points where they are: a copy
    // would read the original's. Moving keeps both together.
    ChartSeries() = default;
    ChartSeries(const ChartSeries&) = delete;
    ChartSeries& operator=(const ChartSeries&) = delete;
    ChartSeries(ChartSeries&&) = default;
    ChartSeries& operator=(ChartSeries&&) = default;

    // Forgets the recording but keeps the memory its points, figures and
    // pyramid took: reading one again, the chart shown anew, writes into
    // memory the process already has instead of asking the system for tens
    // of megabytes that every first touch of a page then pays for (under
    // Windows most of a large reading). The memory held is what the largest
    // recording read since the last Release needed.
    void Clear();
    // Forgets the recording and gives that memory back, and ends the
    // threads kept for reading a large recording in parts.
    void Release();

    // Reads the heading of the recording at `path` (a UTF-8 file name) in
    // `headingLayout`, or, for 0, in the layout the heading shows, and counts
    // its records from the file's size. Throws FileError when the file
    // cannot be opened or is shorter than a heading. Forgets the points of
    // the recording before.
    void Open(const std::string& path, int headingLayout);

    // What Open read: the settings (HeadingLayout says the layout used) and
    // the number of whole records.
    const RecordSettings& Settings() const { return settings_; }
    std::uint64_t RecordCount() const { return recordCount_; }

    // "Расход, " and the flow unit of the records (UTF-8).
    std::string Title() const;

    // With a usable Qmax: ±kFlowAxisEnd × Qmax in steps of Qmax / 5.
    // Without one: ±1 in steps of 0.2 until the points are read; then
    // ±kFlowAxisEnd × the largest measured magnitude in steps of a fifth of
    // that (±1 again when no value is above 0).
    FlowScale Scale() const;
    bool QmaxUsable() const { return qmaxUsable_; }

    // Reads the start of the recording as a date and time in `year` (0: the
    // clock's year), as the CSV export reads it.
    // Throws ConversionError when it is none; the times below need it.
    void StartClock(int year);
    bool HasClock() const { return clock_.has_value(); }

    // The x value of a time index: its moment in milliseconds since 1970, as
    // the chart's time axis counts them and labels them in the computer's
    // local time. The meter's clock keeps no time zone, so a moment is its
    // wall-clock time read as UTC, moved by the local zone's offset from UTC
    // at the start of the recording: the labels then show the meter's
    // times, and the points stay evenly spaced and in order. Across a change
    // of the computer's zone to or from summer time during the recording,
    // the labels after the change are off by that change (an hour), while
    // the points keep their places.
    double TimeOf(std::uint64_t timeIndex) const { return startMs_ + static_cast<double>(timeIndex) * periodMs_; }
    // The full time range: from time index 0 to time index RecordCount(),
    // that is one period past the last point in layouts 1 and 2, one period
    // before the first in layout 3.
    double TimeMin() const { return TimeOf(0); }
    double TimeMax() const { return TimeOf(recordCount_); }

    // Reads every record of the recording opened before into Points(), one
    // point per record, in one pass over the file's bytes that fills the
    // figures too (no record objects, no dates, no times stored: point i is
    // at TimeOf(FirstTimeIndex + i), Points().X(i)). Throws FileError when the file cannot be read; the
    // points read before stay, and the scale is set from them all the same.
    void ReadPoints();
    const LinePoints& Points() const { return points_; }
    // The threads ReadPoints may read a large recording on, side by side
    // (0, as it starts: one for each processor the process may use,
    // ProcessorsToUse(); at most 8).
    void SetReadThreads(unsigned threads) { readThreads_ = threads; }
    // How long the last ReadPoints took, in milliseconds (for the
    // benchmarks' stage table).
    double ReadMs() const { return readMs_; }

    // The lowest and highest of any run of Points().y, for the decimation:
    // complete once ReadPoints returned or failed.
    const RangeExtremes& Extremes() const { return extremes_; }

    // The figures of the points read (point i is record i): complete once
    // ReadPoints returned or failed.
    const RecordFigures& Figures() const { return figures_; }
    // The times of the records (the clock started).
    RecordTimes Times() const { return RecordTimes{*clock_, static_cast<std::uint64_t>(settings_.FirstTimeIndex)}; }
    // The points whose time lies from `xMin` to `xMax`, both ends included:
    // [first, end) of Points().
    std::pair<std::size_t, std::size_t> PointsWithin(double xMin, double xMax) const;

    // The readout of point `index` (below Points().Size(), the clock
    // started) as the value table writes it: its time, three blanks and its
    // value with the flow unit ("14.12 10:00:00   20.50 м3/ч"), or the
    // marker's text ("14.12 10:02:00   Q>Qmax"). UTF-8.
    std::string ReadoutText(std::size_t index) const;

private:
    // A point plotted at the marker level: a marker, or a value that is not
    // finite. Kept, ascending by index, for the readout and for placing
    // once the marker flow is known.
    struct OffScale {
        std::size_t index;
        RecordClass recordClass;
        float value;
    };

    void ReadRecords();
    // Turns `count` records of `width` bytes into points y and kinds; the
    // points off the scale among them, record base + j for j, go to
    // `offScale`.
    static void ToPoints(const std::uint8_t* bytes, std::size_t width, std::size_t count, std::size_t base,
                         double limit, float* y, RecordKind* kinds, std::vector<OffScale>& offScale);
    // How many parts a recording of `records` records is read in, side by
    // side: one for each thread to be had, but none shorter than a few
    // blocks of reading.
    unsigned PartsFor(std::uint64_t records) const;
    // Reads records [0, RecordCount()) of the open recording `file` (its
    // position left as it is) in `count` parts side by side, one
    // on the calling thread and each other one on a kept thread of its own,
    // their figures joined in order; returns the records read: all, or 0
    // when any part failed (everything read is then forgotten).
    std::size_t ReadInParts(std::FILE* file, unsigned count);
    // Reads records [first, end) of `file` (first starts a block of the
    // figures; the file's position is left as it is) into the points and
    // kinds made ready for them, and sums their whole blocks as a part of
    // the figures (SumPart), through `bytes`, kept from one reading to the
    // next. Records the points off the scale in `offScale`. Returns false
    // when the file did not hold them.
    bool ReadPart(std::FILE* file, std::size_t first, std::size_t end, std::vector<std::uint8_t>& bytes,
                  std::vector<OffScale>& offScale);
    void PlaceOffScalePoints();
    // Where a point off the scale is plotted.
    float MarkerY(const OffScale& point) const;

    std::string path_;
    RecordSettings settings_;
    std::uint64_t recordCount_ = 0;
    bool qmaxUsable_ = false;
    // The flow a marker stands for: Qmax; without a usable one, the end of
    // the scale / kFlowAxisEnd once the points are read.
    double markerFlow_ = 0;
    double largest_ = 0;  // the largest measured magnitude read
    bool pointsRead_ = false;
    std::optional<RecordClock> clock_;
    double startMs_ = 0;
    double periodMs_ = 0;
    LinePoints points_;
    RangeExtremes extremes_;
    double readMs_ = 0;
    std::vector<OffScale> offScale_;
    RecordFigures figures_;
    RecordKind* keptKinds_ = nullptr;  // the figures' kinds, while ReadInParts writes them
    unsigned readThreads_ = 0;         // 0: one for each processor to use
    // The threads a large recording was read on, kept for the next reading
    // until Release.
    std::unique_ptr<PartThreads> partThreads_;
    std::vector<std::vector<std::uint8_t>> partBytes_;  // each part's bytes read
};

}  // namespace orvik
