// One walk over a setup file's records for --list, --check and --extract, as the installer judges and reads them.
#include "setup_walk.h"

#include <stdlib.h>
#include <string.h>
#include "pxpack_common.h"
#include "setup_reading.h"
#include "../src/portable/lzma_chain.h"
#include "../src/portable/verdict_words.h"

JudgedSetup::~JudgedSetup()
{
    if (stream != NULL) fclose(stream);
    free(records);
}

SetupOpening OpenJudgedSetup(const std::string &path, const std::string &subject, const CodePageTraits &traits,
                             JudgedSetup *setup, std::string *refusal)
{
    if (OpenSetup(path, subject, &setup->stream, &setup->header, &setup->records, &setup->count, refusal) !=
        PackageLoaded)
        return SetupRefused;
    setup->codePage = traits.codePage;
    setup->packageEnd = PackageEnd(setup->stream);
    setup->verdicts = JudgeSetup(setup->header.fileCount, setup->records, setup->count, traits);
    if (setup->verdicts.size() != (size_t)setup->count) {
        *refusal = "not enough memory to compare the entries' names";
        return SetupNotJudged;
    }
    return SetupJudged;
}

// words (one column of VerdictWords) with its %s, where it has one, taken by detail.
static std::string WordsWith(const char *words, const std::string &detail)
{
    std::vector<char> text(strlen(words) + detail.size() + 1);
    FillVerdictWords(words, detail.c_str(), text.data(), text.size());
    return text.data();
}

// What the command says of record index's verdict, in its words; "" when it has nothing to say. --list names the
// problem and the first entry of a file by its number, --check and --extract spell them out.
static std::string WordsOfVerdict(const JudgedSetup &setup, int32_t index, VerdictWording wording)
{
    const RecordVerdict &verdict = setup.verdicts[(size_t)index];
    const EntryRecord *record = &setup.records[index];
    VerdictReason reason = ReasonOfVerdict(&verdict);
    const VerdictWords *words = WordsOfReason(reason);
    std::string detail;
    switch (wording) {
    case WordsOfListing:
        if (reason == ReasonNameRefused) detail = NameProblemText(verdict.nameProblem);
        if (reason == ReasonSameFile) detail = std::to_string(verdict.sameFileAs);
        return WordsWith(words->listing, detail);
    case WordsOfCheck:
        if (reason == ReasonEmpty) detail = std::to_string(record->dataSize);
        if (reason == ReasonNameRefused)
            detail = NameProblemWithPlace(verdict.nameProblem, record->name, sizeof record->name, setup.codePage);
        if (reason == ReasonSameFile) {
            const EntryRecord *first = &setup.records[verdict.sameFileAs];
            bool sameBytes = first->category == record->category && strcmp(first->name, record->name) == 0;
            detail = EntryLabel(verdict.sameFileAs, first, setup.codePage) +
                     (sameBytes ? "" : " (Windows takes both names for one file)");
        }
        return WordsWith(words->check, detail);
    }
    return WordsWith(words->check, detail);
}

// Asks the command where the record's bytes go and, where they are wanted and it takes them, streams them there; the
// stream's problem, or the command's refusal.
static void ReadBytes(const JudgedSetup &setup, const RecordReader &reader, LzmaChain *chain,
                      std::vector<unsigned char> *buffer, RecordAtHand *at)
{
    EntryPieceReceiver receive = NULL;
    void *receiver = NULL;
    if (reader.before != NULL) at->problem = reader.before(reader.context, *at, &receive, &receiver);
    if (!at->bytesWanted || !at->problem.empty()) return;
    const EntryRecord *record = at->record;
    // A file cut short since it was read cannot hold the entry, nor can a signed file's certificate table.
    int streamed = SpanInsideFile(record->dataOffset, record->dataSize, setup.packageEnd)
                       ? StreamEntryOfRecords(setup.stream, setup.records, setup.count, at->index, chain,
                                              buffer->data(), buffer->size(), receive, receiver)
                       : EntryUnreadable;
    at->problem = StreamProblem(streamed, record);
}

void WalkRecords(const JudgedSetup &setup, const RecordReader &reader)
{
    std::vector<unsigned char> buffer(reader.readsBytes ? ENTRY_BUFFER_SIZE : 0);
    // Carried from each entry of an LZMA chain to the next; without it, each decodes its chain from the start alone.
    LzmaChain *chain = reader.readsBytes ? NewLzmaChain() : NULL;
    for (int32_t i = 0; i < setup.count; i++) {
        RecordAtHand at;
        at.index = i;
        at.record = &setup.records[i];
        at.verdict = &setup.verdicts[(size_t)i];
        at.visited = at.verdict->fate != RecordNotVisited;
        at.verdictWords = WordsOfVerdict(setup, i, reader.wording);
        // Only an entry that the installer writes in any destination is read; any other is a problem by its verdict.
        at.bytesWanted = reader.readsBytes && ReasonOfVerdict(at.verdict) == ReasonInstalled;
        ReadBytes(setup, reader, chain, &buffer, &at);
        reader.take(reader.context, at);
    }
    FreeLzmaChain(chain);
}
