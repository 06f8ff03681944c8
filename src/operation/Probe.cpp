#include "operation/Probe.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "files/ByteFile.h"
#include "serial/PortNames.h"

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

bool OnCurrentLine(const UnfinishedAnswer& rest, const LinkState& state) {
    if (!rest.portName.empty() || !state.PortName.empty()) return SamePortName(rest.portName, state.PortName);
    return rest.port == state.PortNumber;
}

std::vector<ScanStop> ScanOrder(const ChosenPort& chosen, std::uint8_t first) {
    std::vector<ScanStop> stops;
    std::optional<std::uint8_t> chosenNumber;
    if (!chosen.name.empty()) {
        chosenNumber = NumberOfPortName(chosen.name);
        stops.push_back(chosenNumber ? ScanStop{*chosenNumber, {}} : ScanStop{0, chosen.name});
        if (chosen.only) return stops;
    }
    // From `first` up to the last, then from 1.
    for (int k = 0; k < kPortCount; ++k) {
        const auto p = static_cast<std::uint8_t>((first - 1 + k) % kPortCount + 1);
        if (p != chosenNumber) stops.push_back({p, {}});
    }
    return stops;
}

void MoveTo(LinkState& state, const ScanStop& stop) {
    if (stop.number != 0) {
        state.PortNumber = stop.number;
        state.PortName.clear();
    } else {
        state.PortName = stop.name;
    }
}

namespace {

constexpr std::array<std::uint8_t, 3> kScanAnswers{kAnswerLvtk, kAnswerMeterWide, kAnswerMeterNarrow};

// The speed index the tries at `stop` begin with: the scan's own, or for a
// port known by its name the one it last answered at.
std::uint8_t FirstSpeedAt(const LinkState& state, const ScanStop& stop, std::uint8_t scanSpeed) {
    const std::uint8_t known = state.Chosen.speedIndex;
    return stop.number == 0 && known >= 1 && known <= 3 ? known : scanSpeed;
}

// A line found silent carries no rest of an answer any more.
void ForgetUnfinished(LinkState& state) {
    if (state.Unfinished && OnCurrentLine(*state.Unfinished, state)) state.Unfinished.reset();
}

// Waiting, port open, for a busy line to fall silent: no byte for longer
// than the probe's time-out. What comes is discarded. The time left is told
// where the rest of the answer on this line is known.
class QuietWait {
public:
    enum class End { Silent, GaveUp, Stopped };

    QuietWait(const LinkState& state, SteadyClock::time_point now)
        : port_(state.PortNumber), portName_(state.PortName), nextReport_(now) {
        const auto& rest = state.Unfinished;
        if (rest && OnCurrentLine(*rest, state) && rest->End() > now) {
            expected_ = *rest;
            deadline_ = rest->End() + std::max<SteadyClock::duration>(kBusyMargin, rest->Duration() / 5);
        } else {
            deadline_ = now + kUnknownBusyLimit;
        }
    }

    End UntilSilent(SerialLink& port, Operator& op) {
        port.SetReadTimeout(kQuietSliceMs);
        auto lastByte = SteadyClock::now();
        for (;;) {
            const auto now = SteadyClock::now();
            if (op.StopRequested()) return End::Stopped;
            if (now >= deadline_) return End::GaveUp;
            if (now >= nextReport_) {
                op.ShowBusyLine(Report(now));
                nextReport_ = now + std::chrono::seconds(1);
            }
            port.ReadByte();
            if (port.LinkStatus == status::Ok) {
                lastByte = SteadyClock::now();
                continue;
            }
            // A read that fails outright has nothing more to hear on this line.
            if (port.LinkStatus != status::InUseOrNoByte ||
                SteadyClock::now() - lastByte > std::chrono::milliseconds(kProbeReadTimeoutMs))
                break;
        }
        port.SetReadTimeout(kProbeReadTimeoutMs);
        return End::Silent;
    }

private:
    BusyLine Report(SteadyClock::time_point now) const {
        BusyLine busy{BusyLine::Waiting, port_, std::nullopt, portName_};
        if (expected_) {
            if (const std::uint64_t left = expected_->SecondsLeft(now); left > 0) busy.secondsLeft = left;
        }
        return busy;
    }

