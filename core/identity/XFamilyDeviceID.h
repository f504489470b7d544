#pragma once
// The virtual operations of a device family's identity class, once for every family: each
// runs the base operation first and then the same walk over the family's own field table.
//
// A family derives from XFamilyDeviceID<itself> and provides, for this class to reach (a
// friend declaration keeps them private):
//
//     static const FieldTable& xfieldTable();      // its rows (XIdentityFieldTable.h)
//     static constexpr const char* C_elementTag;    // the element the device list saves it as
//
// With FamilyCompared false the family's table only saves and loads: comparison and copy stay
// those of the base, also between identities of different families.
#include "identity/XDeviceID.h"

template <class Family, bool FamilyCompared = true>
class XFamilyDeviceID : public XDeviceID
{
public:
    /** Reads the base attributes, then the family's; false only when the base part fails
        (the family's fields are then untouched). */
    bool XloadDeviceIDXMLAttribute(juce::XmlElement* element) override
    {
        if (! XDeviceID::XloadDeviceIDXMLAttribute(element))
            return false;
        Family::xfieldTable().XreadAttributes(xfamily(), *element);
        return true;
    }

    /** Writes one whole element of the family's tag. */
    bool XupdateDeviceIDXML(juce::FileOutputStream* stream) override
    {
        return xwriteDeviceElement(stream, Family::C_elementTag);
    }

    /** The base attributes, then the family's; false at the first refused append. */
    bool XupdateDeviceIDXMLAttribute(juce::FileOutputStream* stream) override
    {
        if (! XDeviceID::XupdateDeviceIDXMLAttribute(stream))
            return false;
        return Family::xfieldTable().XwriteAttributes(xfamily(), stream);
    }

    /** False for null and for identities of other families; then the base part and the
        family's compared fields, all under one hold of the identity lock. */
    bool XisTheSameID(const XDeviceID* other) const override
    {
        if constexpr (! FamilyCompared)
        {
            return XDeviceID::XisTheSameID(other);
        }
        else
        {
            auto* same = dynamic_cast<const Family*>(other);
            if (same == nullptr)
                return false;
            const XIdentityLock lock;
            return xisSameBase(*other, lock) && Family::xfieldTable().XisSame(xfamily(), *same, lock);
        }
    }

    /** The base part (the flag keeps the preset hashes), then, from an identity of the same
        family, the family's fields as their copy rules and the flag say; the whole copy is one
        hold of the identity lock, so that it takes one state of the source. */
    void XcopyFromIDObject(const XDeviceID* source, bool keepOwnData) override
    {
        if constexpr (! FamilyCompared)
            XDeviceID::XcopyFromIDObject(source, keepOwnData);
        else
            xcopyFromIDObjectThen(source, keepOwnData, [](XIdentityLock&) {});
    }

protected:
    XFamilyDeviceID() = default;
    ~XFamilyDeviceID() override = default;

    /** The copy of XcopyFromIDObject, then after(lock) in the same hold of the identity lock,
        so that what after changes is part of the one state a reader sees. after takes no lock
        and allocates nothing. */
    template <class After>
    void xcopyFromIDObjectThen(const XDeviceID* source, bool keepOwnData, After after)
    {
        static_assert(FamilyCompared, "a family that copies its own fields");
        if (source == nullptr || source == this)
            return;
        auto* same = dynamic_cast<const Family*>(source);
        XIdentityLock lock(xbaseHandleCount() + (same != nullptr ? Family::xfieldTable().XhandleCount() : 0));
        xcopyBaseFields(*source, keepOwnData, lock);
        if (same != nullptr)
            Family::xfieldTable().XcopyFields(xfamily(), *same, keepOwnData, lock);
        after(lock);
    }

private:
    Family& xfamily() { return static_cast<Family&>(*this); }
    const Family& xfamily() const { return static_cast<const Family&>(*this); }
};
