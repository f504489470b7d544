#pragma once
// One Lua device driver: the script that drives another maker's device, its authoring data
// (version, author, dates, a content signature), its IO counts and the ordered list of device
// parameters it expects from each device it drives. The n-th description pairs with the n-th
// attribute of a device's parameter record, and its name is that attribute's key.
//
// The Lua runtime takes from an installed definition only its script and the keys of its
// device parameters; the rest serves the design side (new drivers, editing, saving). A driver
// reaches the device as a cache file "/root/data/LuaDriverCache/Lua_<ID>.xml" (XML type 15),
// whose Lua version is compared with the definition's own to tell an outdated copy.
//
// IDs above 4499999 are drivers users made; the others are delivered with the product.
//
// The two name registries are shared by every driver of the process. They are built at a
// start-up step of their own (foundation/XStartupOrder.h), before the definition library
// manager, a static object too, whose Lua library empties them when it is built; they are
// defined in the manager's file, since a static object built before main reads no static
// object of another file (the address sanitizer's initialisation-order check stops at that).
#include "definitions/XCardBasedDeviceDefinition.h"

#include "generic/XGenericParameterIDDescription.h"
#include "identity/XUniqueName.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <unordered_map>

class XDeviceGenericParameterID;
class XDSPGenericParameterID;
class XLuaDriverCacheFile;

/** What a driver's status is made of: whether its cache file exists and is of XML type 15, and
    the file's "XML_LUA_VERSION" (empty when absent). */
struct XLuaDriverCacheStatus
{
    bool cached = false;
    juce::String luaVersion;
};

/** The status of each cache file it is asked for, each file read at most once while the reader
    lives, and the file being installed not read again: one load whose elements name an ID many
    times reads that ID's file (up to the size of a document) once, not once per element. */
class XLuaDriverStatusReader
{
public:
    /** installing, when not null, is the cache file the load reads its elements from. */
    explicit XLuaDriverStatusReader(const XLuaDriverCacheFile* installing = nullptr) : m_installing(installing) {}

    XLuaDriverCacheStatus XgetStatus(unsigned int driverID);

private:
    const XLuaDriverCacheFile* m_installing;
    std::unordered_map<unsigned int, XLuaDriverCacheStatus> m_read;
};

class XLuaDeviceDriverDefinition : public XCardBasedDeviceDefinition
{
public:
    /** The highest official driver ID; every ID above it is a custom driver. */
    static constexpr unsigned int C_lastOfficialDriverID = 4499999;
    // Plain texts, not juce::String objects: they need no construction before the first driver.
    static constexpr const char* C_defaultDriverName = "NewDriver";
    static constexpr const char* C_defaultDriverDescription = "Custom Lua Driver";
    static constexpr const char* C_defaultDriverVersion = "1.0.0";
    /** The script a new driver starts from: every callback the runtime calls, logging. */
    static const char* const C_templateScript;

    /** A new driver, preset by XinitDefinitionForLuaDriver. */
    XLuaDeviceDriverDefinition();
    ~XLuaDeviceDriverDefinition() override;

    /** The card-based load; when it refuses (0) nothing of the driver is read. Absent texts
        read empty, CUSTOM is true only for "TRUE", DL_URL only replaces the download address
        when not empty, the counts read 0 when absent. The descriptions are rebuilt from the
        DEVICE_PARAM_ID children; one without an ID of 0 or more is dropped. Ends with a
        status update. */
    unsigned int XloadXML(const juce::XmlElement* element) override;
    /** The same load with the status given by the reader: installing from the cache, or
        from a list of many elements, reads each cache file once. */
    unsigned int XloadXMLWithStatus(const juce::XmlElement* element, XLuaDriverStatusReader& statuses);
    /** The whole DEFINITION element: the card-based attributes, SIGN, the counts that are not
        0, VERSION, AUTHOR, C_DATE and M_DATE when not empty, CUSTOM="TRUE" for a custom
        driver, LUA_SCRIPT on a line of its own when not empty, then one DEVICE_PARAM_ID per
        description. Every text escaped; DL_URL never written. False at the first failed
        write, with what was written left in the stream. */
    bool XupdateXML(juce::FileOutputStream* stream) override;
    /** The card-based copy; into a driver also the script, the custom flag and copies of the
        descriptions. The target's other driver fields stay. */
    void XcloneObject(XObjectDefinition* target) override;
    /** The preset of a new driver: the card-based Lua defaults, the first free name from
        "NewDriver" and description from "Custom Lua Driver" (neither registered), the
        template script, version "1.0.0", the current user and time, custom, no descriptions. */
    void XinitDefinitionForLuaDriver() override;

    const juce::String& XgetDriverSignature() const { return m_signature; }
    const juce::String& XgetDriverVersion() const { return m_version; }
    const juce::String& XgetLuaScript() const { return m_script; }
    const juce::String& XgetDriverAuthor() const { return m_author; }
    const juce::String& XgetDriverCreateDate() const { return m_createDate; }
    const juce::String& XgetDriverModifyDate() const { return m_modifyDate; }
    const juce::String& XgetDownloadURL() const { return m_downloadURL; }
    bool XisCustomDriver() const { return m_custom; }
    bool XisDriverCached() const { return m_cached; }
    bool XisDriverLoading() const { return m_loading; }
    bool XisDriverOutdated() const { return m_outdated; }
    std::uint16_t XgetNumIn() const { return m_numIn; }
    std::uint16_t XgetNumOut() const { return m_numOut; }
    std::uint16_t XgetNumNetworkIn() const { return m_numNetworkIn; }
    std::uint16_t XgetNumNetworkOut() const { return m_numNetworkOut; }
    int XgetNumberOfDeviceParameters() const { return m_deviceParameters.size(); }
    const juce::OwnedArray<XGenericParameterIDDescription>& XgetDeviceIDDescription() const { return m_deviceParameters; }

