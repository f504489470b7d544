/*
 * Builds a Lua driver definition from an XML element or from presets, keeps its ordered parameter
 * list, and writes it back as a DEFINITION element. Both public loads go through xloadDriverXML
 * and differ only in whether the cache status is read directly or through an
 * XLuaDriverStatusReader; xsetStatus then compares it with the loaded version, so the version has
 * to be read first. The parameter descriptions later become default attributes in a device's
 * record, where list order decides which attribute belongs to which description. The name
 * registries and the highest custom ID are shared by the whole process: this code consults the
 * registries without adding to them, and only ever raises the ID.
 */
#include "definitions/XLuaDeviceDriverDefinition.h"

#include "definitions/XLuaDriverCacheFile.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XDevicePath.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDeviceGenericParameterID.h"

#include <atomic>
#include <memory>

// A plain character array, constant-initialised, so that a driver built before main finds it.
const char* const XLuaDeviceDriverDefinition::C_templateScript =
R"LUA(----------------------------------------------------------------------------------
-- LuaDriverInitialization
-- Called by the runtime once, when the driver starts for a device.
----------------------------------------------------------------------------------
function LuaDriverInitialization (id, ip, deviceParamTable)
    G_driverID = id
    G_deviceIP = ip
    -- Read the device parameters the driver expects by their names, e.g.:
    -- G_devicePort = deviceParamTable["Port"]
    XConsoleLog(G_driverID, string.format("Starting Lua Script initialization for processor ID : %d", id) .. " Device IP : " .. ip .. "\n")
    -- Start the network servers and clients the device needs here.
    -- Start the timers the driver needs here.
end

----------------------------------------------------------------------------------
-- LuaTCPServerConnectionCreatedCallback
-- Called by the runtime when a client connects to a TCP server of the driver.
----------------------------------------------------------------------------------
function LuaTCPServerConnectionCreatedCallback(serverId, connectionId)
    G_connectionID = connectionId
    XConsoleLog(G_driverID, "In LuaTCPServerConnectionCreatedCallback" .. " server ID : " .. serverId .. " Connection ID : " .. connectionId .. "\n")
end

----------------------------------------------------------------------------------
-- LuaTCPServerConnectionClosedCallback
-- Called by the runtime when a connection to a TCP server of the driver closes.
-- A closed connection is only detected when the server has an idle time-out.
----------------------------------------------------------------------------------
function LuaTCPServerConnectionClosedCallback(serverId, connectionId)
    G_connectionID = 0
    XConsoleLog(G_driverID, "In LuaTCPServerConnectionClosedCallback" .. " server ID : " .. serverId .. " Connection ID : " .. connectionId .. "\n")
end

----------------------------------------------------------------------------------
-- LuaTCPServerMessageReceivedCallback
-- Called by the runtime when a TCP server of the driver receives data.
----------------------------------------------------------------------------------
function LuaTCPServerMessageReceivedCallback(serverId, connectionId, receivedData)
    XConsoleLog(G_driverID, "In LuaTCPServerMessageReceivedCallback" .. " server ID : " .. serverId .. " Connection ID : " .. connectionId .. "\n")
    XConsoleLog(G_driverID, receivedData)
end

----------------------------------------------------------------------------------
-- LuaTCPClientMessageReceivedCallback
-- Called by the runtime when a TCP client of the driver receives data.
----------------------------------------------------------------------------------
function LuaTCPClientMessageReceivedCallback(clientId, receivedData)
    XConsoleLog(G_driverID, "In LuaTCPClientMessageReceivedCallback" .. " client ID : " .. clientId .. "\n")
    XConsoleLog(G_driverID, receivedData)
end

