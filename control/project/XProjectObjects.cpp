#include "project/XProjectObjects.h"

#include "project/XProjectContainer.h"
#include "project/XProjectThirdPartyControlContainer.h"
#include "project/XProjectWebServerContainer.h"
#include "project/XSystemComponent.h"

#include "panels/XPanelObjects.h"

#include "elements/XDrawingImageComponent.h"
#include "elements/XDrawingShapes.h"
#include "elements/XElementObjects.h"

#include "design/XDesignObjects.h"

#include "modules/XModuleObjects.h"

#include "registry/XRegistryObjects.h"

#include "proxies/XProxyObjects.h"

#include "compilable/XCompilableObjects.h"

#include "model/XObjectFactory.h"
#include "project/XSystemIO.h"

void XregisterProjectObjects()
{
    // The point and link kinds of the system diagram are rows of this layer too.
    XregisterSystemIOObjects();
    XregisterProjectSiteFiles();
    constexpr bool names = true;
    constexpr bool ids = true;
    std::vector<XObjectFactoryRow> rows;
    using F = XObjectFactory;

    F::XappendClassRows<XProjectPresetContainer>(rows, { { 78100, 78100 } });
    F::XappendClassRows<XProjectPreset>(rows, { { 78101, 78101 } });
    F::XappendClassRows<XProjectScheduleContainer>(rows, { { 78102, 78102 }, { 130017, 130017 } }, C_noClassFamilyCode, names);
    F::XappendClassRows<XProjectScheduleComponent>(rows, { { 78103, 78103 }, { 114001, 114001 } });
    F::XappendClassRows<XProjectThirdPartyControlContainer>(rows, { { 78104, 78104 }, { 130016, 130016 } },
                                                            C_noClassFamilyCode, names);
    F::XappendClassRows<XProjectThirdPartyControlComponent>(rows, { { 78105, 78105 }, { 114000, 114000 } });
    F::XappendClassRows<XProjectContainer>(rows, { { 130001, 130001 } }, C_noClassFamilyCode, names, ids);
    F::XappendClassRows<XProjectWebServerContainer>(rows, { { 130014, 130014 } }, C_noClassFamilyCode, names);

    F::XappendClassRows<XSystemComponent>(rows,
                                          { { 65532, 65534 }, { 66000, 66000 }, { 70000, 70009 }, { 70012, 70014 },
                                            { 70018, 70020 }, { 75000, 75014 }, { 76000, 76029 }, { 77000, 77004 },
                                            { 78000, 78000 } },
                                          501000);
    F::XappendClassRows<XDrawingLabelComponent>(rows, { { 70010, 70010 } }, 501304);
    F::XappendClassRows<XDrawingRectangleComponent>(rows, { { 70011, 70011 } }, 501311);
    F::XappendClassRows<XDrawingImageComponent>(rows, { { 70015, 70015 } }, 501305);
    F::XappendClassRows<XDrawingLineComponent>(rows, { { 70016, 70016 } }, 501314);
    F::XappendClassRows<XDrawingEllipseComponent>(rows, { { 70017, 70017 } }, 501315);

    F::XaddRows(rows);
}

void XregisterEngineObjects()
{
    XregisterModelObjects();
    XregisterCompilableObjects();
    XregisterProxyObjects();
    XregisterRegistryObjects();
    XregisterModuleObjects();
    XregisterDesignObjects();
    XregisterElementObjects();
    XregisterProjectObjects();
    XregisterPanelObjects();
}
