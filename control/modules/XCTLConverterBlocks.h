#pragma once
// The type converters between logic, number and byte stream: channel c converts input c to
// output c whenever its input is written (or the block was marked by a write from the daemon).
// Reading and formatting are kept within their input and within sound formats: the byte-to-
// number converter never reads past a short input and skips only the channel of an empty one,
// and the number-to-text converter builds its format from decimals and a width clamped to the
// library's ranges.
#include "modules/XCTLBlockBase.h"

#include <vector>

/** What every converter shares: the remembered inputs, the reports and the channel loop. */
class XCTLConverterBlock : public XCTLBlockBase
{
public:
    enum class XKind { Logic, Number, Bytes };

    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

    virtual XKind xinputKind() const = 0;
    /** The block-wide settings from the start values. */
    virtual void xreadSettings() = 0;
    /** A write of a setting (parameter 2 and up); false for one the block does not have. */
    virtual bool xstoreSetting(unsigned char param, const juce::String& value) = 0;
    /** The remembered input channel c starts with; void for "unset" (the first value is
        always reported). */
    virtual juce::var xstartInput(unsigned char) const { return {}; }
    /** A daemon's write of the remembered input (parameter 0). */
    virtual juce::var xinputFromText(const juce::String& value) const;
    virtual juce::String xinputText(const juce::var& input) const;
    /** The output of an input (a bool, a double or a juce::MemoryBlock). */
    virtual juce::var xconvert(const juce::var& input) const = 0;
    /** Whether a (valid, typed) input is converted at all. */
    virtual bool xaccepts(const juce::var&) const { return true; }

private:
    bool xsameInput(const juce::var& a, const juce::var& b) const;

    struct Channel
    {
        juce::String* inTarget;
        juce::String* outTarget;
        juce::var input;
    };
    std::vector<Channel> m_channels;
};

class XCTLLTON___CComponent : public XCTLBlockComponent<800501, XCTLConverterBlock>
{
public:
    ~XCTLLTON___CComponent() override;

protected:
    XKind xinputKind() const override { return XKind::Logic; }
    void xreadSettings() override;
    bool xstoreSetting(unsigned char param, const juce::String& value) override;
    juce::var xstartInput(unsigned char channel) const override;
    juce::var xconvert(const juce::var& input) const override;

private:
    double m_on = 0.0;
    double m_off = 0.0;
};

class XCTLLTOB___CComponent : public XCTLBlockComponent<800502, XCTLConverterBlock>
{
public:
    ~XCTLLTOB___CComponent() override;

protected:
    XKind xinputKind() const override { return XKind::Logic; }
    void xreadSettings() override;
    bool xstoreSetting(unsigned char param, const juce::String& value) override;
    juce::var xconvert(const juce::var& input) const override;

private:
    juce::MemoryBlock m_on;
    juce::MemoryBlock m_off;
};

class XCTLNTOL___CComponent : public XCTLBlockComponent<800503, XCTLConverterBlock>
{
public:
    ~XCTLNTOL___CComponent() override;

protected:
    XKind xinputKind() const override { return XKind::Number; }
    void xreadSettings() override;
    bool xstoreSetting(unsigned char param, const juce::String& value) override;
    juce::String xinputText(const juce::var& input) const override;
    juce::var xconvert(const juce::var& input) const override;

private:
    int m_operator = 0;
    double m_constant = 0.0;
};

class XCTLNTOB___CComponent : public XCTLBlockComponent<800504, XCTLConverterBlock>
{
public:
    ~XCTLNTOB___CComponent() override;
    /** The encoding of x by type (0 8-bit, 1 16-bit, 2 32-bit integer, 3 float, 4 double),
        little-endian unless swapped; empty for another type. */
    static juce::MemoryBlock Xencode(double x, int type, bool swap);

protected:
    XKind xinputKind() const override { return XKind::Number; }
    void xreadSettings() override;
    bool xstoreSetting(unsigned char param, const juce::String& value) override;
    juce::var xconvert(const juce::var& input) const override;

private:
    int m_type = 0;
    bool m_swap = false;
};

class XCTLNTOBS__CComponent : public XCTLBlockComponent<800505, XCTLConverterBlock>
{
public:
    static constexpr int C_maxDecimals = 10;
    static constexpr int C_maxWidth = 20;
    ~XCTLNTOBS__CComponent() override;
    /** The printf format of the settings, decimals and width clamped to their ranges. */
    static juce::String XformatOf(int decimals, int width, bool left);

protected:
    XKind xinputKind() const override { return XKind::Number; }
    void xreadSettings() override;
    bool xstoreSetting(unsigned char param, const juce::String& value) override;
    juce::var xconvert(const juce::var& input) const override;

private:
    int m_decimals = 0;
    int m_width = 0;
    bool m_left = false;
};

class XCTLBTOL___CComponent : public XCTLBlockComponent<800506, XCTLConverterBlock>
{
public:
    ~XCTLBTOL___CComponent() override;

protected:
    XKind xinputKind() const override { return XKind::Bytes; }
    void xreadSettings() override;
    bool xstoreSetting(unsigned char param, const juce::String& value) override;
    juce::var xstartInput(unsigned char channel) const override;
    juce::var xconvert(const juce::var& input) const override;

private:
    juce::MemoryBlock m_constant;
};

class XCTLBTON___CComponent : public XCTLBlockComponent<800507, XCTLConverterBlock>
{
public:
    ~XCTLBTON___CComponent() override;
    /** The number the first bytes of the input encode by type (as XCTLNTOB___CComponent
        writes them); 0 for another type or an input shorter than the type. */
    static double Xdecode(const juce::MemoryBlock& input, int type, bool swap);

protected:
    XKind xinputKind() const override { return XKind::Bytes; }
    void xreadSettings() override;
    bool xstoreSetting(unsigned char param, const juce::String& value) override;
    juce::var xstartInput(unsigned char) const override { return juce::MemoryBlock(); }
    /** An empty stream encodes no number: its channel is left alone. */
    bool xaccepts(const juce::var& input) const override;
    juce::var xconvert(const juce::var& input) const override;

private:
    int m_type = 0;
    bool m_swap = false;
};

class XCTLBSTON__CComponent : public XCTLBlockComponent<800508, XCTLConverterBlock>
{
public:
    ~XCTLBSTON__CComponent() override;
    /** The number the text of the input (up to a zero byte) starts with, by type. */
    static double XparseText(const juce::MemoryBlock& input, int type);

protected:
    XKind xinputKind() const override { return XKind::Bytes; }
    void xreadSettings() override;
    bool xstoreSetting(unsigned char param, const juce::String& value) override;
    juce::var xstartInput(unsigned char) const override { return juce::MemoryBlock(); }
    juce::var xconvert(const juce::var& input) const override;

private:
    int m_type = 0;
};
