// The project document's files: loading with the header and Lua-driver checks, the safe save
// through "temp_Project.xml", the size a device's copy may have, and "project.conf".
#include "project/XProjectContainer.h"
#include "project/XProjectConfigFiles.h"

#include "design/XDSPBaseDevice.h"
#include "design/XDanteDevice.h"
#include "design/XDravikControlDevice.h"
#include "design/XTevrinDevice.h"
#include "modules/XControlSchematicContainer.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <memory>

const juce::String XProjectContainer::C_projectFileName("Project.xml");
const juce::String XProjectContainer::C_webConfigFileName("project.conf");

namespace
{
constexpr int C_projectXMLType = 4;
constexpr int C_streamBufferSize = 32768;
constexpr int C_hashSlots = 101;
constexpr OrvaneObjectID C_firstLuaDanteID = 4000000;
constexpr OrvaneObjectID C_lastLuaDanteID = 5999999;

constexpr int C_invalidProjectFileText = 2;
constexpr int C_noProjectFileText = 459;
constexpr int C_projectFileMissingText = 460;
constexpr int C_projectFileSizeText = 461;
constexpr int C_projectFileTooLargeText = 462;
constexpr int C_projectFileOkayText = 463;

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

void logError(const juce::String& line)
{
    XLogger::Xlog(XLOG_ERROR, line);
}

/** Closes the stream and tells whether everything written reached the file (a full disk takes
    part of the buffered tail without the stream's status telling). */
bool closedWhole(std::unique_ptr<juce::FileOutputStream>& stream)
{
    const bool ok = XUtility::XflushStreamWhole(*stream);
    stream.reset();
    return ok;
}

/** The PROJECT element of a parsed file into the project, once its Lua drivers are all installed. */
bool xloadParsedProject(XProjectContainer& project, const juce::File& file, const juce::XmlElement* root, juce::String& message)
{
    project.XsetProjectFileName(file.getFullPathName());
    const juce::XmlElement* element = root != nullptr ? root->getChildByName(XProjectContainer::C_elementName) : nullptr;
    if (element == nullptr)
    {
        logError("XProjectContainer::XloadProjectXML: Project Node not found, Invalid XML file!");
        return false;
    }
    if (! project.XpreValidateXMLForLuaDeviceDriver(element, message))
        return false;
    return project.XloadXML(element);
}
} // namespace

// ---- Loading --------------------------------------------------------------------------------------------

bool XProjectContainer::XloadProjectXML(const juce::String& path, juce::String& message)
{
    // The header check and the load read one parse of the file: a project of many megabytes
    // parsed twice spent more time in the parser than in building its objects.
    const juce::File file = juce::File::isAbsolutePath(path) ? juce::File(path)
                                                             : juce::File::getCurrentWorkingDirectory().getChildFile(path);
    juce::String error, consoleApp, appVersion;
    OrvaneOemID oem {};
    const std::unique_ptr<juce::XmlElement> root =
        path.isEmpty() ? nullptr : XXMLUtility::XparseXMLFile(file, error);
    if (XXMLUtility::XretrieverOrvaneXMLType(root.get(), consoleApp, appVersion, oem) != C_projectXMLType)
    {
        xshowWarningMessage(literal(C_invalidProjectFileText));
        return false;
    }
    return xloadParsedProject(*this, file, root.get(), message);
}

bool XProjectContainer::XloadProjectXML(const juce::File& file, juce::String& message)
{
    if (! file.existsAsFile())
    {
        logError("XProjectContainer::XloadProjectXML: Project file does not exists!");
        return false;
    }
    // The same checked parse as the load by path: a damaged file is refused whole instead of
    // reaching JUCE's parser, which takes some damage silently and over-reads on other.
    juce::String error;
    const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXMLFile(file, error);
    return xloadParsedProject(*this, file, root.get(), message);
}

bool XProjectContainer::XpreValidateXMLForLuaDeviceDriver(const juce::XmlElement* element, juce::String& message)
{
    message = {};
    bool result = true;
    if (element == nullptr)
        return result;

    // Every element is tested, also after a failure, so that the message names every missing driver.
    for (const auto* child : element->getChildWithTagNameIterator("DANTE_DEVICE"))
    {
        const OrvaneObjectID id = XBaseObject::XgetXMLObjectType(child);
        // A device read only for its driver's check; deleted as a container deletes its devices.
        XOwnedObject<> object(XBaseObject::XcreateObject(id, this, nullptr));
        if (object == nullptr || id < C_firstLuaDanteID || id > C_lastLuaDanteID)
            continue;
        auto* device = dynamic_cast<XDanteLuaDevice*>(object.get());
        if (device == nullptr || ! object->XloadXML(child))
            continue;
        int foundID = 0;
        bool remap = false;
        juce::String text;
        if (! device->XcheckAndValidateCustomLuaDriver(foundID, remap, text))
        {
            result = false;
            message += text;
        }
    }
    return result;
}

