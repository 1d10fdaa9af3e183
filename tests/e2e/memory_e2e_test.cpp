// The memory an install takes with LZMA entries and chains decoded ahead on the installer's second thread, read from
// outside once the run has ended: it stays within the decoders' bound, even after an entry that fails.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <algorithm>
#include <string>
#include <vector>
#include "driver.h"
#include "lzma_chains.h"
#include "res/resource.h"
#include "src/portable/categories.h"
#include "src/portable/package_format.h"
#include "src/ui/installer_dialog.h"
#include "src/win32/decode_ahead.h"

namespace {

// How many of the bounds on a start the wait for the verdict may take.
const DWORD kInstallTimeouts = 2;

// What a large install touches beyond a small one's peak and what the decoders hold: the copy buffer whole and the
// decoders' own buffers, which a small install touches only in part, and the heap's bookkeeping.
const size_t kTouchedBeyondTheDecoders = 4u << 20;

// A file of one byte repeated: LZMA encodes it quickly and it decodes into as much memory as any.
FixtureFile Repeated(const std::string &name, size_t size, char fill)
{
    return {CategoryPlugins, name, std::string(size, fill)};
}

// The most memory the process ever took: its peak working set.
struct PeakMemory {
    bool read = false;
    size_t workingSet = 0;
};

// Installs the setup file through its dialog into destination and returns the verdict's text. The peak is read while
// the verdict's box is open: the run and both decoders are done, and the process still lives (once it is gone, the
// system gives no figures of it). Nothing here waits on the run's timing, and nothing enters the process: a debugger
// of an emulated 32-bit process is not served where the shipped file is tried.
std::string InstallAndMeasure(const std::string &setupPath, const std::string &destination, PeakMemory *peak)
{
    SetupProcess setup;
    HWND dialog = StartToDialog(setup, setupPath);
    if (dialog == NULL) return "(no dialog)";
    if (!SetControlText(dialog, IDC_DESTINATION, destination)) return "(the destination could not be typed)";
    ClickButton(dialog, IDOK);
    // An install of tens of megabytes of LZMA takes minutes where the installer runs emulated.
    HWND box = setup.WaitForWindow("#32770", kMessageCaption, kInstallTimeouts * StartTimeout());
    if (box == NULL) return "(no message box: " + setup.Describe() + ")";
    PROCESS_MEMORY_COUNTERS counters;
    memset(&counters, 0, sizeof counters);
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(setup.handle(), &counters, sizeof counters) && counters.PeakWorkingSetSize > 0) {
        peak->read = true;
        peak->workingSet = (size_t)counters.PeakWorkingSetSize;
    }
    std::string text = MessageBoxText(box);
    PressOk(box);
    DWORD code = 0;
    EXPECT_EQ(1, setup.WaitForExit(&code)) << setup.Describe();
    return text;
}

// The largest dictionary that the setup file's LZMA entries name, lone or chained.
size_t LargestDictionary(const std::string &image, size_t count)
{
    size_t largest = 0;
    for (size_t i = 0; i < count; i++) {
        int32_t tag = ReadLe32((const unsigned char *)&image[ReservedFieldOffset(image, (int)i, 1)]);
        if (tag != ENTRY_CHECKSUM_TAG_LZMA_CRC32 && tag != ENTRY_CHECKSUM_TAG_LZMA_X86_CRC32 &&
            tag != ENTRY_CHECKSUM_TAG_LZMA_CHAINED_CRC32 && tag != ENTRY_CHECKSUM_TAG_LZMA_CHAINED_X86_CRC32)
            continue;
        size_t named = (size_t)(uint32_t)ReadLe32((const unsigned char *)&image[EntryDataPosition(image, (int)i) +
                                                                                 LZMA_DICTIONARY_AT]);
        if (named > largest) largest = named;
    }
    return largest;
}

// Installs image, whose entry wrongName has a wrong CRC-32, and a small LZMA install, each through its dialog: the
// failed entry is refused, every other installs, and the install's peak stays within the small install's plus what
// the decoders may hold (decodersHold) and the little more that a large install touches.
void ExpectInstallWithin(const std::string &image, const std::vector<FixtureFile> &files, const std::string &wrongName,
                         size_t decodersHold)
{
    std::string small = BuildPackageImage(InstallerImage(), "Small", "1",
                                          {Repeated("small.dll", 1024, 's'), Repeated("other.dll", 1024, 'o')}, nullptr,
                                          AsLzmaBuild);
    ScratchFolder work, smallWork, destination, smallDestination;
    PeakMemory baseline, peak;
    EXPECT_EQ(kInstallSuccessMessage,
              InstallAndMeasure(WriteSetupFile(smallWork, small), smallDestination.path(), &baseline));
    EXPECT_EQ(kInstallDamagedMessage, InstallAndMeasure(WriteSetupFile(work, image), destination.path(), &peak));
    for (const FixtureFile &file : files) {
        std::string path = destination / ("Plugins\\" + file.name);
        if (file.name == wrongName)
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << "the failed entry is refused";
        else
            EXPECT_TRUE(HoldsBytes(path, file.data)) << file.name;
    }
    ASSERT_TRUE(baseline.read && peak.read) << "the system gave no memory figures of the installer";
    const size_t bound = baseline.workingSet + decodersHold + kTouchedBeyondTheDecoders;
    EXPECT_LE(peak.workingSet, bound) << "peak " << (peak.workingSet >> 20) << " MiB, small install "
                                      << (baseline.workingSet >> 20) << " MiB";
}