----------------------------------------------------------------------------------
-- LuaUDPServerMessageReceivedCallback
-- Called by the runtime when a UDP server of the driver receives data.
----------------------------------------------------------------------------------
function LuaUDPServerMessageReceivedCallback(serverId, receivedData)
    XConsoleLog(G_driverID, "In LuaUDPServerMessageReceivedCallback" .. " server ID : " .. serverId .. "\n")
    XConsoleLog(G_driverID, receivedData)
end

----------------------------------------------------------------------------------
-- LuaUIUpdatedCallback
-- Called by the runtime when a user-interface object of the driver changes.
----------------------------------------------------------------------------------
function LuaUIUpdatedCallback(objectName, strData)
    XConsoleLog(G_driverID, "In LuaUIUpdatedCallback for processor ID : " .. G_driverID .. "\n")
    XConsoleLog(G_driverID, " ObjectName : " .. objectName .. "\n")
    XConsoleLog(G_driverID, " Data : " .. strData .. "\n")
end

----------------------------------------------------------------------------------
-- LuaTimerCallback
-- Called by the runtime each time a timer of the driver fires.
----------------------------------------------------------------------------------
function LuaTimerCallback()
    XConsoleLog(G_driverID, "In LuaTimerCallback\n")
end
)LUA";

// C_nameChecker and C_descriptionChecker are defined beside the definition library manager
// (XDefinitionLibraryManager.cpp), which empties them while it is built.
std::atomic<std::uint32_t> XLuaDeviceDriverDefinition::C_maxCustomDriverID { XLuaDeviceDriverDefinition::C_lastOfficialDriverID + 1 };

namespace
{
// Held without a closing slash; XgetLuaDriverCachedDirectory adds it, and the full file name
// relies on that.
const char* const C_cacheDirectory = "/root/data/LuaDriverCache";
// Used for both loading and writing the parameter children, so the two sides must keep the same
// tag or saved parameters would not be found on the next load.
const char* const C_deviceParameterTag = "DEVICE_PARAM_ID";

/** The white-space separated tokens of a text; runs of white space make no empty tokens. */
juce::StringArray whiteSpaceTokens(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, " \t\r\n", "");
    // Two blanks in "0A  FF" leave an empty token between the values; kept, it would read as
    // hexadecimal 0 and insert a byte that the text does not hold.
    tokens.removeEmptyStrings();
    return tokens;
}

/** A device attribute of the description's type, from its default text. */
void appendDefault(XDeviceGenericParameterID& record, const XGenericParameterIDDescription& description)
{
    const juce::String& text = description.XgetDefault();
    // JUCE's readings: an int for the types up to 32 bits (their low bits kept), 64 bits for
    // the 64-bit types. An unsigned 64-bit default above the signed range reads whole, not as
    // the signed end JUCE would give it.
    const int integer = XCheckedNumber::XreadInt(text);
    // The static type handed to XaddDeviceAttr tells it what kind of attribute to add, so the
    // casts below matter even where the value would fit an int. Narrow types keep the low bits: a
    // default of "300" becomes 44 as X_UINT8, and "200" becomes -56 as X_INT8.
    switch (description.XgetType())
    {
        // The text is a list of hexadecimal bytes, one per token, each cut to its low eight bits:
        // "0A FF 1FF" gives the three bytes 0A, FF and FF.
        case X_BINARY:
        {
            juce::MemoryBlock bytes;
            for (const auto& token : whiteSpaceTokens(text))
            {
                const auto byte = static_cast<unsigned char>(token.getHexValue32() & 0xFF);
                bytes.append(&byte, 1);
            }
            // A blank default still yields an attribute, a single zero byte, so the parameters
            // after this one keep their positions in the record.
            if (bytes.isEmpty())
                bytes.setSize(1, true);
            record.XaddDeviceAttr(static_cast<const unsigned char*>(bytes.getData()), static_cast<unsigned int>(bytes.getSize()));
            break;
        }
        case X_UINT8: record.XaddDeviceAttr(static_cast<unsigned char>(integer)); break;
        case X_UINT16: record.XaddDeviceAttr(static_cast<unsigned short>(integer)); break;
        case X_UINT32: record.XaddDeviceAttr(static_cast<unsigned int>(integer)); break;
        case X_UINT64: record.XaddDeviceAttr(static_cast<unsigned long long>(XCheckedNumber::XreadUnsigned64(text))); break;
        case X_INT8: record.XaddDeviceAttr(static_cast<signed char>(integer)); break;
        case X_INT16: record.XaddDeviceAttr(static_cast<short>(integer)); break;
        case X_INT32: record.XaddDeviceAttr(integer); break;
        case X_INT64: record.XaddDeviceAttr(static_cast<long long>(XCheckedNumber::XreadInt64(text))); break;
        case X_DOUBLE: record.XaddDeviceAttr(XCheckedNumber::XreadDouble(text)); break;
        // Only a text that reads as the integer 1 is true; "2" and the word "true", which reads as
        // 0, both give false.
        case X_BOOL: record.XaddDeviceAttr(integer == 1); break;
        case X_STRING: record.XaddDeviceAttr(text); break;
        case X_FLOAT: record.XaddDeviceAttr(static_cast<float>(XCheckedNumber::XreadDouble(text))); break;
        default: break;
    }
}
} // namespace

