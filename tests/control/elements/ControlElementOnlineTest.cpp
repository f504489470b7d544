// Control elements on live parameter proxies and on a design module: the proxies a loaded
// element attaches (one reference each, let go when it is destroyed), the rule by which it
// counts as online, values the proxies report (delivered on the message thread), and the
// offline mode on a real compilable module with its value reports and writes, and the project
// that holds that module.
#include "../model/ModelTestSupport.h"
#include "../proxies/ProxyTestSupport.h"
#include "../../support/JuceMessageLoop.h"
#include "ElementObserver.h"

#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPModuleComponent.h"
#include "definitions/XDSPModuleDefinition.h"
#include "elements/XControlBaseComponent.h"
#include "proxies/XDSPProxy.h"

#include <functional>
#include <limits>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_moduleID = 7100421;

std::unique_ptr<XObjectDefinition> moduleDefinition()
{
    const auto element = parsed(R"(<DEFINITION ID="7100421" NAME="ONLTEST1">
        <IO G_1_T_0_IN="1" G_2_T_0_OUT="1" IN_1_TO_64="TRUE" OUT_1_TO_64="TRUE"/>
        <DSP_PARAMETER ID="3" NAME="Gain" D_MIN="0" D_MAX="100" D_STEP="5" UNIT="%" DEFAULT="10"/>
        <DSP_PARAMETER ID="4" NAME="Mode" D_MIN="0" D_MAX="9" NON_CURRENT_VALUE_PARAM="TRUE"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_moduleID));
    return definition;
}

std::string child(juce::uint64 device, int parameter = 3)
{
    return "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"ONLTEST1\" DEVICE_PHYSICAL_ID=\"" + std::to_string(device)
           + "\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"0\" A=\"0\" P=\"" + std::to_string(parameter) + "\"/>";
}

/** A DSP module of the test definition with its current values built. */
class XTestModule : public XDSPModuleComponent
{
};

std::unique_ptr<XTestModule> testModule()
{
    auto made = make<XTestModule>(C_moduleID);
    EXPECT_NE(made, nullptr);
    if (made != nullptr)
    {
        EXPECT_TRUE(made->XsetNumberOfInGroup(2));
        EXPECT_TRUE(made->XsetNumberOfOutGroup(2));
    }
    return made;
}

/** Factory rows for the life of the object. */
class ScopedRows
{
public:
    explicit ScopedRows(std::vector<XObjectFactoryRow> made) : rows(std::move(made)) { EXPECT_TRUE(XObjectFactory::XaddRows(rows)); }
    ~ScopedRows() { XObjectFactory::XremoveRows(rows); }
    ScopedRows(const ScopedRows&) = delete;
    ScopedRows& operator=(const ScopedRows&) = delete;

private:
    std::vector<XObjectFactoryRow> rows;
};

class ControlOnlineTest : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        XregisterCompilableObjects();
        XDSPProxy::C_needDSPProxyCleanup = false;
    }

    std::unique_ptr<XControlBaseComponent> loaded(const std::string& attributes, const std::string& children)
    {
        std::unique_ptr<XControlBaseComponent> element;
        onMessageThread([&] {
            element = std::make_unique<XControlBaseComponent>();
            element->XobjectInitialize();
            element->XaddControlComponentListener(&observer);
            const auto xml = parsed("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
            EXPECT_TRUE(element->XloadXML(xml.get()));
        });
        return element;
    }

    void destroy(std::unique_ptr<XControlBaseComponent>& element)
    {
        onMessageThread([&] { element.reset(); });
    }

    static void setProxy(XDSPProxy* proxy, bool online, bool validated)
    {
        proxy->XsetProxyOnlineStatus(online);
        if (validated)
            proxy->XsetProxyValueValidated();
    }

    bool online(XControlBaseComponent& element)
    {
        bool result = false;
        onMessageThread([&] { result = element.XisOnline(); });
        return result;
    }

    JuceMessageLoop loop;
    ScopedDefinition module { OrvaneDefintionLibraryType_ControlBlock, C_moduleID, moduleDefinition() };
    ScopedRows rows { { XObjectFactory::XclassRow<XTestModule>(C_moduleID, C_moduleID) } };
    ElementObserver observer;
};
} // namespace

