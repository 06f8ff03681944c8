#pragma once
// An operator that records what a device operation showed: the status texts,
// the gauge, the cursor and the message boxes.

#include <string>
#include <vector>

#include "link/Operator.h"
#include "support/Bytes.h"

namespace orvik::test {

struct Box {
    enum Kind { Error, Confirmation } kind;
    std::string text;
    bool operator==(const Box&) const = default;
};

// `Base` is the operator interface recorded: link::Operator, or one that
// extends it (RecordingUploadOperator.h).
template <class Base>
class BasicRecordingOperator : public Base {
public:
    std::vector<std::string> statuses;  // every status text set, in order
    std::vector<int> gaugeValues;       // every gauge value set, in order
    std::vector<bool> gaugeShown;       // every visibility change, in order
    std::vector<Box> boxes;
    int repaints = 0;
    int summaries = 0;
    bool busy = false;
    bool gaugeVisible = false;
    std::string status;
    // What ArchiveFile held when the summary window was asked for.
    Bytes archiveAtSummary;
    std::string archivePath;

    void SetStatus(const std::string& text) override {
        status = text;
        statuses.push_back(text);
    }
    void Repaint() override { ++repaints; }
    void SetGaugeVisible(bool visible) override {
        gaugeVisible = visible;
        gaugeShown.push_back(visible);
    }
    void SetGaugeValue(int value) override { gaugeValues.push_back(value); }
    void SetBusyCursor(bool b) override { busy = b; }
    void ErrorBox(const std::string& text) override { boxes.push_back({Box::Error, text}); }
    void ConfirmBox(const std::string& text) override { boxes.push_back({Box::Confirmation, text}); }
    void ShowArchiveSummary() override {
        ++summaries;
        if (!archivePath.empty()) archiveAtSummary = ReadBytes(archivePath);
    }
};

using RecordingOperator = BasicRecordingOperator<link::Operator>;

}  // namespace orvik::test