// ---- Class operations ------------------------------------------------------------------------

juce::String XLuaDeviceDriverDefinition::XgetLuaDriverCachedDirectory()
{
    return juce::String(C_cacheDirectory) + "/";
}

juce::String XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileName(unsigned int driverID)
{
    return "Lua_" + juce::String(driverID) + ".xml";
}

// This is the path as the device knows it. XreadCacheStatus passes it through XgetDevicePath
// before opening the file, while XLuaDriverStatusReader compares it unconverted with the path of
// the file being installed.
juce::String XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(unsigned int driverID)
{
    return XgetLuaDriverCachedDirectory() + XgetLuaDriverCachedFileName(driverID);
}

// Reverses XgetLuaDriverCachedFileName, and also accepts a full path because it searches from the
// end.
unsigned int XLuaDeviceDriverDefinition::XgetLuaDriverIDFromFileName(const juce::String& fileName)
{
    const int prefix = fileName.lastIndexOf("Lua_");
    const int suffix = fileName.lastIndexOf(".xml");
    // The ".xml" must start at or after the end of the four characters "Lua_"; otherwise there is
    // no stretch of text between them to read.
    if (prefix < 0 || suffix < prefix + 4)
        return 0;
    // For "Lua_4500001.xml" the prefix is at 0 and the suffix at 11, so characters 4 to 10 are
    // read, giving 4500001.
    return static_cast<unsigned int>(XCheckedNumber::XreadInt(fileName.substring(prefix + 4, suffix)));
}

// Reserves nothing: repeated calls return the same number until XupdateMaxCustomDriverID has been
// given that ID or a higher one.
unsigned int XLuaDeviceDriverDefinition::XgetNextCustomDriverID()
{
    return C_maxCustomDriverID.load() + 1;
}

// Never lowers the mark, so IDs may arrive in any order and from several threads. If 4500005 and
// 4500003 are offered at once, the mark ends at 4500005 whichever comes first.
void XLuaDeviceDriverDefinition::XupdateMaxCustomDriverID(unsigned int driverID)
{
    std::uint32_t current = C_maxCustomDriverID.load();
    // A failed exchange loads the present mark into current, so the comparison is made again
    // against what another thread stored; the loop ends once the mark is at least driverID. An
    // official ID such as 12 does not enter the exchange at all.
    while (driverID > current && ! C_maxCustomDriverID.compare_exchange_weak(current, driverID))
    {
    }
}

// Returns start itself when it is free. Otherwise each taken candidate is the input for the next,
// so the search moves on from the last one tried instead of beginning again at start.
juce::String XLuaDeviceDriverDefinition::XgenerateFreeName(const XUniqueName& registry, const juce::String& start)
{
    juce::String name = start;
    while (registry.XisNameUsed(name))
        name = registry.XgenerateName(name);
    return name;
}

