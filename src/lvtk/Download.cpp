#include "lvtk/Download.h"

#include "files/ByteFile.h"
#include "meter/Download.h"

namespace orvik::lvtk {

using namespace link;

DownloadResult DownloadLvtkArchive(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op) {
    const auto refuse = [&](DownloadResult result) { return EndBeforeTransfer(port, state, result); };
    if (op.StopRequested()) return refuse(DownloadResult::Stopped);
    port.WriteByte(kArchiveRequest);  // the reads that follow decide
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    if (!ReadHeaderValue(port, 2, n1) || !ReadHeaderValue(port, 2, n2)) return refuse(DownloadResult::LinkBroken);
    if (n1 + n2 == 0) return refuse(DownloadResult::EmptyArchive);

    Transfer transfer(port, state, op, n1 + n2);
    Progress progress(op, LvtkGaugeStep(n1, n2), n1 + n2);
    files::ByteFileWriter& first = transfer.Create(files.LvtkOsFile);
    files::ByteFileWriter& second = transfer.Create(files.LvtkSFile);
    transfer.ShowReceiving();

    std::uint8_t sum = 0;
    std::uint32_t received = 0;
    BlockEnd end = ReceiveBlock(port, progress, 1, n1, &first, n1, sum, received);
    if (end == BlockEnd::Received)
        end = ReceiveBlock(port, progress, n1 + 1, n1 + n2 + 1, &second, n1 + n2, sum, received);
    return EndTransfer(transfer, end, sum == port.RxByte, DownloadResult::LvtkArchive, received);
}

DownloadResult DownloadArchive(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op) {
    return state.LvtkAnswered ? DownloadLvtkArchive(port, state, files, op)
                              : meter::DownloadMeterArchive(port, state, files, op);
}

}  // namespace orvik::lvtk
