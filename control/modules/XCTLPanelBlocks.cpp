/*
 * Joins the state set on a user panel with the block's wired input and drives one output from the
 * result. Initialization registers the report targets and reads the start values, network writes
 * then change the members, and xprocess compares the panel's state with the last output to see
 * whether the panel moved. A move goes out first; in a pass without one, a valid wired input wins
 * and is copied back into the panel state. The momentary button has no input and only follows the
 * panel. Cleanup nulls the target pointers, and xprocess does nothing while the out target is
 * null.
 */
#include "modules/XCTLPanelBlocks.h"

#include "foundation/XCheckedNumber.h"

#include <cmath>

namespace
{
/** A panel's logic write: true only for exactly "1". */
bool panelState(const juce::String& text)
{
    return text == XUtility::C_string1;
}
} // namespace

// ---- toggle button ---------------------------------------------------------------------------------------------

XCTLUIBTN__CComponent::~XCTLUIBTN__CComponent()
{
    XCTLUIBTN__CComponent::XcleanupProcessControl();
}

void XCTLUIBTN__CComponent::XinitializeProcessControl()
{
    // Cleaning up first lets a block be initialized again without keeping its earlier targets.
    XCTLUIBTN__CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_inTarget = xaddTarget(255, 0);
        m_outTarget = xaddTarget(255, 1);
        m_currentTarget = xaddTarget(255, 3);
        m_in = static_cast<bool>(xstartValue(9, 255, 0));
        m_current = static_cast<bool>(xstartValue(9, 255, 3));
        m_buttonType = xintOf(xstartValue(0, 255, 2));
        m_uiOnly = xintOf(xstartValue(0, 255, 4)) == 1;
        // Starts equal to the current state, so the first pass does not take the stored state for
        // a panel move and a wired input can win at once.
        m_out = m_current;
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLUIBTN__CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    // The pointers are cleared under the same lock that covers freeing the targets, so none is
    // left pointing at a freed one.
    m_inTarget = m_outTarget = m_currentTarget = nullptr;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLUIBTN__CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    if (channel != 255)
        return;
    switch (param)
    {
        case 0: m_in = panelState(value); break;
        // Overwrites the remembered output, not the output itself: if it then differs from
        // m_current, the next pass treats that as a panel move and puts m_current out again.
        case 1: m_out = panelState(value); break;
        case 2: m_buttonType = XCheckedNumber::XreadInt(value); break;
        case 3: m_current = panelState(value); break;
        case 4: m_uiOnly = panelState(value); break;
        default: return;
    }
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLUIBTN__CComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_outTarget == nullptr)
        return;

    const bool present = XgetBufferedInputCount() > 0 && xinputValid(pass, 0);
    const bool v = present && static_cast<bool>(xinput(pass, 0));
    if (present)
        xreport(pass, m_inTarget, v);

    // The panel goes before the input for one pass. With a steady input of 0 and the panel set to
    // 1, this pass puts out 1; the next finds both members equal, puts out 0 and sets the panel
    // state back to 0.
    if (m_current != m_out && ! m_uiOnly)
    {
        xwrite(pass, 0, m_current);
        m_out = m_current;
        xreport(pass, m_outTarget, m_out);
    }
    else if (present)
    {
        // In UI-only mode the input still moves the panel state below, but is not put out.
        if (! m_uiOnly)
        {
            xwrite(pass, 0, v);
            // The output is written in every pass with a valid input, but reported only when it
            // changes.
            if (m_out != v)
            {
                m_out = v;
                xreport(pass, m_outTarget, m_out);
            }
        }
        m_current = v;
        xreport(pass, m_currentTarget, v);
    }
    else if (XisProcessingNeeded())
    {
        xwrite(pass, 0, m_current);
        m_out = m_current;
        xreport(pass, m_outTarget, m_out);
    }
}

// ---- momentary button ------------------------------------------------------------------------------------------

XCTLUIMBTN_CComponent::~XCTLUIMBTN_CComponent()
{
    XCTLUIMBTN_CComponent::XcleanupProcessControl();
}

