// The start-up figure: from starting the installer to its dialog shown, against a minimal dialog program.
#include "figures.h"

#include <windows.h>
#include <psapi.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "src/ui/globals.h"
#include "src/win32/folder_creation.h"
#include "src/win32/install_run.h"
#include "src/win32/catalogue.h"
#include "src/ui/loader_message.h"
#include "src/ui/message_loop.h"
#include "src/portable/entry_stream.h"
#include "src/win32/extract.h"
#include "res/resource.h"
#include "tools/entry_deflate.h"
#include "tools/entry_lzma.h"
#include "tests/support/package_image.h"
#include "bench_support.h"

namespace {

// From the call that starts the process to its dialog being visible; the window is then closed like a user would.
double TimeToDialog(const std::string &program, const char *windowClass, const char *title, const std::string &folder)
{
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // CreateProcessA takes a writable command-line buffer, so the quoted program path is copied
    // into a vector with its terminating NUL.
    std::string commandLine = "\"" + program + "\"";
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // The clock starts before CreateProcessA, so the time to create the process counts in the
    // figure.
    double start = Now();
    // A process that cannot start gives -1, the same value as a dialog that never showed, and the
    // caller treats both as failure.
    if (!CreateProcessA(program.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup, &process))
        return -1;
    HWND window = NULL;
    double shown = -1;
    // The window is polled about every millisecond for up to 30 seconds; a window that exists but
    // is not yet visible keeps the loop going.
    while (Now() - start < 30) {
        window = FindWindowA(windowClass, title);
        if (window != NULL && IsWindowVisible(window)) {
            shown = Now() - start;
            break;
        }
        Sleep(1);
    }
    // A window that was found is closed even when it never became visible, so the process can end
    // on its own.
    if (window != NULL) PostMessageA(window, WM_CLOSE, 0, 0);
    // The process gets 10 seconds to exit after WM_CLOSE, then is terminated and given 5 more; the
    // measured time is still returned.
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        fprintf(stderr, "%s did not end after WM_CLOSE\n", program.c_str());
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return shown;
}

}  // namespace

// The real installer with a small package, for the start-up figure.
int CommandMakeSetup(const std::string &installer, const std::string &output)
{
    // The whole installer executable is read into memory to serve as the stub of the built
    // package.
    FILE *file = fopen(installer.c_str(), "rb");
    if (file == NULL) return 1;
    std::string stub;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) stub.append(chunk, n);
    fclose(file);
    // Three files of repeated letters, 2000, 30000 and 5000 bytes long, each with its own category
    // number.
    std::vector<FixtureFile> files = {{1, "readme.txt", std::string(2000, 'r')},
                                      {5, "filter.8bf", std::string(30000, 'p')},
                                      {0, "english.lng", std::string(5000, 'l')}};
    std::string image = BuildPackageImage(stub, "BENCHMARK PLUGINS", "1.0", files);
    // Gives 0 only when the image was built and written whole, else 1.
    return !image.empty() && WriteWhole(output, image.data(), image.size()) ? 0 : 1;
}

int CommandStartup(int rounds, const std::string &installer, const std::string &minimal, const std::string &folder)
{
    std::vector<double> installerTimes, minimalTimes, ratios;
    // Round -1 is a warm-up: it is run and checked like the others, but its times are not
    // recorded.
    for (int round = -1; round < rounds; round++) {
        double installerSeconds = 0, minimalSeconds = 0;
        for (int turn = 0; turn < 2; turn++) {
            // The order alternates so that neither program always runs first: round 0 runs the
            // installer first, round 1 the minimal dialog first, and round -1 also the minimal one
            // first because -1 % 2 is -1.
            if ((turn == 0) == (round % 2 == 0))
                installerSeconds = TimeToDialog(installer, "INSTALLER", "Pexolan PlugIns Installer", folder);
            else
                minimalSeconds = TimeToDialog(minimal, "#32770", "Minimal Dialog", folder);
        }
        // Any run whose dialog did not show, the warm-up included, ends the whole command with 1.
        if (installerSeconds < 0 || minimalSeconds < 0) {
            fprintf(stderr, "a dialog did not show (installer %.3f s, minimal %.3f s)\n", installerSeconds,
                    minimalSeconds);
            return 1;
        }
        if (round < 0) continue;
        installerTimes.push_back(installerSeconds);
        minimalTimes.push_back(minimalSeconds);
        ratios.push_back(installerSeconds / minimalSeconds);
        printf("  startup round %d: installer %7.1f ms  minimal %7.1f ms  installer/minimal %.2f\n", round + 1,
               installerSeconds * 1e3, minimalSeconds * 1e3, installerSeconds / minimalSeconds);
        fflush(stdout);
    }
    double installer_ = Median(installerTimes), minimal_ = Median(minimalTimes);
    double bestInstaller = *std::min_element(installerTimes.begin(), installerTimes.end());
    double bestMinimal = *std::min_element(minimalTimes.begin(), minimalTimes.end());
    // ratio_best divides the best installer time by the best minimal time, which can differ from
    // the smallest per-round ratio in ratio_min.
    printf("RESULT startup installer_ms=%.1f minimal_ms=%.1f ratio=%.2f ratio_min=%.2f ratio_max=%.2f ratio_best=%.2f "
           "rounds=%zu\n",
           installer_ * 1e3, minimal_ * 1e3, installer_ / minimal_, *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()), bestInstaller / bestMinimal, ratios.size());
    return 0;
}
