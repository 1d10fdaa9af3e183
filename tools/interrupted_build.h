// A build that is interrupted leaves nothing behind: its temporary output is removed when the builder is stopped
// (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break and closing the console), and what a killed build left
// beside the same output is removed by the next build of it.
#ifndef INTERRUPTED_BUILD_H
#define INTERRUPTED_BUILD_H

#include <stdio.h>
#include <string>

// The temporary output of a build of output: output + ".pxpack-tmp", a number after it when that name is taken.
std::string TemporaryBase(const std::string &output);

// Removes the regular files beside output that are temporaries of an earlier build of it (TemporaryBase, with or
// without a number), which a build killed outright (SIGKILL, power loss) left. Returns how many it removed.
int RemoveLeftTemporaries(const std::string &output);

// From now until ForgetTemporary, a stop removes path, open in stream, before the builder ends.
void RemoveTemporaryOnStop(const std::string &path, FILE *stream);
void ForgetTemporary();

#endif
