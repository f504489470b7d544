#include "panels/XPanelObjects.h"

#include "panels/XCANControllerContainer.h"
#include "panels/XControlPanelContainer.h"
#include "panels/XExpandableControlPanelContainer.h"

#include "model/XObjectFactory.h"

void XregisterPanelObjects()
{
    std::vector<XObjectFactoryRow> rows;
    using F = XObjectFactory;

    F::XappendClassRows<XControlPanelPCContainer>(rows, { { 130003, 130003 }, { 130007, 130007 }, { 130010, 130010 }, { 130019, 130019 } });
    F::XappendClassRows<XControlPanelMiniContainer>(rows, { { 130004, 130004 }, { 130008, 130008 }, { 210000, 210005 } });
    F::XappendClassRows<XControlPanelTouchContainer>(rows, { { 130009, 130009 }, { 130013, 130013 } });
    F::XappendClassRows<XControlPanelWebContainer>(rows, { { 130015, 130015 } });
    F::XappendClassRows<XDravikControlPanelContainer>(rows, { { 130020, 130020 } });
    F::XappendClassRows<XExpandableControlPanelContainer>(rows, { { 130021, 130021 } });
    F::XappendClassRows<TevrinPanelContainer>(rows, { { 130023, 130023 } });
    F::XappendClassRows<XControlPanelCANContainer>(rows, { { 130024, 130024 } });
    F::XappendClassRows<XCANControllerContainer>(rows, { { 130025, 130025 } });
    F::XappendClassRows<XControlPanelLuaContainer>(rows, { { 130027, 130027 } });

    F::XaddRows(rows);
}
