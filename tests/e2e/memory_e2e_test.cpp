// The memory an install takes with LZMA entries decoded ahead on the installer's second thread, read from outside
// once the process has ended: it stays within the decoders' bound, even after an entry that fails.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <algorithm>
#include <string>
#include <vector>
#include "driver.h"
#include "src/portable/categories.h"
#include "src/portable/package_format.h"
#include "src/win32/decode_ahead.h"

namespace {

// /S's exit codes for these runs, spelled out here so that a slip in the program shows.
enum { kAllInstalled = 0, kSetupDamaged = 2 };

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

// A breakpoint the system puts at a debugged process's start, in 64-bit code or in 32-bit code under 64-bit Windows.
#define WOW64_BREAKPOINT 0x4000001Fu

// Runs the setup file silently into destination as its debugger: its exit code, and its peak read when it reports
// its end, before it is gone (once gone, the system gives no figures of it), so that no read races its run.
DWORD RunAndMeasure(const std::string &setup, const std::string &destination, PeakMemory *peak)
{
    std::wstring path = WideFromUtf8(setup);
    std::wstring commandLine = L"\"" + path + L"\" /S /D=" + WideFromUtf8(destination);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof process);
    DWORD error = 0;
    if (!StartProcessRetrying(
            [&] {
                return CreateProcessW(path.c_str(), &commandLine[0], NULL, NULL, FALSE, DEBUG_ONLY_THIS_PROCESS, NULL,
                                      NULL, &startup, &process);
            },
            &error)) {
        ADD_FAILURE() << "cannot start " << setup << " (error " << error << ")";
        return 12345;
    }
    bool ended = false;
    while (!ended) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, StartTimeout())) {
            ADD_FAILURE() << setup << " did not end";
            TerminateProcess(process.hProcess, 1);
            break;
        }
        DWORD how = DBG_CONTINUE;
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile != NULL)
            CloseHandle(event.u.CreateProcessInfo.hFile);
        if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile != NULL)
            CloseHandle(event.u.LoadDll.hFile);
        if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
            DWORD code = event.u.Exception.ExceptionRecord.ExceptionCode;
            if (code != EXCEPTION_BREAKPOINT && code != WOW64_BREAKPOINT) how = DBG_EXCEPTION_NOT_HANDLED;
        }
        // Each thread's end holds the process while it lives: the second decoder's comes once it took every entry,
        // after which no entry takes memory of its own. Where the system still has them, the figures at the process's
        // end count too.
        if (event.dwDebugEventCode == EXIT_THREAD_DEBUG_EVENT || event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            PROCESS_MEMORY_COUNTERS counters;
            memset(&counters, 0, sizeof counters);
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters) && counters.PeakWorkingSetSize > 0) {
                peak->read = true;
                peak->workingSet = std::max(peak->workingSet, (size_t)counters.PeakWorkingSetSize);
            }
            ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, how);
    }
    DWORD code = 12345;
    WaitForSingleObject(process.hProcess, StartTimeout());
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

}  // namespace

// A package whose first LZMA entry has a wrong CRC-32 (found once it is decoded whole) and whose later entries each
// take most of the decoders' memory: the failed entry is refused and every other installs, and the install's peak
// stays within the peak of a small install plus the decoders' bound and one dictionary more, as it does without the
// failure. Which decoder meets the failure first, and when, is the machine's to say here: the unit case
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
    std::string small = BuildPackageImage(InstallerImage(), "Small", "1",
                                          {Repeated("small.dll", 1024, 's'), Repeated("other.dll", 1024, 'o')}, nullptr,
                                          AsLzmaBuild);
    ScratchFolder work, smallWork, destination, smallDestination;
    PeakMemory baseline, peak;
    EXPECT_EQ((DWORD)kAllInstalled,
              RunAndMeasure(WriteSetupFile(smallWork, small), smallDestination.path(), &baseline));
    EXPECT_EQ((DWORD)kSetupDamaged, RunAndMeasure(WriteSetupFile(work, image), destination.path(), &peak));
    for (const FixtureFile &file : files) {
        std::string path = destination / ("Plugins\\" + file.name);
        if (file.name == "wrong.dll")
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << "the failed entry is refused";
        else
            EXPECT_TRUE(HoldsBytes(path, file.data)) << file.name;
    }
    ASSERT_TRUE(baseline.read && peak.read) << "the system gave no memory figures of the installer";
    const size_t bound = baseline.workingSet + DECODE_AHEAD_MEMORY + LZMA_MAX_DICTIONARY_SIZE;
    EXPECT_LE(peak.workingSet, bound) << "peak " << (peak.workingSet >> 20) << " MiB, small install "
                                      << (baseline.workingSet >> 20) << " MiB";
}