TEST_F(ControlOnlineTest, ALoadedElementHoldsOneReferencePerProxyUntilItIsDestroyed)
{
    auto element = loaded("", child(0x020000000041ull) + child(0x020000000042ull));
    ASSERT_EQ(element->XgetNumberOfAttachedProxies(), 2);
    std::vector<XDSPProxy*> proxies { element->XgetAttachedProxy(0), element->XgetAttachedProxy(1) };
    EXPECT_NE(proxies[0], proxies[1]);
    for (auto* proxy : proxies)
        EXPECT_EQ(proxy->XgetReferenceCount(), 1);
    // Neither device is known: the element is offline and said so.
    EXPECT_FALSE(online(*element));
    const auto states = observer.onlineStates();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(std::count(states.begin(), states.end(), true), 0);

    // Attaching again does not count twice.
    onMessageThread([&] { element->XconnectOnlineDSPProxyMode(); });
    for (auto* proxy : proxies)
        EXPECT_EQ(proxy->XgetReferenceCount(), 1);

    destroy(element);
    for (auto* proxy : proxies)
        EXPECT_EQ(proxy->XgetReferenceCount(), 0);
}

TEST_F(ControlOnlineTest, OnlineNeedsEveryProxyOnlineAndValidatedUnlessAlwaysOnlineOrSentToAll)
{
    const struct
    {
        const char* attributes;
        bool secondValidated;
        bool expected;
    } cases[] = {
        { "", false, false },
        { "", true, true },
        { "ALWAYS_ONLINE=\"TRUE\"", false, true },
        { "ONLINE_DISABLE=\"TRUE\"", true, false },
        { "TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"8796093022275 8796093022276\" ALL_DSP_TYPE=\"1 1\"", false, true },
    };

    for (const auto& c : cases)
    {
        auto element = loaded(c.attributes, child(0x080000000043ull) + child(0x080000000044ull));
        ASSERT_EQ(element->XgetNumberOfAttachedProxies(), 2) << c.attributes;
        setProxy(element->XgetAttachedProxy(0), true, true);
        setProxy(element->XgetAttachedProxy(1), true, c.secondValidated);
        onMessageThread([&] { element->XconnectOnlineDSPProxyMode(); });
        EXPECT_EQ(online(*element), c.expected) << c.attributes;
        // Back to offline for the next case: the proxies are shared by device and key.
        setProxy(element->XgetAttachedProxy(0), false, false);
        setProxy(element->XgetAttachedProxy(1), false, false);
        destroy(element);
    }
}

TEST_F(ControlOnlineTest, AValueTheDeviceReportsReachesTheElementAndItsObserver)
{
    auto element = loaded("", child(0x020000000045ull));
    ASSERT_EQ(element->XgetNumberOfAttachedProxies(), 1);
    auto* proxy = element->XgetAttachedProxy(0);
    setProxy(proxy, true, true);
    EXPECT_TRUE(eventually([&] { return online(*element); }));

    const int before = observer.valueUpdates();
    juce::var value(35);
    proxy->XupdateUIObject(value);
    EXPECT_TRUE(eventually([&] {
        juce::String shown;
        onMessageThread([&] { shown = element->XgetDisplayString(); });
        return shown == "35%";
    }));
    EXPECT_GT(observer.valueUpdates(), before);

    // Going offline on the device is heard as well.
    setProxy(proxy, false, false);
    EXPECT_TRUE(eventually([&] { return ! online(*element); }));
    destroy(element);
}

TEST_F(ControlOnlineTest, AParameterThatIsNoCurrentValueAttachesNoProxy)
{
    auto element = loaded("", child(0x020000000046ull, 4));
    EXPECT_EQ(element->XgetNumberOfAttachedProxies(), 0);
    EXPECT_FALSE(online(*element));
    destroy(element);
}

