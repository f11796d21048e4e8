// Trace-log appends on Linux: an entry that did not reach the file is reported as not written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/env_vars.h"
#include "platform/trace_file.h"

namespace {

TEST(TraceAppend, AWriteThatFailsIsNotReportedAsWritten) {
    const std::string entry = "12/15/2026 12:00:00 Send\n  00 01 02\n";
    // A device that refuses every write as a full disk would.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(platform::AppendWholeEntry("/dev/full", entry.data(), entry.size()));
    }
    const std::string folder = platform::MakeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(
        platform::AppendWholeEntry(folder + "/missing/Taliq.log", entry.data(), entry.size()));
    EXPECT_TRUE(platform::AppendWholeEntry(folder + "/Taliq.log", entry.data(), entry.size()));
    platform::RemoveFolderTree(folder);
}

}  // namespace
