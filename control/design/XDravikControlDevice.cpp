/*
 * Loads, edits, compiles, saves and pushes a control panel device whose child pages hold the
 * design. XPanelDeviceBase supplies the file writing, page walking and config building that
 * XDravikControlDevice builds on. Beside its own settings the device keeps derived lists:
 * installed driver IDs, DSP device IDs, and DSP hashes matched to those IDs by position.
 * XcompileDevice runs the pages and then gathers the driver list from them; a push sends the list
 * as it stands, so it needs a compile before it to carry current drivers. A push saves the device
 * to a transfer file, reads that back into a panel config, adds protocol descriptions and hands
 * the config to the mapped physical device.
 */
#include "design/XDravikControlDevice.h"

#include "design/XDravikDSPDevice.h"

#include "design/XDevicePanel.h"
#include "foundation/XListAttribute.h"
#include "design/XTransferFileWrite.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "model/XNamedComponent.h"
#include "registry/XDravikPhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"
#include "setting/XSystemSetting.h"

#include <unordered_map>
#include <unordered_set>

namespace
{
constexpr int C_streamBuffer = 32768;
// XupdateXMLAttribute spells the same prefix out when it writes, so the two must change together
// or saved hashes are no longer found on load.
const juce::String C_dspHashPrefix("DSP_HASH_");

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

// Nothing is put between the text and the name, so any space or colon has to be part of the
// literal itself.
juce::String line(int id, const juce::String& name)
{
    return literal(id) + name + "\n";
}

juce::String notMapped(const juce::String& name)
{
    return literal(12) + name + literal(15) + "\n";
}

/** Reads the file whole into the buffer the allocator gives; false when it cannot be read or
    the allocator gives no buffer for a non-empty file. */
bool readWhole(const juce::File& file, const std::function<unsigned char*(unsigned int)>& allocate)
{
    juce::FileInputStream stream(file);
    // The size limit is checked on the 64-bit length, before it is narrowed for the allocator and
    // the read below.
    if (! stream.openedOk() || stream.getTotalLength() > static_cast<juce::int64>(XPellanorPanelConfig::C_maxPanelSize))
        return false;
    const auto length = static_cast<unsigned int>(stream.getTotalLength());
    unsigned char* buffer = allocate(length);
    // An empty file needs no buffer, so a null one counts as success for length 0 and as failure
    // for any other length.
    if (buffer == nullptr)
        return length == 0;
    // A read that returns fewer bytes than asked for is a failure, so a caller does not take a
    // partly filled buffer for the file.
    return stream.read(buffer, static_cast<int>(length)) == static_cast<int>(length);
}

} // namespace

// ==== What both panel devices share ==================================================================

juce::File XPanelDeviceBase::XgetTransferFile(long long deviceID, const juce::String& name)
{
    // The ID leads the file name, so devices with different IDs get different files: ID 42 and
    // "ControlGenericProtocol.xml" give "42temp_ControlGenericProtocol.xml".
    return juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath(juce::String(deviceID) + "temp_" + name));
}

// Writes header, body and footer to a temp file and moves it onto the target only when all of it
// is on disk, so a failure while writing leaves an existing target as it was. The temp path
// depends on tempName alone: two writes with the same name use the same file and must run one
// after the other.
bool XPanelDeviceBase::XwriteDeviceFile(const juce::File& target, const juce::String& tempName, OrvaneXMLType type,
                                        const std::function<bool(juce::FileOutputStream*)>& body, const juce::String& prefix)
{
    const juce::File temp(XSystemSetting::XgetInstance()->XgetSettingsFilePath("temp_" + tempName));
    // An earlier write that failed may have left its temp file behind; it goes first so that the
    // stream starts on an empty file. A FileOutputStream opened on an existing file appends to it.
    temp.deleteFile();
    if (! temp.create().wasOk() || ! temp.existsAsFile())
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "Error creating temp file");
        return false;
    }
    {
        // The stream lives in its own block so that it is closed before the move below; Windows
        // refuses to move a file that is still open.
        juce::FileOutputStream stream(temp, C_streamBuffer);
        if (! stream.openedOk())
            return false;
        if (! XXMLUtility::XwriteXMLHeader(&stream, type))
        {
            XLogger::Xlog(XLOG_ERROR, prefix + "Error writing header");
            return false;
        }
        if (! body(&stream))
        {
            XLogger::Xlog(XLOG_ERROR, prefix + "Error writing panel XML");
            return false;
        }
        if (! XXMLUtility::XwriteXMLFooter(&stream))
        {
            XLogger::Xlog(XLOG_ERROR, prefix + "Error writing footer");
            return false;
        }
        // The last buffered bytes are written only here: a file the disk did not take whole is
        // no device file.
        if (! XUtility::XflushStreamWhole(stream))
        {
            XLogger::Xlog(XLOG_ERROR, prefix + "Error writing footer");
            return false;
        }
    }
    // moveFileTo replaces a file already standing at the target, so callers need not delete it
    // beforehand.
    if (! temp.moveFileTo(target))
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "Error copying temp file");
        return false;
    }
    return true;
}

