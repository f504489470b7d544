// Going online and offline: the check that compiles the project and fills the caller's lists,
// the push with the zip copy of the project file, the post-processing after a push, and the
// way back (described-protocol and Lua-driver processing stopped, data read back).
//
// The caller owns the lists; the project holds nothing of its own between the calls. The files
// written here all lie in the settings folder and are rewritten on every call.
#include "project/XProjectContainer.h"
#include "project/XProjectConfigFiles.h"

#include "design/XDravikControlDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XPellanorBaseDevice.h"

#include "lua/XLuaDeviceDriverManager.h"
#include "modules/XControlSchematicContainer.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "generic/XGenericDSPService.h"
#include "setting/XSystemSetting.h"

const juce::String XProjectContainer::C_controlSchematicFileName("ProjectControlSchematic.xml");
const juce::String XProjectContainer::C_projectZipFileName("TempProjectXML.zip");

namespace
{
constexpr int C_deviceText = 12;
constexpr int C_samplingRateText = 216;
constexpr int C_samplingRateMismatchText = 218;
constexpr int C_firmwareMismatchText = 228;
constexpr int C_loginNeededText = 229;

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

void raise(OrvaneResultStatus& status, OrvaneResultStatus to)
{
    if (to > status)
        status = to;
}

juce::File settingsFile(const juce::String& name)
{
    return juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath(name));
}

/** The name the lists show: only devices of the two own families carry one there. */
juce::String listedName(XBaseDevice* device)
{
    if (dynamic_cast<XDravikBaseDevice*>(device) == nullptr && dynamic_cast<XPellanorBaseDevice*>(device) == nullptr)
        return {};
    auto* named = dynamic_cast<XNamedComponent*>(device);
    return named != nullptr ? named->XgetComponentName() : juce::String();
}

struct PhysicalReport
{
    bool firmwareFine = true;
    bool loginFine = true;
};

/** What the mapped physical device reports of its firmware and login; devices of other
    families count as fine. */
PhysicalReport physicalReport(XBaseDevice* device)
{
    PhysicalReport report;
    if (auto* dravik = dynamic_cast<XDravikBaseDevice*>(device))
    {
        report.firmwareFine = dravik->XgetPhysicalDeviceFirmwareStatus() != 0;
        report.loginFine = ! dravik->XisPhysicalDeviceHasPassword() || dravik->XisPhysicalDevicePasswordValid();
    }
    else if (auto* pellanor = dynamic_cast<XPellanorBaseDevice*>(device))
    {
        report.firmwareFine = pellanor->XgetPhysicalDeviceFirmwareStatus() != 0;
        report.loginFine = ! pellanor->XisPhysicalDeviceHasPassword() || pellanor->XisPhysicalDevicePasswordValid();
    }
    return report;
}
} // namespace

// ---- Going online ---------------------------------------------------------------------------------------

bool XProjectContainer::XgoOnlinePreProcessingCheck(juce::Array<XBaseDevice*>& devices, juce::Array<juce::String>& deviceNames,
                                                    juce::Array<bool>& mapped, juce::Array<juce::String>& physicalNames,
                                                    juce::Array<bool>& online, juce::Array<bool>& selected,
                                                    juce::Array<OrvaneDSPNetlistModifiedType>& modifiedTypes,
                                                    juce::Array<bool>& loadNeeded, juce::Array<bool>& backups,
                                                    juce::String& backupMessage, bool& backupAllowed, juce::String& message,
                                                    OrvaneResultStatus& status)
{
    return xcompileProject(devices, deviceNames, mapped, physicalNames, online, selected, modifiedTypes, loadNeeded, backups,
                           backupMessage, backupAllowed, message, status)
           && xcheckOnlineMode(status, message);
}

bool XProjectContainer::XgoOnline(juce::Array<XPhysicalDevice*>& physicalDevices, juce::Array<XBaseDevice*>& devices,
                                  juce::Array<bool>& firstPush, juce::Array<bool>& secondPush,
                                  juce::Array<OrvaneDSPNetlistModifiedType>& modifiedTypes, juce::Array<bool>& backups,
                                  bool& backupAllowed, juce::String& message)
{
    return xpushProjectToPhysicalDevice(physicalDevices, devices, firstPush, secondPush, modifiedTypes, backups, backupAllowed,
                                        message);
}

bool XProjectContainer::XgoOnlineSuccessPostProcessing(OrvaneResultStatus& status, juce::String& message)
{
    return xpushProjectSuccessPostProcessing(status, message);
}

