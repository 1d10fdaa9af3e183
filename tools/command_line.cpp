// pxpack's command line: the usage and help texts, the options, and the CATEGORY:PATH[=INSTALLNAME] arguments.
#include "command_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>
#include "entry_lzma.h"
#include "folder_access.h"
#include "folder_filter.h"
#include "messages.h"
#include "printable_text.h"
#include "pxpack_common.h"
#include "stub_check.h"
#include "../src/portable/ascii_case.h"
#include "../src/portable/categories.h"
#include "../src/portable/code_pages.h"
#include "../src/portable/package_format.h"
#include "../src/portable/path_text.h"

const char kToolVersion[] = "1.3";

static const char kUsage[] =
    "usage: pxpack [--stub STUB] --out SETUP --name NAME --version VERSION\n"
    "              [--compress[=deflate|lzma] [--no-chains] | --no-checksums] [--codepage N] [--quiet] [--progress]\n"
    "              [--from DIR [--exclude GLOB]...] [CATEGORY:PATH[=INSTALLNAME]...]\n"
    "       pxpack [--codepage N] [--quiet] --list SETUP [--json]\n"
    "       pxpack [--codepage N] [--quiet] --check SETUP\n"
    "       pxpack [--codepage N] [--quiet] [--progress] --extract SETUP DIR\n"
    "       pxpack @FILE [ARGUMENT]...\n"
    "       pxpack --help | --tool-version\n";

static const char kHelp[] =
    "\n"
    "Builds a setup file: a copy of the installer STUB followed by a package of files,\n"
    "or lists, checks or extracts the package that a setup file carries.\n"
    "\n"
    "  --stub STUB        the installer program to copy: setup.exe as built, unsigned and without a\n"
    "                     package; left out, the one installed or built with pxpack\n"
    "  --out SETUP        the setup file to write; an existing file is replaced only on success, and\n"
    "                     never the stub, a file to pack, a folder or a place inside --from DIR\n"
    "  --name NAME        the package name shown by the installer, at most %NAME_BYTES% bytes\n"
    "  --version VERSION  the package version shown by the installer, at most %VERSION_BYTES% bytes\n"
    "  --compress         store each file deflated (zlib, best level) where that makes it smaller;\n"
    "                     the installer inflates it and checks the CRC-32 of the inflated bytes\n"
    "  --compress=lzma    the same with LZMA (a quarter smaller than deflate, slower to build);\n"
    "                     --compress=deflate is --compress\n"
    "  --no-chains        with --compress=lzma, one LZMA stream per file, none sharing the\n"
    "                     dictionary of the files before it: for an installer that reads no chains\n"
    "  --no-checksums     store no CRC-32 with the entries (the installer then checks none)\n"
    "  --from DIR         pack every file of DIR, laid out as the installer lays out a destination\n"
    "  --exclude GLOB     with --from, leave out the files and folders whose name or path below DIR\n"
    "                     matches GLOB ('*' any characters, '?' one); may be repeated\n"
    ;

// After the code pages, which come from the installer's table of them.
static const char kHelpAfterCodePages[] =
    "  --list SETUP       print the package name, version and entries of SETUP: stored and installed\n"
    "                     sizes, and which entries carry a CRC-32\n"
    "  --json             with --list, print the same as one JSON object, for scripts\n"
    "  --check SETUP      read SETUP as the installer would, decompress every compressed entry and verify\n"
    "                     every CRC-32; one line per problem, exit status 1 when the installer would\n"
    "                     refuse the file or an entry\n"
    "  --extract SETUP DIR\n"
    "                     write the files that the installer would install from SETUP into DIR\n"
    "  --quiet, -q        print no notes (what was left out, names that need a code page, ...);\n"
    "                     errors and results still print\n"
    "  --progress         a build or --extract prints a plain progress line on standard error as each\n"
    "                     file starts and every few seconds within it: bytes and files done of the total,\n"
    "                     on a terminal or not (a build log); --quiet does not silence it\n"
    "  --help, -h         print this help\n"
    "  --tool-version, -V print the version of pxpack itself (--version names the package's), and\n"
    "                     the installer it takes without --stub, with what that installer reads\n"
    "Options also take the form --option=VALUE. '--' ends the options.\n"
    "\n"
    "@FILE is replaced by the arguments in FILE (a response file, kept with the package): one a\n"
    "line, the whole line but the spaces and tabs at its ends, so a line with spaces is one argument,\n"
    "quotes included (--name=My Plugins). Blank lines and lines starting with '#' are left out; FILE is\n"
    "UTF-8, its line ends LF or CRLF, and it names no other @FILE. A relative path in it starts from\n"
    "FILE's folder: the value of --stub, --out, --from, --list, --check and --extract, the DIR of\n"
    "--extract and the PATH of CATEGORY:PATH. Arguments after @FILE are added to its own.\n"
    "\n"
    "Each file is CATEGORY:PATH[=INSTALLNAME], installed in the order given:\n";

