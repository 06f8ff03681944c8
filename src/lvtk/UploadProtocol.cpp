#include "lvtk/UploadProtocol.h"

#include <array>

#include "files/ByteFile.h"

namespace orvik::lvtk {

link::ScanResult ScanForUnit(link::SerialLink& port, link::LinkState& state, const files::WorkingFiles& files,
                             const link::Operator& op) {
    static constexpr std::array<std::uint8_t, 1> kAccepted{link::kAnswerLvtk};
    link::LoadPortFile(files, state);
    state.SpeedIndex = kUploadSpeedIndex;
    state.Connected = false;
    state.PortName.clear();
    const std::uint8_t firstPort = state.PortNumber;
    for (const link::ScanStop& stop : link::ScanOrder(state.Chosen, firstPort)) {
        if (op.StopRequested()) return link::ScanResult::Stopped;
        link::MoveTo(state, stop);
        link::ProbePort(port, state, link::SpeedOf(state.SpeedIndex), kAccepted);
        if (state.Connected) {
            // PortFile holds the numbered ports only.
            if (state.PortName.empty()) link::SavePortFile(files, state);
            else state.Chosen.speedIndex = state.SpeedIndex;
            return link::ScanResult::Connected;
        }
        port.ClosePort();  // opened but silent, or another answer
    }
    // Where the numbered ports were tried, PortNumber has gone round them
    // all once, back to where it began.
    state.PortNumber = firstPort;
    state.PortName.clear();
    if (state.Chosen.name.empty() || !state.Chosen.only) files::DeleteFile(files.PortFile());
    return link::ScanResult::NoConnection;
}

bool ReadSlotList(link::SerialLink& port, Slots& slots) {
    port.PurgeInput();
    port.WriteByte(kSlotListRequest);  // the reads that follow decide
    for (std::size_t k = 0; k < 2 * kSlotCount; ++k) {
        port.ReadByte();
        if (port.LinkStatus != link::status::Ok) return false;
        std::uint16_t& slot = slots[k / 2];
        if (k % 2 == 0) slot = static_cast<std::uint16_t>((slot & 0xFF00u) | port.RxByte);
        else slot = static_cast<std::uint16_t>((slot & 0x00FFu) | (port.RxByte << 8));
    }
    return true;
}

void SealFrame(Frame& frame, std::uint8_t position) {
    frame[0] = position;
    const std::uint16_t crc = CrcOf(std::span<const std::uint8_t>(frame.data(), kFrameSize - 2));
    frame[kFrameSize - 2] = static_cast<std::uint8_t>(crc & 0xFFu);
    frame[kFrameSize - 1] = static_cast<std::uint8_t>(crc >> 8);
}

WriteOutcome SendFrame(link::SerialLink& port, const Frame& frame) {
    port.WriteByte(kWriteRequest);
    port.ReadByte();
    if (port.LinkStatus != link::status::Ok || port.RxByte != kUnitReady) return WriteOutcome::NotReady;
    for (const std::uint8_t b : frame) {
        port.WriteByte(b);
        if (port.LinkStatus != link::status::Ok) return WriteOutcome::WriteFailed;
    }
    port.ReadByte();
    if (port.LinkStatus != link::status::Ok) return WriteOutcome::NoAnswer;
    return port.RxByte == kTableStored ? WriteOutcome::Stored : WriteOutcome::Damaged;
}

}  // namespace orvik::lvtk
