#include "link/Probe.h"

#include <algorithm>
#include <array>

#include "files/ByteFile.h"

namespace orvik::link {

std::uint32_t SpeedOf(std::uint8_t speedIndex) {
    switch (speedIndex) {
        case 1: return 9600;
        case 3: return 115200;
        default: return 19200;
    }
}

void LoadPortFile(const files::WorkingFiles& files, LinkState& state) {
    const std::string path = files.PortFile();
    const auto file = files::ReadSmallFile(path, 2);
    if (!file) return;
    if (file->size != 2) {
        files::DeleteFile(path);
        return;
    }
    const std::uint8_t port = file->bytes[0];
    const std::uint8_t speed = file->bytes[1];
    if (port < 1 || port > kPortCount || speed < 1 || speed > 3) {
        files::DeleteFile(path);
        return;
    }
    state.PortNumber = port;
    state.SpeedIndex = speed;
}

void SavePortFile(const files::WorkingFiles& files, const LinkState& state) {
    files::ByteFileWriter out(files.PortFile());
    out.Write(state.PortNumber);
    out.Write(state.SpeedIndex);
    out.Close();
}

void ProbePort(SerialLink& port, LinkState& state, std::uint32_t baud, std::span<const std::uint8_t> accepted) {
    port.OpenPort(state.PortNumber, baud, kDataBits8, kOneStopBit, kNoParity);
    if (port.LinkStatus != status::Ok) {
        // Codes 2..5 leave the port open; the try ends without it.
        port.ClosePort();
        return;
    }
    port.PurgeInput();
    port.SetReadTimeout(kProbeReadTimeoutMs);
    port.WriteByte(kProbeByte);  // the read that follows decides
    port.ReadByte();
    state.Connected = port.LinkStatus == status::Ok &&
                      std::find(accepted.begin(), accepted.end(), port.RxByte) != accepted.end();
}

ScanResult ScanPorts(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op) {
    static constexpr std::array<std::uint8_t, 3> kAccepted{kAnswerLvtk, kAnswerMeterWide, kAnswerMeterNarrow};

    op.ShowStep(Step::Checking);
    LoadPortFile(files, state);
    state.LvtkAnswered = false;
    state.Connected = false;

    for (int p = 0; p < kPortCount && !state.Connected; ++p) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (op.StopRequested()) return ScanResult::Stopped;
            ProbePort(port, state, SpeedOf(state.SpeedIndex), kAccepted);
            if (!port.IsOpen()) break;  // the port did not open: no further try here
            if (state.Connected) {
                try {
                    SavePortFile(files, state);
                } catch (...) {
                    port.ClosePort();
                    state.Connected = false;
                    throw;
                }
                if (port.RxByte == kAnswerLvtk) state.LvtkAnswered = true;
                else state.WideAddresses = port.RxByte == kAnswerMeterWide;
                break;
            }
            state.SpeedIndex = static_cast<std::uint8_t>(state.SpeedIndex % 3 + 1);
            port.ClosePort();
        }
        if (!state.Connected) state.PortNumber = static_cast<std::uint8_t>(state.PortNumber % kPortCount + 1);
    }

    if (state.Connected) {
        op.ShowStep(Step::Connected);
        return ScanResult::Connected;
    }
    op.ShowStep(Step::NoConnection);
    files::DeleteFile(files.PortFile());
    return ScanResult::NoConnection;
}

}  // namespace orvik::link
