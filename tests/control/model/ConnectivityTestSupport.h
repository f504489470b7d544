#pragma once
// Blocks with IO points for the tests of points, links and connectivity components: a module
// connectivity component with the element-name tables of control-logic blocks, DSP modules or
// system boxes, written as a "COMPONENT" element so that the test document reads it back; a
// user-defined variant; definitions made from a DEFINITION element for the life of a test; and
// a document fixture with the point and link kinds registered.
#include "ModelTestSupport.h"

#include "compilable/XCompilableIO.h"
#include "definitions/XDSPModuleDefinition.h"
#include "model/XLink.h"
#include "model/XModuleConnectivityComponent.h"
#include "project/XSystemIO.h"

#include <set>

namespace dravik::test
{
constexpr OrvaneObjectID C_testBlockID = 7100101;       // control-logic tables; definition per test
constexpr OrvaneObjectID C_testOtherBlockID = 7100102;  // control-logic tables; a second definition
constexpr OrvaneObjectID C_testUserBlockID = 7100103;   // user-defined points
constexpr OrvaneObjectID C_testSystemBoxID = 7100104;   // system tables
constexpr OrvaneObjectID C_testDSPModuleID = 7100105;   // DSP tables

enum class Tables
{
    control,
    dsp,
    system
};

/** A block as the engine's control-logic blocks, DSP modules and system boxes are, with the
    link-loop walk of the compilable modules (a token marks a block visited in one check). */
template <Tables T, bool UserDefined = false>
class XTestBlock : public XModuleConnectivityComponent
{
public:
    void XobjectInitialize() override
    {
        XModuleConnectivityComponent::XobjectInitialize();
        if (T == Tables::control)
            xsetElementNameTables(XIO::C_CTLAllowedInputIO, XIO::C_CTLAllowedOutputIO, XIO::C_CTLAllowedInputOutputIO, 3);
        else if (T == Tables::dsp)
            xsetElementNameTables(XIO::C_DSPAllowedInputIO, XIO::C_DSPAllowedOutputIO, XIO::C_DSPAllowedInputOutputIO, 9);
        else
            xsetElementNameTables(XIO::C_SystemAllowedInputIO, XIO::C_SystemAllowedOutputIO, XIO::C_SystemAllowedInputOutputIO, 11);
        xsetUserDefinedPoints(UserDefined);
    }

    bool XupdateXML(juce::FileOutputStream* stream, bool a, bool b, bool c) override
    {
        return XXMLUtility::XappendText(stream, "\n<COMPONENT") && XModuleConnectivityComponent::XupdateXML(stream, a, b, c)
               && XXMLUtility::XappendText(stream, "\n</COMPONENT>");
    }

    bool XcheckLinkLoop(XComponent* start, bool flag, unsigned int token) override
    {
        return xcheckLinkLoopThroughOutputs(start, flag, token, m_token);
    }

private:
    unsigned int m_token = 0;
};

using XTestControlBlock = XTestBlock<Tables::control>;
using XTestUserBlock = XTestBlock<Tables::control, true>;
using XTestSystemBox = XTestBlock<Tables::system>;
using XTestDSPModule = XTestBlock<Tables::dsp>;

/** A connectivity definition of the control-block library for the life of the object, read
    from the attributes of its IO element (G_1_T_17_IN="2" ...). */
class ScopedBlockDefinition
{
public:
    ScopedBlockDefinition(OrvaneObjectID id, const std::string& ioAttributes, const std::string& definitionAttributes = "")
        : library(XDefinitionLibraryManager::XgetInstance()->XgetLibrary(OrvaneDefintionLibraryType_ControlBlock)), id(id)
    {
        const auto element = parsed("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"TEST" + std::to_string(id)
                                    + "\" DESC=\"Test block\" " + definitionAttributes + "><IO " + ioAttributes + "/></DEFINITION>");
        auto definition = std::make_unique<XDSPModuleDefinition>();
        EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(id));
        EXPECT_TRUE(library->XreplaceDefinition(static_cast<unsigned int>(id), definition.release()));
    }
    ~ScopedBlockDefinition() { library->XremoveDefinition(static_cast<unsigned int>(id)); }
    ScopedBlockDefinition(const ScopedBlockDefinition&) = delete;
    ScopedBlockDefinition& operator=(const ScopedBlockDefinition&) = delete;

private:
    XObjectDefinitionLibrary* library;
    OrvaneObjectID id;
};

