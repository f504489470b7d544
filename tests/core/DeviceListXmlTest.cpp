// A saved device list holds one element per known device, of whichever family, inside the
// common envelope; it is written through an owner-only temporary file because the elements
// carry device passwords.
#include "foundation/XXMLUtility.h"
#include "identity/XCantorelleDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "identity/XIdentityFileAccess.h"
#include "identity/XPellanorDeviceID.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using dravik::test::readText;
using dravik::test::ScopedEnv;
using dravik::test::TempFolder;
using dravik::test::writeText;

namespace
{
std::vector<std::unique_ptr<XDeviceID>> oneOfEachFamily()
{
    std::vector<std::unique_ptr<XDeviceID>> list;
    const unsigned char danteIP[4] = { 169, 254, 3, 3 };

    auto dravik = std::make_unique<XDravikDeviceID>();
    dravik->XsetDeviceID(0x001DC1000001ULL);
    dravik->XsetDeviceName(juce::String("Main <Hall> & \"Bar\""));
    dravik->XsetDevicePassword(juce::String("pa&ss\"<"));
    dravik->XsetDeviceLocalPassword(juce::String("typed"));
    dravik->XsetControlPort(19150);
    dravik->XsetCardID(4, 300);
    dravik->XsetCardType(4, static_cast<OrvaneDravikDeviceIOBoardType>(5));
    dravik->XsetCardVersion(4, "1.0");
    dravik->XsetDeviceDante2IP(danteIP);
    dravik->XsetDeviceNetlistHash("0123456789abcdef0123456789abcdef");
    dravik->XsetDevicePresetHash(199, "last");
    list.push_back(std::move(dravik));

    auto pellanor = std::make_unique<XPellanorDeviceID>();
    pellanor->XsetDeviceID(0x001DC1000002ULL);
    pellanor->XsetDeviceName(juce::String("Lobby"));
    pellanor->XsetDevicePassword(juce::String("lobby"));
    pellanor->XsetDeviceBootID(0x5021);
    pellanor->XsetDeviceTimeZone("UTC0");
    list.push_back(std::move(pellanor));

    auto dante = std::make_unique<XDanteDeviceID>();
    dante->XsetDeviceID(0x8000000000000003ULL);
    dante->XsetDanteDeviceManufacturerID(0xFFFFFFFFFFFFFFFFULL);
    dante->XsetDanteDeviceCapability(0x80000000u);
    dante->XsetDanteDeviceVendor(juce::String("Vendor & Co"));
    dante->XsetDanteNumOfInterface(1);
    dante->XsetDanteDeviceIP(0, danteIP);
    dante->XsetDanteDeviceDHCP(0, true);
    juce::Array<unsigned long long> rates;
    rates.add(44100);
    rates.add(48000);
    dante->XsetDanteDeviceAvailableSRate(rates);
    list.push_back(std::move(dante));

    auto adapter = std::make_unique<XIP232DeviceID>();
    adapter->XsetDeviceID(0x001DC1000004ULL);
    adapter->XsetVersionStatus(0x21);
    adapter->XsetTargetPort(50000);
    adapter->XsetBaudRate(9600);
    list.push_back(std::move(adapter));

    auto cantorelle = std::make_unique<XCantorelleDeviceID>();
    cantorelle->XsetDeviceID(0x001DC1000005ULL);
    cantorelle->XsetDeviceModelName(juce::String("CT-8"));
    cantorelle->XsetDeviceDante1IP(danteIP);
    cantorelle->XsetDeviceDante2DHCPEnabled(false);
    list.push_back(std::move(cantorelle));
    return list;
}

/** The identity of the family an element of the list names; null for any other element. */
std::unique_ptr<XDeviceID> identityFor(const juce::String& tag)
{
    if (tag == "DEVICE_DRAVIK")
        return std::make_unique<XDravikDeviceID>();
    if (tag == "DEVICE_PELLANOR")
        return std::make_unique<XPellanorDeviceID>();
    if (tag == "DEVICE_DANTE")
        return std::make_unique<XDanteDeviceID>();
    if (tag == "DEVICE_RO232")
        return std::make_unique<XIP232DeviceID>();
    if (tag == "DEVICE_CANTORELLE")
        return std::make_unique<XCantorelleDeviceID>();
    return nullptr;
}

/** Writes the list as a device registry does: envelope around one element per device, into an
    owner-only "temp_" file renamed over the target. */
bool saveList(const juce::File& target, const std::vector<std::unique_ptr<XDeviceID>>& list)
{
    const auto temporary = target.getSiblingFile("temp_" + target.getFileName());
    if (! XIdentityFileAccess::XcreateOwnerOnlyFile(temporary))
        return false;
    bool ok = true;
    {
        juce::FileOutputStream stream(temporary);
        ok = ! stream.failedToOpen() && XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM);
        for (const auto& identity : list)
            ok = ok && identity->XupdateDeviceIDXML(&stream);
        ok = ok && XXMLUtility::XappendText(&stream, "\n") && XXMLUtility::XwriteXMLFooter(&stream);
        stream.flush();
    }
    return ok && temporary.moveFileTo(target);
}

mode_t permissionsOf(const juce::File& file)
{
    struct stat info {};
    if (lstat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return 07777;
    return info.st_mode & 07777;
}

class DeviceListXml : public testing::Test
{
protected:
    TempFolder folder;
    ScopedEnv home { "HOME", folder.path() };
    ScopedEnv root { "DRAVIK_ROOT", folder.path() };
};
} // namespace

