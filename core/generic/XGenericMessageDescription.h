#pragma once
// One message of a described protocol (element MSG): its ID (positive within the protocol),
// name, direction (IN_OUT: 0 outgoing, 1 incoming), value table, ordered fields, and the
// processing proxies that turn a received message into parameter values.
#include "generic/XGenericFieldDescription.h"
#include "generic/XGenericProxyParamDescription.h"

#include <juce_core/juce_core.h>

class XGenericMessageDescription
{
public:
    XGenericMessageDescription() = default;
    ~XGenericMessageDescription();

    /** Reads a MSG element into this fresh description; answers its ID. */
    int XloadXML(const juce::XmlElement* element);
    /** Writes the MSG element; false at the first failed write. */
    bool XupdateXML(juce::FileOutputStream* stream) const;
    /** The target is emptied and becomes a copy (fields, proxies, dynamic proxy fields). */
    void XcloneObject(XGenericMessageDescription* target) const;
    /** The IDs of the messages in order, separated by single blanks. */
    static juce::String XgetMessageIDStringList(const juce::Array<XGenericMessageDescription*>& messages);

    int XgetNumOfFields() const { return m_fields.size(); }
    int XgetNumOfProxyParams() const { return m_proxies.size(); }
    int XgetNumOfDynamicProxyData() const { return m_dynamicProxyFields.size(); }
    XGenericFieldDescription* XgetFieldDesc(unsigned int index) const;
    XGenericProxyParamDescription* XgetProxyParamDesc(unsigned int index) const;
    XGenericFieldDescription* XgetDynamicProxyField(unsigned int index) const;
    void XupdateStringLookupTableReference(const juce::HashMap<int, XGenericStringToValueTable*>& tables);

    void xcleanup();
    XGenericFieldDescription* xcreateField();
    XGenericProxyParamDescription* xcreateProcessingProxy();
    void xaddDynamicProxyField(XGenericFieldDescription* field);
    void xregenerateDynamicProxyFieldList();

    int XgetMessageID() const { return m_id; }
    void XsetMessageID(int id) { m_id = id; }
    const juce::String& XgetMessageName() const { return m_name; }
    void XsetMessageName(const juce::String& name) { m_name = name; }
    const juce::String& XgetMessageDescription() const { return m_description; }
    void XsetMessageDescription(const juce::String& description) { m_description = description; }
    int XgetLookupTableID() const { return m_lookupTable; }
    void XsetLookupTableID(int id) { m_lookupTable = id; }
    int XgetDirection() const { return m_direction; }
    void XsetDirection(int direction) { m_direction = direction; }
    bool XisIncoming() const { return m_direction == 1; }

private:
    juce::OwnedArray<XGenericFieldDescription> m_fields;
    juce::OwnedArray<XGenericProxyParamDescription> m_proxies;
    juce::Array<XGenericFieldDescription*> m_dynamicProxyFields;
    int m_id = 0;
    juce::String m_name;
    juce::String m_description;
    int m_lookupTable = -1;
    int m_direction = 0;

    JUCE_DECLARE_NON_COPYABLE(XGenericMessageDescription)
};
