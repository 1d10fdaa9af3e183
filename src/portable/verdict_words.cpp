// The one table of what each reader says of a record's verdict, so that a reader cannot tell another story.
#include "verdict_words.h"

#include <string.h>

// Maps a record's verdict to one reason, and each reason to its row of words for the three
// readers. It then fills the row's %s with a detail. A reader calls ReasonOfVerdict, then
// WordsOfReason, then FillVerdictWords on its own column. The rows stand in VerdictReason's order,
// one per reason.
static const VerdictWords kVerdictWords[VERDICT_REASON_COUNT] = {
    // ReasonInstalled
    {"", "", ""},
    // ReasonAfterFileCount
    {"it comes after the header's file count", "comes after fileCount; the installer does not install it",
     "not installed: after fileCount"},
    // ReasonEmpty
    {"it holds no data", "is empty (size %s); the installer counts it as not installed", "not installed: empty"},
    // ReasonNameRefused
    {"its name %s", "is refused: its name %s", "not installed: its name %s"},
    // ReasonSameFile
    {"it would write the file of entry %s, which is kept",
     "installs to the same file as %s; the installer keeps the first and counts this one as not installed",
     "not installed: the same file as entry %s"},
    // ReasonNeedsItsFolder
    {"its name %s, and that folder is missing",
     "holds a folder, which the installer does not make: it installs only where that folder exists",
     "installed only where its folder exists"},
};

VerdictReason ReasonOfVerdict(const RecordVerdict *verdict)
{
    // Every fate is named, so that a new one cannot reach a reader without a decision about its words.
    switch (verdict->fate) {
    case RecordNotVisited: return ReasonAfterFileCount;
    case RecordSkipped: return ReasonEmpty;
    // A refusal that carries NameFine can only come from the same-file rule, which clears the
    // name's problem.
    case RecordRefused: return verdict->nameProblem != NameFine ? ReasonNameRefused : ReasonSameFile;
    case RecordInstalled: return verdict->nameProblem == NameHoldsFolder ? ReasonNeedsItsFolder : ReasonInstalled;
    }
    return ReasonNameRefused;
}

const VerdictWords *WordsOfReason(VerdictReason reason)
{
    unsigned row = (unsigned)reason;
    // A reason outside the enum reads the name-refused row, so the index never passes the table's
    // end.
    return &kVerdictWords[row < VERDICT_REASON_COUNT ? row : (unsigned)ReasonNameRefused];
}

int FillVerdictWords(const char *words, const char *detail, char *text, size_t size)
{
    if (size == 0) return 0;
    text[0] = '\0';
    const char *place = strstr(words, "%s");
    size_t before = place != NULL ? (size_t)(place - words) : strlen(words);
    size_t detailLength = place != NULL ? strlen(detail) : 0;
    const char *after = place != NULL ? place + 2 : words + before;
    size_t afterLength = strlen(after);
    // Each test keeps the next subtraction positive. "not installed: its name %s" has 24 bytes
    // before %s, so a 10-byte detail needs size 35 or more.
    if (before >= size || detailLength >= size - before || afterLength >= size - before - detailLength) return 0;
    memcpy(text, words, before);
    memcpy(text + before, detail, detailLength);
    memcpy(text + before + detailLength, after, afterLength + 1);
    return 1;
}
