// A registry corner of its own for one test: a fresh store file on Linux, a fresh key on Windows.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/env_vars.h"
#include "platform/registry.h"

namespace kit_test {

// Points TELLURA_REGISTRY (the Linux store; ignored by the Windows registry) at a file in a
// fresh temporary folder, and hands out a key below HKEY_CURRENT_USER that no other test,
// running at the same time in another process, uses. Both go away with the sandbox.
class RegistrySandbox {
  public:
    RegistrySandbox() : saved_(platform::GetEnvironmentValue("TELLURA_REGISTRY")) {
        folder_ = platform::MakeTemporaryFolder();
        EXPECT_FALSE(folder_.empty());
        storePath_ = folder_ + "/registry.db";
        platform::SetEnvironmentValue("TELLURA_REGISTRY", storePath_);
        std::random_device random;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        base_ = std::string("Software\\TelluraKitTest\\") +
                (test != nullptr ? test->name() : "test") + "-" + std::to_string(random());
    }
    ~RegistrySandbox() {
        platform::RegDeleteTree(root(), base_.c_str());
        platform::SetEnvironmentValue("TELLURA_REGISTRY", saved_);
        platform::RemoveFolderTree(folder_);
    }
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    platform::RegKey root() const { return platform::kHkeyCurrentUser; }
    // The test's own key path below root(), without a trailing backslash.
    const std::string& base() const { return base_; }
    std::string Path(const std::string& rest) const { return base_ + "\\" + rest; }
    const std::string& storePath() const { return storePath_; }
    const std::string& folder() const { return folder_; }

  private:
    std::string saved_;
    std::string folder_;
    std::string storePath_;
    std::string base_;
};

}  // namespace kit_test
