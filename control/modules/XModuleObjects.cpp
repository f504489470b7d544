#include "modules/XModuleObjects.h"

#include "modules/XCTLByteStreamBlocks.h"
#include "modules/XCTLConverterBlocks.h"
#include "modules/XCTLFeedbackBlocks.h"
#include "modules/XCTLIOModules.h"
#include "modules/XCTLPanelBlocks.h"
#include "modules/XCTLLogicBlocks.h"
#include "modules/XCTLLuaScriptBlock.h"
#include "modules/XCTLModuleComponent.h"
#include "modules/XCTLNetworkBlocks.h"
#include "modules/XCTLNumericBlocks.h"
#include "modules/XCTLNumericFlowBlocks.h"
#include "modules/XControlSchematicContainer.h"
#include "lua/XLuaDriverContainer.h"

#include "model/XObjectFactory.h"

namespace
{
constexpr int C_block = 500004;
constexpr int C_ioModule = 500005;
constexpr int C_feedbackBlock = 500006;

template <class... Blocks>
void addBlocks(std::vector<XObjectFactoryRow>& rows, int family)
{
    (rows.push_back(XObjectFactory::XclassRow<Blocks>(Blocks::C_objectID, Blocks::C_objectID, family)), ...);
}
} // namespace

void XregisterModuleObjects()
{
    std::vector<XObjectFactoryRow> rows;

    addBlocks<XCTLLogicIOModuleComponent, XCTLNumericIOModuleComponent, XCTLBinaryIOModuleComponent>(rows, C_ioModule);
    addBlocks<XCTLLFB____CComponent, XCTLNFB____CComponent, XCTLBFB____CComponent>(rows, C_feedbackBlock);
    addBlocks<XCTLBTCPIN_CComponent, XCTLBUDPIN_CComponent, XCTLBTCPOUTCComponent, XCTLBUDPOUTCComponent, XCTLBUDPIO_CComponent,
              XCTLAND____CComponent, XCTLOR_____CComponent, XCTLNOT____CComponent, XCTLXOR____CComponent,
              XCTLLDELAY_CComponent, XCTLLTIMER_CComponent, XCTLLTRIG__CComponent, XCTLLFLICK_CComponent,
              XCTLLFLIPF_CComponent, XCTLNCONST_CComponent, XCTLNRCONV_CComponent, XCTLNIF____CComponent,
              XCTLNDELAY_CComponent, XCTLNADD___CComponent, XCTLNSUB___CComponent, XCTLNMULT__CComponent,
              XCTLNDIV___CComponent, XCTLNINC___CComponent, XCTLNBUFFERCComponent, XCTLNINSEL_CComponent,
              XCTLNOUTSELCComponent, XCTLNQUEUE_CComponent, XCTLBCONST_CComponent, XCTLBEXTRA_CComponent,
              XCTLBCOMB__CComponent, XCTLBIF____CComponent, XCTLBDELAY_CComponent, XCTLBBUFFERCComponent,
              XCTLBINSEL_CComponent, XCTLBOUTSELCComponent, XCTLBEXVAR_CComponent, XCTLBQUEUE_CComponent,
              XCTLLTON___CComponent, XCTLLTOB___CComponent, XCTLNTOL___CComponent, XCTLNTOB___CComponent,
              XCTLNTOBS__CComponent, XCTLBTOL___CComponent, XCTLBTON___CComponent, XCTLBSTON__CComponent,
              XCTLLSTORE_CComponent, XCTLNSTORE_CComponent, XCTLBSTORE_CComponent, XCTLUIBTN__CComponent,
              XCTLUISLID_CComponent, XCTLUIMBTN_CComponent, XCTLUIRBTN_CComponent, XCTLULUA___CComponent>(rows, C_block);

    rows.push_back(XObjectFactory::XclassRow<XLuaDriverContainer>(130026, 130026));
    // The engine's own document: no checker, block names are not made unique.
    rows.push_back(XObjectFactory::XclassRow<XControlSchematicContainer>(130022, 130022));

    XObjectFactory::XaddRows(rows);
}
