// Compressed setup files run as a user runs them: built by pxpack --compress and installed byte for byte, and a
// deflated entry that does not inflate to what it records refused with the old file kept.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "driver.h"
#include "res/resource.h"
#include "src/package/package_format.h"
#include "src/ui/installer_dialog.h"

// The author's path: files packed with --compress (text deflated, noise stored as it is, a large file inflated
// through many pieces) install byte for byte, over an older file of the same name too.
TEST(InstallerCompressed, CompressedSetupFileInstallsByteForByte)
{
    ScratchFolder work, destination;
    const struct {
        const char *argument;
        std::string installPath;
        std::string data;
    } files[] = {
        {"help:guide.htm", "Help\\guide.htm", CompressibleBytes(40000, 21)},
        {"plugins-8bf:noise.8bf", "Plugins\\Adobe 8BF\\noise.8bf", PatternBytes(9000, 22)},
        {"plugins:large.dll", "Plugins\\large.dll", CompressibleBytes((6u << 20) + 3, 23)},
    };
    std::vector<std::string> arguments = {"--compress", "--stub", work / "stub.exe", "--out", work / "built.exe",
                                          "--name", "Compressed", "--version", "1"};
    ASSERT_TRUE(WriteWholeFile(work / "stub.exe", InstallerImage()));
    for (const auto &file : files) {
        std::string name = std::string(file.argument).substr(std::string(file.argument).find(':') + 1);
        ASSERT_TRUE(WriteWholeFile(work / name, file.data));
        arguments.push_back(std::string(file.argument).substr(0, std::string(file.argument).find(':') + 1) +
                            (work / name));
    }
    ASSERT_EQ(0, RunBuilder(arguments));
    ASSERT_TRUE(CreateDirectoryA((destination / "Help").c_str(), NULL));
    ASSERT_TRUE(WriteWholeFile(destination / "Help\\guide.htm", "an older guide"));

    EXPECT_EQ(kInstallSuccessMessage, InstallInto(work / "built.exe", destination.path()));
    for (const auto &file : files) EXPECT_TRUE(HoldsBytes(destination / file.installPath, file.data)) << file.argument;
    EXPECT_EQ((std::vector<std::string>{"Help\\", "Help\\guide.htm", "Plugins\\", "Plugins\\Adobe 8BF\\",
                                        "Plugins\\Adobe 8BF\\noise.8bf", "Plugins\\large.dll"}),
              ListTree(destination.path()));
}

// A changed byte, a bomb (a stream of a few KiB that inflates to far more than the 4 KiB it records) and a stream
// that gives less than it records: the entry is not written, the old file stays as it was, no temporary file is
// left, the other entry is installed, and the verdict is the failure.
TEST(InstallerCompressed, DeflatedEntriesThatDoNotGiveWhatTheyRecordAreRefused)
{
    struct Case {
        const char *what;
        std::string data;
        void (*change)(std::string &image, size_t data, size_t stored);
    };
    const Case cases[] = {
        {"a byte of the stream changed", CompressibleBytes(3u << 20, 31),
         [](std::string &i, size_t data, size_t stored) { i[data + stored / 2] ^= 0x20; }},
        {"a bomb: 64 MiB of zeros recording 4 KiB", std::string(64u << 20, '\0'),
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + DEFLATED_SIZE_AT, 4096); }},
        {"a stream that gives a byte less than it records", CompressibleBytes(30000, 32),
         [](std::string &i, size_t data, size_t) { PatchLe32(i, data + DEFLATED_SIZE_AT, 30001); }},
    };
    for (const Case &c : cases) {
        ScratchFolder work, destination;
        const std::vector<FixtureFile> files = {{1, "refused.dll", c.data}, {1, "intact.txt", CompressibleBytes(5000, 33)}};
        std::string image = BuildPackageImage(InstallerImage(), "Refused", "1", files, nullptr, WithDeflatedEntries);
        ASSERT_FALSE(image.empty()) << c.what;
        size_t stored =
            (size_t)ReadLe32((const unsigned char *)&image[DirectoryRecordOffset(image, 0) + ENTRY_DATA_SIZE_AT]);
        c.change(image, EntryDataPosition(image, 0), stored);
        ASSERT_TRUE(WriteWholeFile(destination / "refused.dll", "the old plug-in")) << c.what;

        EXPECT_EQ(kInstallDamagedMessage, InstallInto(WriteSetupFile(work, image), destination.path())) << c.what;
        EXPECT_TRUE(HoldsBytes(destination / "refused.dll", "the old plug-in")) << c.what;
        EXPECT_TRUE(HoldsBytes(destination / "intact.txt", files[1].data)) << c.what;
        EXPECT_EQ((std::vector<std::string>{"intact.txt", "refused.dll"}), ListTree(destination.path())) << c.what;
    }
}
