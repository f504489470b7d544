// Time and heap growth of the control engine's definition load at start-up: the five embedded
// libraries of mode 2, a custom protocol file of 100 protocols and 100 Lua drivers installed
// from their cache files; then the same road with generated libraries of one and of ten times
// as many rows (every row of the five libraries copied under new IDs and names, 100 and 1000
// protocols, 100 and 1000 drivers), to see how the load grows with its size.
//
// Everything runs in this process on a temporary $DRAVIK_ROOT; nothing leaves the machine:
//   ninja -C <build> dravik_definitions_bench && <build>/bench/dravik_definitions_bench [--rounds N]
// Heap growth is what malloc holds after the load more than before it (mallinfo2 in-use bytes),
// with the manager built before; "XML" is the bytes of every document the load reads.
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "definitions/XLuaDriverCacheFile.h"
#include "foundation/BinaryData.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Resource
{
    const char* name;
    OrvaneDefintionLibraryType library;
};
// The engine's sequence (mode 2).
const Resource C_resources[] = {
    { "OrvaneDeviceModelComponentConf_xml", OrvaneDefintionLibraryType_DeviceModel },
    { "OrvaneContainerConf_xml", OrvaneDefintionLibraryType_Container },
    { "OrvaneCTLComponentConf_xml", OrvaneDefintionLibraryType_ControlBlock },
    { "OrvaneDravikDeviceComponentConf_xml", OrvaneDefintionLibraryType_DravikDevice },
    { "Orvane3rdPartyDeviceConf_xml", OrvaneDefintionLibraryType_DravikDevice },
};

const char* const C_header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"%d\"%s/>\n";

/** A described protocol as users write them: two key parameters, a set and a get message. */
std::string protocolRow(unsigned int id)
{
    const std::string n = std::to_string(id);
    return "<DEFINITION ID=\"" + n + "\" NAME=\"Projector " + n + "\" DESC=\"Projector control\" CUSTOM=\"TRUE\" REMOTE_PORT=\"4001\" TRANSPORT=\"0\""
           " FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"1\">\n"
           "  <KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Channel\" DEFAULT=\"3\"/>\n"
           "  <KEY_PARAM_ID ID=\"1\" PARAM_ID_D_TYPE=\"3\" NAME=\"Block\" DEFAULT=\"258\"/>\n"
           "  <MSG ID=\"1\" IN_OUT=\"1\">\n"
           "    <FIELD ID=\"0\" DEFINED_V=\"02\" FIELD_D_TYPE=\"0\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>\n"
           "    <FIELD ID=\"1\" DEFINED_V=\"SET\" FIELD_D_TYPE=\"30\" WIDTH=\"3\" VALIDATE=\"TRUE\"/>\n"
           "    <FIELD ID=\"2\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>\n"
           "    <FIELD ID=\"3\" IS_KEY=\"TRUE\" PARAM_NUM=\"1\" FIELD_D_TYPE=\"11\" WIDTH=\"2\"/>\n"
           "    <FIELD ID=\"4\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"16\" WIDTH=\"4\"/>\n"
           "    <FIELD ID=\"5\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/>\n"
           "  </MSG>\n"
           "  <MSG ID=\"2\" IN_OUT=\"0\">\n"
           "    <FIELD ID=\"0\" DEFINED_V=\"02\" FIELD_D_TYPE=\"0\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>\n"
           "    <FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"16\" WIDTH=\"4\"/>\n"
           "  </MSG>\n"
           "</DEFINITION>\n";
}

/** A driver as the design side writes it: the template script, four device parameters. */
std::string driverRow(unsigned int id)
{
    const std::string n = std::to_string(id);
    static const std::string script = XXMLUtility::XconvertTextForXML(XLuaDeviceDriverDefinition::C_templateScript).toStdString();
    return "<DEFINITION ID=\"" + n + "\" NAME=\"Driver " + n + "\" DESC=\"Lua driver " + n + "\" MANUFACTURER=\"User Defined\" CAT1=\"Custom Defined\""
           " CAT2=\"Others\" PROCESSOR=\"\" SIGN=\"" + n + "0123456789abcdef\" NUM_IN=\"2\" NUM_OUT=\"2\" VERSION=\"1.0.0\" AUTHOR=\"Bench\""
           " C_DATE=\"2024-01-02 03:04:05\" M_DATE=\"2024-01-02 03:04:05\" CUSTOM=\"TRUE\" \nLUA_SCRIPT=\"" + script + "\"\n>\n"
           "<DEVICE_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"12\" NAME=\"Address\" DEFAULT=\"10.0.0.1\"></DEVICE_PARAM_ID>\n"
           "<DEVICE_PARAM_ID ID=\"1\" PARAM_ID_D_TYPE=\"3\" NAME=\"Port\" DEFAULT=\"4001\"></DEVICE_PARAM_ID>\n"
           "<DEVICE_PARAM_ID ID=\"2\" PARAM_ID_D_TYPE=\"12\" NAME=\"User\" DEFAULT=\"admin\"></DEVICE_PARAM_ID>\n"
           "<DEVICE_PARAM_ID ID=\"3\" PARAM_ID_D_TYPE=\"11\" NAME=\"Secure\" DEFAULT=\"0\"></DEVICE_PARAM_ID>\n"
           "</DEFINITION>";
}