// Built anew on each call, in child order, leaving out children that are not pages. The pointers
// still belong to the child list, so the result must not outlive a change to the children.
juce::Array<XDevicePanel*> XPanelDeviceBase::xpages() const
{
    juce::Array<XDevicePanel*> pages;
    for (auto* child : XgetAllChildrenArray())
        if (auto* page = dynamic_cast<XDevicePanel*>(child))
            pages.add(page);
    return pages;
}

// Stops at the first page that fails. What earlier pages put into the maps stays there, so after a
// false result the maps hold a partial compile.
bool XPanelDeviceBase::xcompilePages(const juce::Array<XBaseObject*>& children, XDeviceIDMap& deviceIDs,
                                     XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                     XDeviceDSPTypeMap& dspTypes, OrvaneResultStatus& status, juce::String& message)
{
    for (auto* child : children)
        if (auto* page = dynamic_cast<XDevicePanel*>(child))
            if (! page->XcompileDevicePanel(deviceIDs, dspDeviceIDs, parameters, dspTypes, status, message))
                return false;
    return true;
}

// Adds to what the caller's list already holds instead of replacing it. With 5 in the list and 7,
// 5, 7 installed, the result is 5, 7.
void XPanelDeviceBase::XgetListOfLocallyInstalledLuaDriverID(juce::Array<unsigned int>& list) const
{
    // Each ID once, where it first stands, found by hash: the list comes from a device file,
    // which can name millions, and looking each up in the list so far cost the square of
    // their number.
    std::unordered_set<unsigned int> listed(list.begin(), list.end());
    for (auto id : m_installedDrivers)
        if (listed.insert(id).second)
            list.add(id);
}

// Replaces the list with what the pages use now, including one read from a device file. IDs are
// compared after narrowing to unsigned int, the form in which they are stored and written.
void XPanelDeviceBase::xupdateLuaDriverInstalledList()
{
    juce::Array<OrvaneObjectID> ids;
    XdetermineLuaDriverProtocol(ids);
    m_installedDrivers.clear();
    for (auto id : ids)
        m_installedDrivers.addIfNotAlreadyThere(static_cast<unsigned int>(id));
}

// Each page fills an array of its own, which is then merged, so a protocol used on several pages
// comes out once and in order of first use: pages giving 3, 4 and 4, 9 yield 3, 4, 9.
void XPanelDeviceBase::XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids)
{
    for (auto* page : xpages())
    {
        juce::Array<OrvaneObjectID> own;
        page->XdetermineGenericProtocol(own);
        for (auto id : own)
            ids.addIfNotAlreadyThere(id);
    }
}

void XPanelDeviceBase::XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids)
{
    for (auto* page : xpages())
    {
        juce::Array<OrvaneObjectID> own;
        page->XdetermineLuaDriverProtocol(own);
        for (auto id : own)
            ids.addIfNotAlreadyThere(id);
    }
}

void XPanelDeviceBase::XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& drivers)
{
    for (auto* page : xpages())
        page->XupdateUIObjectLuaDriverIDFromDeviceID(drivers);
}

// Writes the list as it stands, repeats included, which is the form the device file stores;
// xpushedDriverText is the variant without repeats.
juce::String XPanelDeviceBase::xinstalledDriverText() const
{
    juce::StringArray ids;
    for (auto id : m_installedDrivers)
        ids.add(juce::String(id));
    return ids.joinIntoString(" ");
}

