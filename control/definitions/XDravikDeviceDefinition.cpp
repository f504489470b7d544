/*
 * Loads device definitions, ties each to its model and its processor, and keeps their library
 * together with an account of what their rows may cost. After the base load a device reads its own
 * attributes and then resolves both links through the look-up in use; its getters answer from the
 * linked object or, without one, from a fixed default. When rows are reloaded or installed, a row
 * is charged first and loaded second, and the charge is put back if the load fails. The library's
 * recursive lock spans that whole sequence, since the account and the definitions have to change
 * together.
 */
#include "definitions/XFirmwareTypeText.h"
#include "definitions/XDravikDeviceDefinition.h"

#include "definitions/XDefinitionLookup.h"
#include "definitions/XDeviceModelDefinition.h"
#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "definitions/XLuaDriverCacheFile.h"
#include "definitions/XToldRows.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XDevicePath.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <iterator>
#include <memory>

const juce::String XDravikDeviceDefinition::C_noProcessorString = "NO_PROCESSOR";
// Shared constants, because XgetSupportedSamplingRate returns a reference and XgetDeviceMemory a
// pointer: a device without a processor needs something to return that outlives the call.
const juce::Array<OrvaneDSPSamplingRate> XDravikDeviceDefinition::C_emptySamplingArray;
// Seven entries, as many as a processor has budgets, so that a caller can index either array in
// the same way.
const std::uint32_t XDravikDeviceDefinition::C_emptyDeviceMemory[7] = {};

namespace
{
/** Attribute names in the order of the counts and flags of the class. */
const char* const C_countNames[] = { "NUM_IN",        "NUM_OUT",        "NUM_NET_IN",  "NUM_NET_OUT",         "NUM_LOG_IN",
                                     "NUM_LOG_OUT",   "MAX_HW_MIC_PRE_CHNL", "MAX_HW_LOGIC_OUT_CHNL", "MAX_HW_CHNL",
                                     "MAX_SYS_CHNL",  "MAX_CPU_CHNL",   "MAX_ANALOG_IN", "MAX_ANALOG_OUT", "MAX_PHANTOM" };
// The position of a name decides which flag it fills, and the same goes for the counts above. The
// static_asserts in XloadXML compare only the number of names, so two swapped names would still
// build and would fill each other's flags.
const char* const C_flagNames[] = { "CHECK_SCHEMATIC", "CHECK_MINI", "CHECK_TOUCH", "CHECK_CLOCK", "NEED_INIT", "FIXED_ARCHI",
                                    "FIXED_MODS",      "HIDE_MIPS",  "CLEAR_DATA",  "EXPORT_DSG",  "IMPORT_DSG", "FLASH",
                                    "MUTE",            "SCHEDULER",  "CONTROLLER",  "CAN",         "PRESET_TRIGGER",
                                    "FWUPGRADE",       "FPFWUPGRADE", "IOFWUPGRADE", "QUILLET_RECOVERY", "SET_NET",
                                    "NET_TEST",        "SET_NAME",   "SET_PASS",    "REMOTE_RST",  "DRAVIK_CTL" };
const juce::String C_noText;

} // namespace

