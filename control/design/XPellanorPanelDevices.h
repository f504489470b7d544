#pragma once
// The control panels of the older family in a project: the touch panel (pages with pictures on
// a touch screen), the PC panel (pages shown by a PC program) and the mini panel (keys and
// knobs run from a buffer of control items). Each holds its panel documents as children, binds
// their controls to the project's physical devices when it compiles, and pushes to the mapped
// panel the configuration and a copy of its own XML, so that the panel keeps the design that
// produced it. The device XML goes through "<settings>/<device ID>temp_<file>", which is
// removed before the push returns.
//
// The pages are reached through XDevicePanel: the panel documents live in a higher folder.
#include "design/XBaseDevice.h"

#include "image/XDSPOrvaneSchematic.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "image/XPellanorPanelConfig.h"

#include <functional>

class XDevicePanel;

/** What the three panel devices share: their one child tag and the device XML file. */
class XPellanorPanelDeviceBase : public XPellanorDevice
{
public:
    XPellanorPanelDeviceBase(XPhysicalDevice* device, const juce::String* allowedChild);

    /** The card-based initialisation, then the older family's size on the drawing (250 x 120). */
    void XobjectInitialize() override;

    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;

    /** The device's panel documents among the children. */
    static juce::Array<XDevicePanel*> XgetDevicePanels(const juce::Array<XBaseObject*>& children);
    /** Reads the whole file into the buffer the allocator gives for its length; false, with
        nothing allocated, when it cannot be opened or read. */
    static bool XreadFileInto(const juce::File& file, const std::function<unsigned char*(unsigned int)>& allocate);
    /** A panel device is always valid for saving: status 0, true. */
    static bool XgenericValidateDeviceForSave(OrvaneResultStatus& status, juce::String& message);

protected:
    /** The device XML file: header of that XML_TYPE, the device element, footer; written
        through "<settings>/temp_PanelDevice.xml" and moved over the target. A file written
        whole clears the modified state. */
    bool xsaveDeviceXML(const juce::File& target, int xmlType, bool flag1, bool flag2, bool flag3, const juce::String& method);
    bool xloadDeviceXML(const juce::File& file, const juce::String& method);
    bool xloadDeviceXMLPath(const juce::String& path, int xmlType, const juce::String& method);
};

/** The touch and PC panel devices: pages, unique page names, "Page 1" first. */
class XPellanorPageDevice : public XPellanorPanelDeviceBase
{
public:
    using XPellanorPanelDeviceBase::XPellanorPanelDeviceBase;

    bool XcreateDefaultChild() override;
    /** The generic compile with local results, which are dropped. */
    void XsaveDevicePreProcessing(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                  XDeviceDSPTypeMap& dspTypes) override;
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    /** A panel device is always valid for saving. */
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override;
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;

    /** Every page binds its controls to the devices of the maps; false at the first refusal. */
    static bool XgenericCompileTouchDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                           XDeviceDSPTypeMap& dspTypes, const juce::Array<XBaseObject*>& children,
                                           OrvaneResultStatus& status, juce::String& message);
    /** Every page adds its pictures to the list; false at the first refusal. */
    static bool XgenericGenerateImageList(const juce::Array<XBaseObject*>& children, XPellanorPanelImageConfig* images,
                                          OrvaneResultStatus& status, juce::String& message);

    /** The compiled image list (none before a compile and after a push). */
    XPellanorPanelImageConfig* XgetCompiledImageList() const { return m_images.get(); }

    /** Panel type 1; one page editor of the class per page in display order, each as far as
        the factory builds it (this program's factory builds none). True. */
    bool XcreateObjectEditor(XBaseObject* owner, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** Whether a page editor was built for the child, a page of this device; a child that is
        none is logged. */
    bool XcreateObjectEditorForChild(XBaseObject* owner, XBaseObject* child) override;

protected:
    virtual OrvaneObjectID xpageObjectID() const = 0;
    /** The design tool's editor of one page. */
    virtual OrvaneObjectID xpageEditorObjectID() const = 0;
    virtual const char* xclassName() const = 0;
    virtual const char* xchildName() const = 0;
    virtual const char* xtransferFileName() const = 0;
    /** The device XML file of the class into the target (the class's save, which the push
        uses too). */
    virtual bool xsaveOwnXML(const juce::File& target) = 0;
    /** Whether the physical device is one of the class's panels. */
    virtual bool xisPanelPhysicalDevice(XPhysicalDevice* physical) const = 0;
    /** The class's generic push. */
    virtual bool xgenericPush(const juce::String& name, XPhysicalDevice* physical, XPellanorPanelConfig* config,
                              XPellanorPanelImageConfig* images, juce::Array<XPhysicalDevice*>& pushed,
                              juce::String& message) = 0;
    /** Whether the compile fills the image list from the pages. */
    virtual bool xcompileImages() const = 0;
    /** Whether the push lets go of the image list too. */
    virtual bool xreleaseImagesAfterPush() const = 0;

    XPellanorPanelConfig::Ptr m_config;
    XPellanorPanelImageConfig::Ptr m_images;
};

class XPellanorTouchDevice : public XPellanorPageDevice
{
public:
    static const juce::String C_allowedXMLNode[1]; // "TOUCH_PANEL"

    explicit XPellanorTouchDevice(XPhysicalDevice* device);

    bool XsaveTouchDeviceXML(const juce::File& target);
    bool XsaveTouchDeviceXML(const juce::String& path) { return XsaveTouchDeviceXML(juce::File(path)); }
    bool XloadTouchDeviceXML(const juce::File& file);
    /** Checks the header's XML_TYPE (3) first; another type shows the invalid-file prompt. */
    bool XloadTouchDeviceXML(const juce::String& path);

