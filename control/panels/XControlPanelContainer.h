#pragma once
// The control panel documents, one class per kind of panel: PC, small, touch, web, CAN and
// Lua panels, the own family's control panel, the expandable panel that multiplies its
// elements per channel, the wall controller's panel and the CAN controller. The factory gives
// them no checker. What each reads, writes and shows comes with the panels themselves; the Lua
// panel, a page of a Lua driver document, lies with the Lua drivers, whose document reads and
// writes it.
#include "lua/XControlPanelLuaContainer.h"
#include "model/XNamedContainer.h"

class XControlPanelPCContainer : public XNamedContainer {};
class XControlPanelMiniContainer : public XNamedContainer {};
class XControlPanelTouchContainer : public XNamedContainer {};
class XControlPanelWebContainer : public XNamedContainer {};
class XControlPanelCANContainer : public XNamedContainer {};
class XDravikControlPanelContainer : public XNamedContainer {};
class XExpandableControlPanelContainer : public XNamedContainer {};
class TevrinPanelContainer : public XNamedContainer {};
class XCANControllerContainer : public XNamedContainer {};
