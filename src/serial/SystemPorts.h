#pragma once
// The serial ports this system has, each with what the system knows of it:
// the list the settings window offers and "orvik-linkcheck ports" prints.
//
// Windows: every present port of the Ports class (SetupAPI, with its
// friendly name, e.g. "USB-SERIAL CH340 (COM17)"), together with the COM
// devices QueryDosDevice knows and the ports the registry key
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM names, so that drivers that register
// with only one of them still show. Under wine none of the three knows a
// COM port that is only a link in the prefix's dosdevices folder (SetupAPI
// knows no port at all, the DOS devices and SERIALCOMM only the ports wine
// made for the machine's /dev/ttyS devices), while the program opens such
// a port like any other; so there the COM links of that folder count too.
//
// Linux: the links of $ORVIK_PORT_DIR named COM... (the simulator and a
// technician's own numbering), /dev/serial/by-id/* and every /dev/ttyUSB*
// and /dev/ttyACM* with the adapter's maker and product from sysfs, every
// /dev/ttyS* with a UART behind it (the kernel's port type, or an open and
// TIOCGSERIAL where sysfs does not tell), and /dev/rfcomm* (Bluetooth).

#include <filesystem>
#include <string>
#include <vector>

namespace orvik::link {

struct SystemPort {
    std::string name;         // PortNames.h: what the operator chooses and the settings keep
    std::string description;  // what the system knows of it (UTF-8); empty when nothing
    bool operator==(const SystemPort&) const = default;
};

// The ports of this system, in the order they are offered.
std::vector<SystemPort> ListSystemPorts();

// What each Windows source reported.
struct WindowsPortSources {
    std::vector<SystemPort> setupApi;     // name and friendly name of each present port
    std::vector<std::string> dosDevices;  // the COM names among the DOS devices
    std::vector<std::string> serialComm;  // the names the SERIALCOMM key holds
    std::vector<std::string> wineLinks;   // under wine: the COM links of dosdevices
};
// The one list of them all: every COM name once (in any letter case, as
// the first source spells it), in the order of its number, with SetupAPI's
// friendly name where it has one. Names that are no COM port (LPT1 of the
// same device class) are left out.
std::vector<SystemPort> MergeWindowsPorts(const WindowsPortSources& sources);

#ifdef _WIN32
WindowsPortSources ReadWindowsPortSources();
#else
// Where the Linux list looks; tests give folders of their own.
struct PosixPortPlaces {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys = "/sys";
    std::filesystem::path portDir;  // $ORVIK_PORT_DIR; empty: none
};
std::vector<SystemPort> ListPosixPorts(const PosixPortPlaces& places);
#endif

// Sorts names as a person counts: "COM2" before "COM10", "ttyUSB9" before
// "ttyUSB10".
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace orvik::link
