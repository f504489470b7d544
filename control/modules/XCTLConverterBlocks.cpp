/*
 * Turns the values on a block's inputs into another kind of value on the outputs with the same
 * numbers. The shared base class builds one record per buffered input, remembers the last input
 * there, and runs the channel loop; each converter adds its settings, the kind of input it takes
 * and the conversion itself. In a pass, a raw value is brought to the declared kind, checked,
 * converted, reported as text and written to its output pin. Settings come from the start values
 * at initialization and later from network writes, which take the module lock before touching
 * them.
 */
#include "modules/XCTLConverterBlocks.h"

#include "modules/XCTLNumericFlowBlocks.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XNumberText.h"

#include <algorithm>
#include <cstring>

namespace
{
// Copies the bytes out of the value; a value that holds no binary data gives an empty block, so
// callers need no null check.
juce::MemoryBlock streamOf(const juce::var& value)
{
    const auto* bytes = value.getBinaryData();
    return bytes != nullptr ? *bytes : juce::MemoryBlock();
}

// The type held by the value picks the text form: a bool becomes one of two constant strings,
// bytes become hex, and the rest is read as a double.
juce::String outputText(const juce::var& output)
{
    if (output.isBool())
        return static_cast<bool>(output) ? XUtility::C_string1 : XUtility::C_string0;
    if (const auto* bytes = output.getBinaryData())
        return XCTLBlockBase::XhexText(*bytes);
    return XNumberText::XdoubleText(XCheckedNumber::XdoubleOf(output));
}

/** The bytes of a value of the given width, least significant first unless swapped. */
juce::MemoryBlock encodeBits(juce::uint64 bits, size_t width, bool swap)
{
    juce::MemoryBlock bytes(width);
    auto* data = static_cast<juce::uint8*>(bytes.getData());
    // Each pass takes the next higher byte of the value, and the swap only mirrors where it lands.
    // With bits 0x1234 and width 2 the block is 34 12, or 12 34 when swapped. Bits above the width
    // are dropped.
    for (size_t k = 0; k < width; ++k)
        data[swap ? width - 1 - k : k] = static_cast<juce::uint8>((bits >> (8 * k)) & 0xff);
    return bytes;
}

// The inverse of encodeBits. It does not check the size, so the caller must make sure that the
// input holds at least width bytes.
juce::uint64 decodeBits(const juce::MemoryBlock& input, size_t width, bool swap)
{
    const auto* data = static_cast<const juce::uint8*>(input.getData());
    juce::uint64 bits = 0;
    // The cast to 64 bits comes before the shift because a byte would otherwise be promoted to
    // int, too narrow for the shifts of up to 56 bits that a width of 8 needs.
    for (size_t k = 0; k < width; ++k)
        bits |= static_cast<juce::uint64>(data[swap ? width - 1 - k : k]) << (8 * k);
    return bits;
}
} // namespace

// ---- shared ---------------------------------------------------------------------------------------------------

void XCTLConverterBlock::XinitializeProcessControl()
{
    // Clearing first lets a block be initialized again without appending a second set of channels
    // to the old one. The qualified name runs this class's cleanup, not an override.
    XCTLConverterBlock::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        // Channel k belongs to input pin k, and xprocess relies on that when it uses one index for
        // both. Parameter 0 of a channel reports its input and parameter 1 its output.
        for (int k = 0; k < XgetBufferedInputCount(); ++k)
        {
            const auto c = static_cast<unsigned char>(k);
            m_channels.push_back({ xaddTarget(c, 0), xaddTarget(c, 1), xstartInput(c) });
        }
        xreadSettings();
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLConverterBlock::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    // The channels hold the pointers that xaddTarget returned, so they go before the targets are
    // freed.
    m_channels.clear();
    xfreeTargets();
    XCTLBlockBase::XcleanupProcessControl();
}

