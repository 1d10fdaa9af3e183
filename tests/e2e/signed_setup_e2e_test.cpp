// Signed setup files under the real installer: each must show its package and install it byte for byte.
// The files are signed natively by signed_setup_test.sh, which runs this test with PX_SIGNED_SETUP_DIR set.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <algorithm>
#include <string>
#include <vector>
#include "driver.h"
#include "res/resource.h"

namespace {

// What signed_setup_test.sh packs: the file below payload\ and where the installer must put it.
struct PackedFile {
    const char *payloadName;
    const char *installedPath;
};

const PackedFile kPackedFiles[] = {
    {"Sharpen.8bf", "Plugins\\Adobe 8BF\\Sharpen.8bf"},
    {"guide.chm", "Help\\guide.chm"},
    {"readme.txt", "readme.txt"},
};

}  // namespace

TEST(SignedSetup, InstallsByteForByteWithAndWithoutPadding)
{
    const char *folder = getenv("PX_SIGNED_SETUP_DIR");
    if (folder == NULL || *folder == '\0') GTEST_SKIP() << "run by signed_setup_test.sh, which signs the files";
    std::string signedFolder = WindowsPathOf(folder) + "\\";

    for (const char *signedFile : {"signed.exe", "signed-padded.exe"}) {
        SCOPED_TRACE(signedFile);
        std::string image;
        ASSERT_EQ(1, ReadWholeFile(signedFolder + signedFile, &image));
        // The manifest of the installer it was built from, byte for byte: Windows elevates the signed file too.
        std::string manifest = ResourceBytesOfFile(signedFolder + signedFile, RT_MANIFEST, MAKEINTRESOURCEA(1));
        EXPECT_FALSE(manifest.empty());
        EXPECT_EQ(ResourceBytesOfFile(signedFolder + "stub.exe", RT_MANIFEST, MAKEINTRESOURCEA(1)), manifest);
        ScratchFolder setupFolder;
        ScratchFolder destination;
        std::string path = WriteSetupFile(setupFolder, image);
        ASSERT_FALSE(path.empty());

        SetupProcess setup;
        HWND dialog = StartToDialog(setup, path);
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ("Signed Plugins", ControlText(dialog, IDC_PACKAGE_NAME));
        EXPECT_EQ("2.1", ControlText(dialog, IDC_PACKAGE_VERSION));
        ASSERT_TRUE(SetControlText(dialog, IDC_DESTINATION, destination.path()));
        ClickButton(dialog, IDOK);
        HWND box = setup.WaitForMessageBox();
        ASSERT_NE(nullptr, box) << "no verdict box: " << setup.Describe();
        EXPECT_EQ(kSuccessText, MessageBoxText(box));
        PressOk(box);
        DWORD exitCode = 12345;
        ASSERT_EQ(1, setup.WaitForExit(&exitCode)) << "setup did not end";
        EXPECT_EQ(0u, exitCode);

        std::vector<std::string> expectedTree = {"Help\\", "Plugins\\", "Plugins\\Adobe 8BF\\"};
        for (const PackedFile &file : kPackedFiles) {
            std::string payload;
            ASSERT_EQ(1, ReadWholeFile(signedFolder + "payload\\" + file.payloadName, &payload)) << file.payloadName;
            EXPECT_TRUE(HoldsBytes(destination / file.installedPath, payload));
            expectedTree.push_back(file.installedPath);
        }
        std::sort(expectedTree.begin(), expectedTree.end());
        EXPECT_EQ(expectedTree, ListTree(destination.path()));
    }
}
