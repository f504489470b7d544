#pragma once
// What the IO modules and the card modules of a DSP schematic share about their points: the
// label setters by side and index, the rule that Dante output channels (the inputs of a Dante
// module or card) carry names that are present and unique, the hand-over of a typed label to
// the device, so that the device's own IO of that kind carries the same name, and which way
// the module's signals go.
#include <juce_core/juce_core.h>

class XComponent;
class XCompilableComponent;
class XConnectivityComponent;
class XIO;

class XDSPIOPointRules
{
public:
    XDSPIOPointRules() = delete;

    /** The point at the index of one side, or null. */
    static XIO* XgetSidePoint(const XConnectivityComponent& module, bool input, int index);
    /** Labels the point at the index of one side (a label of blanks shows the base label
        again) and sends the module's change message; nothing when no point sits there. */
    static void XsetSidePointLabel(XConnectivityComponent& module, bool input, int index, const juce::String& label);

    /** Whether the point is one of the module's points of its own direction (never for an
        in/out point); sameKindBefore counts the points before it of that direction and type. */
    static bool XlocateOnSide(const XConnectivityComponent& module, const XIO& point, int& sameKindBefore);

    /** The Dante output rule for an input point of the module: refuses (false, with the
        message in reason) an empty label, and a label that another input point of the
        compared type already shows. True for every other point. */
    static bool XcheckDanteOutputLabel(const XConnectivityComponent& module, const XIO& point, int comparedType,
                                       const juce::String& label, juce::String& reason);

    /** Tells the module's parent the label as a label of the device's own point: a copy of the
        point with the other direction, the module's IO type and the index given. The answer
        of the parent does not matter. */
    static void XhandLabelToDevice(XComponent& module, XIO& point, int ioType, int pointIndex, XComponent* origin,
                                   juce::String& label);

    /** 1 when the module's DSP module definition makes it a signal source, 0 when it does not,
        99 without such a definition. */
    static int XgetIOBehaviour(const XCompilableComponent& module);
};
