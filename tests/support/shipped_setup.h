// Where the tests find the shipped 32-bit installer: PX_SETUP32 when set, else the win32 build of this tree.
#ifndef SHIPPED_SETUP_H
#define SHIPPED_SETUP_H

#include <stdlib.h>
#include <string>

#ifndef PX_SHIPPED_SETUP_PATH
#error "PX_SHIPPED_SETUP_PATH names the 32-bit installer of this source tree"
#endif

// A missing file fails the tests that read it: what is handed out must always be checked.
inline std::string ShippedSetupPath()
{
    const char *shipped = getenv("PX_SETUP32");
    return shipped != NULL && shipped[0] != '\0' ? std::string(shipped) : std::string(PX_SHIPPED_SETUP_PATH);
}

#endif
