#pragma once
// What the design side sends a panel device (PC, touch, wall or control panel, site master):
//
// - XPellanorPanelConfig: the panel document as the design side wrote it, hashed (MD5) and
//   cached as "<deviceID>_Panel.xml" in the settings folder, plus an optional buffer of
//   generic-protocol descriptions for wall and control devices (neither hashed nor cached);
// - XPellanorPanelImageConfig: the pictures the document refers to, named "PanelImage_" and
//   their 1-based number;
// - XPellanorWebFileListConfig: the web files and built-in resources a site master is given,
//   each as a local and a remote name.
//
// Each is shared by reference count between the design side, which fills it completely, and
// a proxy's worker, which only reads it afterwards; no lock inside.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class XPellanorPanelConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XPellanorPanelConfig>;

    static const char* const C_cacheFileSuffix; // "_Panel.xml"
    /** Largest panel document a cache file may give. */
    static constexpr juce::int64 C_maxPanelSize = 0x7FFFFFFF;

    XPellanorPanelConfig();
    ~XPellanorPanelConfig() override;

    void XsetDeviceID(unsigned long long deviceID) { m_deviceID = deviceID; }
    unsigned long long XgetDeviceID() const { return m_deviceID; }

    /** Replaces the document by an uninitialised buffer of the size for the caller to fill;
        null (size 0) when the memory cannot be had. */
    unsigned char* XcreatePanelConfigBuffer(unsigned int size);
    const unsigned char* XgetPanelConfigBuffer(unsigned int* size) const;
    unsigned int XgetPanelConfigSize() const { return m_panelSize; }

    unsigned char* XcreatePanelGenericProtocolBuffer(unsigned int size);
    const unsigned char* XgetPanelGenericProtocolBuffer(unsigned int* size) const;
    unsigned int XgetPanelGenericProtocolSize() const { return m_genericSize; }
    void XclearPanelGenericProtocol();

    /** MD5 of the document; stored and returned. */
    juce::String XgenerateHash();
    const juce::String& XgetHash() const { return m_hash; }

    /** Reads the cache file whole as the document. False, logged, for device ID 0 and a
        missing or unreadable file; the document then stays as it was. */
    bool XloadFromCacheFile();
    /** Replaces the cache file by the document (written aside, then renamed). False, logged,
        for device ID 0 and when the file cannot be written whole. */
    bool XwriteToCacheFile();
    juce::File XgetCacheFile() const;

private:
    unsigned long long m_deviceID = 0;
    juce::String m_hash;
    unsigned int m_panelSize = 0;
    std::unique_ptr<unsigned char[]> m_panel;
    unsigned int m_genericSize = 0;
    std::unique_ptr<unsigned char[]> m_generic;
};

class XPellanorPanelImageConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XPellanorPanelImageConfig>;

    static const char* const C_imageNamePrefix; // "PanelImage_"

    void XsetDeviceID(unsigned long long deviceID) { m_deviceID = deviceID; }
    unsigned long long XgetDeviceID() const { return m_deviceID; }

    /** Appends the picture (not owned: the panel element keeps it alive) and answers its
        name, "PanelImage_" and the new number of pictures. */
    juce::String XsetNextImage(juce::MemoryBlock* picture);
    int XgetNumberOfImages() const { return m_pictures.size(); }
    const juce::Array<juce::MemoryBlock*>& XgetMemoryBlockArray() const { return m_pictures; }
    /** Empties the list; the pictures are not freed. */
    void XclearBuffer() { m_pictures.clear(); }

private:
    unsigned long long m_deviceID = 0;
    juce::Array<juce::MemoryBlock*> m_pictures;
};

class XPellanorWebFileListConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XPellanorWebFileListConfig>;

    void XsetDeviceID(unsigned long long deviceID) { m_deviceID = deviceID; }
    unsigned long long XgetDeviceID() const { return m_deviceID; }

    /** A file of the computer and the path under which the device keeps it. */
    void XaddFileNameToList(const juce::String& local, const juce::String& remote);
    /** A resource embedded in the program and the path under which the device keeps it. */
    void XaddResourceNameToList(const juce::String& local, const juce::String& remote);

    int XgetNumberOfFiles() const { return m_localFiles.size(); }
    int XgetNumberOfResources() const { return m_localResources.size(); }
    const juce::StringArray& XgetLocalFileNameList() const { return m_localFiles; }
    const juce::StringArray& XgetRemoteFileNameList() const { return m_remoteFiles; }
    const juce::StringArray& XgetLocalResourceNameList() const { return m_localResources; }
    const juce::StringArray& XgetRemoteResourceNameList() const { return m_remoteResources; }
    void XclearArrays();

private:
    unsigned long long m_deviceID = 0;
    juce::StringArray m_localFiles;
    juce::StringArray m_remoteFiles;
    juce::StringArray m_localResources;
    juce::StringArray m_remoteResources;
};
