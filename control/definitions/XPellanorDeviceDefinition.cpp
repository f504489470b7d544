#include "definitions/XFirmwareTypeText.h"
#include "definitions/XPellanorDeviceDefinition.h"

#include "definitions/XDefinitionLookup.h"
#include "definitions/XDeviceModelDefinition.h"
#include "foundation/XLogger.h"

#include <iterator>

const juce::String XPellanorDeviceDefinition::C_noProcessorString = "NO_PROCESSOR";
const juce::Array<OrvaneDSPSamplingRate> XPellanorDeviceDefinition::C_supportedSamplingRates { DSP_SAMPLING_RATE_48K };

namespace
{
/** Attribute names in the order of the counts and flags of the class. */
const char* const C_countNames[] = { "NUM_IN",     "NUM_OUT",        "NUM_NET_IN",      "NUM_NET_OUT",  "NUM_LOG_IN",
                                     "NUM_LOG_OUT", "MAX_IO",        "MAX_NETWORK_IO",  "MAX_RESERVED_IO", "MAX_LOGIC_IO",
                                     "HW_MOD_ID",  "MAX_HW_CHNL",    "HW_MOD_DEF",      "SYS_MOD_ID",   "MAX_SYS_CHNL",
                                     "SYS_MOD_DEF", "CPU_MOD_ID",    "MAX_CPU_CHNL",    "CPU_MOD_DEF" };
const char* const C_flagNames[] = { "CHECK_SCHEMATIC", "CHECK_MINI",  "CHECK_TOUCH", "CHECK_CLOCK", "NEED_INIT",   "DANTE",
                                    "FIXED_ARCHI",     "FIXED_MODS",  "HIDE_MIPS",   "CLEAR_DATA",  "EXPORT_DSG",  "IMPORT_DSG",
                                    "FLASH",           "MUTE",        "FWUPGRADE",   "FPFWUPGRADE", "IOFWUPGRADE", "SET_NET",
                                    "NET_TEST",        "SET_NAME",    "SET_PASS",    "REMOTE_RST",  "DRAVIK_CTL",  "CONF_MAP",
                                    "CTL_MAP" };
const char* const C_compileTypeNames[] = { "PELLANOR_DSP", "PELLANOR_TOUCH", "PELLANOR_MINI", "PELLANOR_PC",
                                           "PELLANOR_SITE_MANAGER", "DRAVIK_CONTROL", "DRAVIK_DSP" };
const juce::String C_noText;


/** The compile types are numbered from 1 in the order of their names; any other text is 0. */
std::int32_t compileTypeOf(const juce::String& text)
{
    for (size_t i = 0; i < std::size(C_compileTypeNames); ++i)
        if (text == C_compileTypeNames[i])
            return static_cast<std::int32_t>(i + 1);
    return XPellanorDeviceDefinition::C_compileTypeNone;
}
} // namespace

unsigned int XPellanorDeviceDefinition::XloadXML(const juce::XmlElement* element)
{
    static_assert(std::size(C_countNames) == Count_Number, "one attribute per count");
    static_assert(std::size(C_flagNames) == Flag_Number, "one attribute per flag");
    static_assert(std::size(C_compileTypeNames) == C_compileTypeDravikDSP, "one name per compile type");

    const unsigned int id = XConnectivityObjectDefinition::XloadXML(element);
    if (id == 0)
        return 0;

    m_processorName = element->getStringAttribute("PROCESSOR", C_noProcessorString);
    m_physicalModel = element->getStringAttribute("PHYSICAL_MODEL");
    m_bootID = XDefinitionLookup::XparseBootID(element->getStringAttribute("BOOT_ID"));
    m_childTemplate = element->getStringAttribute("CHILD");
    for (size_t i = 0; i < m_counts.size(); ++i)
        m_counts[i] = static_cast<std::uint16_t>(xreadInteger(element, C_countNames[i], 0));
    m_mips = xreadInteger(element, "MAX_MIPS", 0);
    m_memory = {};
    m_memory[C_dataMemoryIndex] = static_cast<std::uint32_t>(xreadInteger(element, "MAX_DM", 0));
    m_memory[C_programMemoryIndex] = static_cast<std::uint32_t>(xreadInteger(element, "MAX_PM", 0));
    m_memory[C_externalMemoryIndex] = static_cast<std::uint32_t>(xreadInteger(element, "MAX_EM", 0));
    m_hwPanelName = element->getStringAttribute("HW_PANEL_NAME");
    m_sysPanelName = element->getStringAttribute("SYS_PANEL_NAME");
    m_cpuPanelName = element->getStringAttribute("CPU_PANEL_NAME");
    for (size_t i = 0; i < m_flags.size(); ++i)
        m_flags[i] = xreadFlag(element, C_flagNames[i]);
    m_childDragType = element->getStringAttribute("DEVICE_CHILD_DRAG_TYPE");
    m_baseName = element->getStringAttribute("BASE_NAME");
    m_controlDriverType = xreadInteger(element, "CTL_DRIVER_TYPE", 0);
    m_controlProtocolID = xreadInteger(element, "CTL_PCOL", C_noControlProtocol);
    m_dspType = static_cast<OrvaneDSPType>(xreadInteger(element, "DSP_D_TYPE", 0));
    m_firmwareType = XfirmwareTypeFromText(element->getStringAttribute("FWTYPE"));

    xlinkModel();
    m_compileType = compileTypeOf(element->getStringAttribute("COMPILE_TYPE"));
    return id;
}

void XPellanorDeviceDefinition::xlinkModel()
{
    // A reload whose row has no boot ID, or a boot ID without model, must not keep the model of
    // an earlier row: the device would answer that model's proxy and network view.
    m_model = nullptr;
    if (m_bootID == 0)
        return;
    auto* lookup = XDefinitionLookup::XgetCurrent();
    m_model = lookup != nullptr ? lookup->XgetDeviceModelDefinition(m_bootID) : nullptr;
    if (m_model == nullptr)
        XLogger::Xlog(XLOG_WARNING, "XPellanorDeviceDefinition->XloadXML: cannot locate BootID for device= " + juce::String(m_definitionID)
                                        + " ID=" + juce::String(m_bootID));
}

const juce::String& XPellanorDeviceDefinition::XgetMinimumFWVersion() const { return C_noText; }

std::int32_t XPellanorDeviceDefinition::XgetDeviceProxyObjectID() const { return m_model != nullptr ? m_model->XgetProxyObjectID() : 0; }

std::int32_t XPellanorDeviceDefinition::XgetDeviceNetworkViewObjectID() const
{
    return m_model != nullptr ? m_model->XgetNetworkViewObjectID() : C_defaultNetworkViewObjectID;
}

// ---- Library ---------------------------------------------------------------------------------

bool XPellanorDeviceDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XPellanorDeviceDefinition>(element, "XPellanorDeviceDefinitionLibrary");
}