bool XProjectContainer::XvalidateLuaDeviceDriver(bool& changed, juce::String& message)
{
    changed = false;
    bool result = true;
    juce::HashMap<short, int> drivers(C_hashSlots);

    for (auto* child : XgetAllChildrenArray())
    {
        auto* device = dynamic_cast<XDanteLuaDevice*>(child);
        if (device == nullptr)
            continue;
        int foundID = 0;
        bool remap = false;
        juce::String text;
        if (! device->XcheckAndValidateCustomLuaDriver(foundID, remap, text))
        {
            result = false;
            message += text;
        }
        else if (remap)
        {
            device->XreMapObjectID(static_cast<OrvaneObjectID>(foundID));
            changed = true;
            drivers.set(static_cast<short>(child->XgetComponentID()), foundID);
        }
    }
    if (! changed)
        return result;

    // The panels' controls and the control schematic's blocks address a driver by the ID the
    // device had; they follow it to the installed one.
    for (auto* child : XgetAllChildrenArray())
    {
        if (auto* control = dynamic_cast<XDravikControlDevice*>(child))
            control->XupdateUIObjectLuaDriverIDFromDeviceID(drivers);
        else if (auto* wall = dynamic_cast<XTevrinDevice*>(child))
            wall->XupdateUIObjectLuaDriverIDFromDeviceID(drivers);
    }
    if (m_controlSchematic != nullptr)
        m_controlSchematic->XupdateUIObjectLuaDriverIDFromDeviceID(drivers);
    return result;
}

// ---- Saving ---------------------------------------------------------------------------------------------

bool XProjectContainer::XsaveProjectXML(const juce::String& path)
{
    const juce::String target = path.isNotEmpty() ? path : m_fileName;
    // Without a path and a file name the save names no file: it validates and writes the
    // temporary file, and the move onto no file fails.
    if (target.isEmpty())
        return XsaveProjectXML(juce::File());
    return XsaveProjectXML(juce::File::isAbsolutePath(target) ? juce::File(target)
                                                              : juce::File::getCurrentWorkingDirectory().getChildFile(target));
}

bool XProjectContainer::XsaveProjectXML(const juce::File& file)
{
    const juce::File temp(XSystemSettingBase::XgetCurrent().XgetSettingsFilePath("temp_" + C_projectFileName));

    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    if (! XprepareProjectSave(status, message))
    {
        // The OK/cancel prompt answers cancel here, so a warning stops the save as an error does.
        if (status == OrvaneResultStatus_Error)
            xshowWarningMessage(message);
        else
            (void) xshowOkCancelMessage(message);
        return false;
    }

    (void) temp.deleteFile();
    if (! temp.create().wasOk() || ! temp.existsAsFile())
    {
        logError("XProjectContainer::XsaveProjectXML: Error creating temp file");
        return false;
    }

    // The temporary file is written whole before anything of the target or its backups moves:
    // a full disk must not cost the user the file they had.
    const auto failed = [&temp](const juce::String& line) {
        if (line.isNotEmpty())
            logError(line);
        (void) temp.deleteFile();
        return false;
    };
    auto stream = std::make_unique<juce::FileOutputStream>(temp, C_streamBufferSize);
    if (stream->failedToOpen())
        return failed({});
    if (! XXMLUtility::XwriteXMLHeader(stream.get(), static_cast<OrvaneXMLType>(C_projectXMLType)))
        return failed("XProjectContainer::XsaveProjectXML: Error writing header");
    if (! XupdateXML(stream.get(), true, false, false))
        return failed("XProjectContainer::XsaveProjectXML: Error writing project XML");
    if (! XXMLUtility::XwriteXMLFooter(stream.get()))
        return failed("XProjectContainer::XsaveProjectXML: Error writing footer");
    if (! closedWhole(stream))
        return failed("XProjectContainer::XsaveProjectXML: Error writing footer");

    // The backups move one place on and backup 1 becomes a copy of the file before. Only a file
    // being replaced rotates them: without one no new backup 1 is made, and a rotation would
    // drop the oldest backup for nothing (for no file at all, files named "_Backup_<n>" of the
    // working folder). The target is replaced by a rename: it is never missing, not even when
    // the move fails.
    juce::File target(file);
    if (target.existsAsFile())
        XXMLUtility::XbackupFile(target);
    if (! XXMLUtility::XreplaceFile(temp, target))
        return failed("XProjectContainer::XsaveProjectXML: Error copying temp file");

    XpropagateChildModifiedState(false);
    return true;
}

bool XProjectContainer::XcheckProjectBackupFileSizeLimit(juce::String& message)
{
    if (m_fileName.isEmpty())
    {
        message = literal(C_noProjectFileText);
        return true;
    }
    const juce::File file(m_fileName);
    if (! file.existsAsFile())
    {
        message = literal(C_projectFileMissingText) + m_fileName;
        return false;
    }
    const juce::int64 size = file.getSize();
    if (size > C_backupSizeLimit)
    {
        message = literal(C_projectFileSizeText) + juce::String(size) + literal(C_projectFileTooLargeText);
        return false;
    }
    message = literal(C_projectFileOkayText);
    return true;
}

// ---- "project.conf" -------------------------------------------------------------------------------------

