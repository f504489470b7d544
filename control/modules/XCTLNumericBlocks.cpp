/*
 * Runs numeric blocks that turn pin values into results during a processing pass: arithmetic over
 * several inputs, constants, a linear range converter and a stepping counter. Initialisation calls
 * the block's own cleanup, then registers targets and loads start values under m_moduleLock, and
 * lets the base class initialise last. In xprocess the blocks with inputs report a value that
 * differs from the remembered one, then write and report their outputs once their own condition
 * holds. Parameter writes change the same fields under the same lock.
 */
#include "modules/XCTLNumericBlocks.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
double number(const juce::var& value)
{
    return XCheckedNumber::XdoubleOf(value);
}

/** A start value the schematic does not hold reads as 0. */
double startNumber(const juce::var& value)
{
    return value.isVoid() ? 0.0 : number(value);
}
} // namespace

// ---- add, subtract, multiply, divide --------------------------------------------------------------

XCTLCombiningNumericComponent::~XCTLCombiningNumericComponent()
{
    // Cleanup has to run here: once the base destructor is reached, this class's members are gone
    // and its override can no longer be called.
    XCTLCombiningNumericComponent::XcleanupProcessControl();
}

int XCTLCombiningNumericComponent::XtruncateQuotient(double quotient)
{
    return XsaturatedInt(quotient);
}

void XCTLCombiningNumericComponent::XinitializeProcessControl()
{
    // Starting from an emptied block keeps a second initialisation from appending another set of
    // inputs to m_inputs.
    XCTLCombiningNumericComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        const bool lead = xhasLeadInput();
        for (int k = 0; k < XgetBufferedInputCount(); ++k)
        {
            // The lead input is a module value (parameter 0); the channels follow it.
            const unsigned char channel = lead ? (k == 0 ? 255 : static_cast<unsigned char>(k - 1))
                                               : static_cast<unsigned char>(k);
            // With a lead and two channels, k = 0, 1, 2 maps to channel/parameter 255/0, 0/1, 1/1.
            // Without a lead, k is the channel and the parameter is 0. The position in m_inputs
            // stays equal to the input pin, which xprocess relies on.
            const unsigned char param = lead && k > 0 ? 1 : 0;
            m_inputs.push_back({ xaddTarget(channel, param), startNumber(xstartValue(9, channel, param)) });
        }
        // Result parameters follow the input ones: a lead takes 0 and its channels 1, leaving 2
        // for the result and 3 for the remainder. Add and multiply use 0 for the channels and 1
        // for the result.
        m_resultTarget = xaddTarget(255, lead ? 2 : 1);
        if (m_operation == XOperation::Divide)
            m_remainderTarget = xaddTarget(255, 3);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLCombiningNumericComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inputs.clear();
    // A null m_resultTarget is what makes xprocess return at once on a block that is not
    // initialised.
    m_resultTarget = m_remainderTarget = nullptr;
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

// Collects all inputs in one sweep. Subtract works in lead alone, add and multiply in result
// alone, and divide keeps the dividend in lead while result gathers the product of the divisors.
void XCTLCombiningNumericComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_resultTarget == nullptr)
        return;

    // These are the neutral starts for a sum and a product. A divide without channels therefore
    // divides by 1.
    double result = m_operation == XOperation::Add ? 0.0 : 1.0;
    double lead = 0.0;
    bool allValid = true;
    bool anyChanged = false;

    for (size_t k = 0; k < m_inputs.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        if (! xinputValid(pass, pin))
        {
            // The sweep goes on after an invalid input so that changes on the remaining valid ones
            // are still reported, although no result will be written in this pass.
            allValid = false;
            continue;
        }
        anyChanged = anyChanged || xinputChanged(pass, pin);

        const double v = number(xinput(pass, pin));
        if (k == 0 && xhasLeadInput())
            lead = v;
        else
            switch (m_operation)
            {
                case XOperation::Add:      result += v; break;
                case XOperation::Subtract: lead -= v; break;
                case XOperation::Multiply:
                case XOperation::Divide:   result *= v; break;
            }

        // Reporting depends on the value, computing on the changed flag: rewriting an equal value
        // can trigger a new result without reporting the input again.
        if (v != m_inputs[k].last)
        {
            m_inputs[k].last = v;
            xreport(pass, m_inputs[k].target, v);
        }
    }

    if (! allValid || ! anyChanged)
        return;

    // For 10, 3 and 2 the lead has already gone 10, 7, 5, so 5 is the difference.
    if (m_operation == XOperation::Subtract)
        result = lead;

    if (m_operation != XOperation::Divide)
    {
        xwrite(pass, 0, result);
        xreport(pass, m_resultTarget, result);
        return;
    }

    // One zero among the divisors makes the whole product zero. Neither quotient nor remainder is
    // written then, so this pass leaves both outputs as they were.
    if (result == 0.0)
        return;

    // The remainder takes the sign of the dividend because the quotient is cut toward zero: -7
    // divided by 2 gives -3 and -1. It may be fractional, as 7.5 divided by 2 gives 3 and 1.5.
    const int quotient = XtruncateQuotient(lead / result);
    const double remainder = lead - static_cast<double>(quotient) * result;
    xwrite(pass, 0, quotient);
    xwrite(pass, 1, remainder);
    // The quotient is reported from the int, which keeps a decimal point out of its text.
    xreport(pass, m_resultTarget, juce::String(quotient));
    xreport(pass, m_remainderTarget, remainder);
}

