// Every way a design device mapped to a physical device is deleted has it leave that device
// before any of its destructors runs: the removal of a container's children with their undo
// entries, a container that goes with a device in it or on its undo stack, a device the user
// removed whose undo entry is dropped, and the platform DSP device's own control device when the
// DSP device goes, is initialised anew or is cloned over. The message thread relays the proxy's
// letters to the physical device's listeners at any time; one that reached a device whose
// destructors had begun found it half destroyed.
//
// The instrument: the devices here relay a status letter from the physical device in their own
// destructor (the first that runs, while the object is still whole) and count what reaches a
// device of theirs meanwhile. Nothing may.
#include "../model/ModelTestSupport.h"
#include "DesignDeviceRegistrySupport.h"

#include "design/XDravikControlDevice.h"
#include "design/XDravikDSPDevice.h"
#include "foundation/XMessageThreadLock.h"
#include "model/XObjectFactory.h"
#include "project/XProjectObjects.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
constexpr std::uint64_t C_physicalID = 0x001DC1000201ULL;
constexpr OrvaneObjectID C_controlDeviceID = 701012;
constexpr OrvaneObjectID C_probeDSPDeviceID = 7100810;

/** What the devices of these cases relay while they go, and what reached a device that was
    going, or whose owner was, meanwhile. */
struct Going
{
    static inline XPhysicalDevice* source = nullptr;
    static inline std::atomic<int> heard { 0 };
    static inline std::atomic<int> reached { 0 };
    static inline std::atomic<int> gone { 0 };

    /** A status letter from the physical device to its listeners, as the message thread relays
        it. */
    static void relay()
    {
        if (source == nullptr)
            return;
        const XMessageThreadLock lock(nullptr);
        source->actionListenerCallback(XBaseProxy::C_actionText[XProxyAction_DeviceStatus]);
    }
    /** Called first in a destructor: the object is going from now on, and it relays. */
    static void begin(const XBaseObject* object)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            going.insert(object);
        }
        relay();
    }
    /** A status letter reached the object: counted when it or its owner is going. */
    static void heardStatus(const XBaseObject* object)
    {
        const std::lock_guard<std::mutex> guard(lock);
        ++reached;
        if (going.count(object) != 0 || going.count(object->XgetParent()) != 0)
            ++heard;
    }
    static void reset()
    {
        const std::lock_guard<std::mutex> guard(lock);
        going.clear();
        heard = 0;
        reached = 0;
        gone = 0;
    }

private:
    static inline std::mutex lock;
    static inline std::set<const XBaseObject*> going;
};

/** A control device (what the factory builds for 701012 in these cases) that relays while it
    goes and counts a status letter that reaches it then. */
class XProbeControlDevice : public XDravikControlDevice
{
public:
    using XDravikControlDevice::XDravikControlDevice;
    ~XProbeControlDevice() override
    {
        Going::begin(this);
        ++Going::gone;
    }
    void XdeviceStatusFlagChangedHandler(XComponent*) override { Going::heardStatus(this); }
};

/** A platform DSP device that relays while it goes (its own control device, no child of its
    container, must have left the physical device by then too) and counts a status letter that
    reaches it then. */
class XProbeDSPDevice : public XDravikDSPDevice
{
public:
    using XDravikDSPDevice::XDravikDSPDevice;
    ~XProbeDSPDevice() override { Going::begin(this); }
    void XdeviceStatusFlagChangedHandler(XComponent*) override { Going::heardStatus(this); }
};

/** The factory builds the probe for one ID of its run while the object lives, the rest of the
    run as before; the run comes back whole afterwards. */
template <class Probe>
class ScopedProbeRow
{
public:
    explicit ScopedProbeRow(OrvaneObjectID id)
    {
        XObjectFactoryRow original;
        EXPECT_TRUE(XObjectFactory::XfindRow(id, original)) << id;
        replaced = { original };
        XObjectFactory::XremoveRows(replaced);
        if (original.first < id)
        {
            taken.push_back(original);
            taken.back().last = id - 1;
        }
        taken.push_back(XObjectFactory::XclassRowWithData<Probe, XPhysicalDevice>(id, id, original.familyCode, original.uniqueNames,
                                                                                  original.unique32BitIDs));
        if (original.last > id)
        {
            taken.push_back(original);
            taken.back().first = id + 1;
        }
        EXPECT_TRUE(XObjectFactory::XaddRows(taken));
    }
    ~ScopedProbeRow()
    {
        XObjectFactory::XremoveRows(taken);
        EXPECT_TRUE(XObjectFactory::XaddRows(replaced));
    }
    ScopedProbeRow(const ScopedProbeRow&) = delete;
    ScopedProbeRow& operator=(const ScopedProbeRow&) = delete;

private:
    std::vector<XObjectFactoryRow> replaced;
    std::vector<XObjectFactoryRow> taken;
};

