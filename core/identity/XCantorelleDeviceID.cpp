#include "identity/XCantorelleDeviceID.h"

const XCantorelleDeviceID::FieldTable& XCantorelleDeviceID::xfieldTable()
{
    // Only saved and loaded: comparison and copy stay those of the base.
    static const FieldTable table = [] {
        FieldTable t;
        XaddDanteInterfaceRows(t, 1, XIDENTITY_MEMBER(dante[0]));
        XaddDanteInterfaceRows(t, 2, XIDENTITY_MEMBER(dante[1]));
        return t;
    }();
    return table;
}