bool XProjectContainer::xcompileProject(juce::Array<XBaseDevice*>& devices, juce::Array<juce::String>& deviceNames,
                                        juce::Array<bool>& mapped, juce::Array<juce::String>& physicalNames,
                                        juce::Array<bool>& online, juce::Array<bool>& selected,
                                        juce::Array<OrvaneDSPNetlistModifiedType>& modifiedTypes, juce::Array<bool>& loadNeeded,
                                        juce::Array<bool>& backups, juce::String& backupMessage, bool& backupAllowed,
                                        juce::String& message, OrvaneResultStatus& status)
{
    // The walk compiles the control devices first and stops at the first device that fails; the
    // entries of the devices compiled before it still reach the caller's lists.
    std::vector<XProjectDeviceStep> steps;
    const bool compiled = XcompileProjectDevices(steps, status, message);
    for (const auto& step : steps)
    {
        devices.add(step.device);
        deviceNames.add(listedName(step.device));
        mapped.add(step.push);
        physicalNames.add(step.targetName);
        online.add(step.targetOnline);
        selected.add(step.push);
        modifiedTypes.add(step.netlistChange);
        loadNeeded.add(step.netlistChange != OrvaneDSPNetlistModifiedType_Same);
        backups.add(false);
    }
    if (! compiled)
        return false;

    juce::String schedulerHash;
    if (m_schedules != nullptr && ! m_schedules->XcompileScheduler(schedulerHash, status, message))
        return false;

    juce::String controllerHash;
    if (! xcompileControlSchematic(settingsFile(C_controlSchematicFileName), controllerHash, status, message))
        return false;

    backupAllowed = XcheckProjectBackupFileSizeLimit(backupMessage);

    for (int i = 0; i < devices.size(); ++i)
    {
        auto* dsp = dynamic_cast<XDravikDSPDevice*>(devices.getUnchecked(i));
        if (dsp == nullptr)
            continue;
        if (! loadNeeded[i]
            && (dsp->XcheckSchedulerConfigChanged(schedulerHash) || dsp->XcheckControllerConfigChanged(controllerHash)))
            loadNeeded.set(i, true);
        if (backupAllowed && dsp->XhasScheduleOption())
            backups.set(i, true);
    }
    return true;
}

bool XProjectContainer::xcompileControlSchematic(const juce::File& target, juce::String& hash, OrvaneResultStatus& status,
                                                 juce::String& message)
{
    hash.clear();
    if (m_controlSchematic == nullptr)
        return true;
    // The compile gives the blocks their processing order and buffers and binds the IO modules
    // to the mapped devices; the file is what the device's engine loads, and its hash is what
    // the device reports back once it holds it.
    XDeviceIDMap deviceIDs, dspDeviceIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap dspTypes;
    XbuildDeviceMaps(deviceIDs, dspDeviceIDs, parameters, dspTypes);
    const int messageLength = message.length();
    if (m_controlSchematic->XcompileSchematic(target.getFullPathName(), deviceIDs, dspDeviceIDs, parameters, dspTypes, hash,
                                              status, message)
        && hash.isNotEmpty())
        return true;
    // A schematic that cannot be sequenced says why; a file that cannot be written, or a compile
    // that gives no hash for the device to report back, does not.
    if (message.length() == messageLength)
        message += XProjectConfigFiles::C_errorMessage;
    raise(status, OrvaneResultStatus_Error);
    return false;
}

bool XProjectContainer::xcheckOnlineMode(OrvaneResultStatus& status, juce::String& message)
{
    bool result = true;
    bool ratesAgree = true;
    std::uint64_t previousRate = 0;
    juce::String rates;

    for (auto* device : XgetProjectDevices())
    {
        if (! device->XisSupportConfigMapping() || ! device->XisDeviceMappedAndConnected() || ! device->XisOnline())
            continue;

        const juce::String name = device->XgetDevicePhysicalName();
        const PhysicalReport report = physicalReport(device);
        if (! report.firmwareFine)
        {
            result = false;
            message += "\n" + literal(C_deviceText) + name + literal(C_firmwareMismatchText);
            raise(status, OrvaneResultStatus_Error);
        }
        if (! report.loginFine)
        {
            result = false;
            message += "\n" + literal(C_deviceText) + name + literal(C_loginNeededText);
            raise(status, OrvaneResultStatus_Error);
        }

        if (device->XhasDanteProxy())
        {
            // Each rate is held against the Dante device met just before; one that reports no
            // rate yet starts the comparison anew.
            const std::uint64_t rate = device->XgetDanteDeviceSRate();
            if (previousRate != 0 && rate != 0 && previousRate != rate)
                ratesAgree = false;
            previousRate = rate;
            rates += "\n" + name + literal(C_samplingRateText) + juce::String(static_cast<juce::uint64>(rate));
        }
    }

    if (! ratesAgree)
    {
        result = false;
        message += "\n" + literal(C_samplingRateMismatchText) + rates;
        raise(status, OrvaneResultStatus_Warning);
    }
    return result;
}

