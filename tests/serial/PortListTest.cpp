// The names of the ports and the system's list of them: what each name
// means on this system, the order a person reads them in, the one list of
// the Windows sources, and on Linux what the device and sysfs folders tell
// (in folders of the test's own making).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/PortNames.h"
#include "serial/SystemPorts.h"
#include "support/TempDir.h"

namespace orvik::link {

// How a failed comparison shows a port.
void PrintTo(const SystemPort& p, std::ostream* os) { *os << "{" << p.name << ", " << p.description << "}"; }

namespace {

namespace fs = std::filesystem;

// The port folder variable set (or, with an empty value, removed) for one
// scope.
class PortDirVariable {
public:
    explicit PortDirVariable(const std::string& value) {
#ifdef _WIN32
        _putenv_s(kPortDirVariable, value.c_str());
#else
        if (value.empty()) ::unsetenv(kPortDirVariable);
        else ::setenv(kPortDirVariable, value.c_str(), 1);
#endif
    }
    ~PortDirVariable() {
#ifdef _WIN32
        _putenv_s(kPortDirVariable, "");
#else
        ::unsetenv(kPortDirVariable);
#endif
    }
};

#ifdef _WIN32

TEST(PortNames, WindowsNamesAndDevices) {
    EXPECT_EQ(PortNameOf(3), "COM3");
    EXPECT_EQ(PortDeviceName(12), "\\\\.\\COM12");
    EXPECT_EQ(PortDeviceOf("COM23"), "\\\\.\\COM23");
    EXPECT_EQ(PortDeviceOf("\\\\.\\COM23"), "\\\\.\\COM23") << "a device name stays as it is";
    const struct {
        const char* name;
        int number;  // 0: none
    } cases[] = {{"COM1", 1}, {"com16", 16}, {"Com5", 5}, {"COM17", 0}, {"COM23", 0}, {"COM0", 0}, {"LPT1", 0}};
    for (const auto& c : cases) EXPECT_EQ(NumberOfPortName(c.name).value_or(0), c.number) << c.name;
    EXPECT_TRUE(SamePortName("com23", "COM23"));
}

#else

TEST(PortNames, TheFixedTableWithoutThePortFolder) {
    PortDirVariable unset("");
    const struct {
        unsigned port;
        const char* name;
    } cases[] = {{1, "/dev/ttyUSB0"},  {8, "/dev/ttyUSB7"}, {9, "/dev/ttyACM0"},
                 {12, "/dev/ttyACM3"}, {13, "/dev/ttyS0"},  {16, "/dev/ttyS3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PortNameOf(c.port), c.name);
        EXPECT_EQ(NumberOfPortName(c.name).value_or(0), c.port);
    }
    // Any other device is known by its name alone; a bare name is in /dev.
    for (const char* name : {"/dev/ttyUSB8", "/dev/ttyACM4", "/dev/rfcomm0", "/dev/serial/by-id/usb-FTDI-if00"})
        EXPECT_FALSE(NumberOfPortName(name)) << name;
    EXPECT_EQ(PortDeviceOf("/dev/ttyUSB8"), "/dev/ttyUSB8");
    EXPECT_EQ(PortDeviceOf("ttyUSB8"), "/dev/ttyUSB8");
    EXPECT_FALSE(SamePortName("/dev/ttyusb0", "/dev/ttyUSB0")) << "letter case counts here";
}

TEST(PortNames, ThePortFolderNamesItsLinks) {
    PortDirVariable dir("/tmp/ports");
    EXPECT_EQ(PortNameOf(3), "COM3");
    EXPECT_EQ(PortDeviceName(3), "/tmp/ports/COM3");
    EXPECT_EQ(NumberOfPortName("COM16").value_or(0), 16);
    EXPECT_FALSE(NumberOfPortName("COM23"));
    EXPECT_FALSE(NumberOfPortName("/dev/ttyUSB0")) << "the table gives way to the folder";
    EXPECT_EQ(PortDeviceOf("COM23"), "/tmp/ports/COM23");
    EXPECT_EQ(PortDeviceOf("/dev/ttyUSB8"), "/dev/ttyUSB8");
}

#endif

TEST(PortList, NamesInCountingOrder) {
    const struct {
        const char* a;
        const char* b;
    } ordered[] = {{"COM2", "COM10"}, {"COM9", "COM23"}, {"ttyUSB9", "ttyUSB10"},          {"ttyACM0", "ttyUSB0"},
                   {"COM02", "COM3"}, {"a", "ab"},       {"usb-A1-port0", "usb-A10-port0"}};
    for (const auto& c : ordered) {
        EXPECT_TRUE(NaturalLess(c.a, c.b)) << c.a << " < " << c.b;
        EXPECT_FALSE(NaturalLess(c.b, c.a)) << c.b << " < " << c.a;
    }
    EXPECT_FALSE(NaturalLess("COM3", "COM3"));
}

// SetupAPI, the DOS devices and SERIALCOMM merged: each COM port once in
// the order of its number, with SetupAPI's friendly name where it has
// one, whichever source knew it.
TEST(PortList, TheWindowsSourcesMerged) {
    const struct {
        const char* name;
        WindowsPortSources sources;
        std::vector<SystemPort> list;
    } cases[] = {
        {"nothing anywhere", {}, {}},
        {"SetupAPI alone, in its own order, an LPT port among them",
         {{{"COM17", "USB-SERIAL CH340 (COM17)"},
           {"LPT1", "ECP Printer Port (LPT1)"},
           {"COM1", "Communications Port (COM1)"}},
          {},
          {},
          {}},
         {{"COM1", "Communications Port (COM1)"}, {"COM17", "USB-SERIAL CH340 (COM17)"}}},
        {"the DOS devices and SERIALCOMM alone",
         {{}, {"AUX", "COM1", "NUL", "COM23", "CON", "PRN", "COMX", "COM0"}, {"COM1"}, {}},
         {{"COM1", ""}, {"COM23", ""}}},
        {"every source, one port in each in another spelling",
         {{{"COM3", "Prolific USB-to-Serial Comm Port (COM3)"}}, {"com3", "COM4"}, {"COM4", "COM5"}, {}},
         {{"COM3", "Prolific USB-to-Serial Comm Port (COM3)"}, {"COM4", ""}, {"COM5", ""}}},
        {"wine: the COM links of the prefix, beyond the numbered ports too",
         {{}, {"COM1"}, {"COM1"}, {"COM1", "COM3", "COM23"}},
         {{"COM1", ""}, {"COM3", ""}, {"COM23", ""}}},
        {"a friendly name known only to a later source's twin",
         {{{"COM8", ""}, {"com8", "Virtual Port (COM8)"}}, {}, {}, {}},
         {{"COM8", "Virtual Port (COM8)"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(MergeWindowsPorts(c.sources), c.list) << c.name;
}

#ifndef _WIN32

// A device folder and a sysfs folder as a Linux machine with two USB
// adapters, a CDC device, two built-in ports (one without a UART behind
// it), a Bluetooth port and the port folder of a simulator has them.
class PosixPorts : public ::testing::Test {
protected:
    void SetUp() override {
        dev_ = root_.path() / "dev";
        sys_ = root_.path() / "sys";
        ports_ = root_.path() / "ports";
        for (const fs::path& d : {dev_ / "serial/by-id", sys_ / "class/tty", ports_}) fs::create_directories(d);
    }

    void Text(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    // /dev/<tty> (a plain file stands in for the device node) and its
    // sysfs entry, whose device lies below `usb` (a USB device folder with
    // these attributes) when given.
    void Tty(const std::string& tty, const std::string& usb,
             const std::vector<std::pair<std::string, std::string>>& attributes) {
        Text(dev_ / tty, "");
        const fs::path entry = sys_ / "class/tty" / tty;
        fs::create_directories(entry);
        if (usb.empty()) return;
        const fs::path device = sys_ / "devices/pci0000:00/usb1" / usb;
        fs::create_directories(device / (usb + ":1.0") / tty);
        for (const auto& [name, value] : attributes) Text(device / name, value);
        fs::create_directory_symlink(device / (usb + ":1.0") / tty, entry / "device");
    }

    std::vector<SystemPort> List(bool withPortDir = true) {
        PosixPortPlaces places{dev_, sys_, withPortDir ? ports_ : fs::path()};
        return ListPosixPorts(places);
    }

    test::TempDir root_{"orvik-ports-"};
    fs::path dev_, sys_, ports_;
};

TEST_F(PosixPorts, EveryKindOfPortWithWhatTheSystemKnows) {
    Tty("ttyUSB8", "1-1",
        {{"idVendor", "0403"}, {"idProduct", "6001"}, {"manufacturer", "FTDI"}, {"product", "FT232R USB UART"}});
    Tty("ttyUSB10", "1-2", {{"idVendor", "1a86"}, {"idProduct", "7523"}});  // a CH340 without strings
    Tty("ttyACM4", "1-3", {{"idVendor", "2341"}, {"manufacturer", "Arduino LLC"}, {"product", "Arduino LLC Uno"}});
    Tty("ttyS0", "", {});
    Text(sys_ / "class/tty/ttyS0/type", "4");
    Tty("ttyS1", "", {});
    Text(sys_ / "class/tty/ttyS1/type", "0");  // a node without a UART
    Tty("rfcomm0", "", {});
    Text(sys_ / "class/tty/rfcomm0/address", "00:1A:7D:DA:71:13");
    Text(sys_ / "class/tty/rfcomm0/channel", "1");
    Text(dev_ / "ttyUSBX", "");  // no number: no port
    Text(dev_ / "tty0", "");     // a console
    fs::create_symlink("../../ttyUSB8", dev_ / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    Text(dev_ / "pts/7", "");
    fs::create_symlink(dev_ / "pts/7", ports_ / "COM23");
    Text(ports_ / "COM3", "");                                  // a plain file: listed, the open will tell
    fs::create_symlink(ports_ / "unplugged", ports_ / "COM5");  // a link to nothing
    Text(ports_ / "ready", "");                                 // no COM name

    const std::string d = dev_.string();
    const std::vector<SystemPort> expected = {
        {"COM3", ""},
        {"COM23", "ссылка на " + d + "/pts/7"},
        {d + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FTDI FT232R USB UART (" + d + "/ttyUSB8)"},
        {d + "/ttyUSB8", "FTDI FT232R USB UART"},
        {d + "/ttyUSB10", "USB 1a86:7523"},
        {d + "/ttyACM4", "Arduino LLC Uno"},
        {d + "/ttyS0", "последовательный порт, UART 16550A"},
        {d + "/rfcomm0", "Bluetooth 00:1A:7D:DA:71:13, канал 1"},
    };
    EXPECT_EQ(List(), expected);
    // Without the port folder, only the system's own.
    EXPECT_EQ(List(false), std::vector<SystemPort>(expected.begin() + 2, expected.end()));
}

TEST_F(PosixPorts, NothingPluggedInListsNothing) {
    Text(dev_ / "ttyS0", "");
    Text(sys_ / "class/tty/ttyS0/type", "0");
    EXPECT_TRUE(List().empty());
}

#endif

}  // namespace
}  // namespace orvik::link
