// Feeds arbitrary bytes to the reading of the driver's report socket: the
// record framing, cut at every piece size the input picks, and the meaning
// of each report for the window. Besides the sanitizers' findings, broken
// invariants abort.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lvtk/DriverReport.h"
#include "lvtk/ReportChannel.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    // Everything at once, and in pieces taken one report at a time: the
    // same reports, the same verdict.
    std::vector<orvik::lvtk::Report> whole;
    orvik::lvtk::ReportReader all;
    const bool wholeOk = all.Feed(stream, length, whole);

    std::vector<orvik::lvtk::Report> pieces;
    orvik::lvtk::ReportReader reader;
    bool broken = false;
    for (std::size_t at = 0; at < length && !broken; at += piece) {
        reader.Append(stream + at, std::min(piece, length - at));
        for (;;) {
            orvik::lvtk::Report r;
            const auto take = reader.Next(r);
            if (take == orvik::lvtk::ReportReader::Take::Incomplete) break;
            if (take == orvik::lvtk::ReportReader::Take::Broken) {
                broken = true;
                break;
            }
            pieces.push_back(std::move(r));
        }
    }
    Require(broken == !wholeOk);
    Require(pieces.size() == whole.size());

    // The reports are exactly the records the stream began with.
    std::vector<std::uint8_t> again;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const auto& a = whole[i];
        const auto& b = pieces[i];
        Require(a.code == b.code && a.cbData == b.cbData && a.payload == b.payload);
        Require(a.payload.size() <= orvik::lvtk::kMaxReportPayload);
        const auto record =
            orvik::lvtk::EncodeReport(a.code, a.cbData, std::string(a.payload.begin(), a.payload.end()));
        again.insert(again.end(), record.begin(), record.end());

        const orvik::lvtk::ReportEffect effect =
            orvik::lvtk::DecodeReport(a.code, a.cbData, a.payload.data(), a.payload.size());
        Require(effect.progress >= 0 && effect.progress <= 100);
        Require(ValidUtf8(effect.text));
        if (effect.kind == orvik::lvtk::ReportEffect::Progress) Require(a.code == orvik::lvtk::kReportProgress);
    }
    Require(again.size() <= length);
    for (std::size_t i = 0; i < again.size(); ++i) Require(again[i] == stream[i]);
    if (wholeOk) Require(all.Pending() == length - again.size());
    return 0;
}
