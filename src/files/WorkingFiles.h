#pragma once
// The working directory and the working files formed from it. The names are
// joined by plain concatenation: every file name begins with a slash, and the
// directory is used as the system gives it (in UTF-8, as every file name in
// the program).

#include <filesystem>
#include <string>
#include <system_error>

#include "files/FilePath.h"

namespace orvik::files {

struct WorkingFiles {
    std::string WorkDir;
    std::string ArchiveFile;    // the meter archive last downloaded
    std::string RecordingFile;  // the one recording being viewed
    std::string LvtkOsFile;     // the LVTK unit's first archive block
    std::string LvtkSFile;      // the LVTK unit's second archive block

    static WorkingFiles In(const std::string& workDir) {
        return WorkingFiles{workDir, workDir + "/bigtmp.dat", workDir + "/smalltmp.dat", workDir + "/os_tmp.lvtk",
                            workDir + "/s_tmp.lvtk"};
    }
    // In the directory that is current now, as the system gives it (".",
    // should it give none).
    static WorkingFiles InCurrentDirectory() {
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::current_path(ec);
        return In(ec ? std::string(".") : Utf8Name(dir));
    }
    // The remembered port and speed; formed where it is used.
    std::string PortFile() const { return WorkDir + "/port"; }
};

}  // namespace orvik::files
