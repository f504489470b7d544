#pragma once
// The blocks behind the controls of a user panel: the toggle (or action) button, the momentary
// button, the slider and the radio button. The panel shows what the blocks report and sets
// "Current State" / "Current Value" through the daemon; a block joins that with its wired input
// and drives its one output. Every parameter is block-wide (channel 255).
//
// A slider or radio button follows a steady wired input without flapping: the position it
// reports for an input is truncated to whole per mille, and the block puts the value of that
// position out only when the panel moved it, not when it merely stands for the input's value.
#include "modules/XCTLBlockBase.h"

/** Toggle or action button: one logic input, one logic output. */
class XCTLUIBTN__CComponent : public XCTLBlockComponent<800700, XCTLBlockBase>
{
public:
    ~XCTLUIBTN__CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    /** Every pass: a wired input drives the panel state in every pass. */
    bool XneedToProcessModule(bool*) override { return true; }
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_inTarget = nullptr;
    juce::String* m_outTarget = nullptr;
    juce::String* m_currentTarget = nullptr;
    bool m_in = false;
    bool m_out = false;
    bool m_current = false;
    int m_buttonType = 0;
    bool m_uiOnly = false;
};

/** Momentary button: no input, one logic output that follows the panel. */
class XCTLUIMBTN_CComponent : public XCTLBlockComponent<800702, XCTLBlockBase>
{
public:
    ~XCTLUIMBTN_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_outTarget = nullptr;
    bool m_out = false;
    bool m_current = false;
};

/** Slider and radio button: one numeric input, one numeric output, a position in per mille
    between "Range High Value" (position 0) and "Range Low Value" (position 1000). */
class XCTLSliderBlock : public XCTLBlockBase
{
public:
    ~XCTLSliderBlock() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool*) override { return true; }
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

    /** The value of position c: ((b - a) * c) / 1000 + a. */
    static double XvalueOf(int position, double a, double b);
    /** The position of x: 0 at or below a, 1000 at or above b, else truncated per mille. */
    static int XpositionOf(double x, double a, double b);

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_inTarget = nullptr;
    juce::String* m_outTarget = nullptr;
    juce::String* m_positionTarget = nullptr;
    double m_in = 0.0;
    double m_out = 0.0;
    double m_a = 0.0;
    double m_b = 0.0;
    int m_position = 0;
    bool m_uiOnly = false;
};

class XCTLUISLID_CComponent : public XCTLBlockComponent<800701, XCTLSliderBlock> {};
class XCTLUIRBTN_CComponent : public XCTLBlockComponent<800703, XCTLSliderBlock> {};
