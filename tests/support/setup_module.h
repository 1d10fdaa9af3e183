// The installers' resources read as data: the 64-bit one of this build tree and the shipped 32-bit one.
#ifndef SETUP_MODULE_H
#define SETUP_MODULE_H

#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "fixtures.h"
#include "shipped_setup.h"

#ifndef PX_SETUP_PATH
#error "PX_SETUP_PATH names the installer of this build tree"
#endif

// Run once with "Win64" (the installer of this build tree) and once with "Win32" (the shipped one).
class SetupModule : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        path_ = WindowsPathOf(std::string(GetParam()) == "Win64" ? std::string(PX_SETUP_PATH) : ShippedSetupPath());
        module_ = LoadLibraryExA(path_.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module_) << path_ << " error " << GetLastError();
    }
    void TearDown() override
    {
        if (module_ != NULL) FreeLibrary(module_);
    }
    std::string path_;
    HMODULE module_ = NULL;
};

#define INSTANTIATE_FOR_BOTH_SETUPS(suite)                                  \
    INSTANTIATE_TEST_SUITE_P(Setup, suite, ::testing::Values("Win64", "Win32"), \
                             [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); })

#endif