    /** The load request of the panel configuration (the device file) and the pictures to a
        touch panel: the not-mapped line for another class, text 68 without both, text 75
        when refused. */
    static bool XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                                    XPellanorPanelConfig* config, XPellanorPanelImageConfig* images,
                                                    juce::Array<XPhysicalDevice*>& pushed, juce::String& message);

protected:
    const char* xdeviceElementName() const override { return "TAMSEL_TOUCH_DEVICE"; }
    OrvaneObjectID xpageObjectID() const override { return 130013; }
    OrvaneObjectID xpageEditorObjectID() const override { return 220011; }
    const char* xclassName() const override { return "XPellanorTouchDevice"; }
    const char* xchildName() const override { return "touch panel"; }
    const char* xtransferFileName() const override { return "PanelDevice.xml"; }
    bool xsaveOwnXML(const juce::File& target) override;
    bool xisPanelPhysicalDevice(XPhysicalDevice* physical) const override;
    bool xgenericPush(const juce::String& name, XPhysicalDevice* physical, XPellanorPanelConfig* config,
                      XPellanorPanelImageConfig* images, juce::Array<XPhysicalDevice*>& pushed, juce::String& message) override
    {
        return XgenericPushProjectToPhysicalDevice(name, physical, config, images, pushed, message);
    }
    bool xcompileImages() const override { return true; }
    bool xreleaseImagesAfterPush() const override { return true; }
};

class XPellanorPCDevice : public XPellanorPageDevice
{
public:
    static const juce::String C_allowedXMLNode[1]; // "PC_PANEL"

    explicit XPellanorPCDevice(XPhysicalDevice* device);

    bool XsavePCDeviceXML(const juce::File& target);
    bool XsavePCDeviceXML(const juce::String& path) { return XsavePCDeviceXML(juce::File(path)); }
    bool XloadPCDeviceXML(const juce::File& file);
    bool XloadPCDeviceXML(const juce::String& path);

    /** The load request of the panel configuration (the device file) and the pictures to a
        PC panel: the not-mapped line for another class, text 68 without both, text 75
        when refused. */
    static bool XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                                    XPellanorPanelConfig* config, XPellanorPanelImageConfig* images,
                                                    juce::Array<XPhysicalDevice*>& pushed, juce::String& message);

protected:
    const char* xdeviceElementName() const override { return "TAMSEL_PC_DEVICE"; }
    OrvaneObjectID xpageObjectID() const override { return 130007; }
    OrvaneObjectID xpageEditorObjectID() const override { return 220004; }
    const char* xclassName() const override { return "XPellanorPCDevice"; }
    const char* xchildName() const override { return "PC panel"; }
    const char* xtransferFileName() const override { return "PCPanelDevice.xml"; }
    bool xsaveOwnXML(const juce::File& target) override;
    bool xisPanelPhysicalDevice(XPhysicalDevice* physical) const override;
    bool xgenericPush(const juce::String& name, XPhysicalDevice* physical, XPellanorPanelConfig* config,
                      XPellanorPanelImageConfig* images, juce::Array<XPhysicalDevice*>& pushed, juce::String& message) override
    {
        return XgenericPushProjectToPhysicalDevice(name, physical, config, images, pushed, message);
    }
    // The PC program shows the pages' pictures as the touch panel does: its push carries them.
    bool xcompileImages() const override { return true; }
    bool xreleaseImagesAfterPush() const override { return false; }
};

class XPellanorMiniDevice : public XPellanorPanelDeviceBase
{
public:
    static const juce::String C_allowedXMLNode[1]; // "MINI_PANEL"

    explicit XPellanorMiniDevice(XPhysicalDevice* device);

    /** The mini panel from the definition's template (it keeps the template's name). */
    bool XcreateDefaultChild() override;
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override;
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;

    static bool XgenericCompileMiniDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                          XDeviceDSPTypeMap& dspTypes, const juce::Array<XBaseObject*>& children,
                                          const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                          XPellanorMiniPanelConfig* config, OrvaneResultStatus& status, juce::String& message);
    static bool XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                                    XPellanorMiniPanelConfig* config, XDSPOrvaneSchematic* schematic,
                                                    juce::Array<XPhysicalDevice*>& pushed, juce::String& message);

    bool XsaveMiniPanelDeviceXML(const juce::File& target);
    bool XsaveMiniPanelDeviceXML(const juce::String& path) { return XsaveMiniPanelDeviceXML(juce::File(path)); }
    bool XloadMiniPanelDeviceXML(const juce::File& file);
    bool XloadMiniPanelDeviceXML(const juce::String& path);

    bool XhasCompiledImages() const { return m_config != nullptr && m_schematic != nullptr; }
    XPellanorMiniPanelConfig* XgetCompiledConfig() const { return m_config.get(); }

    /** Panel type 0; the mini panel's editor (220005) for the first child when it is the
        panel, as far as the factory builds it; false (logged) without the panel. */
    bool XcreateObjectEditor(XBaseObject* owner, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** Whether the mini panel's editor was built for the child, the device's panel; a child
        that is none is logged. */
    bool XcreateObjectEditorForChild(XBaseObject* owner, XBaseObject* child) override;

protected:
    const char* xdeviceElementName() const override { return "TAMSEL_MINI_DEVICE"; }

private:
    void xrelease();

    XPellanorMiniPanelConfig::Ptr m_config;
    XDSPOrvaneSchematic::Ptr m_schematic;
};
