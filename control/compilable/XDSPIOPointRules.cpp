/*
 * Finds, labels and checks the points on one side of a module, the side being chosen by a bool
 * that is true for inputs. Direction turns round at the module's edge: an input of the module is
 * an output of the device, so the Dante name rule looks at input points and the hand-over to the
 * parent flips the direction. The functions keep no state and work from the module and point they
 * are given.
 */
#include "compilable/XDSPIOPointRules.h"

#include "compilable/XCompilableComponent.h"
#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XLiteral.h"
#include "model/XIO.h"

#include <memory>

namespace
{
constexpr auto C_emptyDanteLabelText = static_cast<XLiteralID>(224);
constexpr auto C_duplicateDanteLabelText = static_cast<XLiteralID>(225);
// Lies outside the 0 and 1 that a definition yields, so a caller can tell a missing definition
// from a module that is no source.
constexpr int C_noDefinitionBehaviour = 99;
} // namespace

XIO* XDSPIOPointRules::XgetSidePoint(const XConnectivityComponent& module, bool input, int index)
{
    return input ? module.XgetInputPoint(index) : module.XgetOutputPoint(index);
}

void XDSPIOPointRules::XsetSidePointLabel(XConnectivityComponent& module, bool input, int index, const juce::String& label)
{
    auto* point = XgetSidePoint(module, input, index);
    if (point == nullptr)
        return;
    point->XsetPointLabel(label);
    module.XinvokeDataModelUpdatedCallback();
}

bool XDSPIOPointRules::XlocateOnSide(const XConnectivityComponent& module, const XIO& point, int& sameKindBefore)
{
    // Set before the early return, so the caller's counter is defined for an in/out point too.
    sameKindBefore = 0;
    if (point.XgetPointBehavior() == OrvaneIOBehavior_InputOutput)
        return false;
    const bool input = point.XgetPointBehavior() == OrvaneIOBehavior_Input;
    const int count = input ? module.XgetNumberOfInputConnection() : module.XgetNumberOfOutputConnection();
    for (int i = 0; i < count; ++i)
    {
        const auto* other = XgetSidePoint(module, input, i);
        // Found by address, before the point can count itself: with input points of types 0, 1, 0
        // the third gives true and sameKindBefore 1. For a point that is not on the side the
        // result is false and the count covers the whole side.
        if (other == &point)
            return true;
        if (other != nullptr && other->XgetPointBehavior() == point.XgetPointBehavior()
            && other->XgetPointType() == point.XgetPointType())
            ++sameKindBefore;
    }
    return false;
}

bool XDSPIOPointRules::XcheckDanteOutputLabel(const XConnectivityComponent& module, const XIO& point, int comparedType,
                                              const juce::String& label, juce::String& reason)
{
    if (point.XgetPointBehavior() != OrvaneIOBehavior_Input)
        return true;

    // The untrimmed text: a label of blanks passes here and then shows the base label.
    if (label.isEmpty())
    {
        reason = XLiteral::XgetString(C_emptyDanteLabelText);
        return false;
    }

    for (int i = 0; i < module.XgetNumberOfInputConnection(); ++i)
    {
        const auto* other = module.XgetInputPoint(i);
        // The point itself is skipped, so typing its present label again is no duplicate. The
        // comparison is case-sensitive: "Mic" and "mic" may both exist.
        if (other != nullptr && other != &point && other->XgetPointType() == comparedType && other->XgetPointLabel() == label)
        {
            reason = XLiteral::XgetString(C_duplicateDanteLabelText) + label;
            return false;
        }
    }
    return true;
}

void XDSPIOPointRules::XhandLabelToDevice(XComponent& module, XIO& point, int ioType, int pointIndex,
                                          XComponent* origin, juce::String& label)
{
    auto* parent = dynamic_cast<XComponent*>(module.XgetParent());
    if (parent == nullptr)
        return;

    // Owns the copy until this function returns, so the pointer given to the parent below is good
    // only during that call.
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(point.XgetObjectID(), nullptr, nullptr));
    auto* copy = dynamic_cast<XIO*>(made.get());
    if (copy == nullptr)
        return;
    point.XobjectClone(copy, false);

    // What is an input of the module is an output of the device, and the other way round.
    auto* description = copy->XgetIOIDPtr();
    // These fields are set after the clone, which could otherwise overwrite them.
    description->m_ioBehavior = point.XgetPointBehavior() == OrvaneIOBehavior_Input ? OrvaneIOBehavior_Output : OrvaneIOBehavior_Input;
    description->m_ioType = static_cast<OrvaneIOType>(ioType);
    description->m_pointIndex = pointIndex;
    parent->XtriggerConnectivityComponentLabelChange(false, copy, origin, true, label);
}

int XDSPIOPointRules::XgetIOBehaviour(const XCompilableComponent& module)
{
    const auto* definition = module.XgetModuleDefinition();
    if (definition == nullptr)
        return C_noDefinitionBehaviour;
    return definition->XisSource() ? 1 : 0;
}
