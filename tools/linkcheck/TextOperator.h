#pragma once
// Line output of orvik-linkcheck: one fact a line, "key<TAB>value", UTF-8,
// written straight to standard output as bytes (no code page or line-end
// conversion on Windows), and an Operator that prints every call it gets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "operation/Operator.h"
#include "operation/Transfer.h"
#include "words/OperationWords.h"

namespace orvik::linkcheck {

// Switches standard output to plain bytes; call once before any output.
void SetUpOutput();
// Prints "key<TAB>value" (or "key" alone when value is empty) and a line
// feed, and flushes, so that a run cut short still shows what happened.
void PrintLine(std::string_view key, std::string_view value = {});
void PrintLine(std::string_view key, long long value);
// The system's error number of the first line that could not be written to
// standard output; 0 while every line was.
int OutputError();

// The main window's side of the link operations, as text:
//   status<TAB>TEXT               the status line (TEXT empty: cleared)
//   gauge-visible<TAB>0|1         the gauge was hidden or shown
//   gauge<TAB>N                   the gauge was set to N
//   busy<TAB>0|1                  the normal or the hourglass cursor
// and what the window shows when the operation has ended (Conclude, Tell):
//   box<TAB>error|confirmation<TAB>TEXT
//   status<TAB>TEXT
//   summary<TAB>SIZE              the summary window would open now, on an
//                                 ArchiveFile of SIZE bytes
// The bytes received are not printed (they come every 512 bytes); the
// operation is stopped, as the operator stops it, once stopAfter bytes came.
class TextOperator final : public link::Operator {
public:
    explicit TextOperator(std::string archiveFile) : archiveFile_(std::move(archiveFile)) {}

    void ShowStep(link::Step step) override;
    // A busy line's status, printed when its text changes.
    void ShowBusyLine(const link::BusyLine& busy) override;
    void SetGaugeVisible(bool visible) override;
    void SetGaugeValue(int value) override;
    void ReportBytes(std::uint64_t done, std::uint64_t) override { done_ = done; }
    void SetBusyCursor(bool busy) override;
    bool StopRequested() const override { return stopAfter && done_ >= *stopAfter; }

    // What the window shows after a download.
    void Conclude(link::DownloadResult result);

    std::optional<std::uint64_t> stopAfter;

private:
    std::string archiveFile_;
    std::uint64_t done_ = 0;
    std::string busyText_;  // the last busy line's text printed
};

// A box and the status line after an operation, as the window shows them.
void Tell(const words::Telling& telling);

}  // namespace orvik::linkcheck
