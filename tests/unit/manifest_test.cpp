// The application manifest read back from the built installers: well-formed, and what Windows takes from it.
#include <gtest/gtest.h>
#include <windows.h>
#include <msxml2.h>
#include <stddef.h>
#include <string.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "setup_module.h"

namespace {

// Windows reads a program's manifest from this resource when it starts it.
#define MANIFEST_RESOURCE_ID 1

// The namespaces that give each element its meaning: Windows skips an element it finds in any other.
#define ASSEMBLY_V1 L"urn:schemas-microsoft-com:asm.v1"
#define ASSEMBLY_V3 L"urn:schemas-microsoft-com:asm.v3"
#define COMPATIBILITY_V1 L"urn:schemas-microsoft-com:compatibility.v1"
#define WINDOWS_SETTINGS_2005 L"http://schemas.microsoft.com/SMI/2005/WindowsSettings"

// The systems the installer declares, by the ids that Windows gives them.
const std::map<std::wstring, const char *> kSupportedSystems = {
    {L"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "Windows 7"},
    {L"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "Windows 8"},
    {L"{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "Windows 8.1"},
    {L"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "Windows 10 and 11"},
};

// The system's XML parser (MSXML 6), which the headers of this tool chain name without defining.
const CLSID kDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const IID kIXmlDomDocument = {0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// One element: its place as "{namespace}name/{namespace}name/...", its attributes and its own text.
struct XmlElement {
    std::wstring path;
    std::map<std::wstring, std::wstring> attributes;
    std::wstring text;
};

std::wstring TakeText(BSTR text)
{
    std::wstring value = text != NULL ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return value;
}

void CollectElements(IXMLDOMNode *node, const std::wstring &parent, std::vector<XmlElement> *elements)
{
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    std::wstring path = parent;
    if (type == NODE_ELEMENT) {
        BSTR name = NULL, space = NULL;
        node->get_baseName(&name);
        node->get_namespaceURI(&space);
        path = (parent.empty() ? L"" : parent + L"/") + L"{" + TakeText(space) + L"}" + TakeText(name);
        XmlElement element;
        element.path = path;
        IXMLDOMNamedNodeMap *attributes = NULL;
        long count = 0;
        if (node->get_attributes(&attributes) == S_OK && attributes != NULL && attributes->get_length(&count) == S_OK) {
            for (long i = 0; i < count; i++) {
                IXMLDOMNode *attribute = NULL;
                if (attributes->get_item(i, &attribute) != S_OK || attribute == NULL) continue;
                BSTR attributeName = NULL, value = NULL;
                attribute->get_nodeName(&attributeName);
                attribute->get_text(&value);
                element.attributes[TakeText(attributeName)] = TakeText(value);
                attribute->Release();
            }
        }
        if (attributes != NULL) attributes->Release();
        elements->push_back(element);
    } else if (type == NODE_TEXT && !elements->empty() && elements->back().path == parent) {
        BSTR text = NULL;
        node->get_text(&text);
        elements->back().text += TakeText(text);
    }
    IXMLDOMNode *child = NULL;
    node->get_firstChild(&child);
    while (child != NULL) {
        CollectElements(child, path, elements);
        IXMLDOMNode *next = NULL;
        child->get_nextSibling(&next);
        child->Release();
        child = next;
    }
}

// Parses bytes as one XML document (its own encoding declaration applies). False when it is not well-formed.
bool ReadXmlElements(const std::string &bytes, std::vector<XmlElement> *elements)
{
    elements->clear();
    IXMLDOMDocument *document = NULL;
    if (CoCreateInstance(kDomDocument60, NULL, CLSCTX_INPROC_SERVER, kIXmlDomDocument, (void **)&document) != S_OK)
        return false;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (source.parray != NULL) {
        memcpy(source.parray->pvData, bytes.data(), bytes.size());
        document->put_async(VARIANT_FALSE);
        document->load(source, &loaded);
    }
    if (loaded == VARIANT_TRUE) CollectElements(document, L"", elements);
    VariantClear(&source);
    document->Release();
    return loaded == VARIANT_TRUE;
}

// The elements at path.
std::vector<XmlElement> ElementsAt(const std::vector<XmlElement> &elements, const std::wstring &path)
{
    std::vector<XmlElement> found;
    for (const XmlElement &element : elements)
        if (element.path == path) found.push_back(element);
    return found;
}

std::wstring Attribute(const XmlElement &element, const wchar_t *name)
{
    auto found = element.attributes.find(name);
    return found != element.attributes.end() ? found->second : std::wstring();
}

std::string Narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

const std::wstring kExecutionLevelPath = L"{" ASSEMBLY_V1 L"}assembly/{" ASSEMBLY_V3 L"}trustInfo/{" ASSEMBLY_V3
                                         L"}security/{" ASSEMBLY_V3 L"}requestedPrivileges/{" ASSEMBLY_V3
                                         L"}requestedExecutionLevel";
const std::wstring kSupportedOsPath = L"{" ASSEMBLY_V1 L"}assembly/{" COMPATIBILITY_V1 L"}compatibility/{"
                                      COMPATIBILITY_V1 L"}application/{" COMPATIBILITY_V1 L"}supportedOS";
const std::wstring kDpiAwarePath = L"{" ASSEMBLY_V1 L"}assembly/{" ASSEMBLY_V3 L"}application/{" ASSEMBLY_V3
                                   L"}windowsSettings/{" WINDOWS_SETTINGS_2005 L"}dpiAware";

// What a manifest says about elevation, the declared systems and DPI awareness; "" where it is as wanted.
std::string ManifestFaults(const std::vector<XmlElement> &elements)
{
    std::string faults;
    if (elements.empty() || elements[0].path != L"{" ASSEMBLY_V1 L"}assembly" ||
        Attribute(elements[0], L"manifestVersion") != L"1.0")
        faults += "no assembly of manifest version 1.0 at the root; ";
    std::vector<XmlElement> level = ElementsAt(elements, kExecutionLevelPath);
    if (level.size() != 1 || Attribute(level[0], L"level") != L"requireAdministrator" ||
        Attribute(level[0], L"uiAccess") != L"false")
        faults += "no single requestedExecutionLevel requireAdministrator with uiAccess false; ";
    std::set<std::wstring> systems;
    for (const XmlElement &system : ElementsAt(elements, kSupportedOsPath)) {
        std::wstring id = Attribute(system, L"Id");
        for (wchar_t &c : id) c = towlower(c);
        if (kSupportedSystems.count(id) == 0 || !systems.insert(id).second)
            faults += "an unknown or repeated supportedOS " + Narrow(id) + "; ";
    }
    if (systems.size() != kSupportedSystems.size()) faults += "not every system declared; ";
    std::vector<XmlElement> dpi = ElementsAt(elements, kDpiAwarePath);
    if (dpi.size() != 1 || dpi[0].text != L"true") faults += "no single dpiAware true; ";
    // Visual styles would come as a dependency on the common controls 6, and the dialog keeps its classic look;
    // dpiAwareness would override dpiAware on the systems that know it, and the dialog needs no per-monitor scale.
    for (const XmlElement &element : elements) {
        if (element.path.find(L"}dependency") != std::wstring::npos ||
            element.path.find(L"}dpiAwareness") != std::wstring::npos)
            faults += "an unexpected " + Narrow(element.path) + "; ";
    }
    return faults;
}

// COM for the parser, on the test's thread.
class ComTest {
public:
    ComTest() : initialised_(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) {}
    ~ComTest()
    {
        if (initialised_) CoUninitialize();
    }

private:
    bool initialised_;
};

class Manifest : public SetupModule {
protected:
    std::string Bytes() { return ResourceBytes(module_, RT_MANIFEST, MAKEINTRESOURCEA(MANIFEST_RESOURCE_ID)); }
    ComTest com_;
};

// The compatibility record as the loader fills it in (its element gained a field after the headers here were cut).
struct CompatibilityElement {
    GUID id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
    ULONGLONG maxVersionTested;
};
struct CompatibilityInformation {
    DWORD elementCount;
    CompatibilityElement elements[16];
};

std::wstring GuidText(const GUID &id)
{
    wchar_t text[40];
    swprintf(text, 40, L"{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", static_cast<unsigned long>(id.Data1),
             id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
             id.Data4[6], id.Data4[7]);
    return text;
}

}  // namespace

TEST_P(Manifest, IsWellFormedAndAsksForElevationDeclaresTheSystemsAndDpiAwareness)
{
    std::string bytes = Bytes();
    ASSERT_FALSE(bytes.empty()) << "no manifest resource " << MANIFEST_RESOURCE_ID << " in " << path_;
    // UTF-8 without a byte order mark, as Windows' own manifests are.
    EXPECT_EQ(0u, bytes.find("<?xml version=\"1.0\" encoding=\"UTF-8\""));
    std::vector<XmlElement> elements;
    ASSERT_TRUE(ReadXmlElements(bytes, &elements)) << "not well-formed XML";
    EXPECT_EQ("", ManifestFaults(elements));
}

// What the system's own manifest reader makes of the file: the activation context that Windows builds for it.
TEST_P(Manifest, TheSystemReadsTheSameFromTheFile)
{
    std::wstring path = WideFromUtf8(path_);
    ACTCTXW request;
    memset(&request, 0, sizeof request);
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(MANIFEST_RESOURCE_ID);
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(INVALID_HANDLE_VALUE, context) << "error " << GetLastError();

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel;
    memset(&runLevel, 0, sizeof runLevel);
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxW(0, context, NULL, RunlevelInformationInActivationContext, &runLevel, sizeof runLevel,
                             &written));
    EXPECT_EQ(ACTCTX_RUN_LEVEL_REQUIRE_ADMIN, runLevel.RunLevel);
    EXPECT_EQ(0u, runLevel.UiAccess);

    CompatibilityInformation compatibility;
    memset(&compatibility, 0, sizeof compatibility);
    ASSERT_TRUE(QueryActCtxW(0, context, NULL, CompatibilityInformationInActivationContext, &compatibility,
                             sizeof compatibility, &written));
    ASSERT_EQ(offsetof(CompatibilityInformation, elements) + compatibility.elementCount * sizeof(CompatibilityElement),
              written);
    std::set<std::wstring> systems;
    for (DWORD i = 0; i < compatibility.elementCount; i++) {
        EXPECT_EQ(ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS, compatibility.elements[i].type);
        systems.insert(GuidText(compatibility.elements[i].id));
    }
    std::set<std::wstring> expected;
    for (const auto &system : kSupportedSystems) expected.insert(system.first);
    EXPECT_TRUE(expected == systems) << compatibility.elementCount << " systems";

    wchar_t dpiAware[16] = L"";
    EXPECT_TRUE(QueryActCtxSettingsW(0, context, WINDOWS_SETTINGS_2005, L"dpiAware", dpiAware, 16, &written));
    EXPECT_STREQ(L"true", dpiAware);
    ReleaseActCtx(context);
}

INSTANTIATE_FOR_BOTH_SETUPS(Manifest);

// The checks above must tell a broken manifest from a good one: each damage below is one that Windows refuses
// (the program does not start) or reads past (the element has no effect).
TEST(ManifestCheck, RefusesDamagedCopiesOfTheShippedManifest)
{
    ComTest com;
    const std::string good =
        ResourceBytesOfFile(ShippedSetupPath(), RT_MANIFEST, MAKEINTRESOURCEA(MANIFEST_RESOURCE_ID));
    std::vector<XmlElement> elements;
    ASSERT_TRUE(ReadXmlElements(good, &elements));
    ASSERT_EQ("", ManifestFaults(elements));

    struct Damage {
        const char *what;
        std::string from, to;  // the first occurrence of from is replaced
        bool wellFormed;       // still XML, but wrong for Windows
    };
    const Damage damages[] = {
        {"cut before its end", "</assembly>", "", false},
        {"a closing tag that does not match", "</security>", "</securty>", false},
        {"an unquoted attribute", "uiAccess=\"false\"", "uiAccess=false", false},
        {"a second root", "</assembly>", "</assembly><assembly/>", false},
        {"a bare ampersand", "PlugIns Installer</description>", "PlugIns & Installer</description>", false},
        {"a byte that is no UTF-8", "PlugIns Installer</description>", "PlugIns\xff</description>", false},
        {"runs as the invoker", "requireAdministrator", "asInvoker", true},
        {"uiAccess on", "uiAccess=\"false\"", "uiAccess=\"true\"", true},
        {"the trust block in the first namespace", "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">",
         "<trustInfo>", true},
        {"Windows 8.1 left out", "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>", "", true},
        {"a system twice", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", true},
        {"DPI awareness outside its namespace",
         "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">", "<dpiAware>", true},
        {"not DPI aware", ">true</dpiAware>", ">false</dpiAware>", true},
        {"per-monitor awareness", "</windowsSettings>",
         "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>"
         "</windowsSettings>",
         true},
        {"visual styles", "<description>",
         "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
         "version=\"6.0.0.0\" processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>"
         "</dependentAssembly></dependency><description>",
         true},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        size_t at = good.find(damage.from);
        ASSERT_NE(std::string::npos, at) << "the shipped manifest no longer holds " << damage.from;
        std::string damaged = good;
        damaged.replace(at, damage.from.size(), damage.to);
        bool wellFormed = ReadXmlElements(damaged, &elements);
        EXPECT_EQ(damage.wellFormed, wellFormed);
        if (wellFormed) {
            EXPECT_NE("", ManifestFaults(elements));
        }
    }
}
