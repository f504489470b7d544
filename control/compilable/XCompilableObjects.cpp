/*
 * Fills the object factory with the rows that tie the object IDs of DSP blocks, card modules and a
 * few schematic objects to their classes. The rows of the points and links go in first, through
 * their own function; the others are gathered in one vector and handed over in a single call at
 * the end. Class and family code are chosen separately for each group of IDs, so one class may
 * appear under two families and one family may hold several classes.
 */
#include "compilable/XCompilableObjects.h"

#include "compilable/XAWDSPModuleComponent.h"
#include "compilable/XDSPCompilableComponent.h"
#include "compilable/XDSPIOModuleComponent.h"
#include "compilable/XDSPModuleObjects.h"
#include "compilable/XDSPPhysicalIOCardComponent.h"
#include "compilable/XSchematicContainer.h"

#include "compilable/XCompilableIO.h"
#include "model/XObjectFactory.h"

namespace
{
// The class family codes stored in the rows. They sort modules by role, apart from the C++ class
// that is built.
constexpr int C_processingBlock = 500000;
constexpr int C_ioModule = 500001;
constexpr int C_cardModule = 500002;
constexpr int C_triggerActionCard = 500003;
constexpr int C_feedbackBlock = 500007;
constexpr int C_definitionDrivenBlock = 500008;

} // namespace

void XregisterCompilableObjects()
{
    // The point and link kinds of compilable modules are rows of this layer too.
    XregisterCompilableIOObjects();
    std::vector<XObjectFactoryRow> rows;

    // Each pair is a first and last ID, both included: { 5, 36 } covers 32 IDs, { 39, 39 } just
    // one. Gaps can belong to other classes: 3 and 4 are audio IO modules, 63 and 64 network IO
    // modules. From 65499 to 65531 the groups in this function cover each ID exactly once, so
    // widening a range there runs into a neighbour's.
    XObjectFactory::XappendClassRows<XDSPCompilableComponent>(rows,
        { { 1, 2 },         { 5, 36 },        { 39, 39 },       { 41, 42 },       { 51, 51 },       { 53, 60 },
          { 62, 62 },       { 65, 66 },       { 68, 68 },       { 70, 71 },       { 75, 77 },       { 79, 79 },
          { 86, 87 },       { 89, 89 },       { 92, 97 },       { 99, 100 },      { 103, 105 },     { 107, 114 },
          { 120, 120 },     { 124, 125 },     { 144, 144 },     { 149, 151 },     { 157, 157 },     { 512, 523 },
          { 525, 535 },     { 1001, 1006 },   { 65499, 65504 }, { 65516, 65516 }, { 65518, 65519 }, { 65528, 65531 } },
        C_processingBlock);
    // Two processing blocks stand for cards of the device and count as card modules.
    XObjectFactory::XappendClassRows<XDSPCompilableComponent>(rows, { { 137, 138 } }, C_cardModule);
    // Taken out of the processing ranges, which skip 65517, because it needs a class of its own;
    // the family stays that of a processing block.
    XObjectFactory::XappendClassRows<XDSPActionTriggerCompilableComponent>(rows, { { 65517, 65517 } }, C_processingBlock);
    XObjectFactory::XappendClassRows<XDSPAudioIOModuleComponent>(rows, { { 3, 4 }, { 116, 117 } }, C_ioModule);
    XObjectFactory::XappendClassRows<XDSPNetworkIOModuleComponent>(rows, { { 63, 64 } }, C_ioModule);
    XObjectFactory::XappendClassRows<XDSPLogicIOModuleComponent>(rows, { { 73, 74 }, { 118, 119 }, { 121, 121 } }, C_ioModule);
    XObjectFactory::XappendClassRows<XDSPControlIOModuleComponent>(rows, { { 122, 123 } }, C_ioModule);
    XObjectFactory::XappendClassRows<XAWDSPModuleComponent>(rows, { { 2057, 2057 }, { 2068, 2068 }, { 2155, 2155 } }, C_definitionDrivenBlock);
    XObjectFactory::XappendClassRows<XDSPFeedbackModuleComponent>(rows, { { 64000, 64000 } }, C_feedbackBlock);
    XObjectFactory::XappendClassRows<XDSPRelayPhysicalOutputCardComponent>(rows, { { 65505, 65505 } }, C_cardModule);
    XObjectFactory::XappendClassRows<XDSPSerialPhysicalIOCardComponent>(rows, { { 65506, 65507 } }, C_cardModule);
    XObjectFactory::XappendClassRows<XDSPNetworkControlPhysicalIOCardComponent>(rows, { { 65508, 65509 } }, C_cardModule);
    XObjectFactory::XappendClassRows<XDSPNetworkLogicPhysicalIOCardComponent>(rows, { { 65510, 65511 } }, C_cardModule);
    XObjectFactory::XappendClassRows<XDSPAudioPhysicalIOCardComponent>(rows, { { 65512, 65515 }, { 65526, 65527 } }, C_cardModule);
    // A card class with a family of its own, so a test for C_cardModule alone does not match it.
    XObjectFactory::XappendClassRows<XDSPTriggerActionIOCardComponent>(rows, { { 65520, 65520 } }, C_triggerActionCard);
    XObjectFactory::XappendClassRows<XDSPControlPhysicalIOCardComponent>(rows, { { 65521, 65521 } }, C_cardModule);
    XObjectFactory::XappendClassRows<XDSPLogicPhysicalIOCardComponent>(rows, { { 65522, 65523 } }, C_cardModule);
    XObjectFactory::XappendClassRows<XDSPNetworkPhysicalIOCardComponent>(rows, { { 65524, 65525 } }, C_cardModule);

    // The family code has to be written out here, although the object has none, because the two
    // flags come after it in the argument list.
    rows.push_back(XObjectFactory::XclassRow<XSchematicContainer>(130005, 130005, C_noClassFamilyCode, true, true));
    rows.push_back(XObjectFactory::XclassRow<XModulePreset>(230000, 230000));
    rows.push_back(XObjectFactory::XclassRow<XDSP3rdPartyControlList>(230003, 230003));
    rows.push_back(XObjectFactory::XclassRow<XDSPComponentEditingAttributes>(231002, 231002));

    // Until this call the gathered rows are only in the local vector, so a row appended after it
    // would never reach the factory.
    XObjectFactory::XaddRows(rows);
}
