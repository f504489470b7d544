#include "panels/XExpandableControlPanelContainer.h"

#include "elements/XControlBaseComponent.h"
#include "elements/XControlGraphComponent.h"
#include "elements/XDrawingImageComponent.h"

#include "compilable/XCompilableComponent.h"
#include "model/XExpandableComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"

#include <memory>

namespace
{
const XPanelKind C_expandablePanel { "XExpandableControlPanelContainer", "EXPANABLE_PANEL", "", 0, 0 };

void logLine(const char* text)
{
    XLogger::Xlog(XLOG_ERROR, juce::String("XExpandableControlPanelContainer->XexpandMultiChannelControlElements: ") + text);
}

/** How one element is repeated: R rows of C copies, and whether the row index runs down. */
struct Grid
{
    int rows = 1;
    int columns = 1;
    bool rowsGoDown = false;
    bool repeated = false;
};
} // namespace

/** What one call asks of every element. */
struct XExpandableControlPanelContainer::Expansion
{
    int inputs;
    int outputs;
    int bands;
    int channelOffset;
    const NameList* inputNames;
    const NameList* outputNames;
    int inputLimit;
    int outputLimit;
};

const XPanelKind& XExpandableControlPanelContainer::xkind() const
{
    return C_expandablePanel;
}

// ---- names and modules ------------------------------------------------------------------------

bool XExpandableControlPanelContainer::xsameNames(const NameList* names, const juce::StringArray& stored)
{
    if (names == nullptr || names->isEmpty())
        return stored.isEmpty();

    if (names->size() != stored.size())
        return false;

    for (int index = 0; index < names->size(); ++index)
    {
        const juce::String* name = names->getUnchecked(index);

        if (name == nullptr ? stored[index].isNotEmpty() : *name != stored[index])
            return false;
    }

    return true;
}

void XExpandableControlPanelContainer::xcopyNames(const NameList* names, juce::StringArray& stored)
{
    stored.clear();

    if (names == nullptr)
        return;

    for (const juce::String* name : *names)
        stored.add(name != nullptr ? *name : juce::String());
}

XCompilableComponent* XExpandableControlPanelContainer::xobtainCompilableModuleInfo(const juce::String& moduleName,
                                                                                   unsigned short& deviceProjectID,
                                                                                   unsigned short& moduleID) const
{
    for (auto* module : m_modules)
        if (module != nullptr && module->XgetModuleDefinitionName() == moduleName)
        {
            deviceProjectID = module->XgetAssociatedDeviceProjectID();
            moduleID = module->XgetComponentID();
            return module;
        }

    deviceProjectID = 0;
    moduleID = 0;
    return nullptr;
}

void XExpandableControlPanelContainer::XsetAssociatedCompilableComponentModified()
{
    for (auto* module : m_modules)
        if (module != nullptr)
            module->XpropagateParentModifiedState(true);
}

// ---- expansion --------------------------------------------------------------------------------

bool XExpandableControlPanelContainer::XexpandMultiChannelControlElements(int inputCount, int outputCount, int bandCount,
                                                                          int channelOffset, const NameList* inputNames,
                                                                          const NameList* outputNames, int inputLimit,
                                                                          int outputLimit, juce::Array<XCompilableComponent*>& modules)
{
    m_modules = modules;

    if (inputCount == m_lastInputCount && outputCount == m_lastOutputCount && bandCount == m_lastBandCount
        && xsameInputPointNames(inputNames) && xsameOutputPointNames(outputNames))
        return true;

    xremoveExpandedCopies();

    const Expansion expansion { inputCount, outputCount, bandCount, channelOffset, inputNames, outputNames, inputLimit, outputLimit };

    // The copies made below join the children; only the designed elements are expanded.
    const juce::Array<XBaseObject*> designed(XgetAllChildrenArray());

    for (auto* child : designed)
        if (auto* element = dynamic_cast<XExpandableComponent*>(child))
            xexpandElement(*element, expansion);

    m_lastInputCount = inputCount;
    m_lastOutputCount = outputCount;
    m_lastBandCount = bandCount;
    xcopyInputPointNames(inputNames);
    xcopyOutputPointNames(outputNames);

    int width = 0, height = 0;
    XdetermineMinimumContainerSize(width, height);
    XsetContainerSize(XCheckedNumber::XclampedInt(static_cast<juce::int64>(width) + 10),
                      XCheckedNumber::XclampedInt(static_cast<juce::int64>(height) + 10));
    return true;
}

