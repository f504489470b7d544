#pragma once
// The numeric blocks that compute: constants, the linear range converter, add, subtract,
// multiply and divide over channels, and the increment/decrement counter. Arithmetic is in
// doubles; values are reported in the text juce::String gives a double ("2.5", "1e+06").
#include "modules/XCTLBlockBase.h"

#include <vector>

/** Add, subtract, multiply and divide: one result from every input, computed when all inputs
    are valid and one of them changed in the pass. */
class XCTLCombiningNumericComponent : public XCTLBlockBase
{
public:
    enum class XOperation { Add, Subtract, Multiply, Divide };
    explicit XCTLCombiningNumericComponent(XOperation operation) : m_operation(operation) {}
    ~XCTLCombiningNumericComponent() override;

    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

    /** The quotient truncated toward zero into 32 bits: saturated outside them, 0 for NaN. */
    static int XtruncateQuotient(double quotient);

protected:
    void xprocess(XCTLPassBuffers& pass) override;
    /** Subtract and divide: 64 channels after the lead input are one input too many. */
    bool xneedsEveryPointBuffered() const override { return xhasLeadInput(); }

private:
    /** Subtract and divide have one input of their own before the channels. */
    bool xhasLeadInput() const { return m_operation == XOperation::Subtract || m_operation == XOperation::Divide; }

    struct Input
    {
        juce::String* target;
        double last;
    };
    const XOperation m_operation;
    std::vector<Input> m_inputs;
    juce::String* m_resultTarget = nullptr;
    juce::String* m_remainderTarget = nullptr;
};

template <XCTLCombiningNumericComponent::XOperation O>
class XCTLNumericOperationComponent : public XCTLCombiningNumericComponent
{
public:
    XCTLNumericOperationComponent() : XCTLCombiningNumericComponent(O) {}
};

using XCTLNumericOp = XCTLCombiningNumericComponent::XOperation;
class XCTLNADD___CComponent : public XCTLBlockComponent<800304, XCTLNumericOperationComponent<XCTLNumericOp::Add>> {};
class XCTLNSUB___CComponent : public XCTLBlockComponent<800305, XCTLNumericOperationComponent<XCTLNumericOp::Subtract>> {};
class XCTLNMULT__CComponent : public XCTLBlockComponent<800306, XCTLNumericOperationComponent<XCTLNumericOp::Multiply>> {};
class XCTLNDIV___CComponent : public XCTLBlockComponent<800307, XCTLNumericOperationComponent<XCTLNumericOp::Divide>> {};

/** One constant per output channel, written in the first pass and after every stored write. */
class XCTLNCONST_CComponent : public XCTLBlockComponent<800300, XCTLBlockBase>
{
public:
    ~XCTLNCONST_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    std::vector<juce::String*> m_targets;
    std::vector<double> m_constants;
};

/** Maps each input linearly from one range onto another, clamped at both ends. */
class XCTLNRCONV_CComponent : public XCTLBlockComponent<800301, XCTLBlockBase>
{
public:
    ~XCTLNRCONV_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

    /** y for x with the range values of parameters 2, 3, 4 and 5. */
    static double XconvertRange(double x, const double (&range)[4]);

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    struct Channel
    {
        juce::String* inTarget;
        juce::String* outTarget;
        double in;
        double out;
    };
    std::vector<Channel> m_channels;
    double m_range[4] = {};
};

/** A counter that steps on the release (falling edge) of its Inc and Dec inputs. */
class XCTLNINC___CComponent : public XCTLBlockComponent<800309, XCTLBlockBase>
{
public:
    ~XCTLNINC___CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    void xrestoreConstruction();

    juce::String* m_targets[4] = {};
    bool m_states[3] = {};
    double m_result = 0.0;
    double m_step = 1.0;
    double m_lower = 0.0;
    double m_upper = 1.0;
    double m_initial = 0.0;
};