// After the categories, which come from the category table.
static const char kHelpAfterCategories[] =
    "  PATH         the file to pack; it may hold ':' (C:\\dir\\file.8bf); it is read when packing\n"
    "  INSTALLNAME  the name in the category folder, at most %INSTALL_NAME_BYTES% bytes, after the LAST '=';\n"
    "               default: PATH's own file name. A PATH that holds '=' needs an explicit =INSTALLNAME.\n"
    "An install name is refused when Windows would not create it as it stands in its folder: one\n"
    "holding " FORBIDDEN_NAME_CHARACTERS " / \\ or a control character, ending in a dot or a space, naming a\n"
    "device (NUL, CON, COM0, LPT1, COM and LPT with a superscript digit, ...), shaped like the\n"
    "short name of another (LONGPL~1.DLL, LONG~OWB.DLL), a category folder itself (root:Plugins),\n"
    "or too long for its category folder below a drive root. So are two names that differ only\n"
    "in letter case.\n"
    "Empty files are refused (the installer counts them as not installed), and so is a setup\n"
    "file of 2 GiB or more. Nothing is written unless every check passes.\n"
    "Each entry carries the CRC-32 of its bytes; the installer refuses an entry whose bytes do\n"
    "not match it (a damaged download), leaving any old file of that name as it was.\n"
    "With --compress, a file is stored compressed when that makes it smaller, else as it is; the\n"
    "installer decompresses it into no more than its recorded size and refuses it, keeping any old\n"
    "file, when the bytes differ in size or CRC-32. Every compressed entry of the finished setup\n"
    "file is decompressed and checked before it takes the name given by --out. The installer\n"
    "decodes LZMA entries with\n"
    "%LZMA_SETTINGS%; pxpack's dictionary\n"
    "is no larger than the file: the installer's memory for it.\n"
    "--compress=lzma also encodes each file through the x86 branch filter (as xz --x86 does) and\n"
    "keeps that stream where it is smaller, as it is for machine code; a file in which the filter\n"
    "finds no call or jump to rewrite is encoded once.\n"
    "--compress=lzma codes runs of files, in the order given, as chains: one stream whose\n"
    "dictionary carries over from each file to the next (at most 64 MiB of files each, the\n"
    "dictionary at most the last 16 MiB; a run of 8 MiB or more is cut in two chains for the\n"
    "installer's two decoders where that costs at most 2% more), each file still an entry with\n"
    "its own CRC-32, written where that is smaller than the files as they are (one file: than\n"
    "its own stream). An entry of a chain decodes only after those before it in its chain, and a\n"
    "damaged one fails the entries after it in its chain too; --no-chains keeps one stream per\n"
    "file.\n"
    "\n"
    "--from DIR packs DIR as the installer would install it: the files at the top of DIR as root\n"
    "files, and the files of its folders Languages, Help, Plugins, Plugins\\Ecw and\n"
    "Plugins\\Adobe 8BF (in any letter case) in those categories. They are packed sorted by install\n"
    "path, so every run gives the same file, and before any CATEGORY:PATH argument. Hidden names\n"
    "(.DS_Store), the files that file managers leave behind (%LEFT_BEHIND%),\n"
    "backups ending in '~' and empty folders are left out, and named. Any other folder, a\n"
    "symbolic link, an empty file, and a name that the installer would refuse are refused with a\n"
    "line naming the path, and nothing is written.\n"
    "\n"
    "--extract SETUP DIR reads SETUP as the installer would (the same reader, name rules and\n"
    "CRC-32 checks) and writes each file that it would install into DIR and the category\n"
    "folders below it, printing each file written. DIR must be new or empty. An entry that is\n"
    "not written (a damaged one, a name that the installer refuses or one holding a folder, which\n"
    "the installer does not make) is named on a line of its own, leaves no file, and makes the exit\n"
    "status 1. Extracting a setup file built --from DIR gives DIR back byte for byte, its\n"
    "folders spelled as the installer spells them and its names in Unicode's composed form (a\n"
    "name stored as 'e' and a combining accent comes back as the one letter 'é'). No link below\n"
    "DIR is followed.\n"
    "\n"
    "Examples:\n"
    "  pxpack --stub setup.exe --out MyPlugins.exe --name \"My Plugins\" --version 1.2 \\\n"
    "         plugins-8bf:build/a.8bf help:docs/a.chm root:readme.txt=MyPlugins.txt\n"
    "  pxpack --stub setup.exe --out MyPlugins.exe --name \"My Plugins\" --version 1.2 --from staging\n"
    "  pxpack @MyPlugins.rsp --progress\n"
    "  pxpack --check MyPlugins.exe\n"
    "  pxpack --list MyPlugins.exe --json\n"
    "  pxpack --extract MyPlugins.exe unpacked\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (no output written), problems found by --check or\n"
    "entries not written by --extract, 2 wrong command line.\n";

