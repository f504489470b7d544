#pragma once
// The DSP schematic document of one DSP device as raw bytes (the XML file the design model
// writes for the device), with the project data deployed beside it: project ID, power-on
// preset and the project groups the device belongs to. The compiler fills it; the device
// proxies send it, compare its hash with the device's, cache it in
// "<deviceID>_Schematic.xml" in the settings folder and export it to a file of the user's.
// The cache file holds the document only.
//
// Shared by reference count between the design model and a proxy; no lock inside.
//
// The JSON members of the control list that an HTTP/JSON DSP device reports, which its
// schematic data carry, are named by the class (XDSPOrvaneSchematic::C_modNameTag, ...).
#include "identity/XIdentityTables.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class XDSPOrvaneSchematic : public juce::ReferenceCountedObject, public XDSPOrvaneSchematicConstants
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPOrvaneSchematic>;

    static const char* const C_cacheFileSuffix; // "_Schematic.xml"
    /** Power-on preset of an image that no project has set up. */
    static constexpr std::uint16_t C_defaultPowerOnPreset = 1000;
    /** Largest document a cache file may give: its size is held in a signed 32-bit field. */
    static constexpr juce::int64 C_maxSchematicSize = 0x7FFFFFFF;

    XDSPOrvaneSchematic();
    ~XDSPOrvaneSchematic() override;
    XDSPOrvaneSchematic(const XDSPOrvaneSchematic&) = delete;
    XDSPOrvaneSchematic& operator=(const XDSPOrvaneSchematic&) = delete;

    /** Device ID (0 blocks the cache file and the export), project ID and power-on preset. */
    void XsetDeviceID(juce::uint64 deviceID, const juce::String& projectID, std::uint16_t powerOnPreset);
    void XsetProjectGroupID(const juce::Array<juce::int64>& groupIDs) { m_projectGroupIDs = groupIDs; }

    /** Replaces the document by an uninitialised one of the size for the caller to fill (a
        size of 0 gives an empty one). Null, with size 0, when the size is above
        C_maxSchematicSize or the memory cannot be had. */
    unsigned char* XcreateSchematicBuffer(std::uint32_t size);

    juce::uint64 XgetDeviceID() const { return m_deviceID; }
    const juce::String& XgetProjectID() const { return m_projectID; }
    std::uint16_t XgetProjectPowerOnPreset() const { return m_powerOnPreset; }
    const juce::Array<juce::int64>& XgetProjectGroupIDList() const { return m_projectGroupIDs; }
    /** Not set by the image; callers fill it through the reference. */
    juce::String& XgetSchematicFileName() { return m_fileName; }

    unsigned char* XgetSchematicBuffer(std::uint32_t& size) const;
    std::int32_t XgetSchematicSize() const { return m_size; }

    /** MD5 text of the document; stored and returned. */
    juce::String XgenerateHash();
    const juce::String& XgetHash() const { return m_hash; }

    /** Reads the cache file whole as the document. False, logged, for device ID 0, a missing
        file or one that cannot be read whole; the image then stays as it was. The hash is
        left for the caller to regenerate. */
    bool XloadFromCacheFile();
    /** Replaces the cache file by the document (written aside, then renamed over it). False,
        logged, for device ID 0 and when the file cannot be written whole; the old file then
        stays as it was. */
    bool XwriteToCacheFile();
    /** Exports the document to the file, replacing what the file held. */
    bool XwriteToFile(const juce::File& file);

    juce::File XgetCacheFile() const;

private:
    juce::uint64 m_deviceID = 0;
    juce::String m_projectID;
    std::uint16_t m_powerOnPreset = C_defaultPowerOnPreset;
    juce::Array<juce::int64> m_projectGroupIDs;
    juce::String m_hash;
    juce::String m_fileName;
    std::int32_t m_size = 0;
    std::unique_ptr<unsigned char[]> m_buffer;
};
