// The own identity's file "SystemDevice.xml" as the daemon reads it at start-up, and every
// element of it as each device family's identity reads it.
//
// Properties:
//  - reading never leaves the document's bytes, whatever they are;
//  - what the daemon writes after reading the file, it reads back to the same identity: a
//    second read and write gives the same file, byte for byte;
//  - each family writes an element that it reads back to the same identity (the same
//    element, byte for byte, when written again).
#include "FuzzSupport.h"

#include "identity/XCantorelleDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "setting/XSystemSetting.h"

#include <functional>
#include <memory>
#include <string>

namespace
{
std::string settingsFile(const char* name)
{
    return dravik::fuzz::deviceRoot() + "/" + name;
}

/** The identity's whole element as its family writes it. */
std::string elementText(XDeviceID& identity)
{
    const juce::File file(settingsFile("element.xml"));
    file.deleteFile();
    {
        juce::FileOutputStream stream(file);
        DRAVIK_FUZZ_CHECK(identity.XupdateDeviceIDXML(&stream), "an identity writes its element");
    }
    return dravik::fuzz::readFile(file.getFullPathName().toStdString());
}

void familyRoundTrip(const juce::XmlElement& element, const std::function<std::unique_ptr<XDeviceID>()>& make)
{
    auto first = make();
    first->XloadDeviceIDXML(const_cast<juce::XmlElement*>(&element));
    const std::string written = elementText(*first);
    auto parsed = juce::XmlDocument::parse(juce::String::fromUTF8(written.data(), static_cast<int>(written.size())));
    DRAVIK_FUZZ_CHECK(parsed != nullptr, "a written element parses: " + written);
    auto second = make();
    second->XloadDeviceIDXML(parsed.get());
    DRAVIK_FUZZ_CHECK(second->XisTheSameID(first.get()), "a written element reads back to the same identity: " + written);
    DRAVIK_FUZZ_CHECK(elementText(*second) == written, "a written element reads back to itself: " + written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    if (size > 64 * 1024)
        return 0;
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    const std::string path = settingsFile("SystemDevice.xml");

    // As the daemon reads it, then writes it back.
    dravik::fuzz::writeFile(path, data, size);
    settings->XinitializeSystemDevice(new XDravikDeviceID(), "00-11-22-33-44-55", "10.1.2.3", juce::StringArray());
    if (settings->XsaveSystemDeviceXML())
    {
        const std::string once = dravik::fuzz::readFile(path);
        settings->XinitializeSystemDevice(new XDravikDeviceID(), "00-11-22-33-44-55", "10.1.2.3", juce::StringArray());
        DRAVIK_FUZZ_CHECK(settings->XsaveSystemDeviceXML(), "the file is written again");
        DRAVIK_FUZZ_CHECK(dravik::fuzz::readFile(path) == once, "the written file reads back to itself");
    }

    // Each element as each family reads it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto root = juce::XmlDocument::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    if (root == nullptr)
        return 0;
    int elements = 0;
    for (auto* element : root->getChildIterator())
    {
        if (++elements > 4)
            break;
        familyRoundTrip(*element, [] { return std::make_unique<XDravikDeviceID>(); });
        familyRoundTrip(*element, [] { return std::make_unique<XDanteDeviceID>(); });
        familyRoundTrip(*element, [] { return std::make_unique<XPellanorDeviceID>(); });
        familyRoundTrip(*element, [] { return std::make_unique<XCantorelleDeviceID>(); });
        familyRoundTrip(*element, [] { return std::make_unique<XIP232DeviceID>(); });
    }
    return 0;
}