unsigned int XDravikDeviceDefinition::XloadXML(const juce::XmlElement* element)
{
    static_assert(std::size(C_countNames) == Count_Number, "one attribute per count");
    static_assert(std::size(C_flagNames) == Flag_Number, "one attribute per flag");

    const unsigned int id = XCardBasedDeviceDefinition::XloadXML(element);
    if (id == 0)
        return 0;

    // Without the attribute the placeholder name is stored, and xlinkProcessor looks it up like
    // any other name. An attribute that is present but empty stays empty, and then no processor is
    // looked up.
    m_processorName = element->getStringAttribute("PROCESSOR", C_noProcessorString);
    m_networkGPIOAvailable = xreadFlag(element, "NETWORK_GPIO_AVAILABLE");
    m_networkLogicCardName = element->getStringAttribute("NETWORK_LOGIC_TYPE");
    m_networkControlCardName = element->getStringAttribute("NETWORK_VOLTAGE_TYPE");
    m_seriesModels = xsplitTokens(element->getStringAttribute("SERIES_MODEL"));
    m_childTemplate = element->getStringAttribute("CHILD");
    for (size_t i = 0; i < m_counts.size(); ++i)
        m_counts[i] = static_cast<std::uint16_t>(xreadInteger(element, C_countNames[i], 0));
    m_hwPanelName = element->getStringAttribute("HW_PANEL_NAME");
    m_sysPanelName = element->getStringAttribute("SYS_PANEL_NAME");
    m_cpuPanelName = element->getStringAttribute("CPU_PANEL_NAME");
    for (size_t i = 0; i < m_flags.size(); ++i)
        m_flags[i] = xreadFlag(element, C_flagNames[i]);
    m_childDragType = element->getStringAttribute("DEVICE_CHILD_DRAG_TYPE");
    m_dspType = static_cast<OrvaneDSPType>(xreadInteger(element, "DSP_D_TYPE", 0));
    m_excludeProjectTypes = element->getStringAttribute("EXCLUDE_PROJECT_TYPE");
    m_firmwareType = XfirmwareTypeFromText(element->getStringAttribute("FWTYPE"));

    // The links come after the attributes because xlinkProcessor reads m_processorName. A link
    // that cannot be resolved is only logged: the load still returns the ID, and the getters use
    // their defaults for as long as the link is null.
    xlinkModel();
    xlinkProcessor();
    return id;
}

void XDravikDeviceDefinition::xlinkModel()
{
    // A device with boot ID 0 is not looked up at all, so it logs no warning.
    const std::uint16_t bootID = XgetBootID();
    if (bootID == 0)
        return;
    auto* lookup = XDefinitionLookup::XgetCurrent();
    // A miss, or no look-up plugged in, sets the link to null even if an earlier load had found a
    // model. The processor link below behaves differently.
    m_model = lookup != nullptr ? lookup->XgetDeviceModelDefinition(bootID) : nullptr;
    if (m_model == nullptr)
        XLogger::Xlog(XLOG_WARNING, "XDravikDeviceDefinition->XloadXML: cannot locate BootID for device= " + juce::String(m_definitionID)
                                        + " ID=" + juce::String(bootID));
}

void XDravikDeviceDefinition::xlinkProcessor()
{
    if (m_processorName.isEmpty())
        return;
    auto* lookup = XDefinitionLookup::XgetCurrent();
    const XObjectDefinition* found = lookup != nullptr ? lookup->XgetDefinition(m_processorName) : nullptr;
    // A name that misses keeps the link of an earlier load; a name of another kind clears it.
    if (found != nullptr)
        m_processor = dynamic_cast<const XDeviceProcessorDefinition*>(found);
    // The second test catches a name that exists but belongs to another kind, such as a card type,
    // for which the cast has just given null.
    if (found == nullptr || m_processor == nullptr)
        XLogger::Xlog(XLOG_WARNING, "XDravikDeviceDefinition->XloadXML: cannot locate Device Processor for device. Processor=" + m_processorName);
}

// ---- Through the links -----------------------------------------------------------------------

