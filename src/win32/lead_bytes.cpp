// The lead bytes of a code page, from the ranges that the system reports for it.
#include "lead_bytes.h"

void LoadLeadBytes(UINT codePage, LeadByteTable *table)
{
    *table = kSingleByteCharacters;
    CPINFO info;
    if (!GetCPInfo(codePage, &info)) return;
    // Pairs of first and last byte, ended by a pair of zeros.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
        for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1] && b < 256; b++) table->isLead[b] = 1;
}
