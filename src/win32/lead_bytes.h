// The lead bytes of a code page as the system knows them, for the portable separator rules.
#ifndef LEAD_BYTES_H
#define LEAD_BYTES_H

#include <windows.h>
#include "../portable/path_text.h"

// Fills table with the lead bytes of codePage (CP_ACP for the system's ANSI code page). A code page the system
// does not know gives the single-byte table.
void LoadLeadBytes(UINT codePage, LeadByteTable *table);

#endif
