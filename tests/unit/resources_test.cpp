// The installer's resources read back from the built executables: dialog template, logo, icon, version record.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "setup_module.h"
#include "res/resource.h"

namespace {

// Walks a resource's bytes; any read past the end sets failed and yields zeros.
class Reader {
public:
    explicit Reader(const std::string &bytes) : bytes_(bytes) {}
    bool failed() const { return failed_; }
    size_t position() const { return position_; }
    void Seek(size_t position) { position_ = position; }
    void Align(size_t unit) { position_ = (position_ + unit - 1) / unit * unit; }

    // Builds the value little-endian from width bytes starting at the current position, so the
    // bytes 0x34 0x12 give 0x1234; only widths of 1, 2 and 4 are asked for, and the value must fit
    // in unsigned.
    unsigned Take(size_t width)
    {
        // The bound is written as a subtraction so that a large width cannot wrap position_ +
        // width. position_ may already lie past the end after a Seek. Moving to the end on failure
        // makes every later read fail and yield zeros as well, so a parser can check failed() once
        // at the end.
        if (position_ > bytes_.size() || bytes_.size() - position_ < width) {
            failed_ = true;
            position_ = bytes_.size();
            return 0;
        }
        unsigned value = 0;
        for (size_t i = 0; i < width; i++) value |= static_cast<unsigned char>(bytes_[position_ + i]) << (8 * i);
        position_ += width;
        return value;
    }
    unsigned Word() { return Take(2); }
    unsigned Dword() { return Take(4); }
    // The cast makes 0xFFFF read as -1, as dialog coordinates are signed 16-bit values.
    int Short() { return static_cast<short>(Take(2)); }

    // A zero-terminated UTF-16 text.
    std::wstring Text()
    {
        std::wstring text;
        for (;;) {
            unsigned c = Word();
            // Without a terminator, Word fails at the end and returns 0, so the loop stops with
            // the characters read so far and failed() is set.
            if (c == 0 || failed_) return text;
            text.push_back(static_cast<wchar_t>(c));
        }
    }

