#pragma once
// Shared pieces of the serial link tests: a scratch folder that serves both
// as the port folder (ORVIK_PORT_DIR) and as the working directory, and an
// operator that records what the operation showed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/Operator.h"
#include "link/WorkingFiles.h"

namespace orvik::testing {

class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvik-link-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
        ::setenv("ORVIK_PORT_DIR", path_.c_str(), 1);
    }
    ~ScratchDir() {
        ::unsetenv("ORVIK_PORT_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    WorkingFiles Files() const { return WorkingFiles::In(path_.string()); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Box {
    enum Kind { Error, Confirmation } kind;
    std::string text;
    bool operator==(const Box&) const = default;
};

class RecordingOperator : public link::Operator {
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
    std::vector<std::uint8_t> archiveAtSummary;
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

}  // namespace orvik::testing