// The same, within the decoders' bound for the largest dictionary that image's entries name.
void ExpectInstallWithinTheBound(const std::string &image, const std::vector<FixtureFile> &files,
                                 const std::string &wrongName)
{
    ExpectInstallWithin(image, files, wrongName, DECODE_AHEAD_MEMORY_FOR(LargestDictionary(image, files.size())));
}

}  // namespace

// A package whose first LZMA entry has a wrong CRC-32 (found once it is decoded whole) and whose later entries each
// take most of the decoders' memory: the failed entry is refused and every other installs, and the install's peak
// stays within the peak of a small install plus the decoders' bound (twice the largest dictionary that the entries
// name, the run's own window among it), as it does without the failure. Which decoder meets the failure first, and when, is the machine's to say here: the unit case
// DecodeAhead.MemoryBoundHoldsAfterAFailedEntry holds the run at the point where accounting that lost count let the
// decoders take every later entry; this case checks the installer as shipped, as a whole.
TEST(InstallerMemory, FailedEntryLeavesTheDecodeAheadBoundAsItWas)
{
    std::vector<FixtureFile> files = {
        // Stored, and written by the run while the second decoder takes the first LZMA entry.
        {CategoryPlugins, "noise.dll", PatternBytes(3u << 20, 7)},
        Repeated("wrong.dll", 8u << 20, 'W'),
    };
    for (int i = 0; i < 4; i++)
        files.push_back(Repeated("large" + std::to_string(i) + ".dll", 12u << 20, (char)('A' + i)));
    std::string image = BuildPackageImage(InstallerImage(), "Memory", "1", files, nullptr, AsLzmaBuild);
    ASSERT_FALSE(image.empty());
    size_t crc = ReservedFieldOffset(image, 1, 0);
    image[crc] = (char)(image[crc] ^ 0x55);
    ExpectInstallWithinTheBound(image, files, "wrong.dll");
}

// LZMA chains whose dictionary is the largest there is (16 MiB), each package with one entry whose CRC-32 is wrong:
// the failed entry is refused, every other installs, and the peak stays within the small install's plus what the
// decoders may hold.
TEST(InstallerMemory, ChainsStayWithinWhatTheirDecodersHold)
{
    const struct {
        const char *what;
        std::vector<const char *> names;
        size_t fileSize;
        std::vector<BuiltChain> chains;
        size_t decodersHold;
    } cases[] = {
        // The run streams the first chain through its ring, which it keeps, while the second waits decoded, and the
        // third is decoded only once the second is written.
        {"three chains of 16 MiB, the first failing ahead: within twice their dictionary",
         {"a0.dll", "wrong.dll", "b0.dll", "b1.dll", "c0.dll", "c1.dll"}, 8u << 20,
         {{0, 2, false}, {2, 2, false}, {4, 2, false}}, DECODE_AHEAD_MEMORY_FOR(LZMA_MAX_DICTIONARY_SIZE)},
        // The second decoder takes no such chain; the run streams it through a ring of the dictionary's size, taken
        // once: grown file by file, files of a few MiB would have it copied at nearly its whole size on the last step,
        // beside the old block.
        {"one chain longer than its dictionary, its last entry failing: within the one dictionary",
         {"a0.dll", "a1.dll", "a2.dll", "a3.dll", "a4.dll", "wrong.dll"}, 3u << 20, {{0, 6, false}},
         LZMA_MAX_DICTIONARY_SIZE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FixtureFile> files;
        size_t wrong = 0;
        char fill = 'A';
        for (const char *name : c.names) {
            if (std::string(name) == "wrong.dll") wrong = files.size();
            files.push_back(Repeated(name, c.fileSize, fill++));
        }
        std::string image = BuiltChainsImage(InstallerImage(), files, c.chains);
        ASSERT_FALSE(image.empty());
        ASSERT_EQ((size_t)LZMA_MAX_DICTIONARY_SIZE, LargestDictionary(image, files.size()));
        size_t crc = ReservedFieldOffset(image, (int)wrong, 0);
        image[crc] = (char)(image[crc] ^ 0x55);
        ExpectInstallWithin(image, files, "wrong.dll", c.decodersHold);
    }
}