// ---- Life ------------------------------------------------------------------------------------

XLuaDeviceDriverDefinition::XLuaDeviceDriverDefinition()
{
    // Called from a constructor, this runs the version of this class even when the object is part
    // of a further derived one. It consults both name registries, so they must have been
    // constructed before any driver is.
    XinitDefinitionForLuaDriver();
}

XLuaDeviceDriverDefinition::~XLuaDeviceDriverDefinition() = default;

// The base preset runs first so that the driver's own values replace what it set. Since the chosen
// name is not registered, two drivers created in a row get the same name unless the first one's
// name is registered in between.
void XLuaDeviceDriverDefinition::XinitDefinitionForLuaDriver()
{
    XCardBasedDeviceDefinition::XinitDefinitionForLuaDriver();
    m_name = XgenerateFreeName(C_nameChecker, C_defaultDriverName);
    m_description = XgenerateFreeName(C_descriptionChecker, C_defaultDriverDescription);
    m_script = C_templateScript;
    m_version = C_defaultDriverVersion;
    XupdateAuthorAndDate();
    m_custom = true;
    xcleanupParameters();
}

// A name that is already registered counts as taken even if this very driver registered it, so
// calling this on a driver whose name is in the registry gives it a new one.
void XLuaDeviceDriverDefinition::XupdateDefinitionUniqueNameAndDescription()
{
    m_name = XgenerateFreeName(C_nameChecker, m_name);
    m_description = XgenerateFreeName(C_descriptionChecker, m_description);
}

// Replaces the creation date as well as the modification date. Author and creation date both feed
// the signature, so one generated earlier no longer matches these fields until
// XgenerateDriverSignature runs again.
void XLuaDeviceDriverDefinition::XupdateAuthorAndDate()
{
    m_author = juce::SystemStats::getFullUserName();
    m_createDate = XUtility::XgetCurrentTimeStampUpToSecond();
    // Copied instead of asking the clock again, so that the two dates cannot differ by a second.
    m_modifyDate = m_createDate;
}

// The stored signature changes only when this is called, when one is set or when one is loaded;
// editing the fields it is made from leaves it as it was.
const juce::String& XLuaDeviceDriverDefinition::XgenerateDriverSignature()
{
    const juce::String content = m_description + m_manufacturer + m_author + m_createDate;
    // The pointer refers to storage owned by content, which therefore has to stay alive and
    // unchanged until the hash is made.
    const char* utf8 = content.toRawUTF8();
    m_signature = XUtility::XgenerateArrayHashCode(reinterpret_cast<const unsigned char*>(utf8),
                                                   static_cast<int>(content.getNumBytesAsUTF8()));
    return m_signature;
}

// Both counts are tested, not just the new one: with 2 in and 4 out, setting the inputs to 0
// leaves mapping on, and it goes off only once the outputs are 0 too.
void XLuaDeviceDriverDefinition::XsetNumNetworkIn(unsigned short count)
{
    m_numNetworkIn = count;
    XsetSupportConfigMapping(m_numNetworkIn != 0 || m_numNetworkOut != 0);
}

void XLuaDeviceDriverDefinition::XsetNumNetworkOut(unsigned short count)
{
    m_numNetworkOut = count;
    XsetSupportConfigMapping(m_numNetworkIn != 0 || m_numNetworkOut != 0);
}

// ---- Loading and status ----------------------------------------------------------------------

unsigned int XLuaDeviceDriverDefinition::XloadXML(const juce::XmlElement* element)
{
    // The status waits until the element has been read, because it needs the loaded ID to find the
    // cache file and the loaded version to compare with. A refused load leaves the status flags
    // untouched.
    const unsigned int id = xloadDriverXML(element);
    if (id != 0)
        XupdateDriverDefinitionStatus();
    return id;
}

