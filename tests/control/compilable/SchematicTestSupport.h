#pragma once
// A DSP schematic made by the factory with a platform to account against, and a plain DSP
// block that the schematic file reads back.
#include "../model/ModelTestSupport.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPModuleComponent.h"
#include "compilable/XSchematicContainer.h"
#include "setting/XSystemSetting.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace dravik::test
{
constexpr OrvaneObjectID C_testSchematicBlockID = 7100301;

/** A DSP block without a definition. */
class XTestSchematicBlock : public XDSPCompilableComponent
{
};

/** A buffer of the given size that starts with the text and holds zero bytes after it, mapped
    from anonymous memory: pages that are never written take no memory, so a buffer beyond the
    schematic's 64 MiB limit costs only the text. */
class ZeroFilledBuffer
{
public:
    ZeroFilledBuffer(const std::string& text, size_t size)
        : length(size)
    {
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(mapped, MAP_FAILED);
        if (mapped == MAP_FAILED)
            return;
        bytes = static_cast<unsigned char*>(mapped);
        std::memcpy(bytes, text.data(), std::min(text.size(), size));
    }
    ~ZeroFilledBuffer()
    {
        if (bytes != nullptr)
            ::munmap(bytes, length);
    }
    ZeroFilledBuffer(const ZeroFilledBuffer&) = delete;
    ZeroFilledBuffer& operator=(const ZeroFilledBuffer&) = delete;

    unsigned char* data() const { return bytes; }
    unsigned int size() const { return static_cast<unsigned int>(length); }

private:
    unsigned char* bytes = nullptr;
    size_t length;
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