// Where the argument being read was written: "build/MyPlugins.rsp:3" for a line of a response file, "" for the command
// line. Each message about that argument starts with it.
static std::string argumentPlace;

static std::string Placed(const std::string &message)
{
    return argumentPlace.empty() ? message : argumentPlace + ": " + message;
}

static int UsageError(const std::string &message)
{
    PrintError(Placed(message));
    fputs(kUsage, stderr);
    fputs("Try 'pxpack --help' for more information.\n", stderr);
    return ExitUsage;
}

#define CATEGORY_COUNT (sizeof kCategories / sizeof kCategories[0])
#define HELP_WIDTH 100  // the help's category lines are wrapped to fit in this many columns
#define HELP_INDENT "               "
#define HELP_OPTION_COLUMN "                     "  // where an option's text starts

// The help's lines on the categories, from the table: "0 languages (Languages\), 1 root (the destination itself), ...".
static std::string CategoryHelpLines()
{
    std::string text = "  CATEGORY     a code or its name:";
    size_t lineStart = 0;
    for (size_t i = 0; i < CATEGORY_COUNT; i++) {
        const CategoryInfo &category = kCategories[i];
        std::string item = std::to_string(category.code) + " " + category.builderName + " (" +
                           (category.subfolder != NULL ? category.subfolder : "the destination itself") + ")" +
                           (i + 1 < CATEGORY_COUNT ? "," : "");
        if (text.size() - lineStart + 1 + item.size() > HELP_WIDTH) {
            text += "\n";
            lineStart = text.size();
            text += HELP_INDENT + item;
        } else {
            text += " " + item;
        }
    }
    return text + "\n";
}

// Joins two words that a line of the help must not part ("932 Japanese"); a space once the lines are made.
#define HELP_UNBROKEN_SPACE '\x1F'

