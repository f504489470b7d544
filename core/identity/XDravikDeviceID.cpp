#include "identity/XDravikDeviceID.h"

#include <cstring>

const XDravikDeviceID::FieldTable& XDravikDeviceID::xfieldTable()
{
    static const FieldTable table = [] {
        FieldTable t;
        using Byte = XNumberField<std::uint8_t>;
        using Port = XNumberField<std::uint32_t>;
        using Int = XNumberField<int>;

        // ---- Saved fields, in the order of the DEVICE_DRAVIK attributes --------------------
        t.Xadd<Port>("CONTROL_PORT", XIDENTITY_MEMBER(controlPort)).writtenUnlessEmpty();
        t.Xadd<Port>("UPDATE_PORT", XIDENTITY_MEMBER(updatePort)).writtenUnlessEmpty();
        t.Xadd<XTextField>("SERIAL_NO", XIDENTITY_MEMBER(serialNumber)).writtenUnlessEmpty();
        // The password the user typed is this side's business: it travels with every copy but
        // does not make two devices differ.
        t.Xadd<XTextField>("LOCAL_PASS", XIDENTITY_MEMBER(localPassword)).writtenUnlessEmpty().notCompared();
        t.Xadd<XTextField>("PASSWORD0", XIDENTITY_MEMBER(devicePassword)).writtenUnlessEmpty();
        t.Xadd<XTextField>("MAIN_VER", XIDENTITY_MEMBER(mainBoardVersion)).writtenUnlessEmpty();
        // Written for other readers of the list; what the device says now counts, not the file.
        t.Xadd<Byte>("LAST_RECALLED_PRESET", XIDENTITY_MEMBER(lastRecalledPreset)).notLoaded().notCompared().neverCopied();
        t.Xadd<Byte>("UNINIT", XIDENTITY_MEMBER(uninitialized)).notLoaded().notCompared().neverCopied();
        XaddDanteInterfaceRows(t, 1, XIDENTITY_MEMBER(dante[0]));
        XaddDanteInterfaceRows(t, 2, XIDENTITY_MEMBER(dante[1]));
        t.Xadd<XIPField>("DNS_IP", XIDENTITY_MEMBER(dnsIP));
        t.Xadd<XFlagField>("REMOTE", XIDENTITY_MEMBER(wanBased)).writtenOnlyWhenSet();
        t.Xadd<XFlagField>("NTP", XIDENTITY_MEMBER(ntpEnabled));
        t.Xadd<XTextField>("TIMEZONE", XIDENTITY_MEMBER(timeZone)).writtenUnlessEmpty();
        // What was last learned of the device's configuration and images: saved, but a copy
        // made to keep the hashes read from the device leaves them alone, and they are not part
        // of what the device is.
        t.Xadd<XFlagField>("SCHEDULER", XIDENTITY_MEMBER(schedulerEnable)).notCompared().copiedUnlessKeeping();
        t.Xadd<XTextField>("SCH_HASH", XIDENTITY_MEMBER(schedulerHash)).notCompared().copiedUnlessKeeping();
        t.Xadd<XFlagField>("CONTROLLER", XIDENTITY_MEMBER(controllerEnable)).notCompared().copiedUnlessKeeping();
        t.Xadd<XTextField>("CTL_HASH", XIDENTITY_MEMBER(controllerHash)).notCompared().copiedUnlessKeeping();
        t.Xadd<XTextField>("PRJ_HASH", XIDENTITY_MEMBER(projectFileHash)).notCompared().copiedUnlessKeeping();
        t.Xadd<XTextField>("LR_HASH", XIDENTITY_MEMBER(lorrinConfigHash)).notCompared().copiedUnlessKeeping();
        t.Xadd<Port>("NETLIST_SIZE", XIDENTITY_MEMBER(netlistSize)).notCompared().copiedUnlessKeeping();
        t.Xadd<XTextField>("NETLIST_HASH", XIDENTITY_MEMBER(netlistHash)).notCompared().copiedUnlessKeeping();
        t.Xadd<Port>("SCHEMATIC_SIZE", XIDENTITY_MEMBER(schematicSize)).notCompared().copiedUnlessKeeping();
        t.Xadd<XTextField>("SCHEMATIC_HASH", XIDENTITY_MEMBER(schematicHash)).notCompared().copiedUnlessKeeping();
        t.Xadd<XNumberField<OrvaneDSPSamplingRate>>("SAMPLING_RATE", XIDENTITY_MEMBER(samplingRate));
        t.Xadd<XFlagField>("QUILLET_RECOVERY", XIDENTITY_MEMBER(supportQuilletRecovery)).writtenOnlyWhenSet();
        t.Xadd<XFlagField>("TRD_PARTY_CTL", XIDENTITY_MEMBER(support3rdPartyControl)).writtenOnlyWhenSet();
        // The upgrade in progress is this side's own state: a fresh report must not end it.
        t.Xadd<XFlagField>("UPGRADING", XIDENTITY_MEMBER(upgrading)).writtenOnlyWhenSet().neverCopied();

        // A slot is saved only while it holds a card (ID not 0), its three attributes together;
        // loading sets every slot, so a slot missing from the element becomes empty.
        for (unsigned int slot = 0; slot < C_cardSlotCount; ++slot)
        {
            const juce::String n(static_cast<int>(slot) + 1);
            auto holdsCard = [slot](const XDravikDeviceID& o) { return XidentityLoad(o.cardIDs[slot]) != 0; };
            t.Xadd<Int>("CARD_" + n, [slot](auto& o) -> auto& { return o.cardIDs[slot]; }).writtenOnlyIf(holdsCard);
            t.Xadd<XNumberField<OrvaneDravikDeviceIOBoardType>>("CARDTYPE_" + n,
                                                                [slot](auto& o) -> auto& { return o.cardTypes[slot]; })
                .writtenOnlyIf(holdsCard);
            t.Xadd<XTextField>("CARD_VER_" + n, [slot](auto& o) -> auto& { return o.cardVersions[slot]; })
                .writtenOnlyIf(holdsCard);
        }
        t.Xadd<Int>("CARD_DANTE", XIDENTITY_MEMBER(cardDanteID)).writtenUnlessEmpty();
        t.Xadd<XNumberField<OrvaneDravikDeviceIOBoardType>>("CARD_DANTETYPE", XIDENTITY_MEMBER(cardDanteType))
            .writtenUnlessEmpty();

        // ---- Run-time fields: never saved ---------------------------------------------------
        // Codes of the moment and the clock stay with the identity they were read into.
        t.Xadd<Byte>(nullptr, XIDENTITY_MEMBER(upgradeError)).notCompared().neverCopied();
        t.Xadd<Byte>(nullptr, XIDENTITY_MEMBER(dspStatus)).notCompared().neverCopied();
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(deviceClock)).notCompared().neverCopied();
        t.Xadd<Int>(nullptr, XIDENTITY_MEMBER(dspWriteErrorCount)).notCompared().neverCopied();
        // Readings and settings that a copy carries over but that do not identify the device.
        t.Xadd<Int>(nullptr, XIDENTITY_MEMBER(temperature)).notCompared();
        for (int i = 0; i < 6; ++i)
            t.Xadd<Int>(nullptr, [i](auto& o) -> auto& { return o.memoryUsage[i]; }).notCompared();
        t.Xadd<XFlagField>(nullptr, XIDENTITY_MEMBER(btEnable)).notCompared();
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(btBroadcastName)).notCompared();
        t.Xadd<XFlagField>(nullptr, XIDENTITY_MEMBER(btPairing)).notCompared();
        t.Xadd<XFlagField>(nullptr, XIDENTITY_MEMBER(btLedEnable)).notCompared();
        t.Xadd<XNumberField<OrvaneBluetoothConnectMode>>(nullptr, XIDENTITY_MEMBER(btConnectionMode)).notCompared();
        t.Xadd<XNumberField<OrvaneBluetoothProfile>>(nullptr, XIDENTITY_MEMBER(btSupportedProfile)).notCompared();
        t.Xadd<XFlagField>(nullptr, XIDENTITY_MEMBER(btPinEnable)).notCompared();
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(btPinCode)).notCompared();
        t.Xadd<XFlagField>(nullptr, XIDENTITY_MEMBER(usbEnable)).notCompared();
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(usbName)).notCompared();
        t.Xadd<XNumberField<OrvaneUSBConnectionType>>(nullptr, XIDENTITY_MEMBER(usbConnectionType)).notCompared();
        t.Xadd<XTextField>(nullptr, XIDENTITY_MEMBER(ampMicName)).notCompared();
        t.Xadd<Int>(nullptr, XIDENTITY_MEMBER(ampMicStatus)).notCompared();
        for (int ch = 0; ch < 4; ++ch)
        {
            t.Xadd<XTextField>(nullptr, [ch](auto& o) -> auto& { return o.ampChannelName[ch]; }).notCompared();
            t.Xadd<Int>(nullptr, [ch](auto& o) -> auto& { return o.ampChannelAutoStatus[ch]; }).notCompared();
            t.Xadd<Int>(nullptr, [ch](auto& o) -> auto& { return o.ampChannelConfStatus[ch]; }).notCompared();
            t.Xadd<Int>(nullptr, [ch](auto& o) -> auto& { return o.ampChannelTest[ch]; }).notCompared();
            t.Xadd<Int>(nullptr, [ch](auto& o) -> auto& { return o.ampChannelImpedance[ch]; }).notCompared();
            t.Xadd<XFlagField>(nullptr, [ch](auto& o) -> auto& { return o.ampChannelMute[ch]; }).notCompared();
        }
        t.Xadd<Int>(nullptr, XIDENTITY_MEMBER(ampTestTone)).notCompared();
        t.Xadd<Int>(nullptr, XIDENTITY_MEMBER(ampTestVolume)).notCompared();
        t.Xadd<Int>(nullptr, XIDENTITY_MEMBER(ampStartTest)).notCompared();
        t.Xadd<Int>(nullptr, XIDENTITY_MEMBER(ampInputPower)).notCompared();
        t.Xadd<XFlagField>(nullptr, XIDENTITY_MEMBER(ampStandby)).notCompared();
        t.Xadd<XFlagField>(nullptr, XIDENTITY_MEMBER(ampMasterMute)).notCompared();
        return t;
    }();
    return table;
}