juce::String XPanelDeviceBase::xpushedDriverText() const
{
    // A list read from a device file may name a driver twice; the controller gets each once.
    juce::Array<unsigned int> drivers;
    XgetListOfLocallyInstalledLuaDriverID(drivers);
    juce::StringArray ids;
    for (auto id : drivers)
        ids.add(juce::String(id));
    return ids.joinIntoString(" ");
}

void XPanelDeviceBase::xsetInstalledDrivers(const juce::String& text)
{
    m_installedDrivers.clear();
    // Counting the tokens first lets the array grow once, which matters for a very long list.
    m_installedDrivers.ensureStorageAllocated(XListAttribute::XcountTokens(text));
    XListAttribute::XforEachToken(text, [this](const juce::String& token) {
        m_installedDrivers.add(static_cast<unsigned int>(XCheckedNumber::XreadInt64(token)));
    });
}

// Returns null, with a line added to the message, when the device file cannot be saved or read
// back. A failed protocol export is only logged and still returns a config. The save callback
// writes the device file, so this function does not depend on the device's XML form.
XPellanorPanelConfig::Ptr XPanelDeviceBase::xbuildPanelConfig(const juce::String& deviceFileName,
                                                              const std::function<bool(const juce::File&)>& save,
                                                              int saveLiteral, bool keepProtocolFile, juce::String& message)
{
    const juce::String& name = XgetComponentName();
    const long long id = XgetMappedDeviceID();
    XPellanorPanelConfig::Ptr config = new XPellanorPanelConfig();
    config->XsetDeviceID(static_cast<unsigned long long>(id));

    const juce::File deviceFile = XgetTransferFile(id, deviceFileName);
    const juce::File protocolFile = XgetTransferFile(id, "ControlGenericProtocol.xml");
    deviceFile.deleteFile();
    // The save may replace this empty file by moving a finished one onto it, as XwriteDeviceFile
    // does. On failure whatever stands at the path is removed, so no half-made transfer file stays
    // behind.
    if (! deviceFile.create().wasOk() || ! save(deviceFile))
    {
        deviceFile.deleteFile();
        message += line(saveLiteral, name);
        return nullptr;
    }
    const bool read = readWhole(deviceFile, [&](unsigned int size) { return config->XcreatePanelConfigBuffer(size); });
    // The content is in the config's buffer by now or the read has failed; either way the file has
    // served its purpose, so it goes before the result is looked at.
    deviceFile.deleteFile();
    if (! read)
    {
        message += line(68, name);
        return nullptr;
    }
    config->XgenerateHash();

    // Cleared before the early return below, so a panel whose pages use no generic protocol leaves
    // here without any description.
    config->XclearPanelGenericProtocol();
    juce::Array<OrvaneObjectID> protocols;
    XdetermineGenericProtocol(protocols);
    if (protocols.isEmpty())
        return config;

    // The descriptions the library holds travel with the panel; one it no longer holds writes
    // nothing, and a write that breaks off shows when the file is flushed.
    const auto* library = XDefinitionLibraryManager::XgetInstance();
    const bool exported = XwriteTransferFileWhole(protocolFile, [&](juce::FileOutputStream& stream) {
        if (! library->XexportGenericProtocolXMLHeader(&stream))
            return false;
        for (auto protocol : protocols)
            library->XexportGenericProtocolXML(&stream, static_cast<unsigned int>(protocol));
        return library->XexportGenericProtocolXMLFooter(&stream);
    });
    // A file cut short is not read: the panel gets no description rather than a part of one,
    // and the push goes on, the panel driving what it can.
    const bool taken
        = exported && readWhole(protocolFile, [&](unsigned int size) { return config->XcreatePanelGenericProtocolBuffer(size); });
    if (! taken)
    {
        // The read may have failed after the buffer was allocated, so the buffer is dropped again
        // and no partly filled description travels with the config.
        config->XclearPanelGenericProtocol();
        XLogger::Xlog(XLOG_WARNING, "XPanelDeviceBase::xbuildPanelConfig: Cannot export the generic protocols of device " + name
                                        + ", pushed without them");
    }
    if (! keepProtocolFile)
        protocolFile.deleteFile();
    return config;
}