// text in lines that start at the help's second column and end before HELP_WIDTH, the first led by option.
static std::string OptionHelp(const std::string &option, const std::string &text)
{
    std::string lines = "  " + option;
    lines.append(lines.size() < sizeof HELP_OPTION_COLUMN - 1 ? sizeof HELP_OPTION_COLUMN - 1 - lines.size() : 1, ' ');
    size_t lineStart = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        bool lineEmpty = lines.size() - lineStart == sizeof HELP_OPTION_COLUMN - 1;
        if (!lineEmpty && lines.size() - lineStart + 1 + word.size() > HELP_WIDTH) {
            lines += "\n";
            lineStart = lines.size();
            lines += HELP_OPTION_COLUMN;
            lineEmpty = true;
        }
        lines += (lineEmpty ? "" : " ") + word;
        at = end + 1;
    }
    for (char &c : lines)
        if (c == HELP_UNBROKEN_SPACE) c = ' ';
    return lines + "\n";
}

// --codepage, whose list of code pages is the installer's table.
static std::string CodePageHelp()
{
    return OptionHelp("--codepage N",
                      "the Windows code page of the names, the package name and the version (default " +
                          std::to_string(DEFAULT_CODE_PAGE) + ", " + AnsiCodePageLanguage(DEFAULT_CODE_PAGE) +
                          "); they install as written only where the system's code page for non-Unicode programs is "
                          "N. One of the ANSI code pages: " + AnsiCodePagesWithLanguages(HELP_UNBROKEN_SPACE) +
                          ". Names are taken in Unicode's composed form (NFC), however they were typed or stored. The "
                          "package records N; the installer refuses names outside ASCII on a system of another code "
                          "page. --list, --check and --extract read names in N, or without --codepage in the code "
                          "page the package records");
}

// The help's text with each %KEY% replaced by what the rules themselves hold, so that the help cannot tell another
// limit than pxpack and the installer apply.
static std::string FilledHelp(const char *text)
{
    const std::pair<const char *, std::string> kValues[] = {
        {"%NAME_BYTES%", std::to_string(MAX_PACKAGE_NAME_LENGTH)},
        {"%VERSION_BYTES%", std::to_string(MAX_RECORDED_VERSION_LENGTH)},
        {"%INSTALL_NAME_BYTES%", std::to_string(MAX_NAME_LENGTH)},
        {"%LZMA_SETTINGS%", DecodedLzmaSettingsText()},
        {"%LEFT_BEHIND%", LeftBehindNamesText()}};
    std::string filled = text;
    for (const std::pair<const char *, std::string> &value : kValues)
        for (size_t at = filled.find(value.first); at != std::string::npos; at = filled.find(value.first, at))
            filled.replace(at, strlen(value.first), value.second);
    return filled;
}

static void PrintHelp()
{
    fputs(kUsage, stdout);
    fputs(FilledHelp(kHelp).c_str(), stdout);
    fputs(CodePageHelp().c_str(), stdout);
    fputs(FilledHelp(kHelpAfterCodePages).c_str(), stdout);
    fputs(CategoryHelpLines().c_str(), stdout);
    fputs(FilledHelp(kHelpAfterCategories).c_str(), stdout);
    printf("\npxpack %s\n", kToolVersion);
}

// The categories an argument may name, for a message: "0-5 or languages, root, help, ...".
static std::string CategoryChoices()
{
    std::string names;
    for (size_t i = 0; i < CATEGORY_COUNT; i++) names += std::string(i == 0 ? "" : ", ") + kCategories[i].builderName;
    return std::to_string(kCategories[0].code) + "-" + std::to_string(kCategories[CATEGORY_COUNT - 1].code) + " or " +
           names;
}

static int ParseCategory(const std::string &text, int32_t *code)
{
    for (size_t i = 0; i < CATEGORY_COUNT; i++) {
        if (text == std::to_string(kCategories[i].code) || EqualIgnoringAsciiCase(text.c_str(), kCategories[i].builderName)) {
            *code = kCategories[i].code;
            return 1;
        }
    }
    return 0;
}

