#pragma once
// A DSP schematic made by the factory with a platform to account against, and a plain DSP
// block that the schematic file reads back.
#include "../model/ModelTestSupport.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPModuleComponent.h"
#include "compilable/XSchematicContainer.h"
#include "setting/XSystemSetting.h"

#include <memory>
#include <string>

namespace dravik::test
{
constexpr OrvaneObjectID C_testSchematicBlockID = 7100301;

/** A DSP block without a definition. */
class XTestSchematicBlock : public XDSPCompilableComponent
{
};

class SchematicTest : public ModelTest
{
protected:
    SchematicTest()
    {
        XregisterCompilableObjects();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~SchematicTest() override { XObjectFactory::XremoveRows(rows); }

    /** A schematic of the platform with 1000 MIPS per core and no memory figures. */
    static std::unique_ptr<XSchematicContainer> makeSchematic(OrvaneDSPType type, unsigned int cores)
    {
        auto schematic = make<XSchematicContainer>(130005);
        if (schematic == nullptr)
            return nullptr;
        schematic->XsetDSPDeviceType(type, cores);
        schematic->XsetDeviceResource(1000, {}, 0, 0, {});
        return schematic;
    }

    /** A block element as the schematic file holds it. */
    static std::string block(int componentID, const std::string& name)
    {
        return "\n<COMPONENT DEF_ID=\"" + std::to_string(C_testSchematicBlockID) + "\""
               + (componentID != 0 ? " COMP_ID=\"" + std::to_string(componentID) + "\"" : std::string()) + " NAME=\"" + name
               + "\">\n</COMPONENT>";
    }

    /** A block added to the schematic as the editor adds one. */
    static XTestSchematicBlock* addBlock(XSchematicContainer& schematic, const juce::String& name)
    {
        auto* made = XBaseObject::XcreateObject(C_testSchematicBlockID, dynamic_cast<XBaseObject*>(&schematic), nullptr);
        auto* module = dynamic_cast<XTestSchematicBlock*>(made);
        if (module == nullptr)
        {
            delete made;
            return nullptr;
        }
        module->XsetName(name);
        schematic.XaddChild(module);
        return module;
    }

    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XTestSchematicBlock>(C_testSchematicBlockID, C_testSchematicBlockID) };
};
} // namespace dravik::test
