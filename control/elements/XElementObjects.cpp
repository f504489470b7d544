/*
 * Ties the numeric codes of panel and drawing elements to the C++ classes that stand for them. The
 * single function collects rows in a local vector, class by class, and then hands the whole vector
 * to the object factory. Each class brings one or more code ranges and one family code.
 */
#include "elements/XElementObjects.h"

#include "elements/XControlBaseComponent.h"
#include "elements/XControlButtonComponent.h"
#include "elements/XDrawingImageComponent.h"
#include "elements/XDrawingPageButtonComponent.h"
#include "elements/XDrawingShapes.h"
#include "elements/XControlCANControlComponent.h"
#include "elements/XControlDialComponent.h"
#include "elements/XControlGraphComponent.h"
#include "elements/XControlLedComponent.h"
#include "elements/XControlMeterComponent.h"
#include "elements/XControlMiniControlComponent.h"
#include "elements/XControlPresetButtonComponent.h"
#include "elements/XControlTevrinControlComponent.h"
#include "elements/XControlTextBoxComponent.h"

#include "model/XObjectFactory.h"

// Each pair is the first and last code of a range, both included, and a single code is written
// twice. Code 112001 thus falls in the dial's range 112000 to 112002, while 112003 already belongs
// to the meter. No code appears under two classes here, and a new range has to keep it that way.
void XregisterElementObjects()
{
    std::vector<XObjectFactoryRow> rows;
    using F = XObjectFactory;

    F::XappendClassRows<XControlDialComponent>(rows,
                                               { { 112000, 112002 }, { 112009, 112009 }, { 112011, 112011 }, { 112013, 112014 },
                                                 { 112021, 112021 }, { 115001, 115001 }, { 116001, 116001 } },
                                               501301);
    F::XappendClassRows<XControlMeterComponent>(rows,
                                                { { 112003, 112004 }, { 112007, 112008 }, { 113002, 113002 }, { 115002, 115002 },
                                                  { 116002, 116002 } },
                                                501302);
    F::XappendClassRows<XControlButtonComponent>(rows, { { 112005, 112005 }, { 112017, 112020 }, { 115000, 115000 }, { 116000, 116000 } },
                                                 501303);
    F::XappendClassRows<XControlLedComponent>(rows, { { 112006, 112006 }, { 115003, 115003 }, { 116003, 116003 } }, 501306);
    // Family codes do not follow the order of the element codes: 112010 has 501309 but 112012 has
    // 501308. Take a new one from outside the used span 501301 to 501324, not from the
    // neighbouring row.
    F::XappendClassRows<XControlGraphComponent>(rows, { { 112010, 112010 } }, 501309);
    F::XappendClassRows<XControlPresetButtonComponent>(rows, { { 112012, 112012 } }, 501308);
    F::XappendClassRows<XControlPresetUpdateComponent>(rows, { { 112015, 112015 } }, 501310);
    F::XappendClassRows<XDrawingPageButtonComponent>(rows, { { 112016, 112016 } }, 501307);
    // The two logout buttons derive from the page button but have rows of their own, because the
    // class named here decides which property list the element shows.
    F::XappendClassRows<XDrawingPageLogoutButtonComponent>(rows, { { 112022, 112022 } }, 501323);
    F::XappendClassRows<XDrawingPanelLogoutButtonComponent>(rows, { { 112023, 112023 } }, 501324);
    F::XappendClassRows<XDrawingLabelComponent>(rows, { { 112100, 112100 } }, 501304);
    F::XappendClassRows<XDrawingImageComponent>(rows, { { 112101, 112101 } }, 501305);
    F::XappendClassRows<XDrawingRectangleComponent>(rows, { { 112102, 112102 } }, 501311);
    F::XappendClassRows<XDrawingLineComponent>(rows, { { 112103, 112103 } }, 501314);
    F::XappendClassRows<XDrawingEllipseComponent>(rows, { { 112104, 112104 } }, 501315);
    F::XappendClassRows<XDrawingWebBrowserComponent>(rows, { { 112105, 112105 } }, 501316);
    F::XappendClassRows<XControlMiniButtonComponent>(rows, { { 113000, 113000 } }, 501312);
    F::XappendClassRows<XControlMiniDialComponent>(rows, { { 113001, 113001 } }, 501313);
    F::XappendClassRows<XControlTevrinControlComponent>(rows, { { 113003, 113003 } }, 501319);
    F::XappendClassRows<XControlCANButtonComponent>(rows, { { 113004, 113004 } }, 501320);
    F::XappendClassRows<XControlCANDialComponent>(rows, { { 113005, 113005 } }, 501321);
    F::XappendClassRows<XControlTextBoxComponent>(rows, { { 116004, 116004 } }, 501317);
    F::XappendClassRows<XControlCTLTextBoxComponent>(rows, { { 116005, 116005 } }, 501318);
    F::XappendClassRows<XControlCTLTextEditorComponent>(rows, { { 116006, 116006 } }, 501322);

    // Rows must be appended before this call; the vector is local, so one added afterwards would
    // be lost on return.
    F::XaddRows(rows);
}