void XExpandableControlPanelContainer::xremoveExpandedCopies()
{
    juce::Array<XBaseObject*> copies;

    for (auto* child : XgetAllChildrenArray())
        if (auto* element = dynamic_cast<XExpandableComponent*>(child); element != nullptr && element->XisExpandedComponent())
            copies.add(child);

    for (auto* copy : copies)
        XremoveChild(copy);

    XreArrangeChildDisplayOrder();
}

void XExpandableControlPanelContainer::xexpandElement(XExpandableComponent& element, const Expansion& e)
{
    auto* control = dynamic_cast<XControlBaseComponent*>(&element);

    // The module the element controls, by the one module the panel serves or by the module
    // definition its parameter names.
    XCompilableComponent* module = nullptr;
    unsigned short deviceProjectID = 0, moduleID = 0;
    juce::String moduleName;

    if (control != nullptr)
    {
        if (m_modules.size() == 1)
        {
            module = m_modules.getFirst();

            if (module != nullptr)
            {
                deviceProjectID = module->XgetAssociatedDeviceProjectID();
                moduleID = module->XgetComponentID();
                moduleName = module->XgetComponentName();
            }
        }
        else
        {
            module = xobtainCompilableModuleInfo(control->XgetDSPParameterModDefName(), deviceProjectID, moduleID);
        }
    }

    const auto dspType = module != nullptr ? module->XgetDSPDeviceType() : static_cast<OrvaneDSPType>(0);

    if (control != nullptr)
        control->XupdateOrvaneDSPParameterDSPDeviceType(dspType);

    const int x0 = element.XgetComponentX();
    const int y0 = element.XgetComponentY();
    const int stepX = element.XgetComponentWidth() + element.XgetPerChannelXOffset();
    const int stepY = element.XgetComponentHeight() + element.XgetPerChannelYOffset();
    XBaseObject* parent = element.XgetParent();
    const OrvaneObjectID objectID = element.XgetObjectID();

    const bool anyCount = e.inputs > 0 || e.outputs > 0 || e.bands > 0;
    const bool perInput = element.XisControlPerInputChannel() && e.inputs > 0;
    const bool perOutput = element.XIsControlPerOutputChannel() && (e.inputs > 0 || e.outputs > 0);
    const bool perBand = element.XIsControlPerFrequencyChannel() && e.bands > 0;
    const bool perCard = element.XisControlPerCardChannel();
    const bool useAux = control != nullptr && control->XIsUseAux() && anyCount;

    if (element.XisDynamicInputMax() && e.inputs > 0)
    {
        if (control != nullptr)
            control->XsetUIRawMaxValue(e.inputs - 1 + element.XgetDynamicMaxOffset());
        if (element.XisDynamicInputLabel())
            element.XsetDynamicDisplayNames(e.inputNames);
    }
    else if (element.XisDynamicOutputMax() && e.outputs > 0)
    {
        if (control != nullptr)
            control->XsetUIRawMaxValue(e.outputs - 1 + element.XgetDynamicMaxOffset());
        if (element.XisDynamicOutputLabel())
            element.XsetDynamicDisplayNames(e.outputNames);
    }
    else if (element.XisDynamicFrequencyMax() && e.bands > 0)
    {
        if (control != nullptr)
            control->XsetUIRawMaxValue(e.bands - 1 + element.XgetDynamicMaxOffset());
    }

    const bool vertical = element.XisPerChannelVertical();
    Grid grid;
    grid.repeated = perInput || perOutput || perBand || perCard;

    if (perInput)
    {
        grid.rows = e.inputs;
        grid.columns = perOutput ? e.outputs : perBand ? e.bands : 1;
        grid.rowsGoDown = vertical;
    }
    else
    {
        grid.columns = perOutput ? (e.outputs != 0 ? e.outputs : e.inputs) : perBand ? e.bands : 1;
        grid.rowsGoDown = ! vertical;
    }

    // The designed element takes the first slot of its grid; every further slot is a copy.
    bool reuse = true;

    for (int i = 0; i < grid.rows; ++i)
    {
        for (int k = 0; k < grid.columns; ++k)
        {
            XBaseObject* object = &element;
            std::unique_ptr<XBaseObject> copy;

            if (! reuse)
            {
                copy.reset(XBaseObject::XcreateObject(objectID, parent, nullptr));

                if (copy == nullptr)
                {
                    logLine("Error creating object, skipping this object");
                    reuse = false;
                    continue;
                }

                element.XobjectClone(copy.get(), true);
                // The panel gives it a new ID and puts it last when it joins.
                copy->XsetComponentID(0);
                copy->XsetDisplayOrder(-1);

                if (auto* expandable = dynamic_cast<XExpandableComponent*>(copy.get()))
                    expandable->XsetExpandedComponent();

                object = copy.get();
            }

            if (auto* label = dynamic_cast<XDrawingLabelComponent*>(object))
                label->XsubstitudeDynamicLabel(grid.columns, i, k, e.inputNames, e.outputNames);
            else if (auto* graph = dynamic_cast<XControlGraphComponent*>(object))
                graph->XsetNumberOfFrequencyBand(static_cast<unsigned char>(e.bands));

            auto* slotControl = dynamic_cast<XControlBaseComponent*>(object);

            if (slotControl != nullptr)
            {
                slotControl->XsetDSPParameterModuleID(moduleID);
                slotControl->XsetDSPParameterDeviceProjectID(deviceProjectID);
                slotControl->XsetAWDSPParameterModuleName(moduleName);
            }

            if (grid.repeated)
            {
                if (slotControl != nullptr && dspType == 0)
                    slotControl->XsetOnlineControlDisabled((e.inputLimit > 0 && e.inputLimit != e.inputs && i >= e.inputLimit)
                                                           || (e.outputLimit > 0 && e.outputLimit != e.outputs && k >= e.outputLimit));

                // One channel and aux value per element: one of several parameters cannot be
                // told which. The element stays as designed, and no copy is made of it.
                if (control != nullptr && control->XgetNumberOfDSPParameters() > 1)
                {
                    logLine("Cannot expand object with more than 1 DSP parameters");
                    continue;
                }

                if (auto* sizable = dynamic_cast<XSizableComponent*>(object))
                {
                    const int down = grid.rowsGoDown ? i : k;
                    const int across = grid.rowsGoDown ? k : i;
                    sizable->XsetComponentPosition(x0 + stepX * across, y0 + stepY * down);
                }

                if (slotControl != nullptr)
                {
                    const int channel = i * grid.columns + k + e.channelOffset;

                    if (! useAux)
                    {
                        slotControl->XsetDSPParameterChannelID(static_cast<unsigned char>(channel));
                        slotControl->XsetAWDSPParameterOffset(channel);
                    }
                    else if (perBand && ! perInput && ! perOutput)
                    {
                        slotControl->XsetDSPParameterAuxID(static_cast<unsigned char>(k));
                        slotControl->XsetAWDSPParameterOffset(k);
                    }
                    else if (perOutput && ! perInput && ! perBand)
                    {
                        slotControl->XsetDSPParameterAuxID(static_cast<unsigned char>(k));
                    }
                    else
                    {
                        slotControl->XsetDSPParameterChannelID(static_cast<unsigned char>(i));
                        slotControl->XsetAWDSPParameterOffset(i);
                        slotControl->XsetDSPParameterAuxID(static_cast<unsigned char>(k));
                    }

                    slotControl->XregenerateDSPParamHash();
                }

                if (copy != nullptr)
                    XaddChild(copy.release());
            }
            else if (slotControl != nullptr && slotControl->XgetDSPDeviceType() == 0 && e.outputLimit > 0)
            {
                const int channel = slotControl->XgetDSPParameterChannelID();
                slotControl->XsetOnlineControlDisabled(e.outputLimit != e.outputs && channel != 255 && channel >= e.outputLimit);
            }

            reuse = false;

            if (slotControl != nullptr)
                slotControl->XconnectOfflineDataValueMode(module);
        }
    }
}