bool XProjectContainer::xpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& physicalDevices,
                                                     juce::Array<XBaseDevice*>& devices, juce::Array<bool>& firstPush,
                                                     juce::Array<bool>& secondPush,
                                                     juce::Array<OrvaneDSPNetlistModifiedType>& modifiedTypes,
                                                     juce::Array<bool>& backups, bool&, juce::String& message)
{
    bool result = true;
    if (m_fileName.isNotEmpty())
    {
        // The scheduler holder's push uploads whatever zip lies here: an old one must not
        // stand in for a project that is now too large, nor a half-written one for a whole one.
        const juce::File zip = settingsFile(C_projectZipFileName);
        (void) zip.deleteFile();
        juce::String unused;
        if (XcheckProjectBackupFileSizeLimit(unused)
            && ! XUtility::XgenerateZipFileWithDefaultName(zip.getFullPathName(), juce::File(m_fileName)))
        {
            XLogger::Xlog(XLOG_ERROR, "XProjectContainer::xpushProjectToPhysicalDevice: Error zipping project file " + m_fileName);
            (void) zip.deleteFile();
        }
    }

    for (int i = 0; i < devices.size(); ++i)
    {
        XBaseDevice* device = devices.getUnchecked(i);
        if (device == nullptr)
            continue;
        // A control device carries the hashes of the netlists this run compiled for the DSP
        // devices its pages control.
        if (auto* control = dynamic_cast<XDravikControlDevice*>(device))
            control->XsetupDravikDSPDeviceList(devices);
        const bool chosen = firstPush[i] || modifiedTypes[i] == OrvaneDSPNetlistModifiedType_ControlIPOnly;
        if (! chosen || ! secondPush[i])
            continue;
        // The backup flag asks for a full load of the device that keeps the project copy. Whether
        // a copy may be kept is settled by the zip above; it never stands for skipping the
        // Dante channels, which a push always configures.
        if (! device->XpushProjectToPhysicalDevice(physicalDevices, backups[i], false, message))
            result = false;
    }
    return result;
}

bool XProjectContainer::xpushProjectSuccessPostProcessing(OrvaneResultStatus& status, juce::String& message)
{
    for (auto* device : XgetProjectDevices())
        if (device->XisOnline() && ! device->XpushProjectPostProcessing(status, message))
            return false;
    return true;
}

// ---- Going offline --------------------------------------------------------------------------------------

bool XProjectContainer::XgoOffline(OrvaneResultStatus& status, juce::String&)
{
    XGenericDSPService::XgetInstance()->XclearAllGenericProtocolProcessing();
    XLuaDeviceDriverManager::XgetInstance()->XclearAllLuaDeviceDriverProcessing();
    status = OrvaneResultStatus_None;
    return true;
}

bool XProjectContainer::XgoOfflineSuccessPostProcessing(bool readBack, OrvaneResultStatus& status, juce::String& message)
{
    return readBack ? xretrieveProjectDataFromPhysicalDevice(status, message) : true;
}

bool XProjectContainer::xretrieveProjectDataFromPhysicalDevice(OrvaneResultStatus& status, juce::String& message)
{
    bool result = true;
    bool read = false;
    for (auto* device : XgetProjectDevices())
    {
        if (! device->XisOnline())
            continue;
        read = true;
        bool done = device->XretreveDataFromPhysicalDevice(status, message);
        auto* dsp = dynamic_cast<XDravikDSPDevice*>(device);
        if (m_controlSchematic != nullptr && dsp != nullptr && dsp->XhasControllerOption())
        {
            // The device runs the controller: the schematic's blocks take the values it holds.
            if (! m_controlSchematic->XsetCurrentValueFromPhysicalDevice(static_cast<unsigned long long>(device->XgetMappedDeviceID())))
                done = false;
        }
        result = result && done;
    }
    if (read)
        XpropagateParentModifiedState(true);
    return result;
}