// ---- constants ----------------------------------------------------------------------------------------

XCTLNCONST_CComponent::~XCTLNCONST_CComponent()
{
    XCTLNCONST_CComponent::XcleanupProcessControl();
}

void XCTLNCONST_CComponent::XinitializeProcessControl()
{
    XCTLNCONST_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (int k = 0; k < XgetBufferedOutputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            // Both vectors grow together, so one index serves as channel, output pin, target and
            // constant.
            m_targets.push_back(xaddTarget(c, 0));
            m_constants.push_back(startNumber(xstartValue(9, c, 0)));
        }
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNCONST_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_targets.clear();
    m_constants.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLNCONST_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    // The size check also turns away writes while the block is cleaned up, since m_constants is
    // empty then.
    if (param != 0 || channel >= m_constants.size())
        return;

    m_constants[channel] = XCheckedNumber::XreadDouble(value);
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLNCONST_CComponent::xprocess(XCTLPassBuffers& pass)
{
    // Validity is tested for each output on its own, so a pass may write just the outputs that
    // have no value yet. XisProcessingNeeded() forces them all out again.
    for (size_t k = 0; k < m_constants.size(); ++k)
        if (! xoutputValid(pass, static_cast<int>(k)) || XisProcessingNeeded())
        {
            xwrite(pass, static_cast<int>(k), m_constants[k]);
            xreport(pass, m_targets[k], XUtility::XconvertVarDataValueToString(m_constants[k], OrvaneValueDataTypeDouble));
        }
}

// ---- range converter --------------------------------------------------------------------------------

XCTLNRCONV_CComponent::~XCTLNRCONV_CComponent()
{
    XCTLNRCONV_CComponent::XcleanupProcessControl();
}

// Maps a..b onto c..d. With 0, 10, 100, 200 an x of 2.5 gives 0.25 * 100 + 100 = 125, and 12 gives
// 200. The target range may run downward, with d below c.
double XCTLNRCONV_CComponent::XconvertRange(double x, const double (&range)[4])
{
    const double a = range[0], b = range[1], c = range[2], d = range[3];
    if (x <= a)
        return c;
    // The two end tests also protect the division below: when a equals b, a number has already
    // left through one of them, so the map becomes a step from c to d just above a.
    if (x >= b)
        return d;
    return ((x - a) / (b - a)) * (d - c) + c;
}

void XCTLNRCONV_CComponent::XinitializeProcessControl()
{
    XCTLNRCONV_CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        // A channel needs both an input and an output pin; surplus pins on either side stay
        // unused.
        const int channels = std::min(XgetBufferedInputCount(), XgetBufferedOutputCount());
        for (int k = 0; k < channels; ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_channels.push_back({ xaddTarget(c, 0), xaddTarget(c, 1), startNumber(xstartValue(9, c, 0)),
                                   startNumber(xstartValue(9, c, 1)) });
        }
        // The range belongs to the whole block, hence channel 255. Parameters 2 to 5 land in
        // m_range[0] to m_range[3], the order XconvertRange expects.
        for (unsigned char p = 2; p <= 5; ++p)
            m_range[p - 2] = startNumber(xstartValue(0, 255, p));
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNRCONV_CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_channels.clear();
    std::fill(std::begin(m_range), std::end(m_range), 0.0);
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLNRCONV_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    // An empty channel list means the block is not initialised. The limit of 5 on param keeps
    // param - 2 inside m_range.
    if (m_channels.empty() || ! xisChannelOf(channel, static_cast<int>(m_channels.size())) || param > 5)
        return;

    if (param <= 1)
    {
        // 255 addresses the block as a whole and must not be used as an index into m_channels.
        if (channel == 255)
            return;
        (param == 0 ? m_channels[channel].in : m_channels[channel].out) = XCheckedNumber::XreadDouble(value);
    }
    else
        m_range[param - 2] = XCheckedNumber::XreadDouble(value);

    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLNRCONV_CComponent::xprocess(XCTLPassBuffers& pass)
{
    for (size_t k = 0; k < m_channels.size(); ++k)
    {
        const int pin = static_cast<int>(k);
        if (! xinputValid(pass, pin))
            continue;

        auto& channel = m_channels[k];
        const double x = number(xinput(pass, pin));
        // The input is remembered and reported even in a pass that does not recompute the output.
        if (x != channel.in)
        {
            channel.in = x;
            xreport(pass, channel.inTarget, x);
        }

        // The second condition lets a changed range reach the output while the input stands still.
        if (xinputChanged(pass, pin) || XisProcessingNeeded())
        {
            channel.out = XconvertRange(x, m_range);
            xwrite(pass, pin, channel.out);
            xreport(pass, channel.outTarget, channel.out);
        }
    }
}

// ---- increment / decrement ----------------------------------------------------------------------------

XCTLNINC___CComponent::~XCTLNINC___CComponent()
{
    XCTLNINC___CComponent::XcleanupProcessControl();
}

// Restores the values the member initialisers give, so a cleaned-up counter equals a new one. The
// null targets mark it as not initialised.
void XCTLNINC___CComponent::xrestoreConstruction()
{
    std::fill(std::begin(m_targets), std::end(m_targets), nullptr);
    std::fill(std::begin(m_states), std::end(m_states), false);
    m_result = 0.0;
    m_step = 1.0;
    m_lower = 0.0;
    m_upper = 1.0;
    m_initial = 0.0;
}

void XCTLNINC___CComponent::XinitializeProcessControl()
{
    XCTLNINC___CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        for (unsigned char p = 0; p < 4; ++p)
            m_targets[p] = xaddTarget(255, p);
        for (unsigned char p = 0; p < 3; ++p)
            m_states[p] = static_cast<bool>(xstartValue(9, 255, p));
        // This stored result lasts until xprocess finds output 0 without a value and replaces it
        // with m_initial.
        m_result = startNumber(xstartValue(9, 255, 3));
        // A setting the schematic does not hold takes the library's default, 0.0 for all four.
        double* settings[] = { &m_step, &m_lower, &m_upper, &m_initial };
        for (unsigned char p = 4; p <= 7; ++p)
            *settings[p - 4] = startNumber(xstartValue(0, 255, p));
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLNINC___CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    xrestoreConstruction();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLNINC___CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    // Just the four settings, 4 to 7, can be written. Input states and the result, parameters 0 to
    // 3, are refused.
    if (m_targets[0] == nullptr || ! xisChannelOf(channel, XgetBufferedInputCount()) || param < 4 || param > 7)
        return;

    // The order must match the table used at initialisation: 4 step, 5 lower, 6 upper, 7 initial.
    // A new limit does not touch m_result here; it takes effect at the next step.
    double* settings[] = { &m_step, &m_lower, &m_upper, &m_initial };
    *settings[param - 4] = XCheckedNumber::XreadDouble(value);
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLNINC___CComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_targets[0] == nullptr || XgetBufferedInputCount() < 3)
        return;

    auto writeResult = [&] {
        xreport(pass, m_targets[3], m_result);
        xwrite(pass, 0, m_result);
    };

    // An output without a value is seeded before the inputs are looked at, so a release in the
    // same pass counts from m_initial.
    if (! xoutputValid(pass, 0))
    {
        m_result = m_initial;
        writeResult();
    }

    for (int pin = 0; pin < 3; ++pin)
    {
        const bool state = static_cast<bool>(xinput(pass, pin));
        // Comparing with the remembered state turns a level into an edge: an input held down or
        // left up does nothing, however many passes go by.
        if (state == m_states[pin])
            continue;

        m_states[pin] = state;
        xreport(pass, m_targets[pin], state);
        if (state)
            continue; // the counter acts on the release

        // Pin 0 resets, pin 1 counts up, pin 2 counts down. A step past a limit lands on it: 8
        // plus 3 with an upper limit of 10 gives 10. Pins are handled in this order, so a reset
        // and an increment released in one pass end at m_initial plus one step.
        if (pin == 0)
            m_result = m_initial;
        else if (pin == 1)
            m_result = m_result + m_step > m_upper ? m_upper : m_result + m_step;
        else
            m_result = m_result - m_step < m_lower ? m_lower : m_result - m_step;
        writeResult();
    }
}
