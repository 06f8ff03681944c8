#pragma once
// An operator that records what a device operation reported: the status
// line's stages (as the window words them), the gauge, the bytes received,
// the cursor; and that stops the operation on request. Conclude tells a
// download's result as the main window does (message box, status line, the
// summary window), so tests see the whole of what the operator is shown.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operation/Operator.h"
#include "operation/Transfer.h"
#include "support/Bytes.h"
#include "words/OperationWords.h"

namespace orvik::test {

struct Box {
    enum Kind { Error, Confirmation } kind;
    std::string text;
    bool operator==(const Box&) const = default;
};

// `Base` is the operator interface recorded: link::Operator, or one that
// extends it (RecordingUploadOperator.h).
template <class Base>
class BasicRecordingOperator : public Base {
public:
    std::vector<std::string> statuses;  // every status text set, in order
    std::vector<int> gaugeValues;       // every gauge value set, in order
    std::vector<bool> gaugeShown;       // every visibility change, in order
    std::vector<Box> boxes;
    int summaries = 0;
    bool busy = false;
    bool gaugeVisible = false;
    std::string status;
    // Every busy line the scan reported, in order.
    std::vector<link::BusyLine> busyLines;
    // Every bytes report (done), and the total of the last one.
    std::vector<std::uint64_t> bytesDone;
    std::uint64_t bytesTotal = 0;
    // What ArchiveFile held when the summary window was asked for.
    Bytes archiveAtSummary;
    std::string archivePath;

    // The operator's stop: at once, or once this many bytes were reported.
    bool stop = false;
    std::optional<std::uint64_t> stopAfterBytes;
    mutable int stopQueries = 0;

    void ShowStep(link::Step step) override { SetStatus(words::StepText(step)); }
    void ShowBusyLine(const link::BusyLine& line) override {
        busyLines.push_back(line);
        SetStatus(words::BusyLineText(line));
    }
    void SetGaugeVisible(bool visible) override {
        gaugeVisible = visible;
        gaugeShown.push_back(visible);
    }
    void SetGaugeValue(int value) override { gaugeValues.push_back(value); }
    void ReportBytes(std::uint64_t done, std::uint64_t total) override {
        bytesDone.push_back(done);
        bytesTotal = total;
    }
    void SetBusyCursor(bool b) override { busy = b; }
    bool StopRequested() const override {
        ++stopQueries;
        return stop || (stopAfterBytes && !bytesDone.empty() && bytesDone.back() >= *stopAfterBytes);
    }

    void SetStatus(const std::string& text) {
        status = text;
        statuses.push_back(text);
    }
    // What the window shows after the operation, in its order.
    void Tell(const words::Telling& telling) {
        if (telling.box != words::Telling::None)
            boxes.push_back({telling.box == words::Telling::Error ? Box::Error : Box::Confirmation, telling.boxText});
        if (telling.status) SetStatus(*telling.status);
    }
    link::DownloadResult Conclude(link::DownloadResult result) {
        Tell(words::DownloadTelling(result));
        if (result == link::DownloadResult::MeterArchive) {
            ++summaries;
            if (!archivePath.empty()) archiveAtSummary = ReadBytes(archivePath);
        }
        return result;
    }
};

using RecordingOperator = BasicRecordingOperator<link::Operator>;

}  // namespace orvik::test
