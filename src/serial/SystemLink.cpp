#include "serial/SystemLink.h"

#include <cstdlib>
#include <string>

#include "files/FilePath.h"

namespace orvik::link {

namespace {

// The trace file's name as UTF-8: on Windows from the wide environment,
// which holds any letters whatever the system's code page.
std::string TracePath() {
#ifdef _WIN32
    const std::string name(kTraceVariable);
    const wchar_t* path = _wgetenv(files::Wide(name).c_str());
    return path != nullptr ? files::Utf8(path) : std::string();
#else
    const char* path = std::getenv(kTraceVariable);
    return path != nullptr ? std::string(path) : std::string();
#endif
}

}  // namespace

SystemLink::SystemLink(std::string program) {
    if (const std::string path = TracePath(); !path.empty()) {
        TraceLink::Options options;
        options.path = path;
        options.program = std::move(program);
        options.deviceName = [](unsigned port) { return PortDeviceName(port); };
        options.namedDevice = [](const std::string& name) { return PortDeviceOf(name); };
        trace_ = std::make_unique<TraceLink>(port_, std::move(options));
        SetInner(*trace_);
    } else {
        SetInner(port_);
    }
}

SystemLink::~SystemLink() {
    if (IsOpen()) ClosePort();
}

}  // namespace orvik::link
