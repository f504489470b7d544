#include "compilable/XDSPIOModuleComponent.h"

#include "compilable/XDSPIOPointRules.h"
#include "foundation/XLogger.h"
#include "model/XIO.h"

namespace
{
constexpr int C_danteIOType = 2;
// The physical point kinds of card modules.
constexpr int C_firstPhysicalPointType = 14;
constexpr int C_lastPhysicalPointType = 16;
// The group-count choices of the connectivity layer.
constexpr auto C_inputGroupsProperty = static_cast<OrvanePropertyID>(10);
constexpr auto C_outputGroupsProperty = static_cast<OrvanePropertyID>(11);

bool isPhysicalPoint(const XIO* point)
{
    return point != nullptr && point->XgetPointType() >= C_firstPhysicalPointType
           && point->XgetPointType() <= C_lastPhysicalPointType;
}
} // namespace

void XDSPIOModuleComponent::XobjectInitialize()
{
    m_physicalInputs = 0;
    m_physicalOutputs = 0;
    XDSPCompilableComponent::XobjectInitialize();
}

void XDSPIOModuleComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDSPCompilableComponent::XobjectClone(target, flag);
    auto* module = dynamic_cast<XDSPIOModuleComponent*>(target);
    if (module == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPIOModuleComponent::XobjectClone: Invalid object type!");
        return;
    }
    module->m_physicalInputs = m_physicalInputs;
    module->m_physicalOutputs = m_physicalOutputs;
}

bool XDSPIOModuleComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDSPCompilableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;
    if (XgetDSPDeviceType() == OrvaneDSPType_Pellanor)
    {
        list.XremovePropertyData(C_inputGroupsProperty);
        list.XremovePropertyData(C_outputGroupsProperty);
    }
    return true;
}

bool XDSPIOModuleComponent::XtriggerConnectivityComponentCheckLabelName(bool propagate, XComponent* point,
                                                                        XComponent* origin, juce::String& label,
                                                                        juce::String& reason)
{
    const auto* io = dynamic_cast<XIO*>(point);
    if (io != nullptr && m_ioType == C_danteIOType && ! XDSPIOPointRules::XcheckDanteOutputLabel(*this, *io, 0, label, reason))
        return false;
    return XDSPCompilableComponent::XtriggerConnectivityComponentCheckLabelName(propagate, point, origin, label, reason);
}

bool XDSPIOModuleComponent::XtriggerConnectivityComponentPostLabelChangeProcessing(bool, XComponent* point,
                                                                                   XComponent* origin, juce::String& label)
{
    auto* io = dynamic_cast<XIO*>(point);
    int sameKindBefore = 0;
    if (io == nullptr || ! XDSPIOPointRules::XlocateOnSide(*this, *io, sameKindBefore))
        return true;

    // A module wired to card points leaves the device's labels alone.
    for (int i = 0; i < XgetNumberOfInputConnection(); ++i)
        if (isPhysicalPoint(XgetInputPoint(i)))
            return true;
    for (int i = 0; i < XgetNumberOfOutputConnection(); ++i)
        if (isPhysicalPoint(XgetOutputPoint(i)))
            return true;

    XDSPIOPointRules::XhandLabelToDevice(*this, *io, m_ioType, io->XgetPointIndex(), origin, label);
    return true;
}

int XDSPIOModuleComponent::XgetIOBehaviour() const
{
    return XDSPIOPointRules::XgetIOBehaviour(*this);
}

void XDSPIOModuleComponent::XgetNumberOfPhysicalIO(int& inputs, int& outputs) const
{
    inputs = m_physicalInputs;
    outputs = m_physicalOutputs;
}

void XDSPIOModuleComponent::XsetNumberOfPhysicalIO(int inputs, int outputs)
{
    m_physicalInputs = inputs;
    m_physicalOutputs = outputs;
    XinvokeDataModelUpdatedCallback();
}

void XDSPIOModuleComponent::XsetNumberOfPhysicalInput(int inputs)
{
    m_physicalInputs = inputs;
    XinvokeDataModelUpdatedCallback();
}

void XDSPIOModuleComponent::XsetNumberOfPhysicalOutput(int outputs)
{
    m_physicalOutputs = outputs;
    XinvokeDataModelUpdatedCallback();
}

void XDSPIOModuleComponent::XsetInputPointLabel(int index, const juce::String& label)
{
    XDSPIOPointRules::XsetSidePointLabel(*this, true, index, label);
}

void XDSPIOModuleComponent::XsetOutputPointLabel(int index, const juce::String& label)
{
    XDSPIOPointRules::XsetSidePointLabel(*this, false, index, label);
}
