#pragma once
// What the archive downloads of the meter and of the LVTK unit share: the
// request byte, the header values, blocks of bytes with their running sum,
// the gauge and the bytes received, the operator's stop, and a transfer that
// puts back everything it touched when it fails or is stopped.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/ByteFile.h"
#include "operation/Operator.h"
#include "operation/Probe.h"
#include "serial/SerialLink.h"

namespace orvik::link {

inline constexpr std::uint8_t kArchiveRequest = 0x1A;

// How a download ended. The operation has told the operator nothing of it:
// the caller words it, keeps what came, and shows what follows.
enum class DownloadResult {
    MeterArchive,  // ArchiveFile is complete
    LvtkArchive,   // both LVTK files are complete
    LinkBroken,    // a read brought no byte, before or during the transfer
    EmptyArchive,  // the length said the archive holds nothing
    BadFormat,     // the length was below the meter's directory
    Corrupted,     // the checksum did not match
    Stopped,       // the operator stopped it; no file is left
};

// Advances the gauge one point each time the count of received bytes
// reaches a multiple of the step, never past 100, and reports the bytes
// received at each point and every kBytesReportStep bytes. Counted bytes
// ascend; between two of those moments a count is one comparison, since it
// runs once a byte.
class Progress {
public:
    Progress(Operator& op, std::uint32_t step, std::uint32_t total) : op_(op), step_(step), total_(total) { Plan(0); }
    void Count(std::uint32_t i) {
        if (i >= next_) Advance(i);
    }
    bool StopRequested() const { return op_.StopRequested(); }

private:
    void Advance(std::uint32_t i) {
        if (GaugeAhead() && i % step_ == 0) {
            op_.SetGaugeValue(++value_);
            op_.ReportBytes(i, total_);
        } else if (i % kBytesReportStep == 0) {
            op_.ReportBytes(i, total_);
        }
        Plan(i);
    }
    bool GaugeAhead() const { return step_ != 0 && value_ < 100; }
    // The first count after `i` at which a gauge point or a byte report
    // falls due.
    void Plan(std::uint32_t i) {
        std::uint64_t next = (std::uint64_t{i} / kBytesReportStep + 1) * kBytesReportStep;
        if (GaugeAhead()) next = std::min(next, (std::uint64_t{i} / step_ + 1) * step_);
        next_ = next > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(next);
    }

    Operator& op_;
    std::uint32_t step_;
    std::uint32_t total_;
    int value_ = 0;
    std::uint32_t next_ = 0;
};

// Reads `count` bytes as an unsigned value, least significant byte first.
// Stops at the first failed read and returns false.
bool ReadHeaderValue(SerialLink& port, int count, std::uint32_t& value);

// Closes the port and clears Connected.
void EndLink(SerialLink& port, LinkState& state);
// A download that ends before its transfer: the link ended, `result` returned.
inline DownloadResult EndBeforeTransfer(SerialLink& port, LinkState& state, DownloadResult result) {
    EndLink(port, state);
    return result;
}

// How a block of bytes ended.
enum class BlockEnd { Received, ReadFailed, Stopped };

// Owns the files a transfer writes and puts back everything the transfer
// touched when it is left by a failing file operation: the port, the gauge,
// the cursor and the partial files. The FileError itself goes on to the
// general error handler.
class Transfer {
public:
    Transfer(SerialLink& port, LinkState& state, Operator& op, std::uint32_t total)
        : port_(port), state_(state), op_(op), total_(total), started_(SteadyClock::now()) {
        op_.SetGaugeValue(0);
        op_.SetGaugeVisible(true);
        op_.ReportBytes(0, total);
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
        op_.ShowStep(Step::Receiving);
        op_.SetBusyCursor(true);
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
        op_.ShowStep(Step::Cleared);
        op_.SetBusyCursor(false);
    }
    // A transfer left before its end, with `received` of its bytes (the
    // checksum counted) read: the instrument goes on sending the rest, so
    // the link state keeps what is still to come. After a stop the rest
    // follows at once; after a failed read it is kept only when the line
    // is heard to go on talking (one more read with the 1 s time-out): a
    // cut cable or a meter switched off says nothing more.
    void NoteUnfinished(BlockEnd end, std::uint32_t received);
    // After a failed or stopped transfer: the files are closed and deleted.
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
    std::uint32_t total_;  // bytes after the header, the checksum not counted
    SteadyClock::time_point started_;
};

// Receives bytes first..last (counted over the whole transfer) into `out`,
// adding them to `sum`; with `out` null the last byte is the checksum and is
// neither stored nor added. Ends at the first failed read, or before the
// next read once the operator has asked to stop. `received` is then the
// count of the last byte received over the whole transfer.
BlockEnd ReceiveBlock(SerialLink& port, Progress& progress, std::uint32_t first, std::uint32_t last,
                      files::ByteFileWriter* out, std::uint32_t storedLast, std::uint8_t& sum, std::uint32_t& received);

// The end of a transfer whose blocks have all been read (`end` Received)
// or that ended early with `received` bytes: the files are closed when the
// checksum matches, what the instrument still sends noted
// (Transfer::NoteUnfinished), the transfer finished, and the files of a
// failed one deleted. Returns `success` or the failure.
DownloadResult EndTransfer(Transfer& transfer, BlockEnd end, bool sumMatches, DownloadResult success,
                           std::uint32_t received);

}  // namespace orvik::link
