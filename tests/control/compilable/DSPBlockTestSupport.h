#pragma once
// A document fixture with the DSP fixture library loaded and the compilable classes registered,
// and blocks of the library's definitions made in it.
#include "../model/ConnectivityTestSupport.h"
#include "DSPFixtureLibrary.h"

#include "compilable/XCompilableIO.h"
#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPCompilableComponent.h"
#include "compilable/XDSPModuleObjects.h"
#include "identity/XIOBufferID.h"
#include "image/XDSPOrvaneNetlist.h"

#include <vector>

namespace dravik::test
{
// Object IDs of the fixture library's DSP blocks.
constexpr OrvaneObjectID C_sourceBlock = 1;
constexpr OrvaneObjectID C_gainBlock = 5;
constexpr OrvaneObjectID C_logicBlock = 6;
constexpr OrvaneObjectID C_mixedBlock = 7;
constexpr OrvaneObjectID C_sinkBlock = 8;
constexpr OrvaneObjectID C_hardCodedMIPSBlock = 11;
constexpr OrvaneObjectID C_channelsWithoutPointsBlock = 12;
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

    /** The 16-bit words of a core's section of a netlist from its first module record on. */
    static std::vector<unsigned> netlistWords(XDSPOrvaneNetlist& netlist, unsigned int core, unsigned int sectionSize = 8192)
    {
        unsigned int size = 0;
        const unsigned char* buffer = netlist.XgetEntireNetlistBuffer(size);
        std::vector<unsigned> result;
        for (unsigned int at = core * sectionSize + 24; at < core * sectionSize + netlist.XgetNetlistPos(core); at += 2)
            result.push_back(static_cast<unsigned>(buffer[at] << 8 | buffer[at + 1]));
        return result;
    }

    /** The shared allocators of one compile and the counts of its initialisation. */
    struct DSPCompile
    {
        XUniqueDravikAudioIOBufferID audio { 0 };
        XUniqueDravikLogicIOBufferID logic { 0 };
        XCompilableComponent::XCompileEnvironment environment { &audio, &logic };
        unsigned short modules = 0;
        unsigned short pins = 0;

        /** The compile initialisation of every block; false at the first that fails. */
        bool initialise(const std::vector<XDSPCompilableComponent*>& blocks)
        {
            for (auto* block : blocks)
                if (! block->XcompileInitialization(modules, pins))
                    return false;
            return true;
        }

        /** Places the blocks in the processing order hop by hop, as the schematic does; the
            blocks in the order they were placed. */
        std::vector<XDSPCompilableComponent*> sequence(const std::vector<XDSPCompilableComponent*>& blocks, int hops)
        {
            for (int hop = 1; hop <= hops; ++hop)
                for (auto* block : blocks)
                    block->XfillInSequenceArray(hop, placed, sequenced, highestAudio, highestLogic);
            return std::vector<XDSPCompilableComponent*>(placed.begin(), placed.end());
        }

        juce::Array<XDSPCompilableComponent*> placed;
        int sequenced = 0;
        unsigned short highestAudio = 0;
        unsigned short highestLogic = 0;
    };

    ScopedDSPFixtureLibrary dspLibrary;
};
} // namespace dravik::test
