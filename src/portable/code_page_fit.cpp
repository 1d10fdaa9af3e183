// The installer's refusal of a package whose names are meant for a system of another code page.
#include "code_page_fit.h"

#include "package_reader.h"

int OutsideAscii(const char *field, size_t width)
{
    for (size_t i = 0; i < width && field[i] != '\0'; i++)
        if ((unsigned char)field[i] >= 0x80) return 1;
    return 0;
}

unsigned CodePageRefusal(const PackageHeader *header, const EntryRecord *records, int32_t count,
                         unsigned systemCodePage)
{
    unsigned recorded = RecordedCodePage(header);
    if (recorded == 0 || recorded == systemCodePage) return 0;
    int32_t visited = header->fileCount < count ? header->fileCount : count;
    for (int32_t i = 0; i < visited; i++)
        if (records[i].dataSize > 0 && OutsideAscii(records[i].name, sizeof records[i].name)) return recorded;
    return 0;
}