// Both separators count, and a drive prefix (C:file) goes too: the names end up on Windows whatever
// system builds the package. Any other ':' stays, so that the name is refused rather than cut silently.
// The path is the author's text, UTF-8, in which no byte of a letter equals a separator.
static std::string BaseName(const std::string &path)
{
    size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    size_t folderPart = FolderPartLength(path.c_str(), &kSingleByteCharacters);
    if (folderPart > start) start = folderPart;
    return path.substr(start);
}


// A path that an argument or option named, as the file functions take it; 0 once it said why there is none. A
// relative path of a response file starts from the file's folder, so that the file works from any current folder.
static int TakePath(const std::string &text, const std::string &folder, const std::string &what, std::string *path)
{
    std::string reason;
    if (SystemPathOf(IsRelativePath(text) ? JoinPath(folder, text) : text, path, &reason)) return 1;
    PrintError(Placed("cannot use " + what + ": " + reason));
    return 0;
}

// CATEGORY before the first ':' (categories never hold one, paths may), INSTALLNAME after the last '='. Split in the
// author's text (UTF-8), where no byte of another character equals either, so a look-alike (U+FF1D, a full-width
// '=') splits nothing.
static int ParseFileArgument(const std::string &argument, InputFile *file, std::string *error)
{
    size_t colon = argument.find(':');
    if (colon == std::string::npos) {
        *error = "file argument " + Quoted(argument) + " has no CATEGORY: in front";
        return 0;
    }
    std::string category = argument.substr(0, colon);
    if (!ParseCategory(category, &file->category)) {
        *error = "unknown category " + Quoted(category) + " in " + Quoted(argument) +
                 " (use " + CategoryChoices() + ")";
        return 0;
    }
    std::string rest = argument.substr(colon + 1);
    size_t equals = rest.rfind('=');
    file->path = equals == std::string::npos ? rest : rest.substr(0, equals);
    if (file->path.empty()) {
        *error = "file argument " + Quoted(argument) + " names no file";
        return 0;
    }
    file->installName = equals == std::string::npos ? BaseName(rest) : rest.substr(equals + 1);
    file->argument = argument;
    file->size = 0;
    return 1;
}

// A code page number: digits only, at most five of them (the Windows code pages end at 65001).
static int ParseCodePage(const std::string &text, unsigned *codePage)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    unsigned long value = strtoul(text.c_str(), NULL, 10);
    if (value == 0 || value > 65535) return 0;
    *codePage = (unsigned)value;
    return 1;
}

// The installer that goes with this pxpack: installed beside it (bin/pxpack and share/pexolan/setup.exe), or in the
// build tree it was built in (build/win32/tools/pxpack.exe, or build/native/tools/pxpack, with build/win32/setup.exe).
// "" when there is none; searched gets every place looked at.
static std::string InstalledStub(std::vector<std::string> *searched)
{
    std::string folder = OwnProgramFolder();
    if (folder.empty()) return std::string();
    const char *const kPlaces[] = {"../share/pexolan/setup.exe", "../setup.exe", "../../win32/setup.exe"};
    for (const char *place : kPlaces) {
        // Windows takes '/' between names as well.
        std::string path = JoinPath(folder, place);
        searched->push_back(path);
        if (KindOfPath(path) == PathFile) return path;
    }
    return std::string();
}

static std::string PlacesText(const std::vector<std::string> &places)
{
    std::string text;
    for (size_t i = 0; i < places.size(); i++) text += (i == 0 ? "" : ", ") + Quoted(places[i]);
    return text.empty() ? "(pxpack cannot tell where it lies)" : text;
}

// --tool-version: the builder's version, and the installer it takes when --stub is left out, with what it reads.
static void PrintToolVersion()
{
    printf("pxpack %s\n", kToolVersion);
    std::vector<std::string> searched;
    std::string stub = InstalledStub(&searched);
    if (stub.empty())
        printf("installer without --stub: none found (looked for %s)\n", PlacesText(searched).c_str());
    else
        printf("installer without --stub: %s (%s)\n", PrintableUtf8(stub).c_str(), StubDescription(stub).c_str());
}