    std::uint8_t port_;
    std::string portName_;
    std::optional<UnfinishedAnswer> expected_;
    SteadyClock::time_point deadline_;
    SteadyClock::time_point nextReport_;
};

// How the tries at one port ended.
enum class PortEnd { Connected, Nothing, Busy, Stopped };

// At most three tries at the link's port, from SpeedIndex on. A busy line is put
// aside at once when there is no `wait`; with one, the scan waits for the
// line to fall silent and makes the same try again. A line put aside, or
// one that stayed busy, leaves SpeedIndex as it was at the first try, as
// three silent tries do.
PortEnd TryPort(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op, QuietWait* wait) {
    const std::uint8_t speedAtStart = state.SpeedIndex;
    for (int attempt = 0; attempt < 3;) {
        if (op.StopRequested()) return PortEnd::Stopped;
        const ProbeOutcome outcome = ProbePort(port, state, SpeedOf(state.SpeedIndex), kScanAnswers);
        if (outcome == ProbeOutcome::NotOpened) return PortEnd::Nothing;  // no further try here, no speed advance
        if (outcome == ProbeOutcome::Busy) {
            const QuietWait::End end = wait != nullptr ? wait->UntilSilent(port, op) : QuietWait::End::GaveUp;
            port.ClosePort();
            if (end == QuietWait::End::Silent) {
                ForgetUnfinished(state);
                continue;  // the same try, on a silent line
            }
            state.SpeedIndex = speedAtStart;
            return end == QuietWait::End::Stopped ? PortEnd::Stopped : PortEnd::Busy;
        }
        if (state.Connected) {
            // PortFile holds the numbered ports only; a port known by its
            // name keeps its speed beside its name.
            if (!state.PortName.empty()) {
                state.Chosen.speedIndex = state.SpeedIndex;
            } else {
                try {
                    SavePortFile(files, state);
                } catch (...) {
                    port.ClosePort();
                    state.Connected = false;
                    throw;
                }
            }
            if (port.RxByte == kAnswerLvtk) state.LvtkAnswered = true;
            else state.WideAddresses = port.RxByte == kAnswerMeterWide;
            ForgetUnfinished(state);
            return PortEnd::Connected;
        }
        if (outcome == ProbeOutcome::Silent) ForgetUnfinished(state);
        state.SpeedIndex = static_cast<std::uint8_t>(state.SpeedIndex % 3 + 1);
        port.ClosePort();
        ++attempt;
    }
    return PortEnd::Nothing;
}

// A byte that follows the first within kAfterAnswerMs: the line is busy.
// The probe's time-out is set again afterwards; RxByte keeps the first byte
// when nothing followed.
bool AnotherByteFollows(SerialLink& port) {
    port.SetReadTimeout(kAfterAnswerMs);
    port.ReadByte();
    const bool more = port.LinkStatus == status::Ok;
    port.SetReadTimeout(kProbeReadTimeoutMs);
    return more;
}

}  // namespace

ProbeOutcome ProbePort(SerialLink& port, LinkState& state, std::uint32_t baud, std::span<const std::uint8_t> accepted) {
    if (state.PortName.empty()) port.OpenPort(state.PortNumber, baud, kDataBits8, kOneStopBit, kNoParity);
    else port.OpenNamedPort(state.PortName, baud, kDataBits8, kOneStopBit, kNoParity);
    if (port.LinkStatus != status::Ok) {
        // Codes 2..5 leave the port open; the try ends without it.
        port.ClosePort();
        return ProbeOutcome::NotOpened;
    }
    port.PurgeInput();
    port.SetReadTimeout(kProbeReadTimeoutMs);
    port.WriteByte(kProbeByte);  // the read that follows decides
    port.ReadByte();
    state.Connected = false;
    if (port.LinkStatus != status::Ok) return ProbeOutcome::Silent;
    // Bytes that came before the probe byte, or instead of its answer: the
    // line goes on talking. Such a byte is no answer, whatever its value.
    if (AnotherByteFollows(port)) return ProbeOutcome::Busy;
    state.Connected = std::find(accepted.begin(), accepted.end(), port.RxByte) != accepted.end();
    return ProbeOutcome::Answered;
}

ScanResult ScanPorts(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op) {
    op.ShowStep(Step::Checking);
    LoadPortFile(files, state);
    state.LvtkAnswered = false;
    state.Connected = false;
    state.PortName.clear();
    const std::uint8_t firstPort = state.PortNumber;
    const std::uint8_t firstSpeed = state.SpeedIndex;
    const auto connected = [&op] {
        op.ShowStep(Step::Connected);
        return ScanResult::Connected;
    };
    const auto moveTo = [&](const ScanStop& stop) {
        MoveTo(state, stop);
        state.SpeedIndex = FirstSpeedAt(state, stop, firstSpeed);
    };

    // Every port once, as over silent lines; busy ones are put aside.
    std::vector<ScanStop> busy;
    for (const ScanStop& stop : ScanOrder(state.Chosen, firstPort)) {
        moveTo(stop);
        switch (TryPort(port, state, files, op, nullptr)) {
            case PortEnd::Connected: return connected();
            case PortEnd::Stopped: return ScanResult::Stopped;
            case PortEnd::Busy: busy.push_back(stop); break;
            case PortEnd::Nothing: break;
        }
    }
    // No silent line answered: each busy one is waited for, then tried.
    std::optional<ScanStop> stayedBusy;
    for (const ScanStop& stop : busy) {
        moveTo(stop);
        QuietWait wait(state, SteadyClock::now());
        switch (TryPort(port, state, files, op, &wait)) {
            case PortEnd::Connected: return connected();
            case PortEnd::Stopped: return ScanResult::Stopped;
            case PortEnd::Busy:
                if (!stayedBusy) stayedBusy = stop;
                break;
            case PortEnd::Nothing: break;
        }
    }

    state.PortNumber = firstPort;
    state.PortName.clear();
    state.SpeedIndex = firstSpeed;
    if (stayedBusy) {
        // A line that could not be probed says nothing about the port
        // memory: PortFile stays.
        op.ShowBusyLine({BusyLine::GaveUp, stayedBusy->number, std::nullopt, stayedBusy->name});
        return ScanResult::Busy;
    }
    op.ShowStep(Step::NoConnection);
    // PortFile speaks of ports 1 to 16; a scan of the chosen port alone
    // has not found it wrong.
    if (state.Chosen.name.empty() || !state.Chosen.only) files::DeleteFile(files.PortFile());
    return ScanResult::NoConnection;
}

}  // namespace orvik::link