    // Applies the same bounds rule as Take; on failure it returns an empty string and leaves the
    // reader at the end.
    std::string Bytes(size_t count)
    {
        if (position_ > bytes_.size() || bytes_.size() - position_ < count) {
            failed_ = true;
            position_ = bytes_.size();
            return std::string();
        }
        std::string out = bytes_.substr(position_, count);
        position_ += count;
        return out;
    }

private:
    // Only a reference is kept, so the string passed in must outlive the Reader; each parser here
    // builds its Reader from a string it was handed and drops it before returning.
    const std::string &bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

// A dialog template's class, menu or text field: an ordinal (0xFFFF, value) or a zero-terminated text.
struct NameOrOrdinal {
    // Word yields 0 to 65535, so -1 never clashes with a real ordinal. Ordinal() leaves text
    // empty, so two ordinals compare by value alone.
    int ordinal;  // -1 for text
    std::wstring text;
    bool operator==(const NameOrOrdinal &other) const { return ordinal == other.ordinal && text == other.text; }
};

// Lets gtest print a NameOrOrdinal in a failed EXPECT_EQ. Characters outside printable ASCII show
// as \x and hex digits, and the stream is put back to decimal afterwards.
std::ostream &operator<<(std::ostream &out, const NameOrOrdinal &value)
{
    if (value.ordinal >= 0) return out << "ordinal " << value.ordinal;
    out << "text \"";
    for (wchar_t c : value.text) {
        if (c >= 0x20 && c < 0x7F) out << static_cast<char>(c);
        else out << "\\x" << std::hex << static_cast<unsigned>(c) << std::dec;
    }
    return out << "\"";
}

NameOrOrdinal Ordinal(int value) { return {value, L""}; }
NameOrOrdinal Text(const wchar_t *text) { return {-1, text}; }

// Peeks at the first word. 0xFFFF means the next word is an ordinal. Otherwise the reader goes
// back to start so that the first character is read again as part of the text. A single zero word
// gives Text(L""), which is how an absent menu reads.
NameOrOrdinal ReadNameOrOrdinal(Reader &reader)
{
    size_t start = reader.position();
    if (reader.Word() == 0xFFFF) return Ordinal(static_cast<int>(reader.Word()));
    reader.Seek(start);
    return {-1, reader.Text()};
}

struct DialogItem {
    unsigned style;
    unsigned extendedStyle;
    int x, y, cx, cy;
    unsigned id;
    NameOrOrdinal windowClass;
    NameOrOrdinal text;
    unsigned creationDataSize;
};

struct DialogTemplate {
    unsigned style;
    unsigned extendedStyle;
    unsigned itemCount;
    int x, y, cx, cy;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::wstring title;
    unsigned pointSize;
    std::wstring fontName;
    std::vector<DialogItem> items;
};

// Reads the classic (non-extended) form only; the extended one starts with 0x0001 0xFFFF and fails below.
bool ParseDialog(const std::string &bytes, DialogTemplate *out)
{
    Reader reader(bytes);
    out->style = reader.Dword();
    out->extendedStyle = reader.Dword();
    out->itemCount = reader.Word();
    out->x = reader.Short();
    out->y = reader.Short();
    out->cx = reader.Short();
    out->cy = reader.Short();
    out->menu = ReadNameOrOrdinal(reader);
    out->windowClass = ReadNameOrOrdinal(reader);
    out->title = reader.Text();
    out->pointSize = 0;
    // The point size and font name are present only when the style carries DS_SETFONT. Reading
    // them otherwise would take the first item's bytes.
    if (out->style & DS_SETFONT) {
        out->pointSize = reader.Word();
        out->fontName = reader.Text();
    }
    // Stops at the first failed read, so a wrong count ends the loop instead of filling items with
    // zeros.
    for (unsigned i = 0; i < out->itemCount && !reader.failed(); i++) {
        // Each item starts on a 4-byte boundary, counted from the start of the template. A title
        // of odd length leaves 2 padding bytes before the first item.
        reader.Align(4);
        DialogItem item;
        item.style = reader.Dword();
        item.extendedStyle = reader.Dword();
        item.x = reader.Short();
        item.y = reader.Short();
        item.cx = reader.Short();
        item.cy = reader.Short();
        item.id = reader.Word();
        item.windowClass = ReadNameOrOrdinal(reader);
        item.text = ReadNameOrOrdinal(reader);
        item.creationDataSize = reader.Word();
        // Creation data is skipped, not kept; the tests only check that its size is 0.
        reader.Bytes(item.creationDataSize);
        out->items.push_back(item);
    }
    // Succeeds only when every byte was consumed. Bytes left after the last item, or a template
    // cut short, make the parse fail.
    return !reader.failed() && reader.position() == bytes.size();
}

// One node of a version record: key, value (text or bytes) and children.
struct VersionNode {
    std::wstring key;
    unsigned type;  // 1 text, 0 binary
    std::wstring text;
    std::string binary;
    std::vector<VersionNode> children;
};

// Each node starts with three words (length, value length, type), then a zero-terminated key,
// padding to 4 bytes, the value, and then child nodes up to start + length. A fresh Reader is made
// on each call and moved to start.
bool ParseVersionNode(const std::string &bytes, size_t start, VersionNode *node)
{
    Reader reader(bytes);
    reader.Seek(start);
    unsigned length = reader.Word();
    unsigned valueLength = reader.Word();
    node->type = reader.Word();
    node->key = reader.Text();
    reader.Align(4);
    size_t end = start + length;
    // This is checked only after the header is read, since length comes from it. A length under 6
    // could not hold the three words, and it also guarantees that each child moves the loop below
    // forward.
    if (length < 6 || end > bytes.size()) return false;
    // For a text value, valueLength counts UTF-16 characters, and the terminator is among them; it
    // is stripped below. For a binary value it counts bytes.
    if (node->type == 1) {
        for (unsigned i = 0; i < valueLength; i++) node->text.push_back(static_cast<wchar_t>(reader.Word()));
        while (!node->text.empty() && node->text.back() == L'\0') node->text.pop_back();
    } else {
        node->binary = reader.Bytes(valueLength);
    }
    for (;;) {
        // A position beyond end means the key or value ran past the length the node gave for
        // itself.
        if (reader.failed() || reader.position() > end) return false;
        // A node's length leaves out the padding after its last byte.
        reader.Align(4);
        // For example, VS_VERSION_INFO's key is 15 characters plus a terminator, 32 bytes after
        // the 6-byte header; that puts position at 38, which is aligned to 40 before the value.
        if (reader.position() >= end) return true;
        VersionNode child;
        size_t childStart = reader.position();
        if (!ParseVersionNode(bytes, childStart, &child)) return false;
        // The child's length is read straight from the bytes. This is within range because the
        // recursive parse already rejected a child whose length ran past the end of the bytes.
        unsigned childLength = static_cast<unsigned char>(bytes[childStart]) |
                               static_cast<unsigned char>(bytes[childStart + 1]) << 8;
        reader.Seek(childStart + childLength);
        node->children.push_back(child);
    }
}

// Every resource of a module as "type/name/language", names and types as "#id" or text.
std::string ResourceLabel(LPCSTR value)
{
    // Integer ids are shown with a leading #: RT_DIALOG is 5 and reads as "#5", while a named
    // resource such as INSTALLER keeps its text.
    return IS_INTRESOURCE(value) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(value)) : std::string(value);
}

// Shared by the three nested enumeration callbacks through their context value. type and name hold
// the current level while the next level runs, so each must be set before the nested enumeration
// starts. found is a set, so a repeated label counts once.
struct ResourceWalk {
    std::set<std::string> found;
    std::string type;
    std::string name;
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR context)
{
    ResourceWalk *walk = reinterpret_cast<ResourceWalk *>(context);
    char hex[8];
    // The language id becomes four lowercase hex digits, so US English, 0x0409, gives "0409".
    snprintf(hex, sizeof hex, "%04x", language);
    walk->found.insert(walk->type + "/" + walk->name + "/" + hex);
    // Returning TRUE asks the enumeration to go on to the next language.
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR context)
{
    ResourceWalk *walk = reinterpret_cast<ResourceWalk *>(context);
    walk->name = ResourceLabel(name);
    EnumResourceLanguagesA(module, type, name, CollectLanguage, context);
    return TRUE;
}

BOOL CALLBACK CollectType(HMODULE module, LPSTR type, LONG_PTR context)
{
    ResourceWalk *walk = reinterpret_cast<ResourceWalk *>(context);
    walk->type = ResourceLabel(type);
    EnumResourceNamesA(module, type, CollectName, context);
    return TRUE;
}

// The 64-bit installer of this build tree, and the shipped 32-bit one.
class Resources : public SetupModule {};

const WORD kLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

TEST_P(Resources, HoldsExactlyTheSixResourcesInOneLanguage)
{
    ResourceWalk walk;
    EnumResourceTypesA(module_, CollectType, reinterpret_cast<LONG_PTR>(&walk));
    // RT_BITMAP 2, RT_ICON 3, RT_DIALOG 5, RT_GROUP_ICON 14, RT_VERSION 16, RT_MANIFEST 24 (the one that Windows
    // reads when it starts a program: id 1). A second manifest, or visual styles' one, would be a fault.
    std::set<std::string> expected = {"#2/#107/0409", "#3/#1/0409", "#5/INSTALLER/0409", "#14/#1001/0409",
                                      "#16/#1/0409", "#24/#1/0409"};
    // The sets must match exactly, so an extra resource, a missing one, or the same resource in a
    // second language all fail.
    EXPECT_EQ(expected, walk.found);
}

TEST_P(Resources, DialogTemplateHeader)
{
    DialogTemplate dialog;
    ASSERT_TRUE(ParseDialog(ResourceBytes(module_, RT_DIALOG, "INSTALLER"), &dialog));
    // WS_CAPTION, WS_SYSMENU, DS_CENTER, DS_SETFOREGROUND, DS_SETFONT, DS_3DLOOK; no WS_POPUP, no WS_VISIBLE.
    EXPECT_EQ(0x00C80A44u, dialog.style);
    EXPECT_EQ(0u, dialog.extendedStyle);
    EXPECT_EQ(13u, dialog.itemCount);
    EXPECT_EQ(0, dialog.x);
    EXPECT_EQ(0, dialog.y);
    // Width and height are in dialog units, not pixels.
    EXPECT_EQ(269, dialog.cx);
    EXPECT_EQ(151, dialog.cy);
    EXPECT_EQ(Text(L""), dialog.menu);
    // The template names a window class of its own by text, rather than leaving the class field
    // empty for the default dialog class.
    EXPECT_EQ(Text(L"INSTALLER"), dialog.windowClass);
    EXPECT_EQ(std::wstring(L"Pexolan PlugIns Installer"), dialog.title);
    EXPECT_EQ(8u, dialog.pointSize);
    EXPECT_EQ(std::wstring(L"MS Sans Serif"), dialog.fontName);
}

TEST_P(Resources, DialogControlsInTabOrder)
{
    // These are the predefined control class ordinals for button, edit and static.
    const int button = 0x80, edit = 0x81, staticClass = 0x82;
    struct Row {
        unsigned id;
        int windowClass;
        NameOrOrdinal text;
        unsigned style;
        int x, y, cx, cy;
    };
    // Rows follow the template's order, which is the tab order. An id of 0xFFFF is the usual
    // 16-bit form of -1 for controls that are never addressed. The logo static takes its bitmap by
    // ordinal, and its style 0x5000000E is a visible child with SS_BITMAP. The 0x50000007 button
    // is a group box.
    const Row rows[] = {
        {IDOK, button, Text(L"Install"), 0x50010001, 74, 133, 50, 14},
        {IDCANCEL, button, Text(L"Cancel"), 0x50010000, 145, 133, 50, 14},
        {IDC_DESTINATION, edit, Text(L""), 0x50810080, 8, 109, 198, 12},
        {IDC_BROWSE, button, Text(L"&Browse"), 0x50010000, 210, 108, 50, 15},
        {0xFFFF, staticClass, Ordinal(IDB_LOGO), 0x5000000E, 4, 3, 59, 19},
        {IDC_WELCOME, staticClass, Text(L"Welcome to Pexolan PlugIns Installer!"), 0x50020000, 95, 9, 145, 10},
        {0xFFFF, staticClass,
         Text(L"This program will install additional Pexolan PlugIns on your system.\n\n"
              L"Destination folder must be your Pexolan folder."),
         0x50020000, 4, 33, 255, 26},
        {0xFFFF, staticClass, Text(L"Destination Pexolan folder:"), 0x50020000, 8, 99, 110, 9},
        {0xFFFF, staticClass, Text(L"PlugIn:"), 0x50020000, 8, 77, 23, 8},
        {IDC_PACKAGE_NAME, staticClass, Text(L"LANGUAGE"), 0x50020000, 45, 77, 109, 8},
        {0xFFFF, button, Text(L""), 0x50000007, 3, 66, 262, 63},
        {0xFFFF, staticClass, Text(L"Version:"), 0x50020000, 159, 77, 26, 8},
        {IDC_PACKAGE_VERSION, staticClass, Text(L"VERSION"), 0x50020000, 189, 77, 33, 8},
    };
    DialogTemplate dialog;
    ASSERT_TRUE(ParseDialog(ResourceBytes(module_, RT_DIALOG, "INSTALLER"), &dialog));
    ASSERT_EQ(sizeof rows / sizeof rows[0], dialog.items.size());
    for (size_t i = 0; i < dialog.items.size(); i++) {
        const Row &row = rows[i];
        const DialogItem &item = dialog.items[i];
        // Failures report the control by its position, counted from 1.
        SCOPED_TRACE("control " + std::to_string(i + 1));
        EXPECT_EQ(row.id, item.id);
        EXPECT_EQ(Ordinal(row.windowClass), item.windowClass);
        EXPECT_EQ(row.text, item.text);
        EXPECT_EQ(row.style, item.style);
        EXPECT_EQ(0u, item.extendedStyle);
        EXPECT_EQ(row.x, item.x);
        EXPECT_EQ(row.y, item.y);
        EXPECT_EQ(row.cx, item.cx);
        EXPECT_EQ(row.cy, item.cy);
        EXPECT_EQ(0u, item.creationDataSize);
    }
}

TEST_P(Resources, LogoIsAnUncompressedBottomUpPalettedBitmap)
{
    std::string bytes = ResourceBytes(module_, RT_BITMAP, MAKEINTRESOURCEA(IDB_LOGO));
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    memcpy(&header, bytes.data(), sizeof header);
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), header.biSize);
    EXPECT_EQ(88, header.biWidth);
    EXPECT_EQ(31, header.biHeight);  // positive: rows stored bottom-up
    EXPECT_EQ(1, header.biPlanes);
    EXPECT_EQ(8, header.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression);
    DWORD colours = header.biClrUsed != 0 ? header.biClrUsed : 256;
    EXPECT_EQ(256u, colours);
    // Bitmap rows are padded to a multiple of four bytes; at 8 bits per pixel, 88 pixels take 88
    // bytes, which needs no padding.
    const size_t stride = 88;  // already a multiple of four
    const size_t tableOffset = header.biSize;
    // The pixels follow the 40-byte header and 256 four-byte colour entries, so they start at
    // 1064. The whole resource is then 1064 + 88 * 31 = 3792 bytes.
    const size_t bitsOffset = tableOffset + 4 * colours;
    ASSERT_EQ(bitsOffset + stride * 31, bytes.size());

    // The picture sits on the dialog's white surface, so its corners must be that white and not a frame.
    const size_t corners[][2] = {{0, 0}, {87, 0}, {0, 30}, {87, 30}};
    for (const auto &corner : corners) {
        // With bottom-up storage, row 0 is the picture's bottom row; all four corners are checked,
        // so this makes no difference here.
        unsigned char index = static_cast<unsigned char>(bytes[bitsOffset + corner[1] * stride + corner[0]]);
        const unsigned char *entry = reinterpret_cast<const unsigned char *>(bytes.data()) + tableOffset + 4 * index;
        // A colour entry holds blue, green and red in its first three bytes; ANDing them gives
        // 0xFF only when all three are 0xFF.
        EXPECT_EQ(0xFF, entry[0] & entry[1] & entry[2]) << corner[0] << "," << corner[1];
    }
}