// ==== Control device =====================================================================================

const juce::String XDravikControlDevice::C_allowedXMLNode[1] = { "DRAVIK_PANEL" };
// Each tag holds the leading space, the attribute name and the opening quote. For text values the
// writer adds the escaped value and the closing quote, so a tag changed here must keep that shape.
const juce::String XDravikControlDevice::C_passwordTag(" PASSWORD=\"");
const juce::String XDravikControlDevice::C_loadPasswordTag(" LOAD_PASSWORD=\"");
const juce::String XDravikControlDevice::C_displayScreenMenuTag(" SCREEN_MENU=\"");
const juce::String XDravikControlDevice::C_accessPasswordTag(" ACCESS_PASSWORD=\"");
const juce::String XDravikControlDevice::C_accessTimeoutTag(" ACCESS_TIMEOUT=\"");

XDravikControlDevice::XDravikControlDevice(XPhysicalDevice* device) : XPanelDeviceBase(device)
{
    // The count must match the length of C_allowedXMLNode; a node name added to the array needs
    // the number raised too.
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
}

XDravikControlDevice::~XDravikControlDevice() = default;

void XDravikControlDevice::XobjectInitialize()
{
    m_configPassword.clear();
    m_loadPassword.clear();
    m_accessPassword.clear();
    // The value -1 means that no timeout is set: XupdateXMLAttribute writes no attribute for it,
    // and XloadXMLAttribute gives it back when the attribute is missing. A timeout of 0 is a real
    // value and is written.
    m_accessTimeout = -1;
    m_screenMenu = true;
    XDravikBaseDevice::XobjectInitialize();
}

// The base part is copied before the type is checked, so a target of another type has already
// received that part when the error is logged.
void XDravikControlDevice::XobjectClone(XBaseObject* target, bool flag)
{
    XDravikBaseDevice::XobjectClone(target, flag);
    auto* other = dynamic_cast<XDravikControlDevice*>(target);
    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikControlDevice::XobjectClone: Invalid object type!");
        return;
    }
    other->m_configPassword = m_configPassword;
    other->m_loadPassword = m_loadPassword;
    other->m_accessPassword = m_accessPassword;
    other->m_screenMenu = m_screenMenu;
    other->m_accessTimeout = m_accessTimeout;
}

bool XDravikControlDevice::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDravikBaseDevice::XloadXMLAttribute(element))
        return false;
    m_configPassword = element->getStringAttribute("PASSWORD");
    m_loadPassword = element->getStringAttribute("LOAD_PASSWORD");
    m_accessPassword = element->getStringAttribute("ACCESS_PASSWORD");
    m_accessTimeout = element->hasAttribute("ACCESS_TIMEOUT") ? XCheckedNumber::XreadIntAttribute(*element, "ACCESS_TIMEOUT") : -1;
    // A missing attribute means off, although a freshly initialized device has the menu on. The
    // save relies on this, writing the attribute only when the menu is on. The comparison is
    // case-sensitive, so "true" also reads as off.
    m_screenMenu = element->getStringAttribute("SCREEN_MENU") == "TRUE";
    xsetInstalledDrivers(element->getStringAttribute("INSTALLED_DRIVERS"));

    m_dspDevices.clear();
    m_dspHashes.clear();
    const juce::String devices = element->getStringAttribute("DSP_DEVICES");
    const int count = XListAttribute::XcountTokens(devices);
    m_dspDevices.ensureStorageAllocated(count);
    m_dspHashes.ensureStorageAllocated(count);

    // The n-th device's hash is "DSP_HASH_n". A look-up walks all the element's attributes:
    // once per device, a list of millions beside a thousand attributes took seconds. When the
    // devices outnumber the attributes, the hashes are gathered by their number in one walk.
    const int attributes = element->getNumAttributes();
    // A file that stores a hash for each device has more attributes than devices, so it takes the
    // direct look-up: 2 devices come with at least DSP_DEVICES, DSP_HASH_0 and DSP_HASH_1. The
    // gathering walk therefore serves files in which hashes are missing.
    const bool gathered = count > attributes;
    std::unordered_map<int, juce::String> hashes;
    if (gathered)
        for (int i = 0; i < attributes; ++i)
        {
            const juce::String& name = element->getAttributeName(i);
            if (! name.startsWith(C_dspHashPrefix))
                continue;
            // Only the name written for a number counts ("DSP_HASH_7", not "DSP_HASH_07"), and
            // the first of a name, as the look-up finds it.
            const juce::String number = name.substring(C_dspHashPrefix.length());
            const juce::int64 n = XCheckedNumber::XreadInt64(number);
            // The range check comes before the narrowing to int, so a huge number cannot wrap onto
            // a valid index. An attribute named just "DSP_HASH_" leaves an empty number, which
            // equals no printed one and is passed over.
            if (n >= 0 && n < count && juce::String(n) == number)
                hashes.emplace(static_cast<int>(n), element->getAttributeValue(i));
        }

    XListAttribute::XforEachToken(devices, [&](const juce::String& token) {
        // The size before the add is this device's position and so its hash number: the first ID
        // takes DSP_HASH_0. Each branch below adds exactly one hash, empty when none is stored,
        // which keeps both lists the same length.
        const int index = m_dspDevices.size();
        m_dspDevices.add(static_cast<unsigned long long>(XCheckedNumber::XreadInt64(token)));
        if (! gathered)
            m_dspHashes.add(element->getStringAttribute(C_dspHashPrefix + juce::String(index)));
        else if (const auto hash = hashes.find(index); hash != hashes.end())
            m_dspHashes.add(hash->second);
        else
            m_dspHashes.add(juce::String());
    });
    return true;
}

