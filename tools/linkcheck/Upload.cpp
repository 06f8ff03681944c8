// The table upload from a console: the same operation as the main window's
// "характеристика винта" and its slot choice, with the operator's answers
// given on the command line and everything the operator would see printed
// as lines (TextOperator.h), plus:
//   file<TAB>PATH                   the file dialog was answered with PATH
//   question<TAB>TEXT<TAB>yes|no    a question box and the answer given
//   slots<TAB>N N ... N             the slot list offered for a choice
//   slots-hidden                    the slot list went out of sight
//   result<TAB>WORD                 how the upload ended
//   PortNumber, SpeedIndex, Connected, port-open: the link afterwards
//   (and PortName when the link is on a port known by its name)

#include "Upload.h"

#include <cstdio>
#include <optional>

#include "TextOperator.h"
#include "serial/SystemLink.h"
#include "files/WorkingFiles.h"
#include "lvtk/Upload.h"

namespace orvik::linkcheck {

namespace {

using Options = UploadOptions;

// The operator's side as lines, answered from the options.
class ConsoleOperator final : public lvtk::UploadOperator {
public:
    explicit ConsoleOperator(const Options& options) : options_(options), text_(std::string()) {}

    void ShowStep(link::Step step) override { text_.ShowStep(step); }
    void ShowBusyLine(const link::BusyLine& busy) override { text_.ShowBusyLine(busy); }
    void SetGaugeVisible(bool visible) override { text_.SetGaugeVisible(visible); }
    void SetGaugeValue(int value) override { text_.SetGaugeValue(value); }
    void ReportBytes(std::uint64_t, std::uint64_t) override {}
    void SetBusyCursor(bool busy) override { text_.SetBusyCursor(busy); }
    bool StopRequested() const override { return false; }

    std::optional<std::string> ChooseTableFile() override {
        PrintLine("file", options_.table);
        return options_.table;
    }
    lvtk::Reply Ask(lvtk::Question question, std::uint16_t propeller) override {
        // The question whether the operator is sure follows a choice only;
        // the replacement question is answered by --yes or --no.
        const bool yes =
            question == lvtk::Question::Sure ? options_.choose.has_value() : options_.replace.value_or(false);
        PrintLine("question", words::QuestionText(question, propeller) + "\t" + (yes ? "yes" : "no"));
        return yes ? lvtk::Reply::Yes : lvtk::Reply::No;
    }
    // What the window shows after an upload step: the box, the status line
    // and, when a slot must be chosen, the slot list.
    void Conclude(lvtk::UploadResult result, const lvtk::UploadState& upload) {
        Tell(words::UploadTelling(result, upload));
        if (result != lvtk::UploadResult::AwaitingChoice) return;
        std::string line;
        for (const std::uint16_t n : upload.SlotList) {
            if (!line.empty()) line += ' ';
            line += std::to_string(n);
        }
        PrintLine("slots", line);
    }
    void HideSlots() override { PrintLine("slots-hidden"); }

private:
    const Options& options_;
    TextOperator text_;
};

const char* ResultName(lvtk::UploadResult r) {
    switch (r) {
        case lvtk::UploadResult::NoConnection: return "no-connection";
        case lvtk::UploadResult::FileRefused: return "file-refused";
        case lvtk::UploadResult::LinkBroken: return "link-broken";
        case lvtk::UploadResult::Declined: return "declined";
        case lvtk::UploadResult::AwaitingChoice: return "no-choice";
        case lvtk::UploadResult::Stored: return "stored";
        case lvtk::UploadResult::Damaged: return "damaged";
        case lvtk::UploadResult::NotConfirmed: return "not-confirmed";
        case lvtk::UploadResult::ChoiceKept: return "choice-kept";
        case lvtk::UploadResult::Ignored: return "ignored";
        case lvtk::UploadResult::Stopped: return "stopped";
    }
    return "unknown";
}

}  // namespace

int RunUpload(const UploadOptions& options) {
    const files::WorkingFiles files = files::WorkingFiles::InCurrentDirectory();
    link::SystemLink port("orvik-linkcheck");
    link::LinkState link;
    link.Chosen = options.port;
    lvtk::UploadState upload;
    ConsoleOperator op(options);

    lvtk::UploadResult result = lvtk::StartUpload(port, link, files, upload, op);
    op.Conclude(result, upload);
    if (result == lvtk::UploadResult::AwaitingChoice) {
        if (options.choose) {
            result = lvtk::ChooseSlot(port, link, upload, op, *options.choose - 1);
            op.Conclude(result, upload);
        } else {
            // Nobody to choose: the held port is let go.
            if (lvtk::EndAwaitedChoice(port, link, upload)) op.HideSlots();
        }
    }
    PrintLine("result", ResultName(result));
    PrintLine("PortNumber", link.PortNumber);
    if (!link.PortName.empty()) PrintLine("PortName", link.PortName);
    PrintLine("SpeedIndex", link.SpeedIndex);
    PrintLine("Connected", link.Connected ? 1 : 0);
    PrintLine("port-open", port.IsOpen() ? 1 : 0);
    return result == lvtk::UploadResult::Stored ? 0 : 1;
}

}  // namespace orvik::linkcheck
