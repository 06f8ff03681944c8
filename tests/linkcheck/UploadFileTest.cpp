// orvik-linkcheck upload with a table name that is no regular file: the
// unit is found, and the FIFO is refused at once instead of blocking.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "files/FileError.h"
#include "sim/Simulator.h"
#include "support/PortDir.h"
#include "support/Process.h"
#include "support/SimConfigs.h"

namespace orvik::linkcheck {
namespace {

TEST(UploadFile, AFifoInPlaceOfTheTableIsRefused) {
    test::PortDir dir;
    sim::Simulator unit(dir.path(), 1, test::LvtkUnit());
    const std::string fifo = dir.File("винт 7.tbl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const test::RunResult run =
        test::RunProgram({ORVIK_LINKCHECK_EXE, "upload", fifo}, dir.path(), {{"ORVIK_PORT_DIR", dir.path().string()}});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(fifo + " (" + files::SystemErrorText(files::kNotARegularFile) + ")"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_TRUE(unit.frames().empty());
}

}  // namespace
}  // namespace orvik::linkcheck
