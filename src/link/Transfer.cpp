#include "link/Transfer.h"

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

DownloadResult RefuseDownload(SerialLink& port, LinkState& state, Operator& op, DownloadResult result) {
    EndLink(port, state);
    switch (result) {
        case DownloadResult::LinkBroken: op.ErrorBox("Обрыв связи"); break;
        case DownloadResult::EmptyArchive: op.ConfirmBox("Архив пуст"); break;
        default: op.ErrorBox("Неверный формат данных"); break;
    }
    op.SetStatus("");
    return result;
}

DownloadResult ReportTransferFailure(Transfer& transfer, bool readFailed, Operator& op) {
    transfer.DiscardFiles();
    if (readFailed) {
        op.ErrorBox("Обрыв связи");
        return DownloadResult::LinkBroken;
    }
    op.ErrorBox("Считанные данные искажены");
    return DownloadResult::Corrupted;
}

bool ReceiveBlock(SerialLink& port, Progress& progress, std::uint32_t first, std::uint32_t last,
                  files::ByteFileWriter* out, std::uint32_t storedLast, std::uint8_t& sum) {
    for (std::uint32_t i = first; i <= last; ++i) {
        port.ReadByte();
        if (port.LinkStatus != status::Ok) return false;
        if (i <= storedLast) {
            out->Write(port.RxByte);
            sum = static_cast<std::uint8_t>(sum + port.RxByte);
        }
        progress.Count(i);
    }
    return true;
}

}  // namespace orvik::link