TEST_F(ControlOnlineTest, OfflineTheElementShowsAndWritesTheModulesCurrentValue)
{
    auto element = loaded("", child(0x020000000047ull));
    auto made = testModule();
    ASSERT_NE(made, nullptr);
    auto& moduleObject = *made;
    const auto key = element->XgetFirstControlParamID()->XgenerateParamKey();
    ASSERT_TRUE(moduleObject.XsetCurrentValue(key, juce::var(40)));

    onMessageThread([&] { element->XconnectOfflineDataValueMode(&moduleObject); });
    EXPECT_EQ(element->XgetAttachedDSPModule(), &moduleObject);
    EXPECT_EQ(element->XgetNumberOfAttachedProxies(), 0);
    EXPECT_TRUE(online(*element));
    EXPECT_EQ(element->XgetUIRawValue(), 40);

    // A change in the module reaches the element.
    onMessageThread([&] { moduleObject.XsetCurrentValue(key, juce::var(55)); });
    EXPECT_EQ(element->XgetDisplayString(), "55%");

    // A write snaps to the step (minimum 0, step 5) and lands in the module.
    onMessageThread([&] { EXPECT_TRUE(element->XupdateNetworkDSPValue(17)); });
    juce::var stored;
    ASSERT_TRUE(moduleObject.XgetCurrentValue(key, stored));
    EXPECT_EQ(static_cast<int>(stored), 15);

    // Binary data has no place in a generic element; offline it is locked, not attached.
    auto generic = loaded("GENERIC=\"TRUE\"", "<GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/>");
    onMessageThread([&] {
        EXPECT_FALSE(generic->XupdateNetworkDSPValue(juce::MemoryBlock("ab", 2)));
        generic->XconnectOfflineDataValueMode(&moduleObject);
        EXPECT_TRUE(generic->XisOfflineLocked());
        EXPECT_FALSE(generic->XisControllable());
        EXPECT_EQ(static_cast<int>(generic->XgetDSPRawValue()), 0);
        generic.reset();
    });

    destroy(element);
}

TEST_F(ControlOnlineTest, OfflineTheElementNamesTheProjectOfItsModule)
{
    /** A document that holds a project, as the project container does. */
    class XTestProject : public XTestDocument
    {
    public:
        bool XisProjectContainer() const override { return true; }
    };
    XTestProject project;
    auto inProject = make<XTestModule>(C_moduleID, &project);
    auto alone = testModule();
    ASSERT_NE(inProject, nullptr);
    ASSERT_NE(alone, nullptr);
    ASSERT_EQ(inProject->XgetContainerProject(), &project);

    auto element = loaded("", child(0x020000000049ull));
    auto generic = loaded("GENERIC=\"TRUE\"", "<GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/>");
    onMessageThread([&] {
        EXPECT_EQ(element->XgetDSPComponentProjectObject(), nullptr);  // online

        element->XconnectOfflineDataValueMode(inProject.get());
        EXPECT_EQ(element->XgetDSPComponentProjectObject(), &project);
        element->XconnectOfflineDataValueMode(alone.get());
        EXPECT_EQ(element->XgetDSPComponentProjectObject(), nullptr);

        element->XconnectOfflineDataValueMode(inProject.get());
        element->XconnectOnlineDSPProxyMode();
        EXPECT_EQ(element->XgetDSPComponentProjectObject(), nullptr);

        // Only own-family elements edit a module's values: the others answer no project.
        generic->XconnectOfflineDataValueMode(inProject.get());
        EXPECT_EQ(generic->XgetDSPComponentProjectObject(), nullptr);
        generic.reset();
    });
    destroy(element);
}

