#include "lvtk/Download.h"

#include "files/ByteFile.h"
#include "link/Download.h"

namespace orvik::lvtk {

using namespace link;

DownloadResult DownloadLvtkArchive(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op) {
    port.WriteByte(kArchiveRequest);  // the reads that follow decide
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    if (!ReadHeaderValue(port, 2, n1) || !ReadHeaderValue(port, 2, n2)) {
        return RefuseDownload(port, state, op, DownloadResult::LinkBroken);
    }
    if (n1 + n2 == 0) return RefuseDownload(port, state, op, DownloadResult::EmptyArchive);

    Transfer transfer(port, state, op);
    Progress progress(op, LvtkGaugeStep(n1, n2));
    files::ByteFileWriter& first = transfer.Create(files.LvtkOsFile);
    files::ByteFileWriter& second = transfer.Create(files.LvtkSFile);
    transfer.ShowReceiving();

    std::uint8_t sum = 0;
    bool readFailed = !ReceiveBlock(port, progress, 1, n1, &first, n1, sum);
    if (!readFailed) readFailed = !ReceiveBlock(port, progress, n1 + 1, n1 + n2 + 1, &second, n1 + n2, sum);
    const bool good = !readFailed && sum == port.RxByte;
    if (good) transfer.CloseFiles();
    transfer.Finish();
    if (!good) return ReportTransferFailure(transfer, readFailed, op);
    op.SetStatus("созданы файлы архивов ЛВТК");
    return DownloadResult::LvtkArchive;
}

DownloadResult DownloadArchive(SerialLink& port, LinkState& state, const files::WorkingFiles& files, Operator& op) {
    return state.LvtkAnswered ? DownloadLvtkArchive(port, state, files, op) : DownloadMeterArchive(port, state, files, op);
}

}  // namespace orvik::lvtk