TEST_P(Resources, IconGroupHoldsOne32By32SixteenColourImage)
{
    std::string group = ResourceBytes(module_, RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_APP));
    Reader reader(group);
    // These are the group header's reserved word, its type and its image count. Then come the
    // single entry's width, height, colour count, reserved byte, planes, bit count, image size and
    // image id.
    EXPECT_EQ(0u, reader.Word());
    EXPECT_EQ(1u, reader.Word());  // icons, not cursors
    ASSERT_EQ(1u, reader.Word());
    EXPECT_EQ(32u, reader.Take(1));
    EXPECT_EQ(32u, reader.Take(1));
    EXPECT_EQ(16u, reader.Take(1));
    EXPECT_EQ(0u, reader.Take(1));
    EXPECT_EQ(1u, reader.Word());
    EXPECT_EQ(4u, reader.Word());
    unsigned imageSize = reader.Dword();
    unsigned iconId = reader.Word();
    ASSERT_FALSE(reader.failed());
    // A header of 6 bytes plus one 14-byte entry should end exactly at the group's 20th byte, so
    // no second entry can hide behind a count of 1.
    EXPECT_EQ(group.size(), reader.position());
    EXPECT_EQ(1u, iconId);

    std::string image = ResourceBytes(module_, RT_ICON, MAKEINTRESOURCEA(iconId));
    ASSERT_EQ(imageSize, image.size());
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    memcpy(&header, image.data(), sizeof header);
    EXPECT_EQ(32, header.biWidth);
    EXPECT_EQ(64, header.biHeight);  // colour bits and AND mask
    EXPECT_EQ(1, header.biPlanes);
    EXPECT_EQ(4, header.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression);
    // Header, 16 colours, 32 rows of 16 bytes of colour, 32 rows of 4 bytes of mask.
    EXPECT_EQ(40u + 16 * 4 + 32 * 16 + 32 * 4, image.size());

    // The platform picks this image for a 32 x 32 icon and can build it.
    std::string groupCopy = group;
    // The call returns the id of the image it would choose. With only id 1 in the group, any other
    // result means the entry was not accepted. Copies are made because both calls take a non-const
    // byte pointer.
    EXPECT_EQ(1, LookupIconIdFromDirectoryEx(reinterpret_cast<PBYTE>(&groupCopy[0]), TRUE, 32, 32, 0));
    std::string imageCopy = image;
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(&imageCopy[0]), static_cast<DWORD>(imageCopy.size()),
                                          TRUE, 0x00030000, 32, 32, 0);
    EXPECT_NE(nullptr, icon);
    if (icon != NULL) DestroyIcon(icon);
}

