#include "elements/XImageData.h"

#include "foundation/BinaryData.h"
#include "foundation/XLiteral.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "image/XPellanorPanelConfig.h"

namespace
{
juce::String literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}


/** The path against the working folder, an absolute one as it is. A leading "~" names a folder
    of the working folder, not the home folder as juce::File::getChildFile would take it. */
juce::File fileInWorkingFolder(const juce::String& path)
{
    if (path.startsWithChar('/'))
        return juce::File(path);
    return juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + path);
}
} // namespace

bool XImageData::XloadFromFile(const juce::String& path, juce::MemoryBlock& data, juce::String& message)
{
    const juce::File file = path.isEmpty() ? juce::File() : fileInWorkingFolder(path);

    if (path.isEmpty() || ! file.existsAsFile())
    {
        message = literal(80) + path;
        return false;
    }

    const auto size = file.getSize();

    if (size > C_maxImageFileSize)
    {
        message = literal(81) + juce::String(size);
        return false;
    }

    juce::FileInputStream input(file);

    if (! input.openedOk())
    {
        message = literal(82) + path;
        return false;
    }

    juce::MemoryBlock bytes;

    if (size > 0 && input.readIntoMemoryBlock(bytes, size) != static_cast<size_t>(size))
    {
        message = literal(82) + path;
        return false;
    }

    data = std::move(bytes);
    return true;
}

bool XImageData::XloadFromImageName(const juce::String& name, juce::MemoryBlock& data, juce::String& message)
{
    if (name.isEmpty())
    {
        message = literal(83);
        return false;
    }

    const auto settingsPath = XSystemSettingBase::XgetCurrent().XgetSettingsFilePath(name);

    if (XloadFromFile(name, data, message) || XloadFromFile(settingsPath, data, message))
        return true;

    int size = 0;

    if (const char* bytes = BinaryData::getNamedResource(XUtility::XconvertFileNameToResourceName(name).toRawUTF8(), size))
    {
        data.replaceAll(bytes, static_cast<size_t>(size));
        return true;
    }

    message = literal(80) + settingsPath;
    return false;
}

void XImageData::XaddToImageList(XPellanorPanelImageConfig* list, juce::String& name, juce::MemoryBlock& data, bool& stored,
                                 OrvaneResultStatus& status, juce::String& message)
{
    if (list == nullptr)
        return;

    if (name.isNotEmpty() && data.getSize() == 0)
    {
        if (status == OrvaneResultStatus_None)
            status = OrvaneResultStatus_Warning;

        message << literal(84) << name << "\n";
        return;
    }

    name = list->XsetNextImage(&data);
    stored = true;
}
