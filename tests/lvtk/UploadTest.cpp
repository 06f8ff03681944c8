// The propeller table upload through the real serial code against the
// simulated LVTK unit: the scan of its own, the slot list, the slot
// decision, the frame, and every failure of the exchange.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/FileError.h"
#include "serial/ComPort.h"
#include "lvtk/Upload.h"
#include "sim/Simulator.h"
#include "serial/ForwardingLink.h"
#include "support/Bytes.h"
#include "support/PortDir.h"
#include "support/RecordingUploadOperator.h"
#include "support/SimConfigs.h"
#include "support/TableFiles.h"

namespace orvik::lvtk {
namespace {

using test::AllSlotsTaken;
using test::Box;
using test::Bytes;
using test::ExpectedFrame;
using test::LvtkUnit;
using test::PortDir;
using test::RecordingUploadOperator;
using test::TableFile;
using test::WriteBytes;
using Strings = std::vector<std::string>;
using SimSlots = std::array<std::uint16_t, sim::kSlotCount>;

constexpr int kPort = 1;  // the first port the scan tries without PortFile

// Slots holding 201..220 except where given.
SimSlots SlotsWith(std::initializer_list<std::pair<int, std::uint16_t>> set) {
    SimSlots slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::uint16_t>(201 + i);
    for (const auto& [slot, number] : set) slots[static_cast<std::size_t>(slot - 1)] = number;
    return slots;
}

class Upload : public ::testing::Test {
protected:
    void Unit(sim::Config cfg, int portNumber = kPort) {
        unit = std::make_unique<sim::Simulator>(dir.path(), portNumber, std::move(cfg));
    }
    // The table file the operator picks next.
    void Pick(const Bytes& table) {
        WriteBytes(tablePath, table);
        op.files.push_back(tablePath);
    }
    UploadResult Start() { return op.Conclude(StartUpload(port, link, dir.Files(), upload, op), upload); }
    UploadResult Choose(int position) { return op.Conclude(ChooseSlot(port, link, upload, op, position), upload); }

    void ExpectClosed() {
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(link.Connected);
        EXPECT_FALSE(upload.AwaitingChoice);
    }
    void ExpectHeld() {
        EXPECT_TRUE(port.IsOpen());
        EXPECT_TRUE(link.Connected);
        EXPECT_TRUE(upload.AwaitingChoice);
    }

    // What the unit saw, once it has taken everything sent to it so far:
    // a probe of our own goes after whatever the upload sent, on the same
    // line, and is left out of the log.
    Strings Seen(int portNumber = kPort) {
        link::ComPort marker;
        marker.OpenPort(static_cast<std::uint8_t>(portNumber), 115200, link::kDataBits8, link::kOneStopBit,
                        link::kNoParity);
        EXPECT_EQ(marker.LinkStatus, 0);
        marker.SetReadTimeout(5000);
        marker.WriteByte(0x55);
        marker.ReadByte();
        marker.ClosePort();
        Strings log;
        const auto events = unit->events();
        for (std::size_t i = 0; i + 1 < events.size(); ++i) {
            switch (events[i].kind) {
                case sim::Event::Probe: log.push_back("probe"); break;
                case sim::Event::SlotList: log.push_back("slots"); break;
                case sim::Event::Write: log.push_back("write"); break;
                case sim::Event::Frame: log.push_back("frame"); break;
                default: log.push_back("other " + std::to_string(events[i].byte)); break;
            }
        }
        return log;
    }
    Bytes PortFile() { return test::ReadBytes(dir.Files().PortFile()); }

