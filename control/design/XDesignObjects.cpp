#include "design/XDesignObjects.h"

#include "design/XBaseDevice.h"
#include "design/XCantorelleDSPDevice.h"
#include "design/XDanteDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XDravikControlDevice.h"
#include "design/XPellanorDSPDevice.h"
#include "design/XPellanorPanelDevices.h"
#include "design/XTevrinDevice.h"
#include "design/XGenericDevice.h"
#include "design/XPellanorSMDevice.h"
#include "design/XQuorrelDevice.h"

#include "registry/XDantePhysicalDevice.h"
#include "registry/XPhysicalDevice.h"

#include "model/XObjectFactory.h"

namespace
{
constexpr bool C_names = true;

template <class T>
void addDevices(std::vector<XObjectFactoryRow>& rows, std::initializer_list<std::pair<OrvaneObjectID, OrvaneObjectID>> runs,
                int family, bool names = false)
{
    XObjectFactory::XappendClassRowsWithData<T, XPhysicalDevice>(rows, runs, family, names);
}
} // namespace

void XregisterDesignObjects()
{
    XDantePhysicalDevice::XsetDanteVendorLogoLookup(&XDanteDevice::XgetDanteVendorLogoImageName);
    std::vector<XObjectFactoryRow> rows;

    addDevices<XQuorrelDevice>(rows, { { 200000, 200238 } }, 400001, C_names);
    addDevices<XPellanorDSPDevice>(rows,
                                   { { 700000, 700039 }, { 700050, 700056 }, { 700071, 700081 }, { 700150, 700163 },
                                     { 700202, 700209 }, { 700250, 700268 }, { 700270, 700271 }, { 700300, 700300 },
                                     { 700352, 700360 }, { 700367, 700381 }, { 700402, 700407 }, { 700453, 700479 },
                                     { 700481, 700481 }, { 700500, 700500 }, { 700550, 700550 }, { 700610, 700630 },
                                     { 701204, 701204 } },
                                   400002);
    addDevices<XPellanorMiniDevice>(rows,
                                    { { 700110, 700114 }, { 700173, 700177 }, { 700210, 700210 }, { 700362, 700366 },
                                      { 700408, 700408 }, { 700480, 700480 }, { 700640, 700641 } },
                                    400003);
    // 130012 is listed among the containers but builds the touch panel device too.
    addDevices<XPellanorTouchDevice>(rows,
                                     { { 130012, 130012 }, { 700104, 700104 }, { 700172, 700172 }, { 700211, 700211 },
                                       { 700303, 700303 }, { 700361, 700361 }, { 700409, 700409 }, { 700452, 700452 },
                                       { 700642, 700642 } },
                                     400004, C_names);
    addDevices<XPellanorPCDevice>(rows,
                                  { { 700100, 700103 }, { 700170, 700171 }, { 700200, 700201 }, { 700301, 700302 },
                                    { 700350, 700351 }, { 700400, 700401 }, { 700450, 700451 }, { 700600, 700601 },
                                    { 701000, 701000 } },
                                  400005, C_names);
    addDevices<XPellanorSMDevice>(rows, { { 700070, 700070 }, { 700164, 700164 } }, 400006);
    addDevices<XDanteDevice>(rows, { { 700057, 700059 }, { 701002, 701002 }, { 900001, 900006 }, { 950000, 1999999 } }, 400007);
    addDevices<XDanteLuaDevice>(rows, { { 4000000, 5999999 } }, 400007);
    addDevices<XDravikDSPDevice>(rows, { { 700700, 700701 }, { 701001, 701001 }, { 702100, 702103 } }, 400008);
    addDevices<XDravikDSPDevice>(rows,
                                 { { 701008, 701011 }, { 701016, 701020 }, { 701022, 701022 }, { 701024, 701024 },
                                   { 701027, 701027 }, { 701033, 701035 }, { 701037, 701043 }, { 701200, 701203 } },
                                 400008, C_names);
    addDevices<XDravikControlDevice>(rows,
                                     { { 700165, 700166 }, { 701003, 701003 }, { 701012, 701015 }, { 701029, 701029 },
                                       { 701031, 701032 } },
                                     400009, C_names);
    addDevices<X3rdPartyDevice>(rows, { { 701005, 701005 } }, 400010);
    addDevices<XGenericDevice>(rows, { { 701004, 701004 }, { 701006, 701007 }, { 701036, 701036 } }, 400012);
    addDevices<XTevrinDevice>(rows, { { 701021, 701021 } }, 400013, C_names);
    addDevices<XZVROmeldaDevice>(rows, { { 701026, 701026 } }, 400013, C_names);
    addDevices<XDravikZVRIODevice>(rows, { { 701023, 701023 }, { 701025, 701025 }, { 701028, 701028 }, { 701030, 701030 } },
                                   400014, C_names);
    addDevices<XCantorelleDSPDevice>(rows, { { 701500, 701501 } }, 400015);
    addDevices<XDanteConnectionDetailDevice>(rows, { { 702000, 702000 } }, 420001);

    XObjectFactory::XaddRows(rows);
}