int XDravikDeviceDefinition::XgetDeviceNumberOfDSPCore() const { return m_processor != nullptr ? m_processor->XgetNumberOfDSPCore() : 1; }
// Falls back to 0, as the IO and module getters below do; the core count above falls back to 1.
// These are the same values a fresh XDeviceProcessorDefinition starts with.
int XDravikDeviceDefinition::XgetDeviceMIPs() const { return m_processor != nullptr ? m_processor->XgetDeviceMIPs() : 0; }
// The pointer leads into the linked processor's own array, so it must not be used after that
// definition is gone.
const std::uint32_t* XDravikDeviceDefinition::XgetDeviceMemory() const
{
    return m_processor != nullptr ? m_processor->XgetDeviceMemory() : C_emptyDeviceMemory;
}
std::uint16_t XDravikDeviceDefinition::XgetMaxAudioIO() const { return m_processor != nullptr ? m_processor->XgetMaxAudioIO() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetMaxNetworkIO() const { return m_processor != nullptr ? m_processor->XgetMaxNetworkIO() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetMaxReservedIO() const { return m_processor != nullptr ? m_processor->XgetMaxReservedIO() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetMaxLogicIO() const { return m_processor != nullptr ? m_processor->XgetMaxLogicIO() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetMaxControlIO() const { return m_processor != nullptr ? m_processor->XgetMaxControlIO() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetMaxTriggerIO() const { return m_processor != nullptr ? m_processor->XgetMaxTriggerIO() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetHWModuleID() const { return m_processor != nullptr ? m_processor->XgetHWModuleID() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetHWModuleDefinition() const
{
    return m_processor != nullptr ? m_processor->XgetHWModuleDefinition() : 0;
}
std::uint16_t XDravikDeviceDefinition::XgetSysModuleID() const { return m_processor != nullptr ? m_processor->XgetSysModuleID() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetSysModuleDefinition() const
{
    return m_processor != nullptr ? m_processor->XgetSysModuleDefinition() : 0;
}
std::uint16_t XDravikDeviceDefinition::XgetCPUModuleID() const { return m_processor != nullptr ? m_processor->XgetCPUModuleID() : 0; }
std::uint16_t XDravikDeviceDefinition::XgetCPUModuleDefinition() const
{
    return m_processor != nullptr ? m_processor->XgetCPUModuleDefinition() : 0;
}
const juce::Array<OrvaneDSPSamplingRate>& XDravikDeviceDefinition::XgetSupportedSamplingRate() const
{
    return m_processor != nullptr ? m_processor->XgetSupportedSamplingRate() : C_emptySamplingArray;
}

// Returns a reference into the model or to C_noText, never to a temporary; a caller that wants the
// text to outlast the model has to copy it.
const juce::String& XDravikDeviceDefinition::XgetMinimumFWVersion() const
{
    return m_model != nullptr ? m_model->XgetExpectedCPUFWVersion() : C_noText;
}
// The main board version is the text the model read from ANALOG_FW, while XgetMinimumFWVersion
// gives the one from CPU_FW.
const juce::String& XDravikDeviceDefinition::XgetMinimumMainBoardFWVersion() const
{
    return m_model != nullptr ? m_model->XgetExpectedAnalogFWVersion() : C_noText;
}
std::int32_t XDravikDeviceDefinition::XgetDeviceProxyObjectID() const { return m_model != nullptr ? m_model->XgetProxyObjectID() : 0; }
// A device without a model answers with the class default, whereas a linked model that has no
// NV_GUI answers 0.
std::int32_t XDravikDeviceDefinition::XgetDeviceNetworkViewObjectID() const
{
    return m_model != nullptr ? m_model->XgetNetworkViewObjectID() : C_defaultNetworkViewObjectID;
}
// Without a model the answer is the same 9999999 that a model gives for a type out of range. A
// linked model that names no card for a valid type answers 0, so callers have to tell the two
// values apart.
std::int32_t XDravikDeviceDefinition::XgetBoardObjectIDFromType(OrvaneDravikDeviceIOBoardType type) const
{
    return m_model != nullptr ? m_model->XgetBoardObjectIDFromType(type) : 9999999;
}

// ---- Library ---------------------------------------------------------------------------------

bool XDravikDeviceDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XDravikDeviceDefinition>(element, "XDravikDeviceDefinitionLibrary");
}

void XDravikDeviceDefinitionLibrary::XcleanupLibraries()
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    XObjectDefinitionLibrary::XcleanupLibraries();
    // The charges go with the definitions they stand for; otherwise a library filled anew would
    // start with the old ones still on its account.
    m_book.clear();
}

// Runs before the row is loaded, so that a row without room is never built. The cost is the driver
// library's reckoning plus one text entry per series token: a SERIES_MODEL of three tokens adds
// three times C_textEntryCost. The caller keeps `held` and hands it to xrestoreCharge if the row
// fails later.
bool XDravikDeviceDefinitionLibrary::xcharge(unsigned int definitionID, const juce::XmlElement& element, juce::int64& held)
{
    // A device row also splits SERIES_MODEL into a text per token, which the Lua driver
    // library's reckoning does not know of.
    const juce::int64 cost = XLuaDeviceDriverDefinitionLibrary::XreckonDefinitionCost(element)
                             + XCardBasedDeviceDefinition::XcountTokens(element.getStringAttribute("SERIES_MODEL"))
                                   * XCardBasedDeviceDefinition::C_textEntryCost;
    bool firstRefusal = false;
    if (m_book.charge(definitionID, cost, held, firstRefusal))
        return true;
    // Only the first refusal is logged, so a file full of rows without room gives one line and not
    // one per row. The result is false for each of them.
    if (firstRefusal)
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceDefinitionLibrary: Lua driver devices would take more than "
                                      + juce::String(C_maxHeldCost / (1024 * 1024)) + " MiB. Skipping definition id="
                                      + juce::String(definitionID) + " and every later one without room");
    return false;
}

// Takes no lock itself: it has to run under the lock that covered the charge, or another thread
// could change the account in between.
void XDravikDeviceDefinitionLibrary::xrestoreCharge(unsigned int definitionID, juce::int64 held)
{
    m_book.restore(definitionID, held);
}

void XDravikDeviceDefinitionLibrary::xremoveDefinition(XObjectDefinition* definition)
{
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    // Only the definition held under its ID gives back what its ID was charged.
    if (definition != nullptr && XgetDefinition(definition->XgetDefinitionID()) == definition)
    {
        // Without the test above, removing a second object with an ID already held would give back
        // the charge of the definition that stays in the library.
        m_book.release(definition->XgetDefinitionID());
    }
    // Comes after the test, which can only find the definition while the library still holds it.
    XObjectDefinitionLibrary::xremoveDefinition(definition);
}

juce::int64 XDravikDeviceDefinitionLibrary::XgetHeldCost() const
{
    // Waits for a reload or install in progress on another thread, whose last charge may yet be
    // put back.
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    return m_book.total();
}

// Loads one row into the definition that already holds its ID, or into a new one that then joins
// the library. A null element, an ID that reads as 0, a row without room and a refused load all
// give false.
bool XDravikDeviceDefinitionLibrary::XreloadComponentDefinition(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;
    // The cast keeps the low 32 bits, so an ID of 4294967296 turns into 0 and is refused by the
    // next test.
    const auto id = static_cast<unsigned int>(XCheckedNumber::XreadInt64(element->getStringAttribute("ID")));
    if (id == 0)
        return false;

    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    juce::int64 held = -1;
    if (! xcharge(id, *element, held))
        return false;
    // An ID held by a definition of another kind casts to null here and takes the path of a new
    // definition, which the add further down then turns away.
    auto* existing = dynamic_cast<XDravikDeviceDefinition*>(XgetDefinition(id));
    // Owns a new definition until the library takes it. For one already held it stays empty, so no
    // way out of this method deletes a definition that the library holds.
    std::unique_ptr<XDravikDeviceDefinition> created;
    XDravikDeviceDefinition* definition = existing;
    if (definition == nullptr)
    {
        created = std::make_unique<XDravikDeviceDefinition>();
        definition = created.get();
    }
    if (definition->XloadXML(element) == 0)
    {
        // Undoes the charge made above. A new definition is deleted by `created` on return, while
        // an existing one stays in the library.
        xrestoreCharge(id, held);
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceDefinitionLibrary::XreloadComponentDefinition: Invalid definition detected!! Skipping definition!");
        return false;
    }
    // For a definition already held the add only logs the duplicate ID; a new one joins the
    // library, and one the library refuses (its ID held by another kind) is dropped with its
    // charge.
    if (xaddDefinition(definition))
        created.release();
    else if (created != nullptr)
        xrestoreCharge(id, held);
    return true;
}

bool XDravikDeviceDefinitionLibrary::XreInstallLuaDriverDeviceXML(const juce::String& path)
{
    // The temporary lives until the whole call has finished, so the reference passed on is valid
    // for the entire install.
    return XreInstallLuaDriverDeviceXML(XLuaDriverCacheFile(path));
}

// Installs the device rows of one driver file. The result tells whether every row went in, not
// whether any did: a row that fails turns it false, while the rows before it stay installed and
// the walk goes on. With a good row, a row whose ID is not a Lua driver ID and another good row,
// both good ones are installed and the result is false. Only an ID of 0 answers false to the walk
// itself.
bool XDravikDeviceDefinitionLibrary::XreInstallLuaDriverDeviceXML(const XLuaDriverCacheFile& file)
{
    // The guard has a name so that it lasts until the method returns and covers each row loaded
    // below; an unnamed temporary would end on this line.
    const XCardBasedDeviceDefinition::XRowsFromOutside fromOutside;
    const juce::String& fileName = file.XgetFileName();
    if (! file.XexistsAsFile())
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: Driver file not found. Skipping config file : " + fileName);
        return false;
    }
    if (file.XgetXMLType() != ORVANE_XML_TYPE_LUA_DRIVER)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceDefinitionLibrary->XinstallLuaDriverDeviceXML: invalid XML Type detected in file:" + fileName);
        return false;
    }

    // Taken after the two file checks, so that an unusable file does not hold up other threads,
    // and then kept for the whole walk, so that a row's charge and its load are never seen apart.
    const std::lock_guard<std::recursive_mutex> lock(xgetLock());
    bool result = true;
    // The file may hold any number of rows of other IDs: past the first few they are counted.
    XToldRows notLuaDriverIDs;
    // And any number of new rows of a name already held.
    const XDuplicateNames duplicateNames(*this);
    file.XforEachDefinition([&](const juce::XmlElement& element, unsigned int id) {
        if (id == 0)
        {
            XLogger::Xlog(XLOG_ERROR, "XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: Cannot obtain proper protocol ID for file : "
                                          + fileName);
            result = false;
            return false;
        }
        // The file was uploaded: it may install the devices of Lua drivers, never change the
        // row of a built-in device.
        if (! XLuaDriverCacheFile::XisLuaDriverID(id))
        {
            if (notLuaDriverIDs.XtellNext())
                XLogger::Xlog(XLOG_ERROR, "XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: Definition ID is not a Lua driver ID. Skipping definition id="
                                              + juce::String(id) + " in file : " + fileName);
            // Set for each such row, whether or not its line was logged.
            result = false;
            return true;
        }
        // The rows of an uploaded file are held up to the bound of the official list's rows.
        juce::int64 held = -1;
        if (! xcharge(id, element, held))
        {
            // A row without room does not end the walk, since a later and smaller one may still
            // fit.
            result = false;
            return true;
        }
        // Reloaded in place, so that proxies holding the definition keep a valid one.
        bool loaded;
        // Calls the virtual load of whatever definition holds the ID, without a cast to the device
        // kind. The row goes through xloadComponentDefinition only when the ID is new.
        if (auto* existing = XgetDefinition(id))
            loaded = existing->XloadXML(&element) != 0;
        else
            loaded = xloadComponentDefinition(&element);
        if (! loaded)
        {
            // Brings the account of this ID back to where it stood before the row, so that a
            // failed row takes no room from those after it.
            xrestoreCharge(id, held);
            result = false;
        }
        return true;
    });
    // Asked only after the walk, when the number of rows passed over without a line is final.
    notLuaDriverIDs.XlogUntold("XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: ",
                               "definitions whose ID is not a Lua driver ID skipped in file : " + fileName);
    // A name already held is only reported here and does not change the result.
    duplicateNames.XlogUntold("XDravikDeviceDefinitionLibrary->XreInstallLuaDriverDeviceXML: ",
                              "definitions of a name already held in file : " + fileName);
    return result;
}