TEST_F(DeviceListXml, OneIdentityOfEachFamilyRoundTripsThroughTheEnvelope)
{
    const auto original = oneOfEachFamily();
    auto file = folder.child("Devices.xml");
    ASSERT_TRUE(saveList(file, original));

    juce::String consoleApp, appVersion;
    OrvaneOemID oem {};
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(file, consoleApp, appVersion, oem), ORVANE_XML_TYPE_SYSTEM);

    auto document = juce::XmlDocument::parse(file);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "ORVANE");
    ASSERT_EQ(document->getNumChildElements(), 1 + static_cast<int>(original.size()));
    EXPECT_EQ(document->getChildElement(0)->getTagName(), "ORVANE_HEADER");

    std::vector<std::unique_ptr<XDeviceID>> loaded;
    for (auto* element : document->getChildIterator())
    {
        auto identity = identityFor(element->getTagName());
        if (identity == nullptr)
            continue;
        ASSERT_TRUE(identity->XloadDeviceIDXML(element));
        loaded.push_back(std::move(identity));
    }
    ASSERT_EQ(loaded.size(), original.size());

    // Each comes back as the same device of the same family, and as no other.
    for (size_t i = 0; i < original.size(); ++i)
        for (size_t j = 0; j < loaded.size(); ++j)
            EXPECT_EQ(loaded[j]->XisTheSameID(original[i].get()), i == j) << i << " against " << j;

    // Saved fields that take no part in the comparison come back too.
    auto* dravik = dynamic_cast<XDravikDeviceID*>(loaded[0].get());
    ASSERT_NE(dravik, nullptr);
    EXPECT_EQ(dravik->XgetDeviceLocalPassword(), "typed");
    EXPECT_EQ(dravik->XgetDevicePassword(), "pa&ss\"<");
    EXPECT_EQ(dravik->XgetDeviceName(), "Main <Hall> & \"Bar\"");
    EXPECT_EQ(dravik->XgetDeviceNetlistHash(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(dravik->XgetDevicePresetHash(199), "last");
    auto* dante = dynamic_cast<XDanteDeviceID*>(loaded[2].get());
    ASSERT_NE(dante, nullptr);
    EXPECT_EQ(dante->XgetDeviceID(), 0x8000000000000003ULL);
    EXPECT_EQ(dante->XgetDanteDeviceManufacturerID(), 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(dante->XgetDanteDeviceCapability(), 0x80000000u);
    EXPECT_EQ(dante->XgetDanteDeviceAvailableSRate().size(), 2);
    auto* adapter = dynamic_cast<XIP232DeviceID*>(loaded[3].get());
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->XgetDeviceVersion(), "2.1");
    auto* cantorelle = dynamic_cast<XCantorelleDeviceID*>(loaded[4].get());
    ASSERT_NE(cantorelle, nullptr);
    EXPECT_FALSE(cantorelle->XgetDeviceDante2DHCPEnabled());
    EXPECT_EQ(cantorelle->XgetDeviceDante1IP()[3], 3);

    // Written again, the list is the same text.
    auto again = folder.child("Devices2.xml");
    ASSERT_TRUE(saveList(again, loaded));
    EXPECT_EQ(readText(again), readText(file));
}

TEST_F(DeviceListXml, SavedListIsReadableByItsOwnerOnly)
{
    auto file = folder.child("Devices.xml");
    // An older list with wide permissions is replaced, and the mode does not depend on the umask.
    ASSERT_TRUE(writeText(file, "old"));
    ASSERT_EQ(chmod(file.getFullPathName().toRawUTF8(), 0644), 0);
    const mode_t previousMask = umask(0);
    const bool saved = saveList(file, oneOfEachFamily());
    umask(previousMask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(permissionsOf(file), 0600u);
    EXPECT_NE(readText(file).find("PASSWORD0=\"pa&amp;ss&quot;&lt;\""), std::string::npos);
}

TEST_F(DeviceListXml, OwnerOnlyFileReplacesWhatStoodThereWithoutFollowingALink)
{
    auto elsewhere = folder.child("elsewhere.txt");
    ASSERT_TRUE(writeText(elsewhere, "keep me"));
    ASSERT_EQ(chmod(elsewhere.getFullPathName().toRawUTF8(), 0644), 0);
    auto temporary = folder.child("temp_SystemDevice.xml");
    ASSERT_EQ(symlink(elsewhere.getFullPathName().toRawUTF8(), temporary.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE(XIdentityFileAccess::XcreateOwnerOnlyFile(temporary));
    EXPECT_FALSE(temporary.isSymbolicLink());
    EXPECT_EQ(permissionsOf(temporary), 0600u);
    EXPECT_EQ(temporary.getSize(), 0);
    EXPECT_EQ(readText(elsewhere), "keep me");
    EXPECT_EQ(permissionsOf(elsewhere), 0644u);

    // A file that already exists loses every permission of group and others.
    for (const auto& [before, after] : { std::pair<mode_t, mode_t> { 0664, 0600 }, { 0755, 0700 }, { 0400, 0400 } })
    {
        ASSERT_EQ(chmod(elsewhere.getFullPathName().toRawUTF8(), before), 0);
        EXPECT_TRUE(XIdentityFileAccess::XrestrictToOwner(elsewhere));
        EXPECT_EQ(permissionsOf(elsewhere), after);
    }
    EXPECT_FALSE(XIdentityFileAccess::XrestrictToOwner(folder.child("missing.xml")));
    EXPECT_FALSE(XIdentityFileAccess::XcreateOwnerOnlyFile(folder.child("no/such/folder/file.xml")));
}