bool XDravikControlDevice::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDravikBaseDevice::XupdateXMLAttribute(stream, flag2, flag3))
        return false;
    // An empty value writes nothing and counts as success, since the load reads a missing
    // attribute as an empty string. Escaping keeps a quote or ampersand in the value from ending
    // the attribute early.
    const auto text = [stream](const juce::String& tag, const juce::String& value) {
        return value.isEmpty() || XXMLUtility::XappendText(stream, tag + XXMLUtility::XconvertTextForXML(value) + "\"");
    };
    if (! text(C_passwordTag, m_configPassword) || ! text(C_loadPasswordTag, m_loadPassword)
        || ! text(C_accessPasswordTag, m_accessPassword))
        return false;
    if (m_accessTimeout != -1 && ! XXMLUtility::XappendNumberAttribute(stream, C_accessTimeoutTag, m_accessTimeout))
        return false;
    if (m_screenMenu && ! XXMLUtility::XappendText(stream, C_displayScreenMenuTag + "TRUE\""))
        return false;
    if (! m_installedDrivers.isEmpty()
        && ! XXMLUtility::XappendText(stream, " INSTALLED_DRIVERS=\"" + xinstalledDriverText() + "\""))
        return false;
    // Without devices there is nothing for a hash to belong to, so the hash attributes are left
    // out as well.
    if (m_dspDevices.isEmpty())
        return true;
    // The order of the IDs is what ties them to the numbered hashes below, so they must not be
    // sorted or thinned out here.
    juce::StringArray ids;
    for (auto id : m_dspDevices)
        ids.add(juce::String(static_cast<juce::uint64>(id)));
    if (! XXMLUtility::XappendText(stream, " DSP_DEVICES=\"" + ids.joinIntoString(" ") + "\""))
        return false;
    // A compiled hash is hexadecimal, but a hash read from a project file may hold anything:
    // escaped, so that such a file still saves as one that loads.
    for (int i = 0; i < m_dspHashes.size(); ++i)
        if (! XXMLUtility::XappendText(stream, " DSP_HASH_" + juce::String(i) + "=\""
                                                   + XXMLUtility::XconvertTextForXML(m_dspHashes[i]) + "\""))
            return false;
    return true;
}