class DesignDeviceDeletionTest : public DesignDeviceRegistryTest
{
protected:
    void SetUp() override
    {
        DesignDeviceRegistryTest::SetUp();
        XregisterEngineObjects();
        probeRow = std::make_unique<ScopedProbeRow<XProbeControlDevice>>(C_controlDeviceID);
        testRows = std::make_unique<ScopedTestRows>();
        dspRows = { XObjectFactory::XclassRowWithData<XProbeDSPDevice, XPhysicalDevice>(C_probeDSPDeviceID, C_probeDSPDeviceID) };
        ASSERT_TRUE(XObjectFactory::XaddRows(dspRows));
        physical = announce(C_physicalID, "Stage");
        ASSERT_NE(physical, nullptr);
        Going::source = physical;
        Going::reset();
    }
    void TearDown() override
    {
        Going::source = nullptr;
        XObjectFactory::XremoveRows(dspRows);
        testRows.reset();
        probeRow.reset();
        DesignDeviceRegistryTest::TearDown();
    }

    /** A document (an undoable container) of the test's own. */
    static XOwnedObject<XTestDocument> document()
    {
        XOwnedObject<> made(XBaseObject::XcreateObject(C_testDocumentID, nullptr, nullptr));
        auto* typed = dynamic_cast<XTestDocument*>(made.get());
        EXPECT_NE(typed, nullptr);
        if (typed != nullptr)
            made.release();
        return XOwnedObject<XTestDocument>(typed);
    }
    /** A control device mapped to the physical device and listening to it, as the factory makes
        it, added to the container. */
    XBaseObject* addMappedControlDevice(XBaseContainer& container, XBaseObject* parent)
    {
        auto* device = dynamic_cast<XProbeControlDevice*>(XBaseObject::XcreateObject(C_controlDeviceID, parent, physical));
        EXPECT_NE(device, nullptr);
        if (device == nullptr)
            return nullptr;
        EXPECT_EQ(device->XgetMappedPhysicalDevice(), physical);
        container.XaddChild(device);
        return device;
    }
    /** A platform DSP device of the test's probe class whose own control device was read from
        its element and mapped itself to the physical device. */
    XOwnedObject<XDravikDSPDevice> dspDeviceWithOwnControlDevice()
    {
        XOwnedObject<> made(XBaseObject::XcreateObject(C_probeDSPDeviceID, nullptr, nullptr));
        auto* dsp = dynamic_cast<XDravikDSPDevice*>(made.get());
        EXPECT_NE(dsp, nullptr);
        if (dsp == nullptr)
            return nullptr;
        made.release();
        XOwnedObject<XDravikDSPDevice> device(dsp);
        const auto element = parsed("<DRAVIK_DSP_DEVICE DEF_ID=\"" + std::to_string(C_probeDSPDeviceID)
                                    + "\" COMP_ID=\"4\" NAME=\"Rack\"><DRAVIK_CONTROL_DEVICE DEF_ID=\"701012\" NAME=\"Own panel\" "
                                      "MAPPED_DEVICE_ID=\""
                                    + std::to_string(C_physicalID) + "\"/></DRAVIK_DSP_DEVICE>");
        bool loaded = false;
        capturedLog([&] { loaded = device->XloadXML(element.get()); });
        EXPECT_TRUE(loaded);
        auto* own = device->XgetDefaultControlDevice();
        EXPECT_NE(dynamic_cast<XProbeControlDevice*>(own), nullptr);
        EXPECT_EQ(own != nullptr ? own->XgetMappedPhysicalDevice() : nullptr, physical) << "the own control device maps itself";
        return device;
    }

    XPhysicalDevice* physical = nullptr;
    std::unique_ptr<ScopedProbeRow<XProbeControlDevice>> probeRow;
    std::unique_ptr<ScopedTestRows> testRows;
    std::vector<XObjectFactoryRow> dspRows;
};

