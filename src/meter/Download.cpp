#include "meter/Download.h"

#include "archive/Formats.h"
#include "files/ByteFile.h"

namespace orvik::meter {

using namespace link;

DownloadResult DownloadMeterArchive(SerialLink& port, LinkState& state, const files::WorkingFiles& files,
                                    Operator& op) {
    const int headerBytes = state.WideAddresses ? 3 : 2;
    const auto directorySize = static_cast<std::uint32_t>(DownloadDirectorySize(state.WideAddresses));
    const auto refuse = [&](DownloadResult result) { return EndBeforeTransfer(port, state, result); };

    if (op.StopRequested()) return refuse(DownloadResult::Stopped);
    port.WriteByte(kArchiveRequest);  // the reads that follow decide
    std::uint32_t length = 0;
    if (!ReadHeaderValue(port, headerBytes, length)) return refuse(DownloadResult::LinkBroken);
    if (length == directorySize) return refuse(DownloadResult::EmptyArchive);
    if (length < directorySize) return refuse(DownloadResult::BadFormat);

    Transfer transfer(port, state, op, length);
    Progress progress(op, MeterGaugeStep(length), length);
    files::ByteFileWriter& archive = transfer.Create(files.ArchiveFile);
    transfer.ShowReceiving();

    std::uint8_t sum = 0;
    std::uint32_t received = 0;
    const BlockEnd end = ReceiveBlock(port, progress, 1, length + 1, &archive, length, sum, received);
    return EndTransfer(transfer, end, sum == port.RxByte, DownloadResult::MeterArchive, received);
}

}  // namespace orvik::meter