bool XDravikControlDevice::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDravikBaseDevice::XloadPropertyAttributes(list, flag1, flag2))
        return false;
    // Editing needs both flags and an editable device; otherwise the properties are still listed,
    // but not as editable.
    const bool editable = flag1 && flag2 && XisEditable();
    // The IDs listed here are the ones XupdatePropertyAttributes switches on; a property added to
    // one needs its case in the other, or an edit to it is turned down there.
    list.XaddPropertyData(static_cast<OrvanePropertyID>(69), editable, juce::var(m_configPassword));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(173), editable, juce::var(m_loadPassword));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(174), editable, juce::var(m_accessPassword));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(175), editable, juce::var(m_accessTimeout));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(200), editable, juce::var(m_screenMenu));
    return true;
}

bool XDravikControlDevice::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // The inherited handler is asked first, so an ID it accepts never reaches the switch below and
    // is not marked as modified by this method.
    if (XCardConnectivityComponent::XupdatePropertyAttributes(id, value))
        return true;
    switch (static_cast<int>(id))
    {
        case 69: m_configPassword = value.toString(); break;
        case 173: m_loadPassword = value.toString(); break;
        case 174: m_accessPassword = value.toString(); break;
        case 175: m_accessTimeout = static_cast<int>(value); break;
        case 200: m_screenMenu = static_cast<bool>(value); break;
        // An unknown ID leaves before the modified mark, so a refused edit does not make the
        // project look changed.
        default: return false;
    }
    XpropagateParentModifiedState(true);
    return true;
}

// The new page is both added to the children and returned, so the caller must not add it again. A
// page that is not an XNamedComponent is added without the default name.
XBaseObject* XDravikControlDevice::XcreateDefaultPage()
{
    XBaseObject* page = XBaseObject::XcreateObject(C_pageObjectID, this, nullptr);
    if (page == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikControlDevice::XcreateDefaultChild: Error creating child touch panel");
        return nullptr;
    }
    if (auto* named = dynamic_cast<XNamedComponent*>(page))
        named->XsetName(XBaseDevice::C_deviceDefaultScreenName);
    XaddChild(page);
    return page;
}

// Asks for the next ordered object once per child, so the editors come in that order and not in
// child array order. Children that are not pages, and editors that could not be created, are
// skipped; the result is true even when the list stays empty.
bool XDravikControlDevice::XcreateObjectEditor(XBaseObject* parent, OrvaneEditingPanelType& type,
                                               juce::Array<XBaseObject*>& editors)
{
    type = static_cast<OrvaneEditingPanelType>(1);
    int order = 0;
    for (int i = 0; i < XgetNumberOfChild(); ++i)
        if (XBaseObject* page = XgetNextOrderedObject(order); dynamic_cast<XDevicePanel*>(page) != nullptr)
            if (XBaseObject* editor = XBaseObject::XcreateObject(220011, parent, page))
                editors.add(editor);
    return true;
}

bool XDravikControlDevice::XcreateObjectEditorForChild(XBaseObject* parent, XBaseObject* child)
{
    // The membership test compares addresses only and has to come first: a pointer that is not
    // among the children is then never looked into by the cast.
    if (XgetAllChildrenArray().contains(child) && dynamic_cast<XDevicePanel*>(child) != nullptr)
        return XBaseObject::XcreateObject(220011, parent, child) != nullptr;
    XLogger::Xlog(XLOG_ERROR, "XDravikControlDevice->XcreateObjectEditorForChild: Child not found!");
    return false;
}

// ---- Lists --------------------------------------------------------------------------------------------------

void XDravikControlDevice::XclearDravikDeviceList()
{
    m_dspDevices.clear();
    m_dspHashes.clear();
}

// Leaves the hash list empty while the device list is filled. Code that needs hashes has to go
// through XsetupDravikDSPDeviceList, which calls this first; a file saved in between holds the IDs
// alone, and loading it gives empty hashes.
void XDravikControlDevice::XdetermineDravikDeviceList()
{
    XclearDravikDeviceList();
    for (auto* page : xpages())
    {
        juce::Array<unsigned long long> own;
        page->XdetermineDravikDeviceList(own);
        for (auto id : own)
            m_dspDevices.addIfNotAlreadyThere(id);
    }
}

