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

void TextOperator::SetStatus(const std::string& text) { PrintLine("status", text); }

void TextOperator::Repaint() { PrintLine("repaint"); }

void TextOperator::SetGaugeVisible(bool visible) { PrintLine("gauge-visible", visible ? 1 : 0); }

void TextOperator::SetGaugeValue(int value) { PrintLine("gauge", value); }

void TextOperator::SetBusyCursor(bool busy) { PrintLine("busy", busy ? 1 : 0); }

void TextOperator::ErrorBox(const std::string& text) { PrintLine("box", "error\t" + text); }

void TextOperator::ConfirmBox(const std::string& text) { PrintLine("box", "confirmation\t" + text); }

void TextOperator::ShowArchiveSummary() {
    // The size alone; the file stays for whoever checks its bytes.
    const auto file = files::ReadSmallFile(archiveFile_, 0);
    PrintLine("summary", file ? static_cast<long long>(file->size) : -1);
}

}  // namespace orvik::linkcheck