TEST_F(DesignDeviceDeletionTest, AContainersDeviceLeavesItsPhysicalDeviceBeforeItsDestructorsOnEveryPath)
{
    const struct
    {
        const char* path;
        std::function<void(XOwnedObject<XTestDocument>&, XBaseObject*)> deleteIt;
    } paths[] = {
        { "cleared: removed to the undo stack, which is emptied",
          [](XOwnedObject<XTestDocument>& doc, XBaseObject*) { doc->XclearContainer(); } },
        { "removed by the user, then the undo stack emptied",
          [](XOwnedObject<XTestDocument>& doc, XBaseObject* device) {
              doc->XremoveChild(device);
              EXPECT_EQ(Going::gone.load(), 0) << "the undo entry keeps the device";
              doc->XclearUndoBuffer();
          } },
        { "removed by the user, then the container goes with its undo stack",
          [](XOwnedObject<XTestDocument>& doc, XBaseObject* device) {
              doc->XremoveChild(device);
              doc.reset();
          } },
        { "the container goes with the device in it", [](XOwnedObject<XTestDocument>& doc, XBaseObject*) { doc.reset(); } },
        { "its addition undone", [](XOwnedObject<XTestDocument>& doc, XBaseObject*) { doc->XperformUndoAction(); } },
        { "removed while undo is off",
          [](XOwnedObject<XTestDocument>& doc, XBaseObject* device) {
              doc->XdisableUndo();
              doc->XremoveChild(device);
          } },
    };
    for (const auto& p : paths)
    {
        SCOPED_TRACE(p.path);
        Going::reset();
        auto doc = document();
        ASSERT_NE(doc, nullptr);
        XBaseObject* device = addMappedControlDevice(*doc, doc.get());
        ASSERT_NE(device, nullptr);
        Going::relay();
        ASSERT_EQ(Going::reached.load(), 1) << "the device listens to its physical device";

        p.deleteIt(doc, device);
        EXPECT_EQ(Going::gone.load(), 1) << "the device is deleted";
        EXPECT_EQ(Going::heard.load(), 0) << "a relay reached the device while its destructors ran";
        // The physical device relays on; nothing it still lists is gone.
        Going::relay();
        EXPECT_EQ(Going::heard.load(), 0);
    }
}

TEST_F(DesignDeviceDeletionTest, TheDSPDevicesOwnControlDeviceLeavesItsPhysicalDeviceBeforeItsDestructorsOnEveryPath)
{
    const struct
    {
        const char* path;
        std::function<void(XOwnedObject<XDravikDSPDevice>&)> deleteIt;
    } paths[] = {
        // The DSP device relays in its own destructor too: by then its own control device must
        // have left, as it is no child that the container part would prepare.
        { "the DSP device goes", [](XOwnedObject<XDravikDSPDevice>& dsp) { dsp.reset(); } },
        { "the DSP device is initialised anew", [](XOwnedObject<XDravikDSPDevice>& dsp) { dsp->XobjectInitialize(); } },
        { "another DSP device is cloned over it",
          [](XOwnedObject<XDravikDSPDevice>& dsp) {
              XOwnedObject<> source(XBaseObject::XcreateObject(C_probeDSPDeviceID, nullptr, nullptr));
              ASSERT_NE(source, nullptr);
              capturedLog([&] { source->XobjectClone(dsp.get(), true); });
          } },
    };
    for (const auto& p : paths)
    {
        SCOPED_TRACE(p.path);
        auto dsp = dspDeviceWithOwnControlDevice();
        ASSERT_NE(dsp, nullptr);
        ASSERT_NE(dsp->XgetDefaultControlDevice(), nullptr);
        Going::reset();
        Going::relay();
        ASSERT_EQ(Going::reached.load(), 1) << "the own control device listens to its physical device";

        p.deleteIt(dsp);
        EXPECT_EQ(Going::gone.load(), 1) << "the own control device is deleted";
        EXPECT_EQ(Going::heard.load(), 0) << "a relay reached the own control device while it or its DSP device was going";
        if (dsp != nullptr)
            EXPECT_EQ(dsp->XgetDefaultControlDevice(), nullptr);
        Going::relay();
        EXPECT_EQ(Going::heard.load(), 0);
    }
}

TEST_F(DesignDeviceDeletionTest, ADeviceWhoseReaderFailsAfterItMappedItselfLeavesBeforeTheContainerReaderDropsIt)
{
    // The DSP device maps itself once its card part is read; its own control device, read
    // after that, holds a page the factory does not know, so the device fails and the
    // container's reader deletes it.
    auto doc = document();
    ASSERT_NE(doc, nullptr);
    const auto element = parsed("<DOCUMENT><COMPONENT DEF_ID=\"" + std::to_string(C_probeDSPDeviceID) + "\" NAME=\"Rack\" MAPPED_DEVICE_ID=\""
                                + std::to_string(C_physicalID)
                                + "\"><DRAVIK_CONTROL_DEVICE DEF_ID=\"701012\" NAME=\"Own panel\"><DRAVIK_PANEL DEF_ID=\"123456789\"/>"
                                  "</DRAVIK_CONTROL_DEVICE></COMPONENT></DOCUMENT>");
    bool loaded = true;
    capturedLog([&] { loaded = doc->XloadContainerXML(element.get()); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(doc->XgetNumberOfChild(), 0);
    EXPECT_EQ(Going::gone.load(), 1) << "the own control device went with its failure";
    EXPECT_EQ(Going::heard.load(), 0) << "a relay reached the mapped DSP device while its destructors ran";
    // The relay of the own control device as it went reached the DSP device: it had mapped itself.
    EXPECT_EQ(Going::reached.load(), 1);
    Going::relay();
    EXPECT_EQ(Going::reached.load(), 1);
}
} // namespace