// One reader should be passed to all the loads of a batch, since what it remembers lasts only as
// long as the reader itself.
unsigned int XLuaDeviceDriverDefinition::XloadXMLWithStatus(const juce::XmlElement* element, XLuaDriverStatusReader& statuses)
{
    const unsigned int id = xloadDriverXML(element);
    if (id != 0)
        xsetStatus(statuses.XgetStatus(id));
    return id;
}

// Holds everything the two public loads have in common. Callers must set the status themselves
// after a result other than 0.
unsigned int XLuaDeviceDriverDefinition::xloadDriverXML(const juce::XmlElement* element)
{
    const unsigned int id = XCardBasedDeviceDefinition::XloadXML(element);
    if (id == 0)
        return 0;

    m_signature = element->getStringAttribute("SIGN");
    m_version = element->getStringAttribute("VERSION");
    m_script = element->getStringAttribute("LUA_SCRIPT");
    m_author = element->getStringAttribute("AUTHOR");
    m_createDate = element->getStringAttribute("C_DATE");
    m_modifyDate = element->getStringAttribute("M_DATE");
    m_custom = xreadFlag(element, "CUSTOM");
    // An absent or empty address keeps the one already held, unlike the other texts, which are
    // overwritten even by an empty value.
    if (const juce::String url = element->getStringAttribute("DL_URL"); url.isNotEmpty())
        m_downloadURL = url;

    // The counts go straight into the fields, not through the setters, so the configuration
    // mapping stays as the base load left it.
    m_numIn = static_cast<std::uint16_t>(xreadInteger(element, "NUM_IN", 0));
    m_numOut = static_cast<std::uint16_t>(xreadInteger(element, "NUM_OUT", 0));
    m_numNetworkIn = static_cast<std::uint16_t>(xreadInteger(element, "NUM_NET_IN", 0));
    m_numNetworkOut = static_cast<std::uint16_t>(xreadInteger(element, "NUM_NET_OUT", 0));

    // Reloading into the same object would otherwise append the new descriptions behind the old
    // ones and shift every pairing with the device attributes.
    xcleanupParameters();
    for (const auto* child : element->getChildWithTagNameIterator(C_deviceParameterTag))
    {
        auto description = std::make_unique<XGenericParameterIDDescription>();
        // The list takes ownership on release; a description that fails to load stays with the
        // unique_ptr and is destroyed at the end of the pass.
        if (description->XloadXML(child) >= 0)
            m_deviceParameters.add(description.release());
    }
    return id;
}

// Changing the version through XsetDriverVersion does not touch the outdated flag; this call
// brings it up to date from the cache file on disk.
void XLuaDeviceDriverDefinition::XupdateDriverDefinitionStatus()
{
    xsetStatus(XreadCacheStatus(m_definitionID));
}

// A missing file and one that does not parse both leave root null, and so give the same answer:
// not cached.
XLuaDriverCacheStatus XLuaDeviceDriverDefinition::XreadCacheStatus(unsigned int driverID)
{
    juce::File file(XgetDevicePath(XgetLuaDriverCachedFileFullName(driverID)));
    XLuaDriverCacheStatus status;
    // The header is read from the whole document, and the cache is written from outside: the
    // file is parsed only up to the size of a document.
    std::unique_ptr<juce::XmlElement> root;
    if (file.existsAsFile())
    {
        juce::String error;
        root = XXMLUtility::XparsePeerDocument(file, "XLuaDeviceDriverDefinition::XupdateDriverDefinitionStatus", error);
    }
    // The null test has to come first, since the type is read from the root. The version is filled
    // in by the same call that reports the type.
    status.cached = root != nullptr
                    && XXMLUtility::XretrieverOrvaneXMLLuaDriverType(root.get(), status.luaVersion) == ORVANE_XML_TYPE_LUA_DRIVER;
    return status;
}