std::string header(int type, const char* extra = "")
{
    char text[256];
    std::snprintf(text, sizeof text, C_header, type, extra);
    return text;
}

size_t writeFile(const juce::File& file, const std::string& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(text.data(), text.size());
    return text.size();
}

/** The rows of an embedded library, copied `copies` times: copy c > 0 gets ID + c * 1000000
    and its name with "#c" appended, so every copy is a row of its own. */
std::string scaledLibrary(const char* resource, int copies)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resource, size);
    const auto root = juce::parseXML(juce::String::fromUTF8(data, size));
    std::string out = header(4) + "<LIBRARY>\n";
    // Copies of a device model get boot IDs of their own, as models of a larger family would.
    int nextBootID = 0x9000;
    for (auto* library : root->getChildWithTagNameIterator("LIBRARY"))
        for (auto* row : library->getChildWithTagNameIterator("DEFINITION"))
            for (int c = 0; c < copies; ++c)
            {
                juce::XmlElement copy(*row);
                if (c > 0)
                {
                    copy.setAttribute("ID", juce::String(copy.getStringAttribute("ID").getLargeIntValue() + c * 1000000LL));
                    copy.setAttribute("NAME", copy.getStringAttribute("NAME") + "#" + juce::String(c));
                    if (std::strcmp(resource, "OrvaneDeviceModelComponentConf_xml") == 0)
                        copy.setAttribute("BOOT_ID", juce::String::toHexString(nextBootID++));
                }
                out += copy.toString(juce::XmlElement::TextFormat().withoutHeader()).toStdString() + "\n";
            }
    return out + "</LIBRARY>\n</ORVANE>\n";
}

struct Figures
{
    double milliseconds = 0;
    size_t heap = 0;
};

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/** One road: the libraries (the embedded ones, or generated files of `scale` times their
    rows), the custom protocol file and the drivers' cache files already on disk. */
struct Road
{
    int scale = 1;
    bool embedded = true;
    std::vector<std::pair<juce::String, OrvaneDefintionLibraryType>> libraryFiles;
    juce::Array<unsigned int> drivers;
    size_t xmlBytes = 0;

    Figures run(Figures* reinstall) const
    {
        auto manager = std::make_unique<XDefinitionLibraryManager>();
        const size_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        if (embedded)
        {
            ok = manager->XinitLibraries(OrvaneLibraryMode_ControlEngine);
        }
        else
        {
            // The same steps as mode 2, from files.
            manager->XinitLibraries(static_cast<OrvaneLibraryMode>(5));
            for (const auto& [path, type] : libraryFiles)
                ok = manager->XgetLibrary(type)->XloadLibraryConfigFile(path) && ok;
            ok = manager->XgetGenericProtocolLibrary().XloadLibraryConfigFile(XDefinitionLibraryManager::C_engineCustomProtocolFile) && ok;
        }
        juce::String errors;
        ok = manager->XreloadDeviceAndDriverFromLocallyInstalledList(drivers, errors) && ok;
        const auto end = std::chrono::steady_clock::now();
        const size_t after = heapInUse();
        if (! ok)
            std::fprintf(stderr, "load failed: %s\n", errors.toRawUTF8());

        if (reinstall != nullptr)
        {
            // The next run of a schematic: protocols reloaded, every driver reloaded in place.
            const size_t beforeAgain = heapInUse();
            const auto again = std::chrono::steady_clock::now();
            manager->XreInitializeGenericProtocolDefinition();
            manager->XreloadDeviceAndDriverFromLocallyInstalledList(drivers, errors);
            reinstall->milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - again).count();
            const size_t afterAgain = heapInUse();
            reinstall->heap = afterAgain > beforeAgain ? afterAgain - beforeAgain : 0;
        }
        manager->XcleanupLibraries();
        return { std::chrono::duration<double, std::milli>(end - start).count(), after > before ? after - before : 0 };
    }
};

Road prepare(const juce::File& root, int scale, bool embedded)
{
    Road road;
    road.scale = scale;
    road.embedded = embedded;
    const juce::File data = root.getChildFile("root/data");
    data.deleteRecursively();
    if (embedded)
    {
        for (const auto& resource : C_resources)
        {
            int size = 0;
            BinaryData::getNamedResource(resource.name, size);
            road.xmlBytes += static_cast<size_t>(size);
        }
    }
    else
    {
        int n = 0;
        for (const auto& resource : C_resources)
        {
            const juce::String path = "/root/data/Library" + juce::String(n++) + ".xml";
            road.xmlBytes += writeFile(root.getChildFile(path.substring(1)), scaledLibrary(resource.name, scale));
            road.libraryFiles.emplace_back(path, resource.library);
        }
    }
    std::string protocols = header(4) + "<LIBRARY>\n";
    for (int i = 1; i <= 100 * scale; ++i)
        protocols += protocolRow(2500000u + static_cast<unsigned int>(i));
    road.xmlBytes += writeFile(data.getChildFile("CustomGenericProtocolConf.xml"), protocols + "</LIBRARY>\n</ORVANE>\n");
    for (int i = 1; i <= 100 * scale; ++i)
    {
        const unsigned int id = 4500000u + static_cast<unsigned int>(i);
        road.drivers.add(id);
        road.xmlBytes += writeFile(data.getChildFile("LuaDriverCache/Lua_" + std::to_string(id) + ".xml"),
                                   header(15, " XML_LUA_VERSION=\"1.0.0\"") + "<LIBRARY>\n<DRIVER_DEF>\n" + driverRow(id)
                                       + "\n</DRIVER_DEF>\n<LUA_INTERFACE_DEF/>\n</LIBRARY>\n</ORVANE>\n");
    }
    return road;
}