TEST_P(Resources, VersionRecord)
{
    std::string block = ResourceBytes(module_, RT_VERSION, MAKEINTRESOURCEA(VS_VERSION_INFO));
    ASSERT_FALSE(block.empty());

    // The platform's own reading of the block (VerQueryValueW reads in place, so a copy of its own).
    std::string copy = block + std::string(block.size(), '\0');
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(&copy[0], L"\\", reinterpret_cast<void **>(&fixed), &fixedSize));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), fixedSize);
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);
    EXPECT_EQ(0x00000002u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
    EXPECT_EQ(0x00000002u, fixed->dwProductVersionLS);
    EXPECT_EQ(0x3Fu, fixed->dwFileFlagsMask);
    EXPECT_EQ(0u, fixed->dwFileFlags);
    // 0x00040004 is VOS_NT_WINDOWS32, and file type 1 is VFT_APP.
    EXPECT_EQ(0x00040004u, fixed->dwFileOS);
    EXPECT_EQ(1u, fixed->dwFileType);
    EXPECT_EQ(0u, fixed->dwFileSubtype);
    EXPECT_EQ(0u, fixed->dwFileDateMS);
    EXPECT_EQ(0u, fixed->dwFileDateLS);

    WORD *translation = NULL;
    UINT translationSize = 0;
    ASSERT_TRUE(VerQueryValueW(&copy[0], L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation),
                               &translationSize));
    ASSERT_EQ(4u, translationSize);
    wchar_t table[16];
    // The translation entry holds a language and a code page, formatted as eight hex digits. A
    // language of 0x0409 with code page 0x04B0, for example, gives "040904b0", the name the string
    // table must carry.
    swprintf(table, 16, L"%04x%04x", translation[0], translation[1]);

    const std::map<std::wstring, std::wstring> expected = {
        {L"Comments", L""},
        {L"CompanyName", L"Pexolan Project"},
        {L"FileDescription", L"Pexolan PlugIns Installer"},
        {L"FileVersion", L"1, 0, 0, 2"},
        {L"InternalName", L"Pexolan PlugIns Installer"},
        {L"LegalCopyright", L"Copyright (C) 2026 Pexolan Project"},
        {L"LegalTrademarks", L""},
        {L"OriginalFilename", L""},
        {L"PrivateBuild", L""},
        {L"ProductName", L"Pexolan PlugIns Installer"},
        {L"ProductVersion", L"1, 0, 0, 2"},
        {L"SpecialBuild", L""},
    };
    // Through the platform, under the name the translation entry gives.
    std::wstring productPath = std::wstring(L"\\StringFileInfo\\") + table + L"\\ProductName";
    wchar_t *product = NULL;
    UINT productSize = 0;
    ASSERT_TRUE(VerQueryValueW(&copy[0], productPath.c_str(), reinterpret_cast<void **>(&product), &productSize));
    EXPECT_EQ(std::wstring(L"Pexolan PlugIns Installer"), std::wstring(product));

    // The whole tree: one string table named like the translation entry, holding these strings and no others.
    VersionNode root;
    ASSERT_TRUE(ParseVersionNode(block, 0, &root));
    EXPECT_EQ(std::wstring(L"VS_VERSION_INFO"), root.key);
    // The string table must come first and the variables second, since they are taken by position.
    ASSERT_EQ(2u, root.children.size());
    const VersionNode &strings = root.children[0];
    const VersionNode &variables = root.children[1];
    EXPECT_EQ(std::wstring(L"StringFileInfo"), strings.key);
    EXPECT_EQ(std::wstring(L"VarFileInfo"), variables.key);
    ASSERT_EQ(1u, variables.children.size());
    EXPECT_EQ(std::wstring(L"Translation"), variables.children[0].key);
    EXPECT_EQ(4u, variables.children[0].binary.size());
    ASSERT_EQ(1u, strings.children.size());
    // The comparison ignores case because swprintf writes lowercase hex while the table's key may
    // be written in uppercase.
    EXPECT_EQ(0, _wcsicmp(table, strings.children[0].key.c_str())) << "table named after the translation";
    std::map<std::wstring, std::wstring> found;
    for (const VersionNode &value : strings.children[0].children) {
        EXPECT_EQ(1u, value.type);
        // insert reports false for a key already seen, so a string given twice fails here even if
        // both values match.
        EXPECT_TRUE(found.insert({value.key, value.text}).second) << "twice";
    }
    EXPECT_EQ(expected.size(), found.size()) << "no strings beyond the expected ones";
    for (const auto &entry : expected) {
        auto hit = found.find(entry.first);
        ASSERT_TRUE(hit != found.end()) << std::string(entry.first.begin(), entry.first.end()) << " missing";
        EXPECT_TRUE(entry.second == hit->second) << std::string(entry.first.begin(), entry.first.end());
    }
}

INSTANTIATE_FOR_BOTH_SETUPS(Resources);

}  // namespace