void XLuaDeviceDriverDefinition::xsetStatus(const XLuaDriverCacheStatus& status)
{
    m_cached = status.cached;
    m_loading = false;
    // The versions are compared as text for equality, not by order: with a definition at "1.0.0",
    // a file at "0.9.0", "1.0.1" or "1.0" is outdated alike. Without a cached file the flag is
    // false.
    m_outdated = m_cached && status.luaVersion != m_version;
}

// Looks first at the file being installed, then at what was read before, and only then at the
// disk.
XLuaDriverCacheStatus XLuaDriverStatusReader::XgetStatus(unsigned int driverID)
{
    // The installing file answers for itself from what it already holds, and its status is not put
    // in m_read.
    if (m_installing != nullptr && m_installing->XgetPath() == XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(driverID))
        return { m_installing->XexistsAsFile() && m_installing->XgetStatusXMLType() == ORVANE_XML_TYPE_LUA_DRIVER,
                 m_installing->XgetLuaVersion() };
    const auto known = m_read.find(driverID);
    if (known != m_read.end())
        return known->second;
    // A missing or unreadable file is remembered too, so an ID without a cache file costs one
    // attempt. A file that changes later is not noticed by this reader.
    return m_read.emplace(driverID, XLuaDeviceDriverDefinition::XreadCacheStatus(driverID)).first->second;
}

// ---- Writing and copying ---------------------------------------------------------------------

bool XLuaDeviceDriverDefinition::xwriteDriverAttributes(juce::FileOutputStream* stream) const
{
    // An empty value counts as success, so the chain of writes goes on; false means a write was
    // attempted and failed. Leaving the attribute out loses nothing, since an absent text loads as
    // empty.
    const auto text = [stream](const char* name, const juce::String& value) {
        return value.isEmpty() || xwriteAttribute(stream, name, XXMLUtility::XconvertTextForXML(value));
    };
    // Works like the text helper: a count of 0 is skipped, and an absent count loads as 0.
    const auto count = [stream](const char* name, std::uint16_t value) {
        return value == 0 || xwriteAttribute(stream, name, juce::String(value));
    };
    // The signature is written even when empty; it is escaped like every other text, since a
    // file may carry any text in it and a raw quote would end the attribute.
    return xwriteAttribute(stream, "SIGN", XXMLUtility::XconvertTextForXML(m_signature))
           && count("NUM_IN", m_numIn) && count("NUM_OUT", m_numOut) && count("NUM_NET_IN", m_numNetworkIn)
           && count("NUM_NET_OUT", m_numNetworkOut) && text("VERSION", m_version) && text("AUTHOR", m_author)
           && text("C_DATE", m_createDate) && text("M_DATE", m_modifyDate)
           && (! m_custom || xwriteAttribute(stream, "CUSTOM", "TRUE"))
           // The script starts on a line of its own; its line breaks are kept in the value.
           && (m_script.isEmpty() || XXMLUtility::XappendText(stream, " \nLUA_SCRIPT=\"" + XXMLUtility::XconvertTextForXML(m_script) + "\""));
}

// The start tag stays open while the base class and then xwriteDriverAttributes add their
// attributes, and is closed only before the parameter children. Anything new that is an attribute
// must therefore be written before the closing bracket, and any new child after it.
bool XLuaDeviceDriverDefinition::XupdateXML(juce::FileOutputStream* stream)
{
    if (! XXMLUtility::XappendText(stream, "\n<DEFINITION") || ! XCardBasedDeviceDefinition::XupdateXML(stream)
        || ! xwriteDriverAttributes(stream) || ! XXMLUtility::XappendText(stream, "\n>"))
        return false;
    for (const auto* description : m_deviceParameters)
        if (description != nullptr && ! description->XupdateXML(stream, C_deviceParameterTag))
            return false;
    return XXMLUtility::XappendText(stream, "\n</DEFINITION>");
}