// Adds one hash per listed ID, in the same order, so equal indexes belong together. An ID with no
// DSP device in the given list gets an empty hash: for IDs 11 and 12 with only 12 present, the
// hashes are an empty string and that of 12. Leaving the entry out would shift the hash of 12 onto
// 11.
void XDravikControlDevice::XsetupDravikDSPDeviceList(const juce::Array<XBaseDevice*>& devices)
{
    XdetermineDravikDeviceList();
    for (auto id : m_dspDevices)
    {
        juce::String hash;
        for (auto* device : devices)
            if (dynamic_cast<XDravikDSPDevice*>(device) != nullptr && device->XgetDeviceID() == id)
            {
                hash = device->XgetCompiledDSPNetlistHash();
                break;
            }
        m_dspHashes.add(hash);
    }
}

void XDravikControlDevice::XupdateDravikControlObjectTargetDeviceID(unsigned short componentID, juce::int64 deviceID)
{
    for (auto* page : xpages())
        page->XupdateDravikControlObjectTargetDeviceID(componentID, deviceID);
}

// ---- Device file -----------------------------------------------------------------------------------------

bool XDravikControlDevice::XsaveDravikControlDeviceXML(const juce::File& target)
{
    if (! XwriteDeviceFile(target, "PanelDevice.xml", static_cast<OrvaneXMLType>(3),
                           [this](juce::FileOutputStream* stream) { return XupdateXML(stream, false, false, false); },
                           "XDravikControlDevice::XsaveDravikControlDeviceXML: "))
        return false;
    // Reached only once the finished file stands at the target, so a failed save leaves the
    // children marked as modified.
    XpropagateChildModifiedState(false);
    return true;
}

// Writes the container form of the XML and, unlike the save above, leaves the modified state
// alone. Both use the same temp name, so they must not run at the same time.
bool XDravikControlDevice::XexportUniversalControlDesign(const juce::File& target)
{
    return XwriteDeviceFile(target, "PanelDevice.xml", static_cast<OrvaneXMLType>(3),
                            [this](juce::FileOutputStream* stream) { return XupdateContainerXML(stream, false, false, false); },
                            "XDravikControlDevice::XexportUniversalControlDesign: ");
}

bool XDravikControlDevice::XloadDravikControlDeviceXML(const juce::File& source)
{
    if (! source.existsAsFile())
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikControlDevice::XloadDravikControlDeviceXML: Panel Device file does not exists!");
        return false;
    }
    juce::String error;
    const auto root = XXMLUtility::XparseXMLFile(source, error);
    // A file that cannot be parsed gives a null root, and one without the expected node a null
    // element; both end in false without touching the device.
    const juce::XmlElement* element = root != nullptr ? root->getChildByName("DRAVIK_CONTROL_DEVICE") : nullptr;
    return element != nullptr && XloadXML(element);
}

bool XDravikControlDevice::XloadDravikControlDeviceXML(const juce::String& path)
{
    juce::String application, version;
    OrvaneOemID oem {};
    juce::String file(path);
    // The type compared here is the one the save and the export pass to XwriteDeviceFile, so the
    // numbers have to stay equal. Another type is shown to the user as a warning before anything
    // is loaded.
    if (XXMLUtility::XretrieverOrvaneXMLType(file, application, version, oem) != 3)
    {
        xshowWarningMessage(literal(2));
        return false;
    }
    return XloadDravikControlDeviceXML(juce::File(path));
}

// ---- Pipeline ------------------------------------------------------------------------------------------------

bool XDravikControlDevice::XgenericCompileDravikControlDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                              XDeviceGenericParameterMap& parameters,
                                                              XDeviceDSPTypeMap& dspTypes,
                                                              const juce::Array<XBaseObject*>& children,
                                                              OrvaneResultStatus& status, juce::String& message)
{
    return xcompilePages(children, deviceIDs, dspDeviceIDs, parameters, dspTypes, status, message);
}

// Accepts the device in every case and resets the status, so a value left by an earlier step does
// not carry over into the save.
bool XDravikControlDevice::XgenericValidateDeviceForSave(OrvaneResultStatus& status, juce::String&)
{
    status = OrvaneResultStatus_None;
    return true;
}

