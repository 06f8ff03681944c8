// The Windows side of the system's port list: SetupAPI's Ports class, the
// DOS device names, the SERIALCOMM key of the registry, and under wine the
// prefix's dosdevices links.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "files/FilePath.h"
#include "serial/SystemPorts.h"

namespace orvik::link {

namespace {

// The device setup class "Ports (COM & LPT)".
const GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// A REG_SZ value of an open key; empty when there is none.
std::wstring StringValue(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return {};
    value.resize(::wcsnlen(value.c_str(), value.size()));
    return value;
}

std::vector<SystemPort> SetupApiPorts() {
    std::vector<SystemPort> ports;
    const HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        std::wstring name;
        if (const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            key != INVALID_HANDLE_VALUE) {
            name = StringValue(key, L"PortName");
            ::RegCloseKey(key);
        }
        if (name.empty()) continue;
        wchar_t friendly[512] = {};
        DWORD type = 0;
        const bool known = ::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, &type,
                                                               reinterpret_cast<BYTE*>(friendly),
                                                               sizeof friendly - sizeof(wchar_t), nullptr) &&
                           type == REG_SZ;
        ports.push_back({files::Utf8(name), known ? files::Utf8(friendly) : std::string()});
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return ports;
}

// Every DOS device name, from the list QueryDosDevice gives for no name.
std::vector<std::string> DosDeviceNames() {
    std::vector<wchar_t> buffer(16384);
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD n = ::QueryDosDeviceW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n != 0) {
            std::vector<std::string> names;
            for (const wchar_t* p = buffer.data(); p < buffer.data() + n && *p != L'\0'; p += ::wcslen(p) + 1)
                names.push_back(files::Utf8(p));
            return names;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

std::vector<std::string> SerialCommNames() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t value[256];
        DWORD valueSize = 256;
        wchar_t data[256] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r =
            ::RegEnumValueW(key, i, value, &valueSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r == ERROR_SUCCESS && type == REG_SZ) names.push_back(files::Utf8(data));
    }
    ::RegCloseKey(key);
    return names;
}

// The folder of the DOS device links of a wine prefix, as a Windows path;
// empty when this is no wine (it lacks wine's own calls) or it cannot tell.
std::wstring WineDosDevicesFolder() {
    using UnixName = char*(CDECL*)(LPCWSTR);
    using DosName = WCHAR*(CDECL*)(LPCSTR);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return {};
    const auto unixName =
        reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
    const auto dosName =
        reinterpret_cast<DosName>(reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "wine_get_dos_file_name")));
    if (unixName == nullptr || dosName == nullptr) return {};
    // Drive C: is the link dosdevices/c: of the prefix.
    char* drive = unixName(L"C:\\");
    if (drive == nullptr) return {};
    std::string folder(drive);
    ::HeapFree(::GetProcessHeap(), 0, drive);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder.compare(slash + 1, std::string::npos, "c:") != 0) return {};
    folder.resize(slash);
    WCHAR* dos = dosName(folder.c_str());
    if (dos == nullptr) return {};
    std::wstring result(dos);
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return result;
}

// Under wine, the COM links of the prefix's dosdevices folder (a link to
// nothing is not listed by wine at all).
std::vector<std::string> WineComLinks() {
    std::vector<std::string> names;
    const std::wstring folder = WineDosDevicesFolder();
    if (folder.empty()) return names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\com*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = files::Utf8(found.cFileName);
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

}  // namespace

WindowsPortSources ReadWindowsPortSources() {
    WindowsPortSources sources;
    sources.setupApi = SetupApiPorts();
    sources.dosDevices = DosDeviceNames();
    sources.serialComm = SerialCommNames();
    sources.wineLinks = WineComLinks();
    return sources;
}

}  // namespace orvik::link

#endif  // _WIN32
