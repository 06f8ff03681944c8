#include "operation/Transfer.h"

#include <algorithm>
#include <chrono>

namespace orvik::link {

bool ReadHeaderValue(SerialLink& port, int count, std::uint32_t& value) {
    value = 0;
    for (int k = 0; k < count; ++k) {
        port.ReadByte();
        if (port.LinkStatus != status::Ok) return false;
        value |= static_cast<std::uint32_t>(port.RxByte) << (8 * k);
    }
    return true;
}

void EndLink(SerialLink& port, LinkState& state) {
    port.ClosePort();
    state.Connected = false;
}

BlockEnd ReceiveBlock(SerialLink& port, Progress& progress, std::uint32_t first, std::uint32_t last,
                      files::ByteFileWriter* out, std::uint32_t storedLast, std::uint8_t& sum,
                      std::uint32_t& received) {
    // The bytes go to the file a piece at a time, as the file's own buffer
    // would take them: one call a byte costs more than the rest of the loop.
    // A transfer that fails or is stopped deletes its files, so the bytes
    // still held then need not be written.
    std::uint8_t piece[4096];
    std::size_t held = 0;
    for (std::uint32_t i = first; i <= last; ++i) {
        const auto endAt = [&](BlockEnd end) {
            received = i - 1;
            return end;
        };
        if (progress.StopRequested()) return endAt(BlockEnd::Stopped);
        port.ReadByte();
        if (port.LinkStatus != status::Ok) return endAt(BlockEnd::ReadFailed);
        if (i <= storedLast) {
            piece[held++] = port.RxByte;
            sum = static_cast<std::uint8_t>(sum + port.RxByte);
            if (held == sizeof piece) {
                out->Write(piece, held);
                held = 0;
            }
        }
        progress.Count(i);
    }
    if (held != 0) out->Write(piece, held);
    received = last;
    return BlockEnd::Received;
}

void Transfer::NoteUnfinished(BlockEnd end, std::uint32_t received) {
    double pace = LinePace(SpeedOf(state_.SpeedIndex));
    if (end == BlockEnd::ReadFailed) {
        port_.ReadByte();
        if (port_.LinkStatus != status::Ok) return;
        ++received;
    } else {
        // An instrument that sends with gaps is slower than its line; the
        // pace so far tells, once it has run for a while.
        const double elapsed = std::chrono::duration<double>(SteadyClock::now() - started_).count();
        if (elapsed >= 2.0 && received > 0) pace = std::min(pace, received / elapsed);
    }
    const std::uint64_t all = std::uint64_t{total_} + 1;
    if (received >= all) return;
    state_.Unfinished = UnfinishedAnswer{state_.PortNumber, all - received, pace, SteadyClock::now(), state_.PortName};
}

DownloadResult EndTransfer(Transfer& transfer, BlockEnd end, bool sumMatches, DownloadResult success,
                           std::uint32_t received) {
    const bool good = end == BlockEnd::Received && sumMatches;
    if (good) transfer.CloseFiles();
    if (end != BlockEnd::Received) transfer.NoteUnfinished(end, received);
    transfer.Finish();
    if (good) return success;
    transfer.DiscardFiles();
    switch (end) {
        case BlockEnd::ReadFailed: return DownloadResult::LinkBroken;
        case BlockEnd::Stopped: return DownloadResult::Stopped;
        case BlockEnd::Received: break;
    }
    return DownloadResult::Corrupted;
}

}  // namespace orvik::link
