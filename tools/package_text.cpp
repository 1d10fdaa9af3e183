// A package's texts as --list, --check and --extract read them: in the package's code page, for output.
#include "package_text.h"

#include <string.h>
#include "code_page.h"
#include "printable_text.h"
#include "../src/portable/code_page_fit.h"

std::string ReadableText(const char *field, size_t width, unsigned codePage)
{
    // strnlen stops at the first zero byte or at width, whichever comes first, so a field that
    // fills its whole width with no terminating zero is still read within bounds.
    std::string bytes(field, strnlen(field, width));
    std::string converted;
    // Code page 0 means no conversion. When FromCodePage fails, the raw bytes are returned
    // unchanged rather than an empty string.
    if (codePage != 0 && FromCodePage(bytes, codePage, &converted)) return converted;
    return bytes;
}

std::string PrintableText(const char *field, size_t width, unsigned codePage)
{
    return PrintableUtf8(ReadableText(field, width, codePage));
}

std::string ReadingCodePage(const TextReading &reading, const char *packageName, const char *packageVersion,
                            const EntryRecord *records, int32_t count)
{
    std::string text = std::to_string(reading.codePage);
    // A code page named with --codepage needs no remark. A recorded one is labelled as such, and
    // only the default one goes on to count the texts that are not ASCII.
    if (reading.codePageChosen) return text;
    if (reading.codePageRecorded) return text + ", recorded in the package";
    // Each text outside ASCII counts once: the package name, the version, and each record's name.
    // For example, a non-ASCII package name plus two non-ASCII entry names give 3, so the note
    // reads "3 texts are not ASCII".
    int outside = (OutsideAscii(packageName, PACKAGE_NAME_SIZE) ? 1 : 0) +
                  (OutsideAscii(packageVersion, PACKAGE_VERSION_SIZE) ? 1 : 0);
    for (int32_t i = 0; i < count; i++) outside += OutsideAscii(records[i].name, sizeof records[i].name) ? 1 : 0;
    text += ", the default";
    if (outside > 0 && !reading.quiet)
        text += " (" + std::to_string(outside) + (outside == 1 ? " text is" : " texts are") +
                " not ASCII: if a name looks wrong, give the package's code page with --codepage N)";
    return text;
}