// ---- Card configuration ---------------------------------------------------------------------

bool XDravikDeviceID::XisTheSameCardConfig(const XDeviceID* other) const
{
    auto* dravik = dynamic_cast<const XDravikDeviceID*>(other);
    if (dravik == nullptr)
        return false;
    // A copy into either record holds the same lock for the whole of it.
    const XIdentityLock lock;
    if (XgetCardDanteID() != dravik->XgetCardDanteID() || XgetCardDanteType() != dravik->XgetCardDanteType())
        return false;
    for (unsigned int slot = 0; slot < C_cardSlotCount; ++slot)
        if (XgetCardID(slot) != dravik->XgetCardID(slot) || XgetCardType(slot) != dravik->XgetCardType(slot))
            return false;
    return true;
}

XDravikDeviceID::CardIDs XDravikDeviceID::XgetCardIDs() const
{
    static_assert(std::tuple_size<decltype(CardIDs::slots)>::value == C_cardSlotCount, "one entry per slot");
    CardIDs ids;
    const XIdentityLock lock;
    ids.dante = XgetCardDanteID();
    for (unsigned int slot = 0; slot < C_cardSlotCount; ++slot)
        ids.slots[slot] = XgetCardID(slot);
    return ids;
}

void XDravikDeviceID::XcopyFromIDObjectMappingCards(const XDeviceID* source, bool keepOwnData,
                                                    const BoardIDOfType& boardIDOfType)
{
    xcopyFromIDObjectThen(source, keepOwnData, [&](XIdentityLock&) {
        XsetCardDanteID(boardIDOfType(XgetCardDanteType()));
        for (unsigned int slot = 0; slot < C_cardSlotCount; ++slot)
            XsetCardID(slot, boardIDOfType(XgetCardType(slot)));
    });
}