    PortDir dir;
    link::ComPort port;
    link::LinkState link;
    UploadState upload;
    RecordingUploadOperator op;
    std::unique_ptr<sim::Simulator> unit;
    std::string tablePath = dir.File("propeller.tbl");
};

// The propeller is in slot 7 already: the question names it, and only No
// keeps the old table.
TEST_F(Upload, SamePropellerIsReplacedUnlessTheAnswerIsNo) {
    const struct {
        const char* name;
        Reply reply;
        UploadResult result;
    } cases[] = {
        {"Yes", Reply::Yes, UploadResult::Stored},
        {"the box closed without an answer", Reply::Closed, UploadResult::Stored},
        {"No", Reply::No, UploadResult::Declined},
    };
    const Bytes table = TableFile(777, 0x40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op = RecordingUploadOperator{};
        Unit(LvtkUnit(SlotsWith({{7, 777}})));
        Pick(table);
        op.replies = {c.reply};
        EXPECT_EQ(Start(), c.result);
        EXPECT_EQ(op.questions, Strings{"Таблица для винта №777 уже есть. Заменить?"});
        EXPECT_TRUE(op.boxes.empty());
        ExpectClosed();
        if (c.result == UploadResult::Stored) {
            EXPECT_EQ(unit->frames(), std::vector<Bytes>{ExpectedFrame(table, 6)});
            EXPECT_EQ(op.statuses,
                      (Strings{"проверка связи", "СОЕДИНЕНИЕ УСТАНОВЛЕНО", "ТАБЛИЦА ДЛЯ ВИНТА №777 ЗАГРУЖЕНА"}));
            EXPECT_EQ(Seen(), (Strings{"probe", "slots", "write", "frame"}));
        } else {
            // Nothing at all after the slot-list request.
            EXPECT_EQ(Seen(), (Strings{"probe", "slots"}));
            EXPECT_EQ(op.status, "") << "the connection it reported is over";
        }
        unit.reset();
    }
}

TEST_F(Upload, SlotDecision) {
    const struct {
        const char* name;
        SimSlots slots;
        std::uint16_t number;
        bool asked;
        std::uint8_t position;
    } cases[] = {
        {"the number in two slots: the lower one", SlotsWith({{12, 300}, {5, 300}}), 300, true, 4},
        {"slots 3 and 9 free: slot 3, no question", SlotsWith({{3, 0}, {9, 0}}), 4660, false, 2},
        {"number 0 matches the first free slot, with the question", SlotsWith({{4, 0}, {6, 0}}), 0, true, 3},
        {"slot 20 holds the number", SlotsWith({{20, 65535}, {1, 0}}), 65535, true, 19},
        {"the numbers differ in their high byte only", SlotsWith({{2, 0x0105}, {8, 0}}), 0x0205, false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op = RecordingUploadOperator{};
        Unit(LvtkUnit(c.slots));
        const Bytes table = TableFile(c.number);
        Pick(table);
        op.replies = {Reply::Yes};
        EXPECT_EQ(Start(), UploadResult::Stored);
        EXPECT_EQ(op.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(op.questions[0], "Таблица для винта №" + std::to_string(c.number) + " уже есть. Заменить?");
        }
        EXPECT_EQ(unit->frames(), std::vector<Bytes>{ExpectedFrame(table, c.position)});
        EXPECT_EQ(unit->tableSlots()[c.position], c.number) << "the unit keeps the table in that slot";
        EXPECT_EQ(op.status, "ТАБЛИЦА ДЛЯ ВИНТА №" + std::to_string(c.number) + " ЗАГРУЖЕНА");
        ExpectClosed();
        unit.reset();
    }
}

// No free slot: the notice, the twenty numbers offered in slot order, the
// link held open; the fifth pick with Yes replaces slot 5.
TEST_F(Upload, FullUnitOffersTheSlotsAndUploadsThePick) {
    Unit(LvtkUnit(AllSlotsTaken()));
    const Bytes table = TableFile(555);
    Pick(table);
    EXPECT_EQ(Start(), UploadResult::AwaitingChoice);
    EXPECT_EQ(op.boxes, (std::vector<Box>{{Box::Confirmation, "Выберите номер заменяемого винта"}}));
    Strings expected;
    for (int n = 101; n <= 120; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(op.offered, expected);
    EXPECT_TRUE(op.slotsShown);
    EXPECT_TRUE(op.questions.empty());
    ExpectHeld();
    EXPECT_EQ(op.status, "СОЕДИНЕНИЕ УСТАНОВЛЕНО");

    // Anything but Yes to "Вы уверены?" leaves the list and the link as
    // they are, and a later pick works.
    op.replies = {Reply::No, Reply::Closed, Reply::Yes};
    EXPECT_EQ(Choose(1), UploadResult::ChoiceKept);
    EXPECT_EQ(Choose(2), UploadResult::ChoiceKept);
    ExpectHeld();
    EXPECT_TRUE(op.slotsShown);
    EXPECT_EQ(op.hides, 0);
    EXPECT_TRUE(unit->frames().empty());
    EXPECT_EQ(Choose(4), UploadResult::Stored);
    EXPECT_EQ(op.questions, (Strings{"Вы уверены?", "Вы уверены?", "Вы уверены?"}));
    EXPECT_FALSE(op.slotsShown);
    EXPECT_EQ(unit->frames(), std::vector<Bytes>{ExpectedFrame(table, 4)});
    EXPECT_EQ(unit->tableSlots()[4], 555);
    EXPECT_EQ(op.status, "ТАБЛИЦА ДЛЯ ВИНТА №555 ЗАГРУЖЕНА");
    ExpectClosed();
    EXPECT_EQ(Seen(), (Strings{"probe", "slots", "write", "frame"}));

    // Once the choice is over a pick does nothing.
    EXPECT_EQ(Choose(3), UploadResult::Ignored);
    EXPECT_EQ(op.questions.size(), 3u);
}

// The frame CRC covers the slot position: the same file in two slots gives
// two CRC pairs.
TEST_F(Upload, FrameCrcCoversThePosition) {
    Unit(LvtkUnit(AllSlotsTaken()));
    const Bytes table = TableFile(555);
    for (const int position : {0, 1}) {
        Pick(table);
        ASSERT_EQ(Start(), UploadResult::AwaitingChoice);
        op.replies = {Reply::Yes};
        ASSERT_EQ(Choose(position), UploadResult::Stored);
        unit->setConfig(LvtkUnit(AllSlotsTaken()));  // all slots taken again
    }
    const auto frames = unit->frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], ExpectedFrame(table, 0));
    EXPECT_EQ(frames[1], ExpectedFrame(table, 1));
    EXPECT_NE(Bytes(frames[0].begin() + 39, frames[0].end()), Bytes(frames[1].begin() + 39, frames[1].end()));
    EXPECT_EQ(Bytes(frames[0].begin() + 1, frames[0].begin() + 39), Bytes(table.begin(), table.begin() + 38));
}

// A second run while a choice is awaited gives the held port up first and
// finds the unit again on the same port.
TEST_F(Upload, StartingAgainWhileAChoiceIsAwaited) {
    Unit(LvtkUnit(AllSlotsTaken()));
    Pick(TableFile(555));
    ASSERT_EQ(Start(), UploadResult::AwaitingChoice);
    Pick(TableFile(556));
    EXPECT_EQ(Start(), UploadResult::AwaitingChoice);
    EXPECT_EQ(op.hides, 1) << "the old list went away";
    EXPECT_EQ(op.offers, 2);
    EXPECT_EQ(op.offered.size(), 20u);
    ExpectHeld();
    EXPECT_EQ(op.status, "СОЕДИНЕНИЕ УСТАНОВЛЕНО");

    // Given up by itself: the port closes, and the caller is told to take
    // the list away.
    EXPECT_TRUE(EndAwaitedChoice(port, link, upload));
    ExpectClosed();
    EXPECT_FALSE(EndAwaitedChoice(port, link, upload)) << "nothing to give up";
}

// Every failure of the exchange, on the button's path (a free slot) and on
// the choice's path (a full unit, the first slot picked).
TEST_F(Upload, FailuresOfTheExchange) {
    const struct {
        const char* name;
        bool choicePath;
        std::optional<std::size_t> slotListBytes;
        sim::WriteFault write;
        sim::FrameFault frame;
        UploadResult result;
        const char* box;     // error box, or null
        const char* status;  // the last status text
        Strings seen;
    } cases[] = {
        {"a slot list of 39 bytes",
         false,
         39,
         {},
         {},
         UploadResult::LinkBroken,
         "Связь прервалась",
         "Связь прервалась",
         {"probe", "slots"}},
        {"no slot list",
         false,
         0,
         {},
         {},
         UploadResult::LinkBroken,
         "Связь прервалась",
         "Связь прервалась",
         {"probe", "slots"}},
        {"write request refused: no frame sent",
         false,
         {},
         sim::WriteFault::Refuse,
         {},
         UploadResult::LinkBroken,
         "Связь прервалась",
         "Связь прервалась",
         {"probe", "slots", "write"}},
        {"write request unanswered",
         false,
         {},
         sim::WriteFault::Silent,
         {},
         UploadResult::LinkBroken,
         "Связь прервалась",
         "Связь прервалась",
         {"probe", "slots", "write"}},
        {"frame reported damaged, button path",
         false,
         {},
         {},
         sim::FrameFault::Damaged,
         UploadResult::Damaged,
         nullptr,
         "ЛВТК ИЗВЕЩАЕТ ОБ ИСКАЖЕНИИ ПРИНЯТЫХ ДАННЫХ",
         {"probe", "slots", "write", "frame"}},
        {"frame unanswered, button path",
         false,
         {},
         {},
         sim::FrameFault::Silent,
         UploadResult::NotConfirmed,
         nullptr,
         "НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛВТК",
         {"probe", "slots", "write", "frame"}},
        {"write request refused, choice path",
         true,
         {},
         sim::WriteFault::Refuse,
         {},
         UploadResult::LinkBroken,
         "Связь прервалась",
         "Связь прервалась",
         {"probe", "slots", "write"}},
        {"frame reported damaged, choice path",
         true,
         {},
         {},
         sim::FrameFault::Damaged,
         UploadResult::NotConfirmed,
         nullptr,
         "НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛВТК",
         {"probe", "slots", "write", "frame"}},
        {"frame unanswered, choice path",
         true,
         {},
         {},
         sim::FrameFault::Silent,
         UploadResult::NotConfirmed,
         nullptr,
         "НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛВТК",
         {"probe", "slots", "write", "frame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op = RecordingUploadOperator{};
        sim::Config cfg = LvtkUnit(c.choicePath ? AllSlotsTaken() : SlotsWith({{2, 0}}));
        cfg.slotListBytes = c.slotListBytes;
        cfg.writeFault = c.write;
        cfg.frameFault = c.frame;
        Unit(cfg);
        Pick(TableFile(4660));
        UploadResult result = Start();
        if (c.choicePath) {
            ASSERT_EQ(result, UploadResult::AwaitingChoice);
            op.boxes.clear();
            op.replies = {Reply::Yes};
            result = Choose(0);
        }
        EXPECT_EQ(result, c.result);
        if (c.box != nullptr) {
            EXPECT_EQ(op.boxes, (std::vector<Box>{{Box::Error, c.box}}));
        } else {
            EXPECT_TRUE(op.boxes.empty());
        }
        EXPECT_EQ(op.status, c.status);
        ExpectClosed();
        EXPECT_EQ(Seen(), c.seen);
        unit.reset();
    }
}

// Counts what is written after the first write that failed.
class CountingLink final : public link::ForwardingLink {
public:
    explicit CountingLink(link::SerialLink& inner) : ForwardingLink(&inner) {}
    void WriteByte(std::uint8_t value) override {
        if (failed) ++afterFailure;
        ForwardingLink::WriteByte(value);
        if (LinkStatus != link::status::Ok) failed = true;
    }
    bool failed = false;
    int afterFailure = 0;
};

// A frame whose byte cannot be written ends there, as a missing ready byte
// does: each further byte would only wait out the stall again for a line
// that takes nothing (41 times 5 s).
TEST_F(Upload, AFrameEndsAtItsFirstFailedWrite) {
    sim::Config cfg = LvtkUnit(SlotsWith({{2, 0}}));
    cfg.writeFault = sim::WriteFault::Stall;
    Unit(cfg);
    Pick(TableFile(4660));
    CountingLink counting(port);
    EXPECT_EQ(op.Conclude(StartUpload(counting, link, dir.Files(), upload, op), upload), UploadResult::LinkBroken);
    EXPECT_TRUE(counting.failed);
    EXPECT_EQ(counting.afterFailure, 0);
    EXPECT_EQ(op.boxes, (std::vector<Box>{{Box::Error, "Связь прервалась"}}));
    EXPECT_EQ(op.status, "Связь прервалась");
    ExpectClosed();
}

// The unit is looked for at 115200 baud only, one try a port, and only its
// own answer counts; the meter flags of the link state stay.
TEST_F(Upload, ScanFindsOnlyTheUnitAt115200) {
    sim::Simulator meter(dir.path(), 1, test::Meter(3, true));  // answers 0xAA at 115200
    sim::Config slow = LvtkUnit();
    slow.speedIndex = 2;
    sim::Simulator slowUnit(dir.path(), 2, slow);  // silent at 115200
    WriteBytes(dir.Files().PortFile(), {1, 2});
    link.WideAddresses = true;
    link.LvtkAnswered = true;
    Pick(TableFile(1));

    EXPECT_EQ(Start(), UploadResult::NoConnection);
    EXPECT_EQ(op.statuses, (Strings{"проверка связи", "НЕТ СОЕДИНЕНИЯ"}));
    EXPECT_TRUE(op.boxes.empty());
    EXPECT_EQ(op.fileDialogs, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Files().PortFile()));
    ExpectClosed();
    EXPECT_EQ(link.PortNumber, 1) << "sixteen ports on from port 1";
    EXPECT_EQ(link.SpeedIndex, 3);
    EXPECT_TRUE(link.WideAddresses);
    EXPECT_TRUE(link.LvtkAnswered);
    for (const sim::Simulator* s : {&meter, &slowUnit}) {
        const auto events = s->events();
        ASSERT_EQ(events.size(), 1u) << "one try a port";
        EXPECT_EQ(events[0].kind, sim::Event::Probe);
        EXPECT_EQ(events[0].baud, 115200u);
    }
}

// PortFile remembered speed index 1: the upload's probe saves 3.
TEST_F(Upload, RememberedPortWithSpeedIndex3) {
    Unit(LvtkUnit(SlotsWith({{1, 0}})), 5);
    WriteBytes(dir.Files().PortFile(), {5, 1});
    Pick(TableFile(9));
    EXPECT_EQ(Start(), UploadResult::Stored);
    EXPECT_EQ(PortFile(), (Bytes{5, 3}));
    EXPECT_EQ(link.PortNumber, 5);
    EXPECT_EQ(link.SpeedIndex, 3);
    const auto events = unit->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, sim::Event::Probe);
    EXPECT_EQ(events[0].baud, 115200u);
}

// The chosen port is tried first, here one beyond the numbered ones: the
// unit found there gets its table, PortFile stays as it was, and the speed
// is kept with the choice. With "только этот порт" and nobody there, no
// other port is tried and PortFile stays too.
TEST_F(Upload, TheChosenPortFirst) {
    unit = std::make_unique<sim::Simulator>(dir.path(), "COM23", LvtkUnit(SlotsWith({{4, 0}})));
    sim::Simulator other(dir.path(), 2, LvtkUnit());
    WriteBytes(dir.Files().PortFile(), {2, 3});
    link.Chosen = link::ChosenPort{"COM23", false, 0};
    const Bytes table = TableFile(31);
    Pick(table);
    EXPECT_EQ(Start(), UploadResult::Stored);
    EXPECT_EQ(unit->frames(), std::vector<Bytes>{ExpectedFrame(table, 3)});
    EXPECT_TRUE(other.events().empty());
    EXPECT_EQ(PortFile(), (Bytes{2, 3}));
    EXPECT_EQ(link.Chosen.speedIndex, 3);
    ExpectClosed();

    unit.reset();
    link.Chosen.only = true;
    op = RecordingUploadOperator{};
    Pick(table);
    EXPECT_EQ(Start(), UploadResult::NoConnection);
    EXPECT_EQ(op.status, "НЕТ СОЕДИНЕНИЯ");
    EXPECT_TRUE(other.events().empty());
    EXPECT_EQ(PortFile(), (Bytes{2, 3}));
    EXPECT_EQ(link.PortName, "");
    ExpectClosed();
}

// The file step ends the operation with the link closed, whatever went
// wrong, and the slot list is never asked for.
TEST_F(Upload, FileStepFailuresCloseTheLink) {
    const struct {
        const char* name;
        std::optional<Bytes> file;  // none: the dialog is cancelled
        const char* box;
    } cases[] = {
        {"cancelled", std::nullopt, nullptr},
        {"wrong length", Bytes(39, 1), "Неверный формат файла"},
        {"checksum mismatch",
         [] {
             Bytes t = TableFile(3);
             std::swap(t[38], t[39]);
             return t;
         }(),
         "Содержимое файла искажено"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op = RecordingUploadOperator{};
        Unit(LvtkUnit());
        if (c.file) Pick(*c.file);
        EXPECT_EQ(Start(), UploadResult::FileRefused);
        if (c.box != nullptr) {
            EXPECT_EQ(op.boxes, (std::vector<Box>{{Box::Error, c.box}}));
        } else {
            EXPECT_TRUE(op.boxes.empty());
        }
        EXPECT_EQ(op.status, "") << "the window clears the connection it reported";
        ExpectClosed();
        EXPECT_EQ(Seen(), Strings{"probe"});
        unit.reset();
    }

    // A file that cannot be opened: the box of a failed file operation.
    op = RecordingUploadOperator{};
    Unit(LvtkUnit());
    op.files.push_back(dir.File("missing.tbl"));
    EXPECT_EQ(Start(), UploadResult::FileRefused);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_NE(op.boxes[0].text.find(dir.File("missing.tbl")), std::string::npos);
    ExpectClosed();
}

// The operator's stop ends the upload before its next step: before the
// scan (nothing probed), after the file dialog (no slot list asked), and
// after a slot was picked (no write request). The link is closed, nothing
// is stored, and the status line says the write was stopped.
TEST_F(Upload, AStopEndsTheUploadBeforeItsNextStep) {
    const struct {
        const char* name;
        bool choicePath;
        bool stopAtOnce;
        Strings seen;
    } cases[] = {
        {"before the scan", false, true, {}},
        {"after the table was picked", false, false, {"probe"}},
        {"after the slot was picked", true, false, {"probe", "slots"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        op = RecordingUploadOperator{};
        Unit(LvtkUnit(c.choicePath ? AllSlotsTaken() : SlotsWith({{2, 0}})));
        Pick(TableFile(4660));
        op.stop = c.stopAtOnce;
        UploadResult result;
        if (c.choicePath) {
            ASSERT_EQ(Start(), UploadResult::AwaitingChoice);
            op.replies = {Reply::Yes};
            op.stop = true;
            result = Choose(0);
        } else if (c.stopAtOnce) {
            result = Start();
        } else {
            // The stop comes while the file dialog is open.
            struct StopOnFile : RecordingUploadOperator {
                std::optional<std::string> ChooseTableFile() override {
                    stop = true;
                    return RecordingUploadOperator::ChooseTableFile();
                }
            } stopping;
            stopping.files = op.files;
            result = stopping.Conclude(StartUpload(port, link, dir.Files(), upload, stopping), upload);
            op.status = stopping.status;
        }
        EXPECT_EQ(result, UploadResult::Stopped);
        EXPECT_EQ(op.status, "Запись прервана");
        ExpectClosed();
        EXPECT_TRUE(unit->frames().empty());
        EXPECT_EQ(Seen(), c.seen);
        unit.reset();
    }
}

// A failed file operation on PortFile leaves the upload by an exception,
// and the port is closed all the same.
TEST_F(Upload, FileErrorLeavesTheLinkClosed) {
    Unit(LvtkUnit());
    const files::WorkingFiles nowhere = files::WorkingFiles::In((dir.path() / "no such folder").string());
    EXPECT_THROW(StartUpload(port, link, nowhere, upload, op), files::FileError);
    ExpectClosed();
    EXPECT_EQ(Seen(), Strings{"probe"});
}

}  // namespace
}  // namespace orvik::lvtk
