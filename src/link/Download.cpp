#include "link/Download.h"

#include <memory>
#include <vector>

#include "link/ByteFile.h"

namespace orvik::link {

namespace {

// Advances the gauge one point each time the count of received bytes
// reaches a multiple of the step, never past 100.
class Progress {
public:
    Progress(Operator& op, std::uint32_t step) : op_(op), step_(step) {}
    void Count(std::uint32_t i) {
        if (step_ != 0 && i % step_ == 0 && value_ < 100) op_.SetGaugeValue(++value_);
    }

private:
    Operator& op_;
    std::uint32_t step_;
    int value_ = 0;
};

// Reads `count` bytes as an unsigned value, least significant byte first.
// Stops at the first failed read and returns false.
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

// Owns the files a transfer writes and puts back everything the transfer
// touched when it is left by a failing file operation: the port, the gauge,
// the cursor and the partial files. The FileError itself goes on to the
// general error handler.
class Transfer {
public:
    Transfer(SerialLink& port, LinkState& state, Operator& op) : port_(port), state_(state), op_(op) {
        op_.SetGaugeValue(0);
        op_.SetGaugeVisible(true);
    }
    ~Transfer() {
        if (finished_) return;
        Finish();
        writers_.clear();
        for (const auto& path : created_) {
            try {
                DeleteFile(path);
            } catch (...) {
                // The error that brought us here is the one to report.
            }
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    ByteFileWriter& Create(const std::string& path) {
        auto writer = std::make_unique<ByteFileWriter>(path);
        created_.push_back(path);
        writers_.push_back(std::move(writer));
        return *writers_.back();
    }
    void ShowReceiving() {
        op_.SetStatus("выполняется считывание");
        op_.SetBusyCursor(true);
        op_.Repaint();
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
        op_.SetStatus("");
        op_.SetBusyCursor(false);
        op_.Repaint();
    }
    // After a failed transfer: the files are closed and deleted.
    void DiscardFiles() {
        writers_.clear();
        for (const auto& path : created_) DeleteFile(path);
        created_.clear();
    }

private:
    SerialLink& port_;
    LinkState& state_;
    Operator& op_;
    std::vector<std::string> created_;
    std::vector<std::unique_ptr<ByteFileWriter>> writers_;
    bool finished_ = false;
};

DownloadResult Refuse(SerialLink& port, LinkState& state, Operator& op, DownloadResult result) {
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

// Receives bytes first..last (counted over the whole transfer) into `out`,
// adding them to `sum`; with `out` null the last byte is the checksum and is
// neither stored nor added. Returns false at the first failed read.
bool ReceiveBlock(SerialLink& port, Progress& progress, std::uint32_t first, std::uint32_t last,
                  ByteFileWriter* out, std::uint32_t storedLast, std::uint8_t& sum) {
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

DownloadResult DownloadMeter(SerialLink& port, LinkState& state, const WorkingFiles& files, Operator& op) {
    const int headerBytes = state.WideAddresses ? 3 : 2;
    const std::uint32_t directorySize = state.WideAddresses ? 150 : 100;

    port.WriteByte(kArchiveRequest);  // the reads that follow decide
    std::uint32_t length = 0;
    if (!ReadHeaderValue(port, headerBytes, length)) return Refuse(port, state, op, DownloadResult::LinkBroken);
    if (length == directorySize) return Refuse(port, state, op, DownloadResult::EmptyArchive);
    if (length < directorySize) return Refuse(port, state, op, DownloadResult::BadFormat);

    Transfer transfer(port, state, op);
    Progress progress(op, MeterGaugeStep(length));
    ByteFileWriter& archive = transfer.Create(files.ArchiveFile);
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

DownloadResult DownloadLvtk(SerialLink& port, LinkState& state, const WorkingFiles& files, Operator& op) {
    port.WriteByte(kArchiveRequest);  // the reads that follow decide
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    if (!ReadHeaderValue(port, 2, n1) || !ReadHeaderValue(port, 2, n2)) {
        return Refuse(port, state, op, DownloadResult::LinkBroken);
    }
    if (n1 + n2 == 0) return Refuse(port, state, op, DownloadResult::EmptyArchive);

    Transfer transfer(port, state, op);
    Progress progress(op, LvtkGaugeStep(n1, n2));
    ByteFileWriter& first = transfer.Create(files.LvtkOsFile);
    ByteFileWriter& second = transfer.Create(files.LvtkSFile);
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

}  // namespace

DownloadResult DownloadArchive(SerialLink& port, LinkState& state, const WorkingFiles& files, Operator& op) {
    return state.LvtkAnswered ? DownloadLvtk(port, state, files, op) : DownloadMeter(port, state, files, op);
}

}  // namespace orvik::link
