// The factory builds each leaf element for its object IDs, with its family code, in place of
// the plain stand-ins it built before.
#include "ElementTestSupport.h"

#include "elements/XControlCANControlComponent.h"
#include "elements/XControlDialComponent.h"
#include "elements/XControlGraphComponent.h"
#include "elements/XControlLedComponent.h"
#include "elements/XControlMeterComponent.h"
#include "elements/XControlMiniControlComponent.h"
#include "elements/XControlPresetButtonComponent.h"
#include "elements/XControlTevrinControlComponent.h"
#include "elements/XControlTextBoxComponent.h"

#include <typeindex>

using namespace dravik::test;

namespace
{
// The fixture adds nothing to LogCaptureTest; deriving from it gives the tests here a suite name
// of their own.
class ElementFactoryTest : public LogCaptureTest
{
};

TEST_F(ElementFactoryTest, EachLeafIDBuildsItsClass)
{
    // Registration comes first because the loop below asks XcreateObject for these IDs.
    XregisterElementObjects();
    const struct
    {
        // Several IDs may share one class and family, so a row holds a list: 112000 and 116001
        // both have to build an XControlDialComponent with family 501301.
        std::vector<OrvaneObjectID> ids;
        // std::type_info cannot be copied, so the row keeps it wrapped in a std::type_index, which
        // can be stored and compared by value.
        std::type_index type;
        int family;
    } cases[] = {
        { { 112000, 112001, 112002, 112009, 112011, 112013, 112014, 112021, 115001, 116001 }, typeid(XControlDialComponent), 501301 },
        { { 112003, 112004, 112007, 112008, 113002, 115002, 116002 }, typeid(XControlMeterComponent), 501302 },
        { { 112006, 115003, 116003 }, typeid(XControlLedComponent), 501306 },
        { { 112010 }, typeid(XControlGraphComponent), 501309 },
        { { 112012 }, typeid(XControlPresetButtonComponent), 501308 },
        { { 112015 }, typeid(XControlPresetUpdateComponent), 501310 },
        { { 113000 }, typeid(XControlMiniButtonComponent), 501312 },
        { { 113001 }, typeid(XControlMiniDialComponent), 501313 },
        { { 113003 }, typeid(XControlTevrinControlComponent), 501319 },
        { { 113004 }, typeid(XControlCANButtonComponent), 501320 },
        { { 113005 }, typeid(XControlCANDialComponent), 501321 },
        { { 116004 }, typeid(XControlTextBoxComponent), 501317 },
        { { 116005 }, typeid(XControlCTLTextBoxComponent), 501318 },
        { { 116006 }, typeid(XControlCTLTextEditorComponent), 501322 },
    };

    for (const auto& c : cases)
        for (auto id : c.ids)
        {
            // The unique_ptr owns the new object and deletes it before the next ID is tried.
            std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, nullptr));
            // The lines below dereference the pointer, so a null ends the whole test here, with
            // the ID in the message.
            ASSERT_NE(made, nullptr) << id;
            // typeid on the dereferenced pointer gives the dynamic type, so a base class or a
            // further derived class fails too, which a dynamic_cast would let pass.
            EXPECT_EQ(std::type_index(typeid(*made)), c.type) << id;
            EXPECT_EQ(made->XgetClassFamilyCode(), c.family) << id;
        }
}
} // namespace