// Runs the page compile for what it puts into the maps. Result, status and message are dropped, so
// a page that does not compile does not hold up the save. The installed driver list is not
// refreshed here, only in XcompileDevice.
void XDravikControlDevice::XsaveDevicePreProcessing(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                    XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes)
{
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    XgenericCompileDravikControlDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, XgetAllChildrenArray(), status, message);
}

namespace
{
// These are the same two classes that XgenericPushProjectToPhysicalDevice can load; a new target
// class has to be added in both places. A null pointer fails both casts and gives false.
bool isControlTarget(XPhysicalDevice* physical)
{
    return dynamic_cast<XDravikControlPhysicalDevice*>(physical) != nullptr
           || dynamic_cast<XLorrinPhysicalDevice*>(physical) != nullptr;
}
} // namespace

bool XDravikControlDevice::XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                          XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes, bool& push,
                                          juce::String& targetName, bool& targetOnline,
                                          OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message,
                                          OrvaneResultStatus& status)
{
    XPhysicalDevice* physical = XgetMappedPhysicalDevice();
    if (XgetMappedDeviceID() != 0 && isControlTarget(physical))
    {
        push = true;
        targetName = physical->XgetDeviceName();
    }
    else
    {
        // A device without a fitting target still compiles: it is marked as not to be pushed and
        // carries a warning, and targetName keeps what the caller had in it.
        push = false;
        status = OrvaneResultStatus_Warning;
    }
    netlistChange = OrvaneDSPNetlistModifiedType_NotCompared;
    if (! XgenericCompileDravikControlDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, XgetAllChildrenArray(), status,
                                             message))
        return false;
    // Comes after the pages have compiled, so a failed compile returns earlier and leaves the
    // previous driver list and the caller's targetOnline unchanged.
    xupdateLuaDriverInstalledList();
    targetOnline = XgetMappedDeviceID() != 0 && isControlTarget(physical) && physical->XisDeviceOnline();
    return true;
}

// Takes the config from its caller, so nothing is built here. Each refusal adds its own line to
// the message, and the order of the checks means that a wrong target is reported before a missing
// config.
bool XDravikControlDevice::XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physical,
                                                               XPellanorPanelConfig* config,
                                                               juce::Array<XPhysicalDevice*>& pushed,
                                                               const juce::String& luaDrivers, juce::String& message)
{
    auto* control = dynamic_cast<XDravikControlPhysicalDevice*>(physical);
    auto* touch = dynamic_cast<XLorrinPhysicalDevice*>(physical);
    if (control == nullptr && touch == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }
    if (config == nullptr)
    {
        message += line(68, deviceName);
        return false;
    }
    // Listed before the load is tried, so a device whose load fails is in the list too; presence
    // there does not mean success.
    pushed.add(physical);
    config->XgenerateHash();
    // Just one of the two pointers is set at this point. The driver text goes to the
    // XLorrinPhysicalDevice alone; the other target is loaded without it.
    const bool loaded = control != nullptr ? control->XloadDevicePanelConfig(config, deviceName)
                                           : touch->XloadDevicePanelConfig(config, luaDrivers, deviceName);
    if (! loaded)
        message += line(75, deviceName);
    return loaded;
}

bool XDravikControlDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                        juce::String& message)
{
    const juce::String& name = XgetComponentName();
    // Checked before the config is built, since building saves the device and so clears the
    // modified state; an unmapped device keeps that state.
    if (XgetMappedDeviceID() == 0 || XgetMappedPhysicalDevice() == nullptr)
    {
        message += notMapped(name);
        return false;
    }
    // The device file is written by the save, which clears the modified state as the user's save does.
    m_panelConfig = xbuildPanelConfig(
        "DravikControlDevice.xml", [this](const juce::File& file) { return XsaveDravikControlDeviceXML(file); }, 74, false,
        message);
    if (m_panelConfig == nullptr)
        return false;
    const bool loaded = XgenericPushProjectToPhysicalDevice(name, XgetMappedPhysicalDevice(), m_panelConfig.get(), pushed,
                                                            xpushedDriverText(), message);
    // The member holds the config only while it is being loaded and lets go of it whether or not
    // the load worked.
    m_panelConfig = nullptr;
    // The base push runs only after the panel has taken its config; when the load fails, the short
    // circuit skips it and false is returned.
    return loaded && XDravikBaseDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
}