TEST_F(ControlOnlineTest, AModuleDeletedFirstIsForgotten)
{
    auto element = loaded("", child(0x020000000048ull));
    auto moduleObject = testModule();
    onMessageThread([&] {
        element->XconnectOfflineDataValueMode(moduleObject.get());
        moduleObject.reset();
        EXPECT_EQ(element->XgetAttachedDSPModule(), nullptr);
        // Attaching the last module again finds none.
        element->XconnectOfflineDataValueMode(nullptr);
        EXPECT_EQ(element->XgetAttachedDSPModule(), nullptr);
    });
    destroy(element);
}

TEST_F(ControlOnlineTest, ALastModuleDeletedAfterTheElementLeftItIsForgottenToo)
{
    // The element keeps the module it left as the one to return to; a module deleted meanwhile
    // must not be attached again (it was, and its freed listener lists were written to).
    const struct
    {
        const char* name;
        std::function<void(XControlBaseComponent&)> leave;
    } cases[] = {
        { "online again", [](XControlBaseComponent& e) { e.XconnectOnlineDSPProxyMode(); } },
        { "disconnected", [](XControlBaseComponent& e) { e.XdisconnectOnlineDSPProxyMode(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto element = loaded("", child(0x02000000004Aull));
        auto moduleObject = testModule();
        onMessageThread([&] {
            element->XconnectOfflineDataValueMode(moduleObject.get());
            c.leave(*element);
            EXPECT_EQ(element->XgetAttachedDSPModule(), nullptr);
            moduleObject.reset();
            element->XconnectOfflineDataValueMode(nullptr);
            EXPECT_EQ(element->XgetAttachedDSPModule(), nullptr);
        });
        destroy(element);
    }
}

TEST_F(ControlOnlineTest, TheLastModuleIsTheOneToReturnToUntilItIsReplacedOrForgotten)
{
    auto element = loaded("", child(0x02000000004Bull));
    auto first = testModule();
    auto second = testModule();
    onMessageThread([&] {
        element->XconnectOfflineDataValueMode(first.get());
        element->XconnectOnlineDSPProxyMode();
        element->XconnectOfflineDataValueMode(nullptr);
        EXPECT_EQ(element->XgetAttachedDSPModule(), first.get());

        // A new module replaces the last one; deleting the old one changes nothing.
        element->XconnectOfflineDataValueMode(second.get());
        element->XconnectOnlineDSPProxyMode();
        first.reset();
        element->XconnectOfflineDataValueMode(nullptr);
        EXPECT_EQ(element->XgetAttachedDSPModule(), second.get());

        // Forgotten, the last module is not returned to, and its deletion reaches no element.
        element->XconnectOnlineDSPProxyMode();
        element->XclearLastOfflineDataValueModule();
        element->XconnectOfflineDataValueMode(nullptr);
        EXPECT_EQ(element->XgetAttachedDSPModule(), nullptr);
        element->XconnectOfflineDataValueMode(second.get());
        element->XconnectOnlineDSPProxyMode();
    });
    // An element destroyed before the module it last left: the module's deletion reaches no
    // freed element (the address build reports it otherwise).
    destroy(element);
    onMessageThread([&] { second.reset(); });
}

TEST_F(ControlOnlineTest, ADevicesDoubleBeyondAnIntIsShownAtTheNearestEndOfTheRange)
{
    auto element = loaded("", child(0x020000000048ull));
    const double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        int raw;
    } cases[] = {
        { 3.75, 3 },
        { -3.75, -3 },
        { 1e12, std::numeric_limits<int>::max() },
        { 4294967298.0, std::numeric_limits<int>::max() },
        { infinity, std::numeric_limits<int>::max() },
        { -1e12, std::numeric_limits<int>::min() },
        { -infinity, std::numeric_limits<int>::min() },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Read on the message thread in the same turn: the element's proxy may hand a written
        // value back to it in a later one.
        onMessageThread([&] {
            EXPECT_TRUE(element->XupdateNetworkDSPValue(c.value));
            EXPECT_EQ(element->XgetUIRawValue(), c.raw);
        });
    }
    destroy(element);
}
