// The table of ANSI code pages, shared by the installer's refusal and the builder's option, so both name them alike.
#include "code_pages.h"

const AnsiCodePage kAnsiCodePages[] = {
    {874, "Thai"},          {932, "Japanese"},          {936, "Simplified Chinese"}, {949, "Korean"},
    {950, "Traditional Chinese"}, {1250, "Central European"}, {1251, "Cyrillic"}, {1252, "Western European"},
    {1253, "Greek"},        {1254, "Turkish"},          {1255, "Hebrew"},            {1256, "Arabic"},
    {1257, "Baltic"},       {1258, "Vietnamese"},
};
const size_t kAnsiCodePageCount = sizeof kAnsiCodePages / sizeof kAnsiCodePages[0];

const char *AnsiCodePageLanguage(unsigned number)
{
    for (size_t i = 0; i < kAnsiCodePageCount; i++)
        if (kAnsiCodePages[i].number == number) return kAnsiCodePages[i].language;
    return NULL;
}