void XCTLUIMBTN_CComponent::XinitializeProcessControl()
{
    XCTLUIMBTN_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_outTarget = xaddTarget(255, 0);
        // Unlike the toggle button, the last output is read separately: if it differs from the
        // stored panel state, the first pass puts that state out.
        m_out = static_cast<bool>(xstartValue(9, 255, 0));
        m_current = static_cast<bool>(xstartValue(9, 255, 1));
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLUIMBTN_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_outTarget = nullptr;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLUIMBTN_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    if (channel != 255 || param > 1)
        return;
    (param == 0 ? m_out : m_current) = panelState(value);
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLUIMBTN_CComponent::xprocess(XCTLPassBuffers& pass)
{
    // Only a difference is put out: a press gives 1 and the release 0. A press and release that
    // both arrive between two passes leave the members equal, so nothing goes out.
    if (m_outTarget == nullptr || m_current == m_out)
        return;
    xwrite(pass, 0, m_current);
    m_out = m_current;
    xreport(pass, m_outTarget, m_out);
}

// ---- slider and radio button -------------------------------------------------------------------------------------

XCTLSliderBlock::~XCTLSliderBlock()
{
    XCTLSliderBlock::XcleanupProcessControl();
}

// Position 0 gives a and 1000 gives b: with a = -10 and b = 10, position 250 gives 20 * 250 / 1000
// - 10 = -5.
double XCTLSliderBlock::XvalueOf(int position, double a, double b)
{
    return ((b - a) * position) / 1000.0 + a;
}

int XCTLSliderBlock::XpositionOf(double x, double a, double b)
{
    // NaN fails every comparison, so it is caught by name here. These two range tests also keep a
    // range with a equal to b from reaching the division below.
    if (std::isnan(x) || x <= a)
        return 0;
    if (x >= b)
        return 1000;
    return XsaturatedInt(((x - a) / (b - a)) * 1000.0);
}

void XCTLSliderBlock::XinitializeProcessControl()
{
    XCTLSliderBlock::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_inTarget = xaddTarget(255, 0);
        m_outTarget = xaddTarget(255, 1);
        m_positionTarget = xaddTarget(255, 4);
        m_in = XCheckedNumber::XdoubleOf(xstartValue(9, 255, 0));
        m_out = XCheckedNumber::XdoubleOf(xstartValue(9, 255, 1));
        m_a = XCheckedNumber::XdoubleOf(xstartValue(0, 255, 2));
        m_b = XCheckedNumber::XdoubleOf(xstartValue(0, 255, 3));
        m_position = xintOf(xstartValue(9, 255, 4));
        m_uiOnly = xintOf(xstartValue(0, 255, 5)) == 1;
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLSliderBlock::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inTarget = m_outTarget = m_positionTarget = nullptr;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLSliderBlock::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                    juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    if (channel != 255)
        return;
    switch (param)
    {
        case 0: m_in = XCheckedNumber::XreadDouble(value); break;
        case 1: m_out = XCheckedNumber::XreadDouble(value); break;
        case 2: m_a = XCheckedNumber::XreadDouble(value); break;
        case 3: m_b = XCheckedNumber::XreadDouble(value); break;
        case 4: m_position = XCheckedNumber::XreadInt(value); break;
        case 5: m_uiOnly = panelState(value); break;
        default: return;
    }
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLSliderBlock::xprocess(XCTLPassBuffers& pass)
{
    if (m_outTarget == nullptr)
        return;

    const bool present = XgetBufferedInputCount() > 0 && xinputValid(pass, 0);
    const double x = present ? XCheckedNumber::XdoubleOf(xinput(pass, 0)) : 0.0;
    if (present)
        xreport(pass, m_inTarget, x);

    // With a range of 0 to 10, an input of 3.3337 leaves m_out at 3.3337 and the position at 333,
    // for which s is 3.33. The values differ, yet the position of m_out is also 333, so the panel
    // did not move.
    const double s = XvalueOf(m_position, m_a, m_b);
    // The out value stands for the position when it lies within that per mille: then the
    // position is only the truncated form of the out value, not a move of the panel, and
    // putting its value out would make a steady input flap between the two.
    const bool panelMoved = m_position != XpositionOf(m_out, m_a, m_b);
    // Both tests are needed: after a move m_out equals s, but rounding can turn s back into a
    // neighbouring position, which alone would look like another move.
    if (m_out != s && panelMoved && ! m_uiOnly)
    {
        m_out = s;
        xwrite(pass, 0, s);
        xreport(pass, m_outTarget, s);
    }
    else if (present)
    {
        if (! m_uiOnly)
        {
            xwrite(pass, 0, x);
            m_out = x;
            xreport(pass, m_outTarget, x);
        }
        // The position follows the input even in UI-only mode, so the panel shows the wired value.
        // This also ends a panel move: the next pass with a valid input sets the position back.
        m_position = XpositionOf(x, m_a, m_b);
        xreport(pass, m_positionTarget, juce::String(m_position));
    }
    else if (XisProcessingNeeded() && panelMoved)
    {
        m_out = s;
        xwrite(pass, 0, s);
        xreport(pass, m_outTarget, s);
    }
}
