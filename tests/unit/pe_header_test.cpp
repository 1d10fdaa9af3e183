// The installer's file header: the machine it is built for, address randomisation, no-execute data, no timestamp.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <windows.h>
#include "fixtures.h"
#include "shipped_setup.h"

namespace {

struct PeFacts {
    WORD machine;
    DWORD timeDateStamp;
    WORD characteristics;
    WORD dllCharacteristics;
    WORD subsystem;
    DWORD relocationSize;
};

int ReadPeFacts(const std::string &path, PeFacts *facts)
{
    std::string bytes;
    if (!ReadWholeFile(WindowsPathOf(path), &bytes) || bytes.size() < 0x40) return 0;
    DWORD peOffset = *(const DWORD *)&bytes[0x3C];
    if (peOffset + sizeof(IMAGE_NT_HEADERS32) > bytes.size() || bytes.compare(peOffset, 4, "PE\0\0", 4) != 0) return 0;
    const IMAGE_FILE_HEADER *file = (const IMAGE_FILE_HEADER *)&bytes[peOffset + 4];
    facts->machine = file->Machine;
    facts->timeDateStamp = file->TimeDateStamp;
    facts->characteristics = file->Characteristics;
    const char *optional = &bytes[peOffset + 4 + sizeof(IMAGE_FILE_HEADER)];
    if (*(const WORD *)optional == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        const IMAGE_OPTIONAL_HEADER32 *header = (const IMAGE_OPTIONAL_HEADER32 *)optional;
        facts->dllCharacteristics = header->DllCharacteristics;
        facts->subsystem = header->Subsystem;
        facts->relocationSize = header->DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size;
    } else {
        const IMAGE_OPTIONAL_HEADER64 *header = (const IMAGE_OPTIONAL_HEADER64 *)optional;
        facts->dllCharacteristics = header->DllCharacteristics;
        facts->subsystem = header->Subsystem;
        facts->relocationSize = header->DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size;
    }
    return 1;
}

void ExpectHardened(const std::string &path, WORD machine)
{
    PeFacts facts;
    ASSERT_TRUE(ReadPeFacts(path, &facts)) << path;
    EXPECT_EQ(machine, facts.machine) << path;
    EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, facts.subsystem) << path;
    EXPECT_TRUE(facts.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE) << path;
    EXPECT_TRUE(facts.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT) << path;
    // Randomisation needs the relocations the linker would otherwise strip from an executable.
    EXPECT_GT(facts.relocationSize, 0u) << path;
    EXPECT_FALSE(facts.characteristics & IMAGE_FILE_RELOCS_STRIPPED) << path;
    EXPECT_EQ(0u, facts.timeDateStamp) << path;
}

}  // namespace

TEST(PeHeader, ShippedInstallerIs32BitWithRandomisedBaseAndNoExecuteData)
{
    ExpectHardened(ShippedSetupPath().c_str(), IMAGE_FILE_MACHINE_I386);
}

TEST(PeHeader, TestBuildOfTheInstallerIsHardenedAlike)
{
    ExpectHardened(PX_SETUP_PATH, IMAGE_FILE_MACHINE_AMD64);
}
