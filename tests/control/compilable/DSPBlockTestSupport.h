#pragma once
// A document fixture with the DSP fixture library loaded and the compilable classes registered,
// and blocks of the library's definitions made in it.
#include "../model/ConnectivityTestSupport.h"
#include "DSPFixtureLibrary.h"

#include "compilable/XCompilableIO.h"
#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPCompilableComponent.h"
#include "compilable/XDSPModuleObjects.h"

namespace dravik::test
{
// Object IDs of the fixture library's DSP blocks.
constexpr OrvaneObjectID C_sourceBlock = 1;
constexpr OrvaneObjectID C_gainBlock = 5;
constexpr OrvaneObjectID C_logicBlock = 6;
constexpr OrvaneObjectID C_mixedBlock = 7;
constexpr OrvaneObjectID C_sinkBlock = 8;
constexpr OrvaneObjectID C_firBlock = 65;
constexpr OrvaneObjectID C_coefficientFirBlock = 66;
constexpr OrvaneObjectID C_noBandsBlock = 124;
constexpr OrvaneObjectID C_roomCombinerBlock = 125;
constexpr OrvaneObjectID C_feedbackBlock = 64000;
constexpr OrvaneObjectID C_actionTriggerBlock = 65517;

class DSPBlockTest : public ConnectivityTest
{
protected:
    DSPBlockTest() { XregisterCompilableObjects(); }

    /** A block of the document with the groups and DSP type given. */
    template <class Block = XDSPCompilableComponent>
    Block* dspBlock(OrvaneObjectID id, int inGroups, int outGroups, OrvaneDSPType type = OrvaneDSPType_Dravik,
                    unsigned short componentID = 0)
    {
        auto* block = addBlock<Block>(id, componentID);
        if (block == nullptr)
            return nullptr;
        block->XsetDSPDeviceType(type);
        EXPECT_TRUE(block->XsetNumberOfInGroup(inGroups));
        EXPECT_TRUE(block->XsetNumberOfOutGroup(outGroups));
        return block;
    }

    static XCompilableIO* in(XConnectivityComponent* block, int index)
    {
        return dynamic_cast<XCompilableIO*>(block->XgetInputPoint(index));
    }
    static XCompilableIO* out(XConnectivityComponent* block, int index)
    {
        return dynamic_cast<XCompilableIO*>(block->XgetOutputPoint(index));
    }

    ScopedDSPFixtureLibrary dspLibrary;
};
} // namespace dravik::test
