#pragma once
// The control-logic blocks of the engine's control schematic. Every block reads its points by
// the control-logic element-name tables ("CL_", "CN_", "CB_" points). Each block kind is a
// class of its own, made from one template by its object ID, so that code can tell the kinds
// apart by class; the IO modules, which connect the logic to devices, share a base.
#include "compilable/XCompilableComponent.h"

/** A module that the control schematic's compile sequences. */
class XCTLCompilableComponent : public XCompilableComponent
{
public:
    XCTLCompilableComponent() = default;
    ~XCTLCompilableComponent() override = default;
};

class XCTLModuleComponent : public XCTLCompilableComponent
{
public:
    XCTLModuleComponent() = default;
    ~XCTLModuleComponent() override = default;

    /** The compilable initialisation, then the control-logic element-name tables (length 3). */
    void XobjectInitialize() override;
};

/** The blocks that exchange values with a device (logic, numeric and binary IO). */
class XCTLIOModuleComponent : public XCTLModuleComponent
{
public:
    XCTLIOModuleComponent() = default;
    ~XCTLIOModuleComponent() override = default;
};

/** The block kind of one object ID. */
template <OrvaneObjectID ID, class Base = XCTLModuleComponent>
class XCTLBlockComponent : public Base
{
public:
    static constexpr OrvaneObjectID C_objectID = ID;
};

// IO modules and device blocks.
using XCTLLogicIOModuleComponent = XCTLBlockComponent<800000, XCTLIOModuleComponent>;
using XCTLNumericIOModuleComponent = XCTLBlockComponent<800001, XCTLIOModuleComponent>;
using XCTLBTCPIN_CComponent = XCTLBlockComponent<800002>;
using XCTLBUDPIN_CComponent = XCTLBlockComponent<800003>;
using XCTLBTCPOUTCComponent = XCTLBlockComponent<800004>;
using XCTLBUDPOUTCComponent = XCTLBlockComponent<800005>;
using XCTLBinaryIOModuleComponent = XCTLBlockComponent<800006, XCTLIOModuleComponent>;
using XCTLBUDPIO_CComponent = XCTLBlockComponent<800007>;
// Logic.
using XCTLAND____CComponent = XCTLBlockComponent<800100>;
using XCTLOR_____CComponent = XCTLBlockComponent<800101>;
using XCTLNOT____CComponent = XCTLBlockComponent<800102>;
using XCTLXOR____CComponent = XCTLBlockComponent<800103>;
using XCTLLDELAY_CComponent = XCTLBlockComponent<800104>;
using XCTLLTIMER_CComponent = XCTLBlockComponent<800105>;
using XCTLLTRIG__CComponent = XCTLBlockComponent<800106>;
using XCTLLFLICK_CComponent = XCTLBlockComponent<800107>;
using XCTLLFLIPF_CComponent = XCTLBlockComponent<800108>;
// Numeric.
using XCTLNCONST_CComponent = XCTLBlockComponent<800300>;
using XCTLNRCONV_CComponent = XCTLBlockComponent<800301>;
using XCTLNIF____CComponent = XCTLBlockComponent<800302>;
using XCTLNDELAY_CComponent = XCTLBlockComponent<800303>;
using XCTLNADD___CComponent = XCTLBlockComponent<800304>;
using XCTLNSUB___CComponent = XCTLBlockComponent<800305>;
using XCTLNMULT__CComponent = XCTLBlockComponent<800306>;
using XCTLNDIV___CComponent = XCTLBlockComponent<800307>;
using XCTLNINC___CComponent = XCTLBlockComponent<800309>;
using XCTLNBUFFERCComponent = XCTLBlockComponent<800311>;
using XCTLNINSEL_CComponent = XCTLBlockComponent<800312>;
using XCTLNOUTSELCComponent = XCTLBlockComponent<800313>;
using XCTLNQUEUE_CComponent = XCTLBlockComponent<800314>;
// Byte streams.
using XCTLBCONST_CComponent = XCTLBlockComponent<800400>;
using XCTLBEXTRA_CComponent = XCTLBlockComponent<800401>;
using XCTLBCOMB__CComponent = XCTLBlockComponent<800402>;
using XCTLBIF____CComponent = XCTLBlockComponent<800403>;
using XCTLBDELAY_CComponent = XCTLBlockComponent<800404>;
using XCTLBBUFFERCComponent = XCTLBlockComponent<800405>;
using XCTLBINSEL_CComponent = XCTLBlockComponent<800406>;
using XCTLBOUTSELCComponent = XCTLBlockComponent<800407>;
using XCTLBEXVAR_CComponent = XCTLBlockComponent<800408>;
using XCTLBQUEUE_CComponent = XCTLBlockComponent<800409>;
// Conversions.
using XCTLLTON___CComponent = XCTLBlockComponent<800501>;
using XCTLLTOB___CComponent = XCTLBlockComponent<800502>;
using XCTLNTOL___CComponent = XCTLBlockComponent<800503>;
using XCTLNTOB___CComponent = XCTLBlockComponent<800504>;
using XCTLNTOBS__CComponent = XCTLBlockComponent<800505>;
using XCTLBTOL___CComponent = XCTLBlockComponent<800506>;
using XCTLBTON___CComponent = XCTLBlockComponent<800507>;
using XCTLBSTON__CComponent = XCTLBlockComponent<800508>;
// Feedback and stores.
using XCTLLFB____CComponent = XCTLBlockComponent<800600>;
using XCTLNFB____CComponent = XCTLBlockComponent<800601>;
using XCTLBFB____CComponent = XCTLBlockComponent<800602>;
using XCTLLSTORE_CComponent = XCTLBlockComponent<800603>;
using XCTLNSTORE_CComponent = XCTLBlockComponent<800604>;
using XCTLBSTORE_CComponent = XCTLBlockComponent<800605>;
// User interface and user-defined (Lua) blocks.
using XCTLUIBTN__CComponent = XCTLBlockComponent<800700>;
using XCTLUISLID_CComponent = XCTLBlockComponent<800701>;
using XCTLUIMBTN_CComponent = XCTLBlockComponent<800702>;
using XCTLUIRBTN_CComponent = XCTLBlockComponent<800703>;
using XCTLULUA___CComponent = XCTLBlockComponent<800800>;
