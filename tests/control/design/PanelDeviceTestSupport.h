#pragma once
// The pages of the panel device tests: a page that reports the protocols, Lua drivers and DSP
// devices the test gives it, and a custom generic protocol that the definition library can
// export.
#include "design/XDevicePanel.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XDevicePath.h"
#include "foundation/XXMLUtility.h"
#include "model/XNamedContainer.h"

#include <gtest/gtest.h>

namespace dravik::test
{
constexpr unsigned int C_protocolID = 2500001;

/** A page that reports what the test gives it and writes a small element of its own. */
class XTestPage : public XNamedContainer, public XDevicePanel
{
public:
    bool XupdateXML(juce::FileOutputStream* stream, bool, bool, bool) override
    {
        return XXMLUtility::XappendText(stream, "\n<DRAVIK_PANEL NAME=\"" + XgetComponentName() + "\"/>");
    }
    bool XcompileDevicePanel(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&,
                             OrvaneResultStatus&, juce::String&) override
    {
        ++compiles;
        return true;
    }
    void XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& ids) override { ids.addArray(protocols); }
    void XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) override { ids.addArray(drivers); }
    void XdetermineDravikDeviceList(juce::Array<unsigned long long>& ids) override { ids.addArray(devices); }
    void XupdateDravikControlObjectTargetDeviceID(unsigned short, juce::int64) override {}
    void XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>&) override {}
    void XupdateUIObjectLuaDriverID(unsigned int) override {}

    juce::Array<OrvaneObjectID> protocols, drivers;
    juce::Array<unsigned long long> devices;
    int compiles = 0;
};

/** One custom protocol in the library, which the export can write. */
inline void protocolInLibrary()
{
    const juce::String path("/root/data/TestProtocols.xml");
    const juce::File file(XgetDevicePath(path));
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n<LIBRARY>\n<DEFINITION ID=\""
        + juce::String(C_protocolID) + "\" NAME=\"Projector\" CUSTOM=\"TRUE\" TRANSPORT=\"0\" REMOTE_PORT=\"4001\"/>\n</LIBRARY>\n</ORVANE>\n"));
    ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()
                    ->XgetLibrary(OrvaneDefintionLibraryType_GenericProtocol)
                    ->XloadLibraryConfigFile(path));
    ASSERT_NE(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(C_protocolID), nullptr);
}

} // namespace dravik::test