// ---- Setters and slot operations ------------------------------------------------------------

void XDravikDeviceID::XsetDeviceLocalPassword(const char* password)
{
    localPassword = xtextFromCString(password, 8);
}

void XDravikDeviceID::XsetDevicePassword(const char* password)
{
    devicePassword = xtextFromCString(password, 8);
}

int XDravikDeviceID::XgetCardID(unsigned int slot) const
{
    return slot < C_cardSlotCount ? XidentityLoad(cardIDs[slot]) : 0;
}

void XDravikDeviceID::XsetCardID(unsigned int slot, int id)
{
    if (slot < C_cardSlotCount)
        XidentityStore(cardIDs[slot], id);
}

OrvaneDravikDeviceIOBoardType XDravikDeviceID::XgetCardType(unsigned int slot) const
{
    return slot < C_cardSlotCount ? XidentityLoad(cardTypes[slot]) : IO_BOARD_TYPE_NONE;
}

void XDravikDeviceID::XsetCardType(unsigned int slot, OrvaneDravikDeviceIOBoardType type)
{
    if (slot < C_cardSlotCount)
        XidentityStore(cardTypes[slot], type);
}

juce::String XDravikDeviceID::XgetCardVersion(unsigned int slot) const
{
    return slot < C_cardSlotCount ? cardVersions[slot].get() : juce::String();
}

void XDravikDeviceID::XsetCardVersion(unsigned int slot, const juce::String& version)
{
    if (slot < C_cardSlotCount)
        cardVersions[slot] = version;
}

juce::String XDravikDeviceID::XextractMainBoardVersionFromVersionString() const
{
    const juce::String text = mainBoardVersion;
    const int dash = text.indexOfChar('-');
    return dash < 0 ? text : text.substring(0, dash);
}

juce::String XDravikDeviceID::XextractFrontPanelVersionFromVersionString() const
{
    const juce::String text = mainBoardVersion;
    const int dash = text.indexOfChar('-');
    return dash < 0 ? juce::String() : text.substring(dash + 1);
}

void XDravikDeviceID::XsetDeviceMemoryUsage(int dm1, int dm2, int pm1, int pm2, int em1, int em2)
{
    const int figures[6] = { dm1, dm2, pm1, pm2, em1, em2 };
    for (int i = 0; i < 6; ++i)
        XidentityStore(memoryUsage[i], figures[i]);
}

void XDravikDeviceID::XsetDeviceDNSIP(const unsigned char* bytes)
{
    XcopyByteGroup(dnsIP, bytes);
}
