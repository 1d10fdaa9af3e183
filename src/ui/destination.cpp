// Destination texts: spelled exactly in the ANSI code page, from a root, with no part that Windows would alter.
#include "destination.h"

#include <windows.h>
#include "../win32/code_page_traits.h"
#include "../win32/exact_ansi.h"

DestinationProblem PrepareDestination(const wchar_t *typed, char *folder, size_t folderSize)
{
    const LeadByteTable *lead = &SystemCodePageTraits()->lead;
    ExactAnsiResult spelled = ExactAnsiText(typed, CP_ACP, folder, folderSize);
    DestinationProblem problem = DestinationFine;
    if (spelled == AnsiNotSpelled) problem = DestinationNotSpelled;
    // An empty or relative text would install below whatever folder or drive is current; so would "D:", which
    // names the current folder of drive D: and only the backslash appended below would make it the root.
    else if (spelled == AnsiExact) problem = CheckDestinationText(folder, lead);
    // A text with no room for its backslash is refused aloud rather than cut.
    if (problem == DestinationFine && (spelled != AnsiExact || !EnsureTrailingBackslash(folder, folderSize, lead)))
        problem = DestinationTooLong;
    if (problem != DestinationFine && folderSize > 0) folder[0] = '\0';
    return problem;
}
