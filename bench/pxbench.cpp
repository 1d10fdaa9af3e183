// Benchmark driver: one subcommand per figure of scripts/bench.sh (throughput, memory, compressed, buffers, huge
// entries, start-up, peers, profile), each in a file of its own.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "bench_support.h"
#include "figures.h"
#include "src/ui/globals.h"
#include "src/ui/loader_message.h"

namespace {

// Nothing here may block on a message box.
int WINAPI PrintMessageBox(HWND, LPCSTR text, LPCSTR, UINT)
{
    fprintf(stderr, "message box: %s\n", text);
    return IDOK;
}

}  // namespace

int Usage()
{
    fprintf(stderr,
            "usage: pxbench throughput WORK large|small|all ROUNDS\n"
            "       pxbench memory SETUP DESTINATION\n"
            "       pxbench compressed WORK STORED_SETUP DEFLATED_SETUP ROUNDS\n"
            "       pxbench buffers WORK ROUNDS\n"
            "       pxbench makeone SETUP SIZE SEED\n"
            "       pxbench makedeflated SETUP SIZE SEED\n"
            "       pxbench makelzma SETUP SIZE SEED\n"
            "       pxbench peers WORK ROUNDS KIND:LABEL:FULL_SETUP:ONE_FILE_SETUP...\n"
            "       pxbench huge SETUP DESTINATION SIZE SEED\n"
            "       pxbench makesetup INSTALLER OUTPUT\n"
            "       pxbench startup ROUNDS INSTALLER MINIMAL FOLDER\n"
            "       pxbench profile WORK\n");
    return 2;
}

int main(int argc, char **argv)
{
    showMessageBox = PrintMessageBox;
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (argc < 3) return Usage();
    std::string command = argv[1];
    if (command == "throughput" && argc == 5) return CommandThroughput(WindowsPath(argv[2]), argv[3], atoi(argv[4]));
    if (command == "memory" && argc == 4) return CommandMemory(WindowsPath(argv[2]), WindowsPath(argv[3]));
    if (command == "compressed" && argc == 6)
        return CommandCompressed(WindowsPath(argv[2]), WindowsPath(argv[3]), WindowsPath(argv[4]), atoi(argv[5]));
    if (command == "buffers" && argc == 4) return CommandBuffers(WindowsPath(argv[2]), atoi(argv[3]));
    if (command == "makeone" && argc == 5)
        return CommandMakeOne(WindowsPath(argv[2]), strtoll(argv[3], NULL, 10), strtoull(argv[4], NULL, 10));
    if (command == "makedeflated" && argc == 5)
        return CommandMakeDeflated(WindowsPath(argv[2]), strtoll(argv[3], NULL, 10), strtoull(argv[4], NULL, 10));
    if (command == "makelzma" && argc == 5)
        return CommandMakeLzma(WindowsPath(argv[2]), strtoll(argv[3], NULL, 10), strtoull(argv[4], NULL, 10));
    if (command == "peers" && argc >= 5) return CommandPeers(WindowsPath(argv[2]), atoi(argv[3]), argc - 4, argv + 4);
    if (command == "huge" && argc == 6)
        return CommandHuge(WindowsPath(argv[2]), WindowsPath(argv[3]), strtoll(argv[4], NULL, 10),
                           strtoull(argv[5], NULL, 10));
    if (command == "makesetup" && argc == 4) return CommandMakeSetup(WindowsPath(argv[2]), WindowsPath(argv[3]));
    if (command == "startup" && argc == 6)
        return CommandStartup(atoi(argv[2]), WindowsPath(argv[3]), WindowsPath(argv[4]), WindowsPath(argv[5]));
    if (command == "profile" && argc == 3) return CommandProfile(WindowsPath(argv[2]));
    return Usage();
}
