#pragma once
// One message of a described device protocol: builds the bytes of the message field by field
// from a parameter key and values, and decodes received bytes back into field values, checks
// them against the description and hands key attributes and the value back.
//
// To send: construct, XloadMessageParamID, XgenerateMessageBuffer. To receive: construct and
// generate once, then per received frame XinterpretMessageBuffer and, when it matches,
// XreadMessageProxyParam for each processing proxy of the description in index order.
//
// Values sit in a 1024-byte value area inside the object, in host byte order; the message is
// built in a 1024-byte buffer inside the object, so loading, generating and interpreting
// allocate nothing per field (only texts built from formats do). Values or messages that do
// not fit fail and are logged; received fields are never read past the received bytes.
//
// No lock: one thread uses a message at a time. The description must outlive the message.
#include "generic/XGenericMessageDescription.h"

#include <juce_core/juce_core.h>

#include <vector>

class XDSPGenericParameterID;

class XGenericMessage
{
public:
    static constexpr unsigned int C_bufferSize = 1024;

    explicit XGenericMessage(XGenericMessageDescription* description);

    XGenericMessageDescription* XgetMessageDescription() const { return m_description; }

    /** Fills the value area from the key's attributes, the dynamic values of the proxy fields
        (may be null), the value, the dynamic UDP port and the sequence number, which each
        sequence field takes and counts up. False for a null description or key, or when the
        values do not fit (logged). */
    bool XloadMessageParamID(const XDSPGenericParameterID* parameterID, const juce::Array<juce::var*>* dynamicValues,
                             const juce::var& value, const juce::var& dynamicUDPPort, int& sequenceNumber);
    /** Builds the message from the value area; null with length 0 for a null description or a
        message that does not fit (logged). */
    const unsigned char* XgenerateMessageBuffer(unsigned int& length);
    /** The buffer of the last generation, without building it again. */
    const unsigned char* XgetExistingMessageBuffer(unsigned int& length) const;
    /** Decodes received bytes into the value area; true when they are this message. */
    bool XinterpretMessageBuffer(const void* data, unsigned int length);
    /** After a successful interpretation, stores the key fields into the key's attributes and
        the value field, masked and shifted, into the value; true when the arguments exist. */
    bool XreadMessageProxyParam(const XGenericProxyParamDescription* proxy, XDSPGenericParameterID* parameterID,
                                juce::var& value) const;
    /** The bytes each field took in the last generated or interpreted message. */
    const std::vector<unsigned int>& XgetFieldDataWidth() const { return m_encodedLengths; }
    /** The value of a field in value-area form, or null when it has none. */
    const unsigned char* XgetFieldValue(int fieldIndex, unsigned int& length) const;

    /** Stores one field value (value-area form) into a key attribute, or into a device attribute
        of the key's device part; false when the attribute does not exist or is of another kind,
        or the value is shorter than the kind. */
    static bool XreplaceParamIDKeyAttribute(XDSPGenericParameterID* parameterID, int dataType, unsigned int index,
                                            const void* bytes, unsigned int length);
    static bool XreplaceParamIDDeviceAttribute(XDSPGenericParameterID* parameterID, int dataType, unsigned int index,
                                               const void* bytes, unsigned int length);

    /** Whether a printf format may format the value (a double, or a 32-bit int): at most one
        conversion, and one that takes the value as it is passed: f, F, e, E, g, G, a, A for a
        double, with no length modifier or "l"; d, i, o, u, x, X for an integer, with none, "h"
        or "hh", and c with none. Flags, widths and precisions are digits (no "*", no argument
        numbers), none above the message buffer's size. Any other format (a text conversion,
        %n, another modifier) is not used: the default text form is written instead. */
    static bool XisUsableStringFormat(const juce::String& format, bool forDouble);

private:
    struct Checksums
    {
        juce::uint32 sum = 0;
        juce::uint16 crc = 0;
        juce::uint8 xorValue = 0;
        int lastType = -1;

        void add(int checksumType, const unsigned char* bytes, unsigned int count);
        /** The checksum in the form of its type into count bytes; false for a type without one. */
        bool form(unsigned char* out, unsigned int count, bool littleEndian) const;
    };

    /** Value-area bytes of a parameter value for the field type; -1 when they do not fit. */
    int xloadDataValue(int dataType, const juce::var& value, int decimals, const XGenericStringToValueTable* table,
                       unsigned char* out, unsigned int capacity) const;
    /** Value-area bytes of a key or device attribute for the field type; -1 when they do not fit. */
    static int xloadMessageValue(int dataType, const unsigned char* attribute, unsigned int attributeLength,
                                 unsigned char* out, unsigned int capacity);
    /** The parameter value of a field value; void for the types that give none (0, 100, 1000)
        and for a value shorter than its type. */
    static juce::var xreadDataValue(int dataType, const unsigned char* bytes, unsigned int length, int decimals,
                                    const XGenericStringToValueTable* table);
    /** Writes one field at the end of the message; false when it does not fit. */
    bool xwriteField(const XGenericFieldDescription& field, const unsigned char* value, unsigned int valueLength);
    bool xappend(const void* bytes, unsigned int count);
    bool xappendByte(unsigned char byte) { return xappend(&byte, 1); }
    bool xstoreValue(int fieldIndex, const void* bytes, unsigned int count);
    /** Empties the value area: no field has a value, nothing is interpreted. */
    void xresetValues();

    XGenericMessageDescription* m_description = nullptr;
    std::vector<const XGenericFieldDescription*> m_fields;
    std::vector<int> m_valueOffsets; // -1: no value
    std::vector<unsigned int> m_valueLengths;
    std::vector<unsigned int> m_encodedLengths;
    unsigned char m_values[C_bufferSize] = {};
    unsigned int m_valuesUsed = 0;
    unsigned char m_buffer[C_bufferSize] = {};
    unsigned int m_length = 0;
    bool m_interpreted = false;
};
