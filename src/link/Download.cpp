#include "link/Download.h"

#include "files/ByteFile.h"
#include "link/Transfer.h"

namespace orvik::link {

DownloadResult DownloadMeterArchive(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op) {
    const int headerBytes = state.WideAddresses ? 3 : 2;
    const std::uint32_t directorySize = state.WideAddresses ? 150 : 100;

    port.WriteByte(kArchiveRequest);  // the reads that follow decide
    std::uint32_t length = 0;
    if (!ReadHeaderValue(port, headerBytes, length)) return RefuseDownload(port, state, op, DownloadResult::LinkBroken);
    if (length == directorySize) return RefuseDownload(port, state, op, DownloadResult::EmptyArchive);
    if (length < directorySize) return RefuseDownload(port, state, op, DownloadResult::BadFormat);

    Transfer transfer(port, state, op);
    Progress progress(op, MeterGaugeStep(length));
    files::ByteFileWriter& archive = transfer.Create(files.ArchiveFile);
    transfer.ShowReceiving();

    std::uint8_t sum = 0;
    const bool readFailed = !ReceiveBlock(port, progress, 1, length + 1, &archive, length, sum);
    const bool good = !readFailed && sum == port.RxByte;
    if (good) transfer.CloseFiles();
    transfer.Finish();
    if (!good) return ReportTransferFailure(transfer, readFailed, op);
    op.ShowArchiveSummary();
    return DownloadResult::MeterArchive;
}
}  // namespace orvik::link
