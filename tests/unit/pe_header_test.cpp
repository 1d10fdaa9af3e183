// The installer's file header: machine, address randomisation, no-execute data, no timestamp, system DLLs, no threads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <set>
#include <string>
#include <windows.h>
#include "fixtures.h"
#include "shipped_setup.h"
#include "src/portable/executable_header.h"
#include "tools/stub_check.h"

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

// The file position of a relative virtual address, through the section that holds it; 0 when none does.
size_t FileOffsetOf(const std::string &bytes, const IMAGE_NT_HEADERS32 *headers, DWORD rva)
{
    const IMAGE_SECTION_HEADER *sections = IMAGE_FIRST_SECTION(headers);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; i++) {
        const IMAGE_SECTION_HEADER &section = sections[i];
        if ((const char *)(&section + 1) > bytes.data() + bytes.size()) return 0;
        if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
            return section.PointerToRawData + (rva - section.VirtualAddress);
    }
    return 0;
}

// The names of the DLLs that the executable imports, lower-cased, and of the functions it imports from them by
// name; false when the table cannot be walked.
bool ReadImports(const std::string &path, std::set<std::string> *dlls, std::set<std::string> *functions)
{
    std::string bytes;
    if (!ReadWholeFile(WindowsPathOf(path), &bytes) || bytes.size() < 0x40) return false;
    DWORD peOffset = *(const DWORD *)&bytes[0x3C];
    if (peOffset + sizeof(IMAGE_NT_HEADERS64) > bytes.size()) return false;
    // Both widths share the file header; only the place of the data directories and the thunks' size differ.
    const IMAGE_NT_HEADERS32 *headers = (const IMAGE_NT_HEADERS32 *)&bytes[peOffset];
    bool wide = headers->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC;
    const IMAGE_DATA_DIRECTORY *imports =
        wide ? &((const IMAGE_NT_HEADERS64 *)headers)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT]
             : &headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const size_t thunkSize = wide ? 8 : 4;
    size_t at = FileOffsetOf(bytes, headers, imports->VirtualAddress);
    if (at == 0) return false;
    for (; at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= bytes.size(); at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const IMAGE_IMPORT_DESCRIPTOR *descriptor = (const IMAGE_IMPORT_DESCRIPTOR *)&bytes[at];
        if (descriptor->Name == 0) return true;
        size_t name = FileOffsetOf(bytes, headers, descriptor->Name);
        if (name == 0 || name >= bytes.size()) return false;
        std::string text(&bytes[name], strnlen(&bytes[name], bytes.size() - name));
        for (char &c : text) c = (char)tolower((unsigned char)c);
        dlls->insert(text);
        DWORD thunks = descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
        size_t thunk = FileOffsetOf(bytes, headers, thunks);
        if (thunk == 0) return false;
        for (; thunk + thunkSize <= bytes.size(); thunk += thunkSize) {
            ULONGLONG value = wide ? *(const ULONGLONG *)&bytes[thunk] : *(const DWORD *)&bytes[thunk];
            if (value == 0) break;
            if (value >> (thunkSize * 8 - 1)) continue; // by ordinal
            size_t hintAndName = FileOffsetOf(bytes, headers, (DWORD)value);
            if (hintAndName == 0 || hintAndName + 2 >= bytes.size()) return false;
            const char *function = &bytes[hintAndName + 2];
            functions->insert(std::string(function, strnlen(function, bytes.size() - hintAndName - 2)));
        }
    }
    return false;
}

// The installer is one file: every DLL it loads comes with Windows (zlib, say, is linked in, not beside it).
// shell32 is not among them: the folder picker loads it when it first opens, so a start goes without it.
void ExpectOnlySystemDlls(const std::string &path)
{
    static const std::set<std::string> kSystem = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                                                  "msvcrt.dll"};
    std::set<std::string> names, functions;
    ASSERT_TRUE(ReadImports(path, &names, &functions)) << path;
    EXPECT_FALSE(names.empty()) << path;
    for (const std::string &name : names) EXPECT_EQ(1u, kSystem.count(name)) << path << " imports " << name;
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

TEST(PeHeader, InstallerNeedsNoDllBeyondTheSystems)
{
    const char *shipped = getenv("PX_SETUP32");
    if (shipped != NULL && shipped[0] != '\0') ExpectOnlySystemDlls(shipped);
    ExpectOnlySystemDlls(PX_SETUP_PATH);
}