/** The test blocks registered for the life of the object. */
class ScopedBlockRows
{
public:
    ScopedBlockRows()
        : rows { XObjectFactory::XclassRow<XTestControlBlock>(C_testBlockID, C_testOtherBlockID),
                 XObjectFactory::XclassRow<XTestUserBlock>(C_testUserBlockID, C_testUserBlockID),
                 XObjectFactory::XclassRow<XTestSystemBox>(C_testSystemBoxID, C_testSystemBoxID),
                 XObjectFactory::XclassRow<XTestDSPModule>(C_testDSPModuleID, C_testDSPModuleID) }
    {
        XregisterCompilableIOObjects();
        XregisterSystemIOObjects();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~ScopedBlockRows() { XObjectFactory::XremoveRows(rows); }
    ScopedBlockRows(const ScopedBlockRows&) = delete;
    ScopedBlockRows& operator=(const ScopedBlockRows&) = delete;

private:
    std::vector<XObjectFactoryRow> rows;
};

/** A point element of a block as the writer writes it. */
inline std::string pointElement(const std::string& name, int defID, const std::string& attributes = "",
                                const std::string& children = "")
{
    return "\n<" + name + " DEF_ID=\"" + std::to_string(defID) + "\"" + attributes + ">" + children + "</" + name + ">";
}

/** A link element of a point as the writer writes it. */
inline std::string linkElement(const std::string& name, int defID, int sourceID, int sourceIndex, int destID, int destIndex)
{
    std::string text = "\n<" + name + " DEF_ID=\"" + std::to_string(defID) + "\"";
    const std::pair<const char*, int> values[] = { { "SRCID", sourceID }, { "DSTID", destID }, { "SRCIDX", sourceIndex }, { "DSTIDX", destIndex } };
    for (const auto& value : values)
        if (value.second != 0)
            text += std::string(" ") + value.first + "=\"" + std::to_string(value.second) + "\"";
    return text + ">\n</" + name + ">";
}

/** A block element of the test document. */
inline std::string blockElement(int defID, int componentID, const std::string& attributes, const std::string& points)
{
    return "\n<COMPONENT DEF_ID=\"" + std::to_string(defID) + "\" COMP_ID=\"" + std::to_string(componentID) + "\""
           + attributes + ">" + points + "\n</COMPONENT>";
}

inline std::string documentElement(const std::string& blocks)
{
    return "<DOCUMENT DEF_ID=\"" + std::to_string(C_testNamedDocumentID) + "\">" + blocks + "\n</DOCUMENT>";
}

/** An undoable test document with the point kinds and the test blocks registered. */
class ConnectivityTest : public ModelTest
{
protected:
    /** A block of the document, added with the ID given (0: the next free one). */
    template <class Block = XTestControlBlock>
    Block* addBlock(OrvaneObjectID id = C_testBlockID, unsigned short componentID = 0)
    {
        auto* block = make<Block>(id, document.get()).release();
        EXPECT_NE(block, nullptr);
        block->XsetComponentID(componentID);
        document->XaddChild(block);
        return block;
    }

    template <class Block = XTestControlBlock>
    Block* block(unsigned short componentID) const
    {
        return dynamic_cast<Block*>(document->XgetChildComponent(componentID));
    }

    XLink* connect(XConnectivityComponent* from, int output, XConnectivityComponent* to, int input)
    {
        XIO* point = from->XgetOutputPoint(output);
        if (point == nullptr)
            return nullptr;
        return dynamic_cast<XLink*>(point->XcreateNewOutputLink(from->XgetComponentID(), output, to->XgetComponentID(), input));
    }

    /** Reads the text into a new document, which replaces the one held. */
    bool load(const std::string& text)
    {
        document = make<XTestDocument>(C_testNamedDocumentID);
        const auto element = parsed(text);
        return element != nullptr && document->XloadXML(element.get());
    }

    std::string save()
    {
        return writtenBy([this](juce::FileOutputStream* stream) { return document->XupdateXML(stream, true, false, false); }).text;
    }

    ScopedBlockRows blockRows;
    ScopedBlockDefinition logicBlock { C_testBlockID, "G_1_T_17_IN=\"1\" G_2_T_17_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"" };
    std::unique_ptr<XTestDocument> document = make<XTestDocument>(C_testNamedDocumentID);
};
} // namespace dravik::test