// What an option that takes a value is for.
enum OptionRole {
    OptionBuilds,    // --stub, --out, --name and --version: each is needed to build a setup file
    OptionAddsFiles, // --from: adds files to a build
    OptionReads      // --list, --check, --extract: names a setup file that a command reads, alone
};

struct ValueOption {
    const char *flag;
    OptionRole role;
    bool authorsText;    // the author's text, which goes into the package; otherwise a path, for the file functions
    std::string *value;
    int given;
    std::string folder = std::string();  // the folder that a relative path of the value starts from
};

// What the arguments said before the command is chosen.
struct ParsedArguments {
    std::vector<ValueOption> valueOptions;
    std::string list, check, extract;
    bool noChecksums = false;
    bool noChains = false;
    bool codePageGiven = false;
    std::vector<AuthoredArgument> files;     // the CATEGORY:PATH arguments, as the author wrote them
    bool setupAmongOperands = false;         // --list, --check or --extract was followed by an option, not its file

    explicit ParsedArguments(CommandLine *line)
    {
        BuildOptions &build = line->build;
        valueOptions = {{"--stub", OptionBuilds, false, &build.stub, 0},  {"--out", OptionBuilds, false, &build.output, 0},
                        {"--name", OptionBuilds, true, &build.name, 0},   {"--version", OptionBuilds, true, &build.version, 0},
                        {"--from", OptionAddsFiles, false, &line->from, 0}, {"--list", OptionReads, false, &list, 0},
                        {"--check", OptionReads, false, &check, 0},       {"--extract", OptionReads, false, &extract, 0}};
    }

    ValueOption *Option(const std::string &flag)
    {
        for (ValueOption &option : valueOptions)
            if (flag == option.flag) return &option;
        return NULL;
    }
};

// Returned by the steps below when parsing goes on; any other value is the exit code to end with.
#define PARSE_GOES_ON (-1)