// One thread of the installer's own may run beside the dialog's, the second LZMA decoder: it starts through
// CreateThread, and no thread is ever started in another process or through the run-time library.
TEST(PeHeader, InstallerStartsNoThreadButTheSecondDecoder)
{
    for (const std::string &path : {ShippedSetupPath(), std::string(PX_SETUP_PATH)}) {
        std::set<std::string> dlls, functions;
        ASSERT_TRUE(ReadImports(path, &dlls, &functions)) << path;
        EXPECT_EQ(1u, functions.count("CreateFileA")) << path << ": the function names were not read";
        EXPECT_EQ(1u, functions.count("CreateThread")) << path;
        for (const char *name : {"CreateRemoteThread", "CreateRemoteThreadEx", "_beginthread", "_beginthreadex"})
            EXPECT_EQ(0u, functions.count(name)) << path << " imports " << name;
    }
}

// The shipped installer is downloaded with every package: the 1 MiB copy buffer stays uninitialised data, which
// takes no room in the file (a build that gave it a section of its own once wrote it into the file, 1.1 MB), and
// the file, with every decoder, stays within 95 KiB (docs/benchmarks.md gives what each part of it takes).
TEST(PeHeader, ShippedInstallerCarriesNoZeroedBufferInItsFile)
{
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(WindowsPathOf(ShippedSetupPath()), &bytes));
    const size_t kLargestShippedSize = 95 * 1024;
    EXPECT_LE(bytes.size(), kLargestShippedSize);
    DWORD peOffset = *(const DWORD *)&bytes[0x3C];
    ASSERT_LT(peOffset + sizeof(IMAGE_NT_HEADERS32), bytes.size());
    const IMAGE_FILE_HEADER *file = (const IMAGE_FILE_HEADER *)&bytes[peOffset + 4];
    size_t sections = peOffset + 4 + sizeof(IMAGE_FILE_HEADER) + file->SizeOfOptionalHeader;
    ASSERT_LE(sections + file->NumberOfSections * sizeof(IMAGE_SECTION_HEADER), bytes.size());
    DWORD uninitialised = 0;
    for (WORD i = 0; i < file->NumberOfSections; i++) {
        const IMAGE_SECTION_HEADER *section = (const IMAGE_SECTION_HEADER *)&bytes[sections + i * sizeof *section];
        EXPECT_LT(section->SizeOfRawData, 1u << 20) << std::string((const char *)section->Name, 8);
        if (section->Characteristics & IMAGE_SCN_CNT_UNINITIALIZED_DATA) uninitialised += section->Misc.VirtualSize;
    }
    EXPECT_GE(uninitialised, 1u << 20);
}

// The installers as built, and each signed: the reader of a setup file and the builder's stub check walk their headers
// alike, to the same width and to the same certificate table or none.
TEST(PeHeader, ReaderAndStubCheckWalkTheInstallersAlike)
{
    ScratchFolder folder;
    for (const std::string &path : {ShippedSetupPath(), std::string(PX_SETUP_PATH)}) {
        std::string unsignedBytes;
        ASSERT_TRUE(ReadWholeFile(WindowsPathOf(path), &unsignedBytes)) << path;
        PeFacts facts;
        ASSERT_TRUE(ReadPeFacts(path, &facts)) << path;
        std::string signedBytes = unsignedBytes;
        AppendCertificateTable(signedBytes, (SIGNING_ALIGNMENT - signedBytes.size() % SIGNING_ALIGNMENT) % SIGNING_ALIGNMENT,
                               64);
        for (const std::string &bytes : {unsignedBytes, signedBytes}) {
            bool isSigned = bytes.size() != unsignedBytes.size();
            ASSERT_EQ(1, WriteWholeFile(folder / "setup.exe", bytes));
            FILE *stream = fopen((folder / "setup.exe").c_str(), "rb");
            ASSERT_NE(nullptr, stream);
            ExecutableHeader header;
            EXPECT_EQ(1, ReadExecutableHeader(stream, &header)) << path;
            EXPECT_EQ(facts.machine == IMAGE_FILE_MACHINE_AMD64, header.is64Bit != 0) << path;
            uint32_t tableStart = 0, tableSize = 0;
            EXPECT_EQ(isSigned, FindCertificateTable(stream, &tableStart, &tableSize) == 1) << path;
            bool is64Bit = !header.is64Bit;
            std::string problem = StubProblem(stream, &is64Bit);
            EXPECT_EQ(isSigned, problem.rfind("it is signed", 0) == 0) << path << ": " << problem;
            if (!isSigned) {
                EXPECT_EQ("", problem) << path;
            }
            EXPECT_EQ(header.is64Bit != 0, is64Bit) << path;
            fclose(stream);
        }
    }
}
