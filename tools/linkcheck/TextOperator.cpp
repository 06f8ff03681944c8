#include "TextOperator.h"

#include <cstdio>

#include "files/ByteFile.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace orvik::linkcheck {

void SetUpOutput() {
#ifdef _WIN32
    // Text mode would turn every "\n" into "\r\n"; the texts are UTF-8
    // already and go out as they are. A console shows them as UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
#endif
}

void PrintLine(std::string_view key, std::string_view value) {
    std::string line(key);
    if (!value.empty()) {
        line += '\t';
        line += value;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void PrintLine(std::string_view key, long long value) { PrintLine(key, std::to_string(value)); }

void TextOperator::ShowStep(link::Step step) { PrintLine("status", words::StepText(step)); }

void TextOperator::ShowBusyLine(const link::BusyLine& busy) {
    std::string text = words::BusyLineText(busy);
    if (text == busyText_) return;
    busyText_ = std::move(text);
    PrintLine("status", busyText_);
}

void TextOperator::SetGaugeVisible(bool visible) { PrintLine("gauge-visible", visible ? 1 : 0); }

void TextOperator::SetGaugeValue(int value) { PrintLine("gauge", value); }

void TextOperator::SetBusyCursor(bool busy) { PrintLine("busy", busy ? 1 : 0); }

void Tell(const words::Telling& telling) {
    if (telling.box != words::Telling::None)
        PrintLine("box", (telling.box == words::Telling::Error ? "error\t" : "confirmation\t") + telling.boxText);
    if (telling.status) PrintLine("status", *telling.status);
}

void TextOperator::Conclude(link::DownloadResult result) {
    Tell(words::DownloadTelling(result));
    if (result != link::DownloadResult::MeterArchive) return;
    // The size alone; the file stays for whoever checks its bytes.
    const auto file = files::ReadSmallFile(archiveFile_, 0);
    PrintLine("summary", file ? static_cast<long long>(file->size) : -1);
}

}  // namespace orvik::linkcheck