// An option or '--', as opposed to an operand or an option's value ('-' alone is neither).
static bool StartsAnOption(const std::string &argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

// The value of the option at arguments[*i]: after its '=' (at equals), or the next argument, which *i then passes;
// folder, when given, gets the folder of the argument that held it.
static int TakeValue(const std::vector<AuthoredArgument> &arguments, size_t equals, size_t *i, std::string *value,
                     std::string *folder = NULL)
{
    if (equals == std::string::npos) {
        if (*i + 1 >= arguments.size()) return 0;
        ++*i;
        argumentPlace = arguments[*i].place;
    }
    *value = equals == std::string::npos ? arguments[*i].text : arguments[*i].text.substr(equals + 1);
    if (folder != NULL) *folder = arguments[*i].folder;
    return 1;
}

// An option without a value; *taken tells whether argument was one.
static int ReadSwitch(const std::string &argument, ParsedArguments *parsed, CommandLine *line, bool *taken)
{
    *taken = true;
    if (argument == "--json") {
        line->json = true;
    } else if (argument == "--no-checksums") {
        if (parsed->noChecksums) return UsageError("option --no-checksums given twice");
        parsed->noChecksums = true;
    } else if (argument == "--quiet" || argument == "-q") {
        line->quiet = true;
    } else if (argument == "--progress") {
        line->progress = true;
    } else if (argument == "--compress" || argument.compare(0, 11, "--compress=") == 0) {
        if (line->build.compress != CompressNone) return UsageError("option --compress given twice");
        std::string method = argument.size() > 10 ? argument.substr(11) : "deflate";
        if (method == "deflate") line->build.compress = CompressDeflate;
        else if (method == "lzma") line->build.compress = CompressLzma;
        else return UsageError("--compress takes deflate or lzma, not " + Quoted(method));
    } else if (argument == "--no-chains") {
        if (parsed->noChains) return UsageError("option --no-chains given twice");
        parsed->noChains = true;
    } else if (argument == "--help" || argument == "-h") {
        PrintHelp();
        return ExitOk;
    } else if (argument == "--tool-version" || argument == "-V") {
        // --version takes the package's version, so the tool's own is asked for by another name.
        PrintToolVersion();
        return ExitOk;
    } else {
        *taken = false;
    }
    return PARSE_GOES_ON;
}

// An option with a value at arguments[*i], which passes the value when it is the next argument.
static int ReadValueOption(const std::vector<AuthoredArgument> &arguments, size_t *i, ParsedArguments *parsed,
                           CommandLine *line)
{
    std::string argument = arguments[*i].text;
    size_t equals = argument.find('=');
    std::string flag = argument.substr(0, equals);
    std::string value;
    if (flag == "--exclude") {
        if (!TakeValue(arguments, equals, i, &value)) return UsageError("option --exclude needs a value");
        if (value.empty()) return UsageError("--exclude takes a pattern such as '*.bak'");
        // Matched against names as the file functions give them.
        std::string pattern;
        if (!TakePath(value, std::string(), "--exclude " + Quoted(value), &pattern)) return ExitFailed;
        line->excludes.push_back(pattern);
        return PARSE_GOES_ON;
    }
    if (flag == "--codepage") {
        if (parsed->codePageGiven) return UsageError("option --codepage given twice");
        parsed->codePageGiven = line->codePageGiven = true;
        if (!TakeValue(arguments, equals, i, &value)) return UsageError("option --codepage needs a value");
        if (!ParseCodePage(value, &line->codePage))
            return UsageError("--codepage takes the number of a Windows code page, not " + Quoted(value));
        return PARSE_GOES_ON;
    }
    ValueOption *option = parsed->Option(flag);
    // "--out MyPlugins.exe" on one line of a response file is one argument.
    size_t space = flag.find(' ');
    std::string before = flag.substr(0, space);
    if (option == NULL && space != std::string::npos &&
        (parsed->Option(before) != NULL || before == "--exclude" || before == "--codepage"))
        return UsageError("unknown option " + Quoted(argument) + ": an option and its value are two arguments (two "
                          "lines of a response file), or one written " + before + "=" +
                          PrintableUtf8(argument.substr(space + 1)));
    if (option == NULL) return UsageError("unknown option " + Quoted(argument));
    if (option->given) return UsageError("option " + flag + " given twice");
    option->given = 1;
    // A command's setup file is its first operand when options come between the two (--list --json SETUP): the
    // setup file is named later, among the operands.
    if (option->role == OptionReads && equals == std::string::npos &&
        (*i + 1 >= arguments.size() || StartsAnOption(arguments[*i + 1].text))) {
        parsed->setupAmongOperands = true;
        return PARSE_GOES_ON;
    }
    if (!TakeValue(arguments, equals, i, option->value, &option->folder))
        return UsageError("option " + flag + " needs a value");
    if (!option->authorsText &&
        !TakePath(*option->value, option->folder, flag + " " + Quoted(*option->value), option->value))
        return ExitFailed;
    return PARSE_GOES_ON;
}

// --list, --check or --extract, which reads the setup file that reading names and takes no other option.
static int ReadingCommand(const ValueOption &reading, ParsedArguments &parsed, CommandLine *line)
{
    std::string flag = reading.flag;
    for (const ValueOption &other : parsed.valueOptions)
        if (&other != &reading && other.given) return UsageError(flag + " cannot be combined with " + other.flag);
    if (parsed.noChecksums) return UsageError(flag + " cannot be combined with --no-checksums");
    if (line->build.compress != CompressNone) return UsageError(flag + " cannot be combined with --compress");
    if (parsed.noChains) return UsageError(flag + " cannot be combined with --no-chains");
    if (!line->excludes.empty()) return UsageError(flag + " cannot be combined with --exclude");
    if (line->json && flag != "--list") return UsageError(flag + " cannot be combined with --json");
    if (parsed.setupAmongOperands) {
        if (parsed.files.empty()) return UsageError("option " + flag + " needs a value");
        AuthoredArgument named = parsed.files.front();
        parsed.files.erase(parsed.files.begin());
        argumentPlace = named.place;
        if (!TakePath(named.text, named.folder, flag + " " + Quoted(named.text), reading.value)) return ExitFailed;
    }
    line->setup = *reading.value;
    if (flag == "--extract") {
        if (parsed.files.size() != 1) return UsageError("--extract takes a setup file and one folder");
        line->command = CommandExtract;
        argumentPlace = parsed.files[0].place;
        const std::string &folder = parsed.files[0].text;
        if (!TakePath(folder, parsed.files[0].folder, "folder " + Quoted(folder), &line->folder)) return ExitFailed;
        return PARSE_GOES_ON;
    }
    if (!parsed.files.empty()) {
        argumentPlace = parsed.files[0].place;
        return UsageError(flag + " takes one file, not " + Quoted(parsed.files[0].text));
    }
    line->command = flag == "--list" ? CommandList : CommandCheck;
    return PARSE_GOES_ON;
}

// A build: every option it needs (the stub found where pxpack lies when --stub is left out) and its files.
static int BuildCommand(ParsedArguments *parsed, CommandLine *line)
{
    BuildOptions &options = line->build;
    if (line->json) return UsageError("--json goes with --list");
    // A compressed entry always carries the CRC-32 of its bytes: decoding damaged bytes can still give a file.
    if (parsed->noChecksums && options.compress != CompressNone)
        return UsageError("--compress cannot be combined with --no-checksums: every compressed entry carries a CRC-32");
    options.checksums = !parsed->noChecksums;
    // Chains are a form of LZMA entry: without --compress=lzma there is nothing for the flag to keep apart.
    if (parsed->noChains && options.compress != CompressLzma) return UsageError("--no-chains goes with --compress=lzma");
    options.chains = !parsed->noChains;
    ValueOption *stub = parsed->Option("--stub");
    if (!stub->given) {
        std::vector<std::string> searched;
        options.stub = InstalledStub(&searched);
        if (options.stub.empty())
            return UsageError("option --stub is missing, and no installer was found where pxpack is installed or "
                              "built: looked for " + PlacesText(searched) + "; build it with 'cmake --preset win32 && "
                              "cmake --build --preset win32', or name one with --stub");
        stub->given = 1;
    }
    for (const ValueOption &option : parsed->valueOptions) {
        if (option.role == OptionBuilds && !option.given)
            return UsageError(std::string("option ") + option.flag + " is missing");
        if (option.role == OptionAddsFiles && option.given) line->fromGiven = true;
    }
    if (!line->excludes.empty() && !line->fromGiven) return UsageError("--exclude needs --from");
    if (parsed->files.empty() && !line->fromGiven) return UsageError("no files to package");
    for (size_t i = 0; i < parsed->files.size(); i++) {
        InputFile file;
        std::string error;
        argumentPlace = parsed->files[i].place;
        if (!ParseFileArgument(parsed->files[i].text, &file, &error)) return UsageError(error);
        if (!TakePath(file.path, parsed->files[i].folder, Quoted(file.argument), &file.path)) return ExitFailed;
        options.files.push_back(file);
    }
    argumentPlace.clear();
    line->command = CommandBuild;
    return PARSE_GOES_ON;
}

int ParseCommandLine(const std::vector<AuthoredArgument> &arguments, CommandLine *line)
{
    ParsedArguments parsed(line);
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); i++) {
        const std::string &argument = arguments[i].text;
        argumentPlace = arguments[i].place;
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            parsed.files.push_back(arguments[i]);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        bool taken = false;
        int result = ReadSwitch(argument, &parsed, line, &taken);
        if (result == PARSE_GOES_ON && !taken) result = ReadValueOption(arguments, &i, &parsed, line);
        if (result != PARSE_GOES_ON) return result;
    }
    argumentPlace.clear();
    for (const ValueOption &option : parsed.valueOptions)
        if (option.role == OptionReads && option.given) return ReadingCommand(option, parsed, line);
    if (arguments.size() <= 1) return UsageError("nothing to do");
    return BuildCommand(&parsed, line);
}
