#pragma once
// Line output of orvik-linkcheck: one fact a line, "key<TAB>value", UTF-8,
// written straight to standard output as bytes (no code page or line-end
// conversion on Windows), and an Operator that prints every call it gets.

#include <string>
#include <string_view>

#include "link/Operator.h"

namespace orvik::linkcheck {

// Switches standard output to plain bytes; call once before any output.
void SetUpOutput();
// Prints "key<TAB>value" (or "key" alone when value is empty) and a line
// feed, and flushes, so that a run cut short still shows what happened.
void PrintLine(std::string_view key, std::string_view value = {});
void PrintLine(std::string_view key, long long value);

// The main window's side of the link operations, as text:
//   status<TAB>TEXT               the status line (TEXT empty: cleared)
//   repaint                       the main window was repainted
//   gauge-visible<TAB>0|1         the gauge was hidden or shown
//   gauge<TAB>N                   the gauge was set to N
//   busy<TAB>0|1                  the normal or the hourglass cursor
//   box<TAB>error|confirmation<TAB>TEXT
//   summary<TAB>SIZE              the summary window would open now, on an
//                                 ArchiveFile of SIZE bytes
class TextOperator final : public link::Operator {
public:
    explicit TextOperator(std::string archiveFile) : archiveFile_(std::move(archiveFile)) {}

    void SetStatus(const std::string& text) override;
    void Repaint() override;
    void SetGaugeVisible(bool visible) override;
    void SetGaugeValue(int value) override;
    void SetBusyCursor(bool busy) override;
    void ErrorBox(const std::string& text) override;
    void ConfirmBox(const std::string& text) override;
    void ShowArchiveSummary() override;

private:
    std::string archiveFile_;
};

}  // namespace orvik::linkcheck
