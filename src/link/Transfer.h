#pragma once
// What the archive downloads of the meter and of the LVTK unit share: the
// request byte, the header values, blocks of bytes with their running sum,
// the gauge, and a transfer that puts back everything it touched when it
// fails.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/ByteFile.h"
#include "link/Operator.h"
#include "link/Probe.h"
#include "link/SerialLink.h"

namespace orvik::link {

inline constexpr std::uint8_t kArchiveRequest = 0x1A;

// How a download ended, for callers and tests; the operator has already been
// told through `op`.
enum class DownloadResult {
    MeterArchive,   // ArchiveFile complete; the summary window was shown
    LvtkArchive,    // both LVTK files complete
    LinkBroken,     // "Обрыв связи"
    EmptyArchive,   // "Архив пуст"
    BadFormat,      // "Неверный формат данных"
    Corrupted,      // "Считанные данные искажены"
};

// Advances the gauge one point each time the count of received bytes
// reaches a multiple of the step, never past 100.
class Progress {
public:
    Progress(Operator& op, std::uint32_t step) : op_(op), step_(step) {}
    void Count(std::uint32_t i) {
        if (step_ != 0 && i % step_ == 0 && value_ < 100) op_.SetGaugeValue(++value_);
    }

private:
    Operator& op_;
    std::uint32_t step_;
    int value_ = 0;
};

// Reads `count` bytes as an unsigned value, least significant byte first.
// Stops at the first failed read and returns false.
bool ReadHeaderValue(SerialLink& port, int count, std::uint32_t& value);

// Closes the port and clears Connected.
void EndLink(SerialLink& port, LinkState& state);

// Owns the files a transfer writes and puts back everything the transfer
// touched when it is left by a failing file operation: the port, the gauge,
// the cursor and the partial files. The FileError itself goes on to the
// general error handler.
class Transfer {
public:
    Transfer(SerialLink& port, LinkState& state, Operator& op) : port_(port), state_(state), op_(op) {
        op_.SetGaugeValue(0);
        op_.SetGaugeVisible(true);
    }
    ~Transfer() {
        if (finished_) return;
        Finish();
        writers_.clear();
        for (const auto& path : created_) {
            try {
                files::DeleteFile(path);
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    files::ByteFileWriter& Create(const std::string& path) {
        auto writer = std::make_unique<files::ByteFileWriter>(path);
        created_.push_back(path);
        writers_.push_back(std::move(writer));
        return *writers_.back();
    }
    void ShowReceiving() {
        op_.SetStatus("выполняется считывание");
        op_.SetBusyCursor(true);
        op_.Repaint();
    }
    // Closes every file, flushing it; throws when that fails.
    void CloseFiles() {
        for (auto& w : writers_) w->Close();
    }
    // The end of the transfer, whatever its outcome: port closed, gauge
    // reset and hidden, status line cleared, normal cursor.
    void Finish() {
        finished_ = true;
        EndLink(port_, state_);
        op_.SetGaugeValue(0);
        op_.SetGaugeVisible(false);
        op_.SetStatus("");
        op_.SetBusyCursor(false);
        op_.Repaint();
    }
    // After a failed transfer: the files are closed and deleted.
    void DiscardFiles() {
        writers_.clear();
        for (const auto& path : created_) files::DeleteFile(path);
        created_.clear();
    }

private:
    SerialLink& port_;
    LinkState& state_;
    Operator& op_;
    std::vector<std::string> created_;
    std::vector<std::unique_ptr<files::ByteFileWriter>> writers_;
    bool finished_ = false;
};

// Ends the link and tells the operator why a download did not start:
// LinkBroken, EmptyArchive or BadFormat.
DownloadResult RefuseDownload(SerialLink& port, LinkState& state, Operator& op, DownloadResult result);

// After a failed transfer: deletes its files and tells the operator.
DownloadResult ReportTransferFailure(Transfer& transfer, bool readFailed, Operator& op);

// Receives bytes first..last (counted over the whole transfer) into `out`,
// adding them to `sum`; with `out` null the last byte is the checksum and is
// neither stored nor added. Returns false at the first failed read.
bool ReceiveBlock(SerialLink& port, Progress& progress, std::uint32_t first, std::uint32_t last,
                  files::ByteFileWriter* out, std::uint32_t storedLast, std::uint8_t& sum);

}  // namespace orvik::link
