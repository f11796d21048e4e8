// The kit folder that the launcher and the registration browser both take, spelled out here as
// the setup program makes it.
#include "common/kit_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(KitFolder, BelowProgramFilesOrAtTheRootWhenItIsUnknown) {
    EXPECT_EQ(common::KitFolder("C:\\Program Files", '\\'),
              "C:\\Program Files\\TALIQ\\TALIQ Nodra V7K8");
    EXPECT_EQ(common::KitFolder("", '\\'), "\\TALIQ\\TALIQ Nodra V7K8");
    EXPECT_EQ(common::KitFolder("/opt/tellura", '/'), "/opt/tellura/TALIQ/TALIQ Nodra V7K8");
}

}  // namespace
