// The propeller table upload of the Windows build (orvik-linkcheck upload)
// under wine against the simulated LVTK unit behind a wine COM port: the
// frames the unit receives and everything the operator is told must be
// those of the Linux build on the same unit.

#include <optional>

#include "WineSupport.h"
#include "sim/Simulator.h"
#include "support/SimConfigs.h"
#include "support/TableFiles.h"

namespace orvik::wine {
namespace {

using Strings = std::vector<std::string>;
using Numbers = std::array<std::uint16_t, sim::kSlotCount>;

Numbers WithFree(std::initializer_list<int> freeSlots) {
    Numbers n = test::AllSlotsTaken();
    for (const int s : freeSlots) n[static_cast<std::size_t>(s - 1)] = 0;
    return n;
}

Numbers WithNumberIn(int slot, std::uint16_t number) {
    Numbers n = test::AllSlotsTaken();
    n[static_cast<std::size_t>(slot - 1)] = number;
    return n;
}

TEST_F(WineTest, UploadTellsAndSendsWhatTheLinuxBuildDoes) {
    const struct {
        const char* name;
        Numbers numbers;
        sim::WriteFault write;
        sim::FrameFault frame;
        Strings options;
        const char* result;
        std::optional<std::uint8_t> position;  // of the frame sent, if any
    } cases[] = {
        {"a free slot", WithFree({3, 9}), {}, {}, {}, "stored", 2},
        {"the same propeller, replaced", WithNumberIn(7, 4660), {}, {}, {"--yes"}, "stored", 6},
        {"the same propeller, kept", WithNumberIn(7, 4660), {}, {}, {"--no"}, "declined", std::nullopt},
        {"no free slot, the fifth chosen", test::AllSlotsTaken(), {}, {}, {"--choose", "5"}, "stored", 4},
        {"no free slot and no choice", test::AllSlotsTaken(), {}, {}, {}, "no-choice", std::nullopt},
        {"write request refused", WithFree({1}), sim::WriteFault::Refuse, {}, {}, "link-broken", std::nullopt},
        {"frame reported damaged", WithFree({1}), {}, sim::FrameFault::Damaged, {}, "damaged", 0},
    };
    const int port = 3;
    const test::Bytes table = test::TableFile(4660, 0xF0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Config cfg = test::LvtkUnit(c.numbers);
        cfg.writeFault = c.write;
        cfg.frameFault = c.frame;
        sim::Simulator unit(PortDir(), port, cfg);
        for (const auto& dir : {WinDir(), LinuxDir()}) {
            fs::remove(dir / "port");
            WriteBytes(dir / "table.tbl", table);
        }
        Strings args{"upload", "table.tbl"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const int exitCode = std::string(c.result) == "stored" ? 0 : 1;

        const Output win = WineLinkcheck(args, exitCode);
        EXPECT_EQ(win.Last("result"), c.result);
        EXPECT_EQ(win.Number("Connected"), 0);
        EXPECT_EQ(win.Number("port-open"), 0);
        EXPECT_EQ(ReadBytes(WinDir() / "port"), (test::Bytes{port, 3}));
        const auto winFrames = unit.frames();
        if (c.position) {
            EXPECT_EQ(winFrames, std::vector<test::Bytes>{test::ExpectedFrame(table, *c.position)});
        } else {
            EXPECT_TRUE(winFrames.empty());
        }

        unit.setConfig(cfg);  // the slots as they were
        const Output linux = LinuxLinkcheck(args, exitCode);
        EXPECT_EQ(linux.Comparable(), win.Comparable());
        const auto all = unit.frames();
        EXPECT_EQ(std::vector<test::Bytes>(all.begin() + static_cast<std::ptrdiff_t>(winFrames.size()), all.end()),
                  winFrames);
    }
}

}  // namespace
}  // namespace orvik::wine
