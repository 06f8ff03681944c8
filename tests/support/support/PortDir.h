#pragma once
// A scratch folder that serves both as the port folder (ORVIK_PORT_DIR, where
// simulators publish COM<N>) and as the working directory of the operation
// under test. POSIX only.

#include <cstdlib>
#include <string>

#include "files/WorkingFiles.h"
#include "support/TempDir.h"

namespace orvik::test {

class PortDir {
public:
    PortDir() : dir_("orvik-link-") { ::setenv("ORVIK_PORT_DIR", dir_.path().c_str(), 1); }
    ~PortDir() { ::unsetenv("ORVIK_PORT_DIR"); }
    PortDir(const PortDir&) = delete;
    PortDir& operator=(const PortDir&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    files::WorkingFiles Files() const { return files::WorkingFiles::In(dir_.path().string()); }

private:
    TempDir dir_;
};

}  // namespace orvik::test