    void XsetDriverSignature(const juce::String& signature) { m_signature = signature; }
    void XsetDriverVersion(const juce::String& version) { m_version = version; }
    void XsetLuaScript(const juce::String& script) { m_script = script; }
    void XsetDriverAuthor(const juce::String& author) { m_author = author; }
    void XsetDriverCreateDate(const juce::String& date) { m_createDate = date; }
    void XsetDriverModifyDate(const juce::String& date) { m_modifyDate = date; }
    void XsetCustomDriver(bool custom) { m_custom = custom; }
    void XsetDriverLoading(bool loading) { m_loading = loading; }
    void XsetNumIn(unsigned short count) { m_numIn = count; }
    void XsetNumOut(unsigned short count) { m_numOut = count; }
    /** Network IO needs configuration mapping: it is on while either network count is not 0. */
    void XsetNumNetworkIn(unsigned short count);
    void XsetNumNetworkOut(unsigned short count);

    /** Cached: the cache file of the definition's ID exists and is of XML type 15. Outdated:
        cached and the file's Lua version is not exactly the definition's version. Loading is
        cleared. */
    void XupdateDriverDefinitionStatus();
    /** Reads the status of the ID's cache file (the whole document, up to the size of one). */
    static XLuaDriverCacheStatus XreadCacheStatus(unsigned int driverID);
    /** The first free name and description from the current ones; neither is registered. */
    void XupdateDefinitionUniqueNameAndDescription();
    /** Author the current user, both dates now. */
    void XupdateAuthorAndDate();
    /** The MD5 text of description, manufacturer, author and create date joined (UTF-8),
        stored as the signature. The script does not take part: the signature names a driver,
        not a revision of it. */
    const juce::String& XgenerateDriverSignature();

    /** Appends a string parameter "New Parameter" with default "Default", indexed by its
        position, which is written to position. */
    XGenericParameterIDDescription* XnewDeviceIDParameterDescription(int& position);
    /** Removes the description at the position and renumbers the later ones; false for a
        position outside the list. */
    bool XdeleteDeviceIDParameterDescription(int position);
    /** The description at the position, or null. */
    XGenericParameterIDDescription* XgetDeviceIDParameterDescription(int position) const;
    /** The name of the description at the position; empty outside the list. */
    juce::String XgetDeviceParameterKey(int position) const;
    void xcleanupParameters();

    /** Clears the record and appends one attribute per description, from its default text,
        in list order; a description of an unknown type adds none. A null record is ignored. */
    void XinitializeDeviceParameterIDData(XDeviceGenericParameterID* record) const;
    /** Clears the key and gives it the single text key attribute "Default", which the runtime
        replaces by the user-interface object's name. A null key is ignored. The same for every
        driver: a panel control made a Lua-driver control prepares its key with it too. */
    static void XinitializeLuaDriverParameterIDData(XDSPGenericParameterID* key);

    /** "/root/data/LuaDriverCache/". */
    static juce::String XgetLuaDriverCachedDirectory();
    /** "Lua_<ID>.xml". */
    static juce::String XgetLuaDriverCachedFileName(unsigned int driverID);
    static juce::String XgetLuaDriverCachedFileFullName(unsigned int driverID);
    /** The integer value (juce::String::getIntValue) of the text between the last "Lua_" and
        the last ".xml" of a file name; 0 when the name has not both in that order. */
    static unsigned int XgetLuaDriverIDFromFileName(const juce::String& fileName);
    static bool XisLuaDriverIDCustomID(unsigned int driverID) { return driverID > C_lastOfficialDriverID; }
    /** The highest custom ID seen plus one; 4500001 before any. */
    static unsigned int XgetNextCustomDriverID();
    /** Raises the highest custom ID seen to the ID when that is larger. */
    static void XupdateMaxCustomDriverID(unsigned int driverID);

    /** The names and the descriptions of the drivers in the library (case-insensitive). */
    static XUniqueName C_nameChecker;
    static XUniqueName C_descriptionChecker;
    /** The highest custom driver ID seen, from 4500000 (constant-initialised: it holds its
        start value before any static constructor runs). */
    static std::atomic<std::uint32_t> C_maxCustomDriverID;

    /** From the start, the first text the registry does not hold; nothing is registered. */
    static juce::String XgenerateFreeName(const XUniqueName& registry, const juce::String& start);

private:
    bool xwriteDriverAttributes(juce::FileOutputStream* stream) const;
    /** XloadXML without the status update. */
    unsigned int xloadDriverXML(const juce::XmlElement* element);
    void xsetStatus(const XLuaDriverCacheStatus& status);

    juce::String m_signature;
    juce::String m_version;
    juce::String m_script;
    bool m_custom = false;
    juce::String m_downloadURL;
    juce::String m_author;
    juce::String m_createDate;
    juce::String m_modifyDate;
    bool m_cached = false;
    bool m_loading = false;
    bool m_outdated = false;
    std::uint16_t m_numIn = 0;
    std::uint16_t m_numOut = 0;
    std::uint16_t m_numNetworkIn = 0;
    std::uint16_t m_numNetworkOut = 0;
    juce::OwnedArray<XGenericParameterIDDescription> m_deviceParameters;
};
