#include "definition/XGenericProtocolDefinition.h"

#include "foundation/XXMLUtility.h"

std::atomic<std::uint32_t> XGenericProtocolDefinition::C_maxCustomProtocolID { XGenericProtocolDefinition::C_firstCustomProtocolID };

unsigned int XGenericProtocolDefinition::XgetMaxCustomProtocolID()
{
    return C_maxCustomProtocolID.load();
}

void XGenericProtocolDefinition::XupdateMaxCustomProtocolID(unsigned int id)
{
    std::uint32_t current = C_maxCustomProtocolID.load();
    while (id > current && ! C_maxCustomProtocolID.compare_exchange_weak(current, id))
    {
    }
}

unsigned int XGenericProtocolDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XManufacturerDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    m_customProtocol = element->getStringAttribute("CUSTOM") == "TRUE";
    if (m_customProtocol)
        XupdateMaxCustomProtocolID(id);
    // A faulty description still leaves a definition: the library keeps it so that the user
    // sees and mends it.
    m_description.XloadXML(element);
    return id;
}

bool XGenericProtocolDefinition::XupdateXML(juce::FileOutputStream* stream)
{
    return XXMLUtility::XappendText(stream, "\n<DEFINITION") && XManufacturerDefinition::XupdateXML(stream)
           && (! m_customProtocol || xwriteAttribute(stream, "CUSTOM", "TRUE")) && m_description.XupdateXML(stream)
           && XXMLUtility::XappendText(stream, "\n</DEFINITION>");
}

void XGenericProtocolDefinition::XcloneObject(XObjectDefinition* target)
{
    XManufacturerDefinition::XcloneObject(target);
    if (auto* protocol = dynamic_cast<XGenericProtocolDefinition*>(target); protocol != nullptr && protocol != this)
    {
        protocol->m_customProtocol = m_customProtocol;
        m_description.XcloneObject(&protocol->m_description);
    }
}

XGenericValueTable* XGenericProtocolDefinition::XgetLookupTable(int tableID) const
{
    return m_description.XgetValueTable(tableID);
}

XGenericValueTable* XGenericProtocolDefinition::XgetLookupTable(unsigned int writeMessageID,
                                                                unsigned int writeReplyMessageID,
                                                                unsigned int readMessageID,
                                                                unsigned int readReplyMessageID) const
{
    for (unsigned int id : { writeMessageID, readMessageID, writeReplyMessageID, readReplyMessageID })
    {
        if (id == 0)
            continue;
        const auto* message = m_description.XgetMessageDefinition(id);
        if (message == nullptr || message->XgetLookupTableID() < 0)
            continue;
        if (auto* table = m_description.XgetValueTable(message->XgetLookupTableID()))
            return table;
    }
    return nullptr;
}
