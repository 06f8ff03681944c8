// Feeds arbitrary bytes to the reading of a propeller table file: the file
// is written as the operator's choice and loaded into an upload frame.
// Besides the sanitizers' findings, broken invariants abort.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lvtk/TableFile.h"
#include "lvtk/UploadOperator.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

class FileChoice final : public orvik::lvtk::UploadOperator {
public:
    explicit FileChoice(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> ChooseTableFile() override { return path_; }
    orvik::lvtk::Reply Ask(orvik::lvtk::Question, std::uint16_t) override { return orvik::lvtk::Reply::No; }
    void HideSlots() override {}
    void ShowStep(orvik::link::Step) override {}
    void ShowBusyLine(const orvik::link::BusyLine&) override {}
    void SetGaugeVisible(bool) override {}
    void SetGaugeValue(int) override {}
    void ReportBytes(std::uint64_t, std::uint64_t) override {}
    void SetBusyCursor(bool) override {}
    bool StopRequested() const override { return false; }

private:
    std::string path_;
};

const std::string& ScratchFile() {
    static const std::string path = "/tmp/orvik-fuzz-table-" + std::to_string(::getpid()) + ".tbl";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    FileChoice op(ScratchFile());
    orvik::lvtk::Frame frame{};
    frame.fill(0xEE);
    std::string ioError;
    const orvik::lvtk::TableLoad load = orvik::lvtk::LoadTableFile(op, frame, ioError);
    Require(frame[0] == 0xEE);  // the position byte is never the file's
    switch (load) {
        case orvik::lvtk::TableLoad::Loaded: {
            Require(size == orvik::lvtk::kTableFileSize && ioError.empty());
            const auto image = orvik::lvtk::TableImage(frame);
            for (std::size_t i = 0; i < size; ++i) Require(image[i] == data[i]);
            const std::uint16_t crc = orvik::lvtk::CrcOf(image.first(orvik::lvtk::kTableFileSize - 2));
            Require(image[38] == (crc & 0xFFu) && image[39] == (crc >> 8));
            Require(orvik::lvtk::PropellerNumber(frame) == (data[0] | (data[1] << 8)));
            break;
        }
        case orvik::lvtk::TableLoad::WrongLength:
            Require(size != orvik::lvtk::kTableFileSize && ioError.empty());
            break;
        case orvik::lvtk::TableLoad::ChecksumMismatch:
            Require(size == orvik::lvtk::kTableFileSize && ioError.empty());
            break;
        case orvik::lvtk::TableLoad::Cancelled:
        case orvik::lvtk::TableLoad::IoFailure: Require(false);
    }
    return 0;
}
