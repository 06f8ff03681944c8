#pragma once
// The serial port the program and the console tools talk through: the
// platform's ComPort, with a link trace (TraceLink) in between when the
// environment variable ORVIK_TRACE names a file. Without the variable it is
// the ComPort alone, behind one forwarding call.

#include <memory>
#include <string>

#include "serial/ComPort.h"
#include "serial/ForwardingLink.h"
#include "serial/TraceLink.h"

namespace orvik::link {

// The environment variable that names the trace file.
inline constexpr const char* kTraceVariable = "ORVIK_TRACE";

class SystemLink final : public ForwardingLink {
public:
    // `program` names the writer in the trace (orvik, orvik-linkcheck, ...).
    // The variable is read here, once.
    explicit SystemLink(std::string program);
    // A port still open is closed through the trace, so that the close is
    // in it.
    ~SystemLink() override;

    // Whether a trace stands between the caller and the port.
    bool Traced() const { return trace_ != nullptr; }

private:
    ComPort port_;
    std::unique_ptr<TraceLink> trace_;
};

}  // namespace orvik::link
