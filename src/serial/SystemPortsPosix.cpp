// The Linux side of the system's port list: the port folder, the device
// folder and what sysfs tells of each device.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "serial/SystemPorts.h"

namespace orvik::link {

namespace fs = std::filesystem;

namespace {

// The first line of a small sysfs attribute, without its line end; none
// when it cannot be read.
std::optional<std::string> Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// The names in `folder` made of `prefix` and a number ("ttyUSB8"), in
// counting order.
std::vector<std::string> Numbered(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// Every name in `folder`, in counting order.
std::vector<std::string> AllNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// The maker and product of the USB device a tty device belongs to: the
// first folder above the tty's device (inside sysfs) that has a vendor id.
std::string UsbDescription(const PosixPortPlaces& places, const std::string& tty) {
    std::error_code ec;
    const fs::path sys = fs::weakly_canonical(places.sys, ec);
    fs::path at = fs::canonical(places.sys / "class/tty" / tty / "device", ec);
    if (ec) return {};
    for (; !at.empty() && at != sys && at.has_relative_path(); at = at.parent_path()) {
        const auto vendor = Attribute(at / "idVendor");
        if (!vendor) continue;
        const std::string maker = Attribute(at / "manufacturer").value_or("");
        const std::string product = Attribute(at / "product").value_or("");
        if (maker.empty() && product.empty())
            return "USB " + *vendor + ":" + Attribute(at / "idProduct").value_or("????");
        if (maker.empty()) return product;
        if (product.empty()) return maker;
        // Some products repeat their maker's name.
        if (product.compare(0, maker.size(), maker) == 0) return product;
        return maker + " " + product;
    }
    return {};
}

// The UART type names of linux/serial.h that a port reports most often.
std::string UartName(long type) {
    static const std::map<long, const char*> kNames{{1, "8250"},   {2, "16450"},   {3, "16550"}, {4, "16550A"},
                                                    {6, "16650"},  {7, "16650V2"}, {8, "16750"}, {10, "16C950"},
                                                    {11, "16654"}, {12, "16850"}};
    const auto it = kNames.find(type);
    return it != kNames.end() ? std::string("UART ") + it->second : std::string("UART");
}

// The UART type of a /dev/ttyS port: 0 when no UART answers there. sysfs
// tells without opening the device; where it does not, an open (which
// fails on a node without a port) and TIOCGSERIAL.
std::optional<long> UartType(const PosixPortPlaces& places, const std::string& tty) {
    if (const auto type = Attribute(places.sys / "class/tty" / tty / "type")) {
        try {
            return std::stol(*type);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    const std::string device = (places.dev / tty).string();
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    long type = -1;  // opens, type unknown
#ifdef TIOCGSERIAL
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) == 0) type = info.type;
#endif
    ::close(fd);
    return type;
}

}  // namespace

std::vector<SystemPort> ListPosixPorts(const PosixPortPlaces& places) {
    std::vector<SystemPort> ports;
    std::error_code ec;

    // The port folder's links, by their names; a link to nothing is no port
    // (one whose way is closed is, and its open says why).
    if (!places.portDir.empty()) {
        for (const std::string& name : AllNames(places.portDir)) {
            if (name.compare(0, 3, "COM") != 0 || name.size() == 3) continue;
            const fs::path link = places.portDir / name;
            const fs::file_status status = fs::status(link, ec);
            if (status.type() == fs::file_type::not_found || (ec && ec != std::errc::permission_denied)) continue;
            const fs::path target = fs::read_symlink(link, ec);
            ports.push_back({name, ec ? std::string() : "ссылка на " + target.string()});
        }
    }

    std::map<std::string, std::string> usb;  // tty name: its description
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const std::string& tty : Numbered(places.dev, prefix)) usb[tty] = UsbDescription(places, tty);

    // The adapters by their lasting names, each with the device it is now.
    const fs::path byId = places.dev / "serial/by-id";
    for (const std::string& name : AllNames(byId)) {
        const fs::path link = byId / name;
        const fs::path device = fs::canonical(link, ec);
        if (ec) continue;
        const std::string tty = device.filename().string();
        std::string description = usb.count(tty) != 0 ? usb[tty] : UsbDescription(places, tty);
        description += (description.empty() ? "" : " ") + ("(" + (places.dev / tty).string() + ")");
        ports.push_back({link.string(), description});
    }

    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const std::string& tty : Numbered(places.dev, prefix))
            ports.push_back({(places.dev / tty).string(), usb[tty]});

    for (const std::string& tty : Numbered(places.dev, "ttyS")) {
        const std::optional<long> type = UartType(places, tty);
        if (!type || *type == 0) continue;
        ports.push_back({(places.dev / tty).string(), "последовательный порт, " + UartName(*type)});
    }

    for (const std::string& tty : Numbered(places.dev, "rfcomm")) {
        std::string description = "Bluetooth";
        if (const auto address = Attribute(places.sys / "class/tty" / tty / "address")) description += " " + *address;
        if (const auto channel = Attribute(places.sys / "class/tty" / tty / "channel"))
            description += ", канал " + *channel;
        ports.push_back({(places.dev / tty).string(), description});
    }
    return ports;
}

}  // namespace orvik::link

#endif  // !_WIN32
