// An install without any window, for administrators: /S on the command line. Its outcome is the exit code.
#ifndef SILENT_INSTALL_H
#define SILENT_INSTALL_H

#include "../portable/command_line.h"

// The exit code of an install without windows, one for every outcome. Deployment tools and scripts act on these
// numbers, so they never change meaning. (The dialog's run always ends with 0.)
enum SilentExitCode {
    ExitAllInstalled = 0,        // every file of the package was installed
    ExitSomeNotInstalled = 1,    // the setup file is sound, but a file could not be written at the destination
    ExitSetupDamaged = 2,        // the setup file is damaged or incomplete (a download cut short, no package at
                                 // its end), found when loading it or in an entry
    ExitDestinationRefused = 3,  // the destination is refused as the dialog refuses it, or there is none: nothing
                                 // was installed
    ExitSetupNotLoadable = 4,    // the setup file cannot be loaded (another format version, it cannot read
                                 // itself, no memory)
    ExitLogNotWritten = 5,       // the log that /LOG= names cannot be written (see RunSilentInstall)
    ExitOtherCodePage = 6        // the package's names are for systems of another language for non-Unicode
                                 // programs: nothing was installed
};

// Loads the package and installs it into the destination of /D=, or without one into the viewer's folder, with
// the dialog's rules and without showing anything; writes the log that /LOG= names. When the log cannot be begun, or
// it names a file that the run would install, nothing is installed and the result is ExitLogNotWritten; when it
// cannot be finished, ExitLogNotWritten stands in for ExitAllInstalled only, so a failed install keeps its own code.
SilentExitCode RunSilentInstall(const InstallerOptions *options);

#endif