// A target that is not a Lua driver receives only the base part.
void XLuaDeviceDriverDefinition::XcloneObject(XObjectDefinition* target)
{
    XCardBasedDeviceDefinition::XcloneObject(target);
    auto* driver = dynamic_cast<XLuaDeviceDriverDefinition*>(target);
    // Copying into itself must stop here, because clearing the target's descriptions would empty
    // the very list that is about to be copied.
    if (driver == nullptr || driver == this)
        return;
    driver->m_script = m_script;
    driver->m_custom = m_custom;
    driver->xcleanupParameters();
    for (const auto* description : m_deviceParameters)
    {
        if (description == nullptr)
            continue;
        // Each description is duplicated, since both lists delete what they hold and a shared
        // pointer would be deleted twice.
        auto* copy = new XGenericParameterIDDescription();
        description->XcloneObject(copy);
        driver->m_deviceParameters.add(copy);
    }
}

// ---- Device parameters -----------------------------------------------------------------------

XGenericParameterIDDescription* XLuaDeviceDriverDefinition::XnewDeviceIDParameterDescription(int& position)
{
    // The list owns the new description, so the returned pointer is for editing only and becomes
    // invalid once the entry is deleted or the list is cleared.
    auto* description = new XGenericParameterIDDescription();
    // The size is taken before the entry is added, which makes it the index the entry will have: 0
    // in an empty list, 3 after three others.
    position = m_deviceParameters.size();
    description->XsetID(position);
    description->XsetName("New Parameter");
    description->XsetType(X_STRING);
    description->XsetupDataValue("Default");
    m_deviceParameters.add(description);
    return description;
}

bool XLuaDeviceDriverDefinition::XdeleteDeviceIDParameterDescription(int position)
{
    if (position < 0 || position >= m_deviceParameters.size())
        return false;
    // Also destroys the description, so pointers obtained for it earlier must not be used
    // afterwards.
    m_deviceParameters.remove(position);
    // The later entries have moved down by one, and their IDs must follow: after removing position
    // 1 of four, those numbered 2 and 3 become 1 and 2. Position already holds the next entry, so
    // the loop starts there.
    for (int i = position; i < m_deviceParameters.size(); ++i)
        if (auto* description = m_deviceParameters.getUnchecked(i))
            description->XsetID(i);
    return true;
}

// Out-of-range positions, negative ones included, give null here, which XgetDeviceParameterKey
// turns into an empty key.
XGenericParameterIDDescription* XLuaDeviceDriverDefinition::XgetDeviceIDParameterDescription(int position) const
{
    return position >= 0 && position < m_deviceParameters.size() ? m_deviceParameters.getUnchecked(position) : nullptr;
}

juce::String XLuaDeviceDriverDefinition::XgetDeviceParameterKey(int position) const
{
    const auto* description = XgetDeviceIDParameterDescription(position);
    return description != nullptr ? description->XgetName() : juce::String();
}

// Destroys the descriptions along with their entries, as the list owns them.
void XLuaDeviceDriverDefinition::xcleanupParameters()
{
    m_deviceParameters.clear();
}

void XLuaDeviceDriverDefinition::XinitializeDeviceParameterIDData(XDeviceGenericParameterID* record) const
{
    if (record == nullptr)
        return;
    // Without clearing, a second call on the same record would append another full set of
    // attributes after the first.
    record->XclearData();
    for (const auto* description : m_deviceParameters)
        if (description != nullptr)
            appendDefault(*record, *description);
}

void XLuaDeviceDriverDefinition::XinitializeLuaDriverParameterIDData(XDSPGenericParameterID* key)
{
    if (key == nullptr)
        return;
    // Clearing first leaves exactly one key attribute however often the same key is prepared.
    key->XclearData();
    key->XaddKeyAttr(juce::String("Default"));
}
