#pragma once
// The elements a user places on control panels: controls bound to parameters of devices
// (dials, meters, buttons, LEDs, graphs, preset buttons, text boxes, the small and CAN panel
// controls and the wall controller's control) and drawing elements (labels, shapes, images,
// a web browser, page and logout buttons). All can be dragged onto a panel and multiplied by
// an expandable panel.
#include "model/XDragableComponent.h"

class XControlBaseComponent : public XDragableComponent
{
public:
    XControlBaseComponent() = default;
    ~XControlBaseComponent() override = default;
};

class XControlDialComponent : public XControlBaseComponent {};
class XControlMeterComponent : public XControlBaseComponent {};
class XControlButtonComponent : public XControlBaseComponent {};
class XControlLedComponent : public XControlBaseComponent {};
class XControlGraphComponent : public XControlBaseComponent {};
class XControlPresetButtonComponent : public XControlBaseComponent {};
class XControlPresetUpdateComponent : public XControlBaseComponent {};
class XControlMiniButtonComponent : public XControlBaseComponent {};
class XControlMiniDialComponent : public XControlBaseComponent {};
class XControlTevrinControlComponent : public XControlBaseComponent {};
class XControlCANButtonComponent : public XControlBaseComponent {};
class XControlCANDialComponent : public XControlBaseComponent {};
class XControlTextBoxComponent : public XControlBaseComponent {};
class XControlCTLTextBoxComponent : public XControlBaseComponent {};
class XControlCTLTextEditorComponent : public XControlBaseComponent {};

class XDrawingComponent : public XDragableComponent
{
public:
    XDrawingComponent() = default;
    ~XDrawingComponent() override = default;
};

class XDrawingLabelComponent : public XDrawingComponent {};
class XDrawingRectangleComponent : public XDrawingComponent {};
class XDrawingImageComponent : public XDrawingComponent {};
class XDrawingLineComponent : public XDrawingComponent {};
class XDrawingEllipseComponent : public XDrawingComponent {};
class XDrawingWebBrowserComponent : public XDrawingComponent {};
class XDrawingPageButtonComponent : public XDrawingComponent {};
class XDrawingPageLogoutButtonComponent : public XDrawingComponent {};
class XDrawingPanelLogoutButtonComponent : public XDrawingComponent {};