// A write that is refused returns before the base class sees it. An accepted one is stored here
// first and then handed on, all under the same lock.
void XCTLConverterBlock::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                       juce::String& value)
{
    const juce::ScopedLock lock(m_moduleLock);
    const int channels = static_cast<int>(m_channels.size());
    if (channels == 0 || ! xisChannelOf(channel, channels))
        return;
    if (param <= 1)
    {
        // Parameters 0 and 1 belong to a single channel, and parameter 0 indexes the vector, so
        // the number has to be below the count. The block-wide settings are read with channel 255,
        // which is no index.
        if (channel >= channels)
            return;
        // Only the remembered input is replaced, which decides whether the next input counts as a
        // change to report. Parameter 1 stores nothing here.
        if (param == 0)
            m_channels[channel].input = xinputFromText(value);
    }
    else if (! xstoreSetting(param, value))
    {
        return;
    }
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

// Gives the text the same type that xprocess gives a live input, so that xsameInput can compare
// the two. For logic, text other than C_string1 counts as false.
juce::var XCTLConverterBlock::xinputFromText(const juce::String& value) const
{
    switch (xinputKind())
    {
        case XKind::Logic: return value == XUtility::C_string1;
        case XKind::Number: return XCheckedNumber::XreadDouble(value);
        case XKind::Bytes: break;
    }
    return xbytesFromHex(value);
}

juce::String XCTLConverterBlock::xinputText(const juce::var& input) const
{
    return outputText(input);
}

bool XCTLConverterBlock::xsameInput(const juce::var& a, const juce::var& b) const
{
    // A void value stands for "no input yet" and equals nothing, not even another void, which
    // forces the first report.
    if (a.isVoid() || b.isVoid())
        return false;
    switch (xinputKind())
    {
        case XKind::Logic: return static_cast<bool>(a) == static_cast<bool>(b);
        case XKind::Number: return XCheckedNumber::XdoubleOf(a) == XCheckedNumber::XdoubleOf(b);
        case XKind::Bytes: break;
    }
    return XsameBytes(streamOf(a), streamOf(b));
}

void XCTLConverterBlock::xprocess(XCTLPassBuffers& pass)
{
    for (size_t c = 0; c < m_channels.size(); ++c)
    {
        const int pin = static_cast<int>(c);
        // A channel needs a valid input and a reason to run: either its own input changed, or the
        // whole block was marked, in which case every channel with a valid input is converted
        // again.
        if (! xinputValid(pass, pin) || ! (xinputChanged(pass, pin) || XisProcessingNeeded()))
            continue;

        const auto& raw = xinput(pass, pin);
        juce::var input;
        // The raw value may arrive in another type than the converter expects, so it is normalized
        // here and xconvert can rely on the kind. A byte converter skips a channel whose value
        // holds no bytes; the continue moves on to the next channel, not out of the switch.
        switch (xinputKind())
        {
            case XKind::Logic: input = static_cast<bool>(raw); break;
            case XKind::Number: input = XCheckedNumber::XdoubleOf(raw); break;
            case XKind::Bytes:
                if (xbytes(raw) == nullptr)
                    continue;
                input = *xbytes(raw);
                break;
        }
        // A refused input leaves no trace: nothing is reported or written, and the remembered
        // input stays as it was.
        if (! xaccepts(input))
            continue;

        // Converted first, so that the input and the output can each be moved to where they
        // stay instead of being copied (a byte stream is an allocation per copy).
        auto output = xconvert(input);
        auto& channel = m_channels[c];
        // Only the input report depends on a change. The output is reported and written on each
        // conversion, since a changed setting can give a new output for the same input.
        if (! xsameInput(input, channel.input))
        {
            xreport(pass, channel.inTarget, xinputText(input));
            channel.input = std::move(input);
        }
        // The text has to be made before the next line moves the output away.
        xreport(pass, channel.outTarget, outputText(output));
        xwrite(pass, pin, std::move(output));
    }
}

// ---- logic to number and to bytes ---------------------------------------------------------------------------------

XCTLLTON___CComponent::~XCTLLTON___CComponent()
{
    // The qualified call avoids virtual dispatch, which in a destructor would no longer reach a
    // derived class anyway.
    XCTLLTON___CComponent::XcleanupProcessControl();
}

void XCTLLTON___CComponent::xreadSettings()
{
    m_on = XCheckedNumber::XdoubleOf(xstartValue(0, 255, 2));
    m_off = XCheckedNumber::XdoubleOf(xstartValue(0, 255, 3));
}

bool XCTLLTON___CComponent::xstoreSetting(unsigned char param, const juce::String& value)
{
    if (param != 2 && param != 3)
        return false;
    (param == 2 ? m_on : m_off) = XCheckedNumber::XreadDouble(value);
    return true;
}

// Replaces the void default, so a first input equal to the start value is not reported as a
// change. Its output is still reported and written.
juce::var XCTLLTON___CComponent::xstartInput(unsigned char channel) const
{
    return static_cast<bool>(xstartValue(9, channel, 0));
}

juce::var XCTLLTON___CComponent::xconvert(const juce::var& input) const
{
    return static_cast<bool>(input) ? m_on : m_off;
}

XCTLLTOB___CComponent::~XCTLLTOB___CComponent()
{
    XCTLLTOB___CComponent::XcleanupProcessControl();
}

void XCTLLTOB___CComponent::xreadSettings()
{
    m_on = xstartBytes(0, 255, 2);
    m_off = xstartBytes(0, 255, 3);
}

bool XCTLLTOB___CComponent::xstoreSetting(unsigned char param, const juce::String& value)
{
    if (param != 2 && param != 3)
        return false;
    (param == 2 ? m_on : m_off) = xbytesFromHex(value);
    return true;
}

// The chosen block is copied into the result, so the caller can move the result away while the
// setting stays for the next conversion.
juce::var XCTLLTOB___CComponent::xconvert(const juce::var& input) const
{
    return static_cast<bool>(input) ? m_on : m_off;
}

// ---- number to logic, bytes and text -------------------------------------------------------------------------------

XCTLNTOL___CComponent::~XCTLNTOL___CComponent()
{
    XCTLNTOL___CComponent::XcleanupProcessControl();
}

void XCTLNTOL___CComponent::xreadSettings()
{
    m_operator = xintOf(xstartValue(0, 255, 2));
    m_constant = XCheckedNumber::XdoubleOf(xstartValue(0, 255, 3));
}

bool XCTLNTOL___CComponent::xstoreSetting(unsigned char param, const juce::String& value)
{
    if (param == 2)
        m_operator = XCheckedNumber::XreadInt(value);
    else if (param == 3)
        m_constant = XCheckedNumber::XreadDouble(value);
    else
        return false;
    return true;
}

// Affects the report only; the comparison uses the input itself. Two inputs that differ further
// down than the text shows count as a change and are reported again with the same text.
juce::String XCTLNTOL___CComponent::xinputText(const juce::var& input) const
{
    return XNumberText::XfixedText(XCheckedNumber::XdoubleOf(input), 3);
}

// Both sides go through XcomparisonValue before the operator is applied, so input and constant are
// compared in the same form.
juce::var XCTLNTOL___CComponent::xconvert(const juce::var& input) const
{
    return XCTLNIF____CComponent::XconditionHolds(m_operator, XCTLNIF____CComponent::XcomparisonValue(input),
                                                  XCTLNIF____CComponent::XcomparisonValue(m_constant));
}

XCTLNTOB___CComponent::~XCTLNTOB___CComponent()
{
    XCTLNTOB___CComponent::XcleanupProcessControl();
}

juce::MemoryBlock XCTLNTOB___CComponent::Xencode(double x, int type, bool swap)
{
    // The value becomes an integer once, and the unsigned cast gives negative numbers their two's
    // complement bits. The narrower types then keep the low bits: 300 as type 0 gives the byte 2C,
    // and -1 gives FF.
    const auto i = static_cast<juce::uint32>(XsaturatedInt(x));
    switch (type)
    {
        case 0: return encodeBits(i & 0xffu, 1, swap);
        case 1: return encodeBits(i & 0xffffu, 2, swap);
        case 2: return encodeBits(i, 4, swap);
        case 3:
        {
            const float f = static_cast<float>(x);
            juce::uint32 bits = 0;
            // Copying the memory takes over the bit pattern without converting the value. 1.0 as
            // type 3 has the bits 3F800000 and is put out as 00 00 80 3F, or 3F 80 00 00 when
            // swapped.
            std::memcpy(&bits, &f, sizeof bits);
            return encodeBits(bits, 4, swap);
        }
        case 4:
        {
            juce::uint64 bits = 0;
            std::memcpy(&bits, &x, sizeof bits);
            return encodeBits(bits, 8, swap);
        }
        default: return {};
    }
}

void XCTLNTOB___CComponent::xreadSettings()
{
    m_type = xintOf(xstartValue(0, 255, 2));
    m_swap = xintOf(xstartValue(0, 255, 3)) == 1;
}

bool XCTLNTOB___CComponent::xstoreSetting(unsigned char param, const juce::String& value)
{
    if (param == 2)
        m_type = XCheckedNumber::XreadInt(value);
    else if (param == 3)
        m_swap = value == XUtility::C_string1;
    else
        return false;
    return true;
}

juce::var XCTLNTOB___CComponent::xconvert(const juce::var& input) const
{
    return Xencode(input, m_type, m_swap);
}

XCTLNTOBS__CComponent::~XCTLNTOBS__CComponent()
{
    XCTLNTOBS__CComponent::XcleanupProcessControl();
}

juce::String XCTLNTOBS__CComponent::XformatOf(int decimals, int width, bool left)
{
    // The daemon may write any integer: only a format of the library's ranges reaches printf.
    const int d = std::clamp(decimals, 0, C_maxDecimals);
    const int w = std::clamp(width, 0, C_maxWidth);
    juce::String format(left ? "%-" : "%");
    // A width of 0 is left out of the format, so no padding is asked for. Decimals 2, width 8 and
    // left give "%-8.2f"; decimals 12 and width 0 give "%.10f", as the decimals are clamped to 10.
    if (w != 0)
        format << w;
    return format + "." + juce::String(d) + "f";
}

void XCTLNTOBS__CComponent::xreadSettings()
{
    m_decimals = xintOf(xstartValue(0, 255, 2));
    m_width = xintOf(xstartValue(0, 255, 3));
    m_left = static_cast<bool>(xstartValue(0, 255, 4));
}

bool XCTLNTOBS__CComponent::xstoreSetting(unsigned char param, const juce::String& value)
{
    if (param == 2)
        m_decimals = XCheckedNumber::XreadInt(value);
    else if (param == 3)
        m_width = XCheckedNumber::XreadInt(value);
    else if (param == 4)
        m_left = XCheckedNumber::XreadInt(value) == 1;
    else
        return false;
    return true;
}

juce::var XCTLNTOBS__CComponent::xconvert(const juce::var& input) const
{
    // The f conversion needs a real double as its argument, hence the explicit reading of the
    // value. With decimals 2, width 8 and right alignment, 3.14159 becomes four spaces and "3.14".
    const auto text = juce::String::formatted(XformatOf(m_decimals, m_width, m_left), XCheckedNumber::XdoubleOf(input));
    const auto utf8 = text.toRawUTF8();
    // The length comes from strlen, so the terminating zero is not part of the stream. The block
    // copies the bytes, which matters because the text ends with this method.
    return juce::MemoryBlock(utf8, std::strlen(utf8));
}

// ---- bytes to logic, number and text --------------------------------------------------------------------------------

XCTLBTOL___CComponent::~XCTLBTOL___CComponent()
{
    XCTLBTOL___CComponent::XcleanupProcessControl();
}

void XCTLBTOL___CComponent::xreadSettings()
{
    m_constant = xstartBytes(0, 255, 2);
}

bool XCTLBTOL___CComponent::xstoreSetting(unsigned char param, const juce::String& value)
{
    if (param != 2)
        return false;
    m_constant = xbytesFromHex(value);
    return true;
}

juce::var XCTLBTOL___CComponent::xstartInput(unsigned char channel) const
{
    return xstartBytes(9, channel, 0);
}

// The whole stream has to match the constant, not just its start. An empty stream is compared too,
// as this converter does not override xaccepts.
juce::var XCTLBTOL___CComponent::xconvert(const juce::var& input) const
{
    return XsameBytes(streamOf(input), m_constant);
}

XCTLBTON___CComponent::~XCTLBTON___CComponent()
{
    XCTLBTON___CComponent::XcleanupProcessControl();
}

double XCTLBTON___CComponent::Xdecode(const juce::MemoryBlock& input, int type, bool swap)
{
    static constexpr size_t widths[] = { 1, 2, 4, 4, 8 };
    // The type is checked before it indexes the widths. An input longer than its type is accepted
    // and the bytes after the width are ignored, swapped or not.
    if (type < 0 || type > 4 || input.getSize() < widths[type])
        return 0.0;

    const auto bits = decodeBits(input, widths[type], swap);
    switch (type)
    {
        case 0: return static_cast<juce::int8>(bits);
        // The signed cast restores the sign: FF FE reads as 0xFEFF and gives -257, while swapped
        // it reads as 0xFFFE and gives -2.
        case 1: return static_cast<juce::int16>(bits);
        case 2: return static_cast<juce::int32>(bits);
        case 3:
        {
            const auto word = static_cast<juce::uint32>(bits);
            float f = 0.0f;
            std::memcpy(&f, &word, sizeof f);
            return f;
        }
        default:
        {
            double d = 0.0;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
    }
}

// Parameter 2 is the swap and parameter 3 the type here, the reverse of the order in
// XCTLNTOB___CComponent.
void XCTLBTON___CComponent::xreadSettings()
{
    m_swap = xintOf(xstartValue(0, 255, 2)) == 1;
    m_type = xintOf(xstartValue(0, 255, 3));
}

bool XCTLBTON___CComponent::xstoreSetting(unsigned char param, const juce::String& value)
{
    if (param == 2)
        m_swap = value == XUtility::C_string1;
    else if (param == 3)
        m_type = XCheckedNumber::XreadInt(value);
    else
        return false;
    return true;
}

bool XCTLBTON___CComponent::xaccepts(const juce::var& input) const
{
    return ! streamOf(input).isEmpty();
}

juce::var XCTLBTON___CComponent::xconvert(const juce::var& input) const
{
    return Xdecode(streamOf(input), m_type, m_swap);
}

XCTLBSTON__CComponent::~XCTLBSTON__CComponent()
{
    XCTLBSTON__CComponent::XcleanupProcessControl();
}

double XCTLBSTON__CComponent::XparseText(const juce::MemoryBlock& input, int type)
{
    const auto* data = static_cast<const char*>(input.getData());
    size_t length = 0;
    // The stream need not contain a zero byte, so its size ends the scan as well, and the length
    // found is passed on explicitly. "12", a zero byte and "34" is read as "12".
    while (length < input.getSize() && data[length] != 0)
        ++length;
    const auto text = juce::String::fromUTF8(data, static_cast<int>(length));
    switch (type)
    {
        case 0:
        case 1:
        // The three integer types are read alike, with no narrowing to 8 or 16 bits.
        case 2: return XCheckedNumber::XreadInt(text);
        // The detour through float rounds to the precision of that type, so "0.1" gives about
        // 0.100000001 and not the nearest double.
        case 3: return static_cast<double>(static_cast<float>(XCheckedNumber::XreadDouble(text)));
        case 4: return XCheckedNumber::XreadDouble(text);
        default: return 0.0;
    }
}

void XCTLBSTON__CComponent::xreadSettings()
{
    m_type = xintOf(xstartValue(0, 255, 2));
}

bool XCTLBSTON__CComponent::xstoreSetting(unsigned char param, const juce::String& value)
{
    if (param != 2)
        return false;
    m_type = XCheckedNumber::XreadInt(value);
    return true;
}

juce::var XCTLBSTON__CComponent::xconvert(const juce::var& input) const
{
    return XparseText(streamOf(input), m_type);
}
