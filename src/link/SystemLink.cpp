/*
 * Hands SetInner the system port, or a trace link wrapped around that port when the variable named
 * by kTraceVariable holds a path, and closes a still open port on destruction.
 */
#include "link/SystemLink.h"

#include <cstdlib>

namespace orvik::link {

SystemLink::SystemLink(std::string program) {
    const char* path = std::getenv(kTraceVariable);
    // A variable set to nothing counts as unset.
    if (path != nullptr && *path != '\0') {
        TraceLink::Options options;
        options.path = path;
        options.program = std::move(program);
        options.deviceName = [](unsigned port) { return PortDeviceName(port); };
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