struct Result
{
    double ms, heapKiB, xmlKiB, againMs;
};

Result measure(const juce::File& root, int scale, bool embedded, int rounds)
{
    const Road road = prepare(root, scale, embedded);
    road.run(nullptr); // warm-up: file cache, JUCE's and the logger's first-use objects
    std::vector<double> times, heaps, again;
    for (int r = 0; r < rounds; ++r)
    {
        Figures reinstall;
        const Figures f = road.run(&reinstall);
        times.push_back(f.milliseconds);
        heaps.push_back(static_cast<double>(f.heap));
        again.push_back(reinstall.milliseconds);
    }
    return { median(times), median(heaps) / 1024.0, static_cast<double>(road.xmlBytes) / 1024.0, median(again) };
}
/** Where the start-up load's heap goes: each library, the protocols, one driver's steps. */
void detail(const juce::File& root)
{
    const Road road = prepare(root, 1, true);
    auto manager = std::make_unique<XDefinitionLibraryManager>();
    manager->XinitLibraries(static_cast<OrvaneLibraryMode>(5));
    const auto step = [](const char* what, size_t xml, const std::function<void()>& action) {
        const size_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        action();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const size_t heap = heapInUse() - before;
        std::printf("  %-40s %8.2f ms %8zu B heap %8zu B XML %6.2f\n", what, ms, heap, xml, xml != 0 ? double(heap) / double(xml) : 0.0);
    };
    for (const auto& resource : C_resources)
    {
        int size = 0;
        BinaryData::getNamedResource(resource.name, size);
        step(resource.name, static_cast<size_t>(size), [&] { manager->XgetLibrary(resource.library)->XloadLibraryXML(resource.name); });
    }
    const juce::File protocols = root.getChildFile("root/data/CustomGenericProtocolConf.xml");
    step("100 protocols", static_cast<size_t>(protocols.getSize()),
         [&] { manager->XgetGenericProtocolLibrary().XloadLibraryConfigFile(XDefinitionLibraryManager::C_engineCustomProtocolFile); });
    const juce::String path = XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(4500001);
    const size_t fileSize = static_cast<size_t>(root.getChildFile(path.substring(1)).getSize());
    std::unique_ptr<XLuaDriverCacheFile> file;
    step("driver: cache file read", fileSize, [&] { file = std::make_unique<XLuaDriverCacheFile>(path); });
    step("driver: Lua definition", fileSize, [&] { manager->XgetLuaDriverLibrary().XreInstallLuaDriverXML(*file); });
    step("driver: device definition", fileSize, [&] { manager->XgetDravikDeviceLibrary().XreInstallLuaDriverDeviceXML(*file); });
    file.reset();
    manager->XcleanupLibraries();
}
} // namespace

int main(int argc, char** argv)
{
    int rounds = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));

    const juce::File root = juce::File::createTempFile("definitions-bench");
    root.createDirectory();
    setenv("DRAVIK_ROOT", root.getFullPathName().toRawUTF8(), 1);
    // The devices of the libraries name processors the engine does not load; those level-2
    // lines are filtered as in the engine. Nothing at level 1 is expected.
    XLogger::C_CurrentLogLevel = XLOG_ERROR;

    if (argc > 1 && std::strcmp(argv[1], "--detail") == 0)
    {
        detail(root);
        root.deleteRecursively();
        return 0;
    }
    std::printf("%-44s %10s %10s %10s %8s %12s\n", "load", "time ms", "heap KiB", "XML KiB", "heap/XML", "again ms");
    const auto print = [](const char* name, const Result& r) {
        std::printf("%-44s %10.2f %10.0f %10.0f %8.2f %12.2f\n", name, r.ms, r.heapKiB, r.xmlKiB, r.heapKiB / r.xmlKiB, r.againMs);
    };
    const Result startUp = measure(root, 1, true, rounds);
    print("start-up (mode 2, 100 protocols, 100 drivers)", startUp);
    const Result one = measure(root, 1, false, rounds);
    print("generated x1 (files, 100 + 100)", one);
    const Result ten = measure(root, 10, false, std::max(1, rounds / 3));
    print("generated x10 (files, 1000 + 1000)", ten);
    std::printf("x10 / x1 time: %.2f   heap: %.2f\n", ten.ms / one.ms, ten.heapKiB / one.heapKiB);

    root.deleteRecursively();
    return 0;
}
