#pragma once
// The document of control-logic blocks that the engine runs (object 130022), and its file: the
// design side compiles it (processing order, dynamic IDs, IO buffer numbers) and saves it; it
// reaches the device as "/root/data/ProjectControlSchematic.xml", which the engine loads on
// every restart into a schematic made empty by the factory. The factory gives it neither a
// name checker nor a 32-bit ID allocator, so module names are not made unique here.
//
// The file: the common envelope (header of XML type 1) around one "CTL_SCHEMATIC" element: the
// document's attributes, "MAX_IO_BUF" (the highest IO buffer number the compile handed out;
// the engine makes that many plus one) and "INSTALLED_DRIVERS" (the Lua driver IDs the blocks
// use, separated by blanks; left out when there are none), then one "COMPONENT" per block in
// child-list order and "EDIT_ATTR".
//
// The file is uploaded: it is checked to be well-formed before it is parsed (a file larger than
// 64 MiB is not read at all), and every "COMPONENT" is built through the factory and read by its
// class (the engine runs only the control-logic blocks among them) into this schematic, beside
// what it holds. What the components take in memory is reckoned from their elements before any
// is built, and the points each block lays out are added once it is read; a file reckoned
// beyond C_maxLoadCost is refused with one line. A link whose source or destination names no
// block stays unbound at that end (the engine runs on buffer numbers); one that names another
// block than the one holding it as its source refuses the load before any link is bound, and is
// taken away. A file refused before its schematic element is read leaves the schematic as it
// was; one refused later keeps what was read before the refusal (the engine then drops the
// schematic). What refused it has logged why; by path, a missing file or one of another type
// only shows the warning prompt, which shows nothing in the engine.
//
// A save is atomic: the file is written as "temp_ControlSchematic.xml" in the settings folder,
// flushed whole to the disk and renamed over the target (copied beside the target first when
// the two lie on different file systems), so the target is either the old file or the whole
// new one.
#include "modules/XCTLModuleComponent.h"

#include "compilable/OrvaneResultStatus.h"
#include "compilable/XCompilableLoadReckoning.h"

#include "model/XDocumentContainer.h"

#include "foundation/XUtility.h"

class XDeviceGenericParameterID;
class XCTLIOModuleComponent;

class XControlSchematicContainer : public XDocumentContainer, public XCompilableLoadBudget
{
public:
    /** The one element name accepted as a child. */
    static const juce::String C_allowedXMLNode[1];
    static const juce::String C_maxIOBufferTag;        // " MAX_IO_BUF=\""
    static const juce::String C_installedDriversTag;   // " INSTALLED_DRIVERS=\""
    static const juce::String C_elementName;           // "CTL_SCHEMATIC"
    static const juce::String C_temporaryFileName;     // "temp_ControlSchematic.xml"
    /** Where the engine finds the schematic on the device (map it with XgetDevicePath). */
    static const juce::String C_devicePath;            // "/root/data/ProjectControlSchematic.xml"
    /** The device project ID every block of the schematic reports. */
    static constexpr unsigned short C_deviceProjectID = 0xFFFE;
    /** The highest IO buffer number a compile can hand out (buffer numbers are 16 bits). */
    static constexpr int C_highestIOBuffer = 0xFFFF;
    /** The largest schematic file read: the size of any document a peer
        can put on the device. */
    static constexpr juce::int64 C_maxFileSize = XUtility::C_maxDocumentSize;
    /** The most memory the components of one load may take, as the load reckons it: a file
        within the size limit could otherwise ask for hundreds of gigabytes (a graph element of
        a panel takes 180 KB for 30 bytes of file). The reckoning errs on the high side: a
        chain of 20,000 blocks as a compile leaves it takes 135 MiB and is reckoned at 272 MiB. */
    static constexpr juce::int64 C_maxLoadCost = XCompilableLoadReckoning::C_maxLoadCost;

    XControlSchematicContainer();
    ~XControlSchematicContainer() override = default;

    /** Loads the file at a device path (mapped with XgetDevicePath) whose header says XML type
        1 (schematic). */
    bool XloadControlSchematicXML(const juce::String& path);
    /** Loads a file without looking at its XML type. */
    bool XloadControlSchematicXML(const juce::File& file);
    /** Writes the schematic to the target (values of the blocks when withValues); hash is then
        the MD5 of the file as hex text, empty when the save failed. */
    bool XsaveControlSchematicXML(const juce::File& target, juce::String& hash, bool withValues);
    bool XsaveControlSchematicXML(const juce::String& path, juce::String& hash, bool withValues);

    // ---- compile (design side) --------------------------------------------------------------
    /** Device maps keyed by the component ID of a device of the project. */
    using XDeviceIDMap = juce::HashMap<short, long long>;
    using XDeviceParameterMap = juce::HashMap<short, XDeviceGenericParameterID*>;
    using XDeviceTypeMap = juce::HashMap<short, OrvaneDSPType>;

    /** Sequences the blocks by hop count, gives them IO buffers from 2 upwards (0 and 1 stand
        for unconnected inputs and outputs), binds the IO modules' parameters to the physical
        devices of deviceIDs, numbers the blocks 0..n-1 in processing order, rebuilds the
        installed driver list and saves the schematic with its values to path (a path of this
        process). hash: the MD5 of the file written, empty when the compile failed, which
        leaves the file at path as it was. dspTypes is not consulted. */
    bool XcompileSchematic(const juce::String& path, const XDeviceIDMap& deviceIDs, const XDeviceIDMap& dspDeviceIDs,
                           const XDeviceParameterMap& parameters, const XDeviceTypeMap& dspTypes, juce::String& hash,
                           OrvaneResultStatus& status, juce::String& message);
    /** A trial of the compile's first stage: false (status 2, "CTL0002") when the blocks
        cannot all be sequenced. Nothing is saved and no block gets a dynamic ID. */
    bool XvalidateSchematic(OrvaneResultStatus& status, juce::String& message);
    // ---- what the IO modules address: each asks every IO module, in child order -------------
    /** The protocol ID of every bound described-protocol parameter, each once: the Lua
        drivers the schematic needs. */
    void XdetermineLuaDriverProtocol(juce::Array<OrvaneObjectID>& ids) const;
    /** The same IDs: the protocol descriptions the device's controller needs. */
    void XdetermineGenericProtocol(juce::Array<OrvaneObjectID>& protocolIDs) const;
    /** One entry per device address (the first module of a device wins): the address, the
        protocol or driver ID and the device's attributes, at matching positions. */
    void XdetermineGenericProtocol(juce::StringArray& addresses, juce::Array<OrvaneObjectID>& ids,
                                   juce::Array<XDeviceGenericParameterID*>& devices);
    void XdetermineLuaDriverProtocol(juce::StringArray& addresses, juce::Array<OrvaneObjectID>& ids,
                                     juce::Array<XDeviceGenericParameterID*>& devices);
    /** The modules bound to a device whose component ID the map holds take its driver ID. */
    void XupdateUIObjectLuaDriverIDFromDeviceID(const juce::HashMap<short, int>& projectToDriver);
    /** Every control-logic block takes its current values from the physical device; false at
        the first block that cannot (the blocks after it are left as they were). */
    bool XsetCurrentValueFromPhysicalDevice(unsigned long long deviceID);

    /** Adds the control-logic blocks, in child order, to modules (not emptied first) by
        sorted insertion in ascending dynamic ID (juce::Array::addSorted): the order in which
        the engine processes them. A block whose ID equals that of the first block of the range
        still searched goes right after it, so blocks of equal IDs do not keep their order. */
    void XgenerateSortedProcessingModules(juce::Array<XCTLCompilableComponent*>& modules) const;
    int XgetMaxIOBuffer() const { return m_maxIOBuffer; }
    void XsetMaxIOBuffer(int buffer) { m_maxIOBuffer = buffer; }
    /** The number of IO buffers the engine makes for the schematic, "MAX_IO_BUF" + 1. False
        (logged) when "MAX_IO_BUF" is negative or above 65535, the highest 16-bit buffer
        number: the file is uploaded, and the number sizes the engine's buffers. */
    bool XgetIOBufferCount(int& count) const;
    /** The installed driver list as read (duplicates kept). */
    const juce::Array<unsigned int>& XgetInstalledDriverList() const { return m_installedDrivers; }
    /** The most driver IDs one listing appends: the engine reads a cache file (and logs and
        reports a line when there is none) for each at every start, and the file that names
        them is uploaded. */
    static constexpr int C_maxListedDrivers = 1024;
    /** Appends each installed driver ID that ids does not hold yet, in list order, up to
        C_maxListedDrivers of them; the others are left out with one level-1 line. */
    void XgetListOfLocallyInstalledLuaDriverID(juce::Array<unsigned int>& ids) const;
    void XclearLocallyInstalledLuaDriverID() { m_installedDrivers.clear(); }
    /** Every control-logic block writes its parameters and meters into the device netlist; at
        the first failure the message says which limit was passed (literals 65/66 with 164) or
        gives the internal error "SCH0006" (literal 71). */
    bool XgenerateNetlistParam(unsigned int& parameterCount, unsigned int& meterCount, int parameterLimit, int meterLimit,
                               XDSPOrvaneNetlist* netlist, OrvaneResultStatus& status, juce::String& message);
    /** Appends an ID that the list does not hold yet. */
    void XaddLocallyInstalledLuaDriverID(unsigned int id) { m_installedDrivers.addIfNotAlreadyThere(id); }

    /** A control-logic block is marked as one of the current family's before it is added. */
    void XaddChild(XBaseObject* child) override;
    /** The children as a document reads them, when what they would take stays within
        C_maxLoadCost; no link may name another block than the one holding it as its source
        (xacceptLoadedChildren). */
    bool XloadContainerXML(const juce::XmlElement* element) override;
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** Bit 8 (256) of the mask. */
    bool XallowComponentPaste(unsigned int mask) override;
    unsigned short XgetAssociatedDeviceProjectID() override { return C_deviceProjectID; }
    /** The document's attributes, "MAX_IO_BUF" (0 when absent) and "INSTALLED_DRIVERS": split
        at every blank, tab or line break, each token's number (0 without digits) in order. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The attributes and the components as a document reads them, under one budget: the
        entries of "INSTALLED_DRIVERS" count toward C_maxLoadCost with the components. */
    bool XloadXML(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** "\n<CTL_SCHEMATIC", the attributes, the blocks and "EDIT_ATTR", "\n</CTL_SCHEMATIC>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;

    /** While a load is under way: the steps of a block's value walk (a block whose element
        holds no current values builds them from its counts, which the element gives) are added
        to what the load takes, each as one value; false (logged) beyond C_maxLoadCost. Outside
        a load, true. */
    bool XmayBuildLoadedValues(std::int64_t steps) override;

protected:
    /** Adds the points a component laid out once read to what the load takes; false (logged)
        beyond C_maxLoadCost. */
    bool xacceptLoadedChild(XBaseObject& child) override;
    /** The base's refusal of links that name another block than the one holding them as
        their source, logged as this schematic's reader. */
    bool xacceptLoadedChildren() override;

private:
    /** The first stage of a compile, inside a compile environment: every block counted, the
        hops numbered from the sources and the blocks without connected input, the outputs
        (not feedback blocks) put last, then the blocks placed in the sequence level by level
        and given their buffers; highestBuffer is the highest number handed out. */
    bool xpreCompileSchematic(juce::Array<XCTLCompilableComponent*>& sequence, unsigned short& moduleCount,
                              unsigned short& pinCount, unsigned short& spare, unsigned short& highestBuffer,
                              OrvaneResultStatus& status, juce::String& message);
    /** The control-logic blocks among the children, in child order. */
    juce::Array<XCTLCompilableComponent*> xcompilableBlocks() const;
    /** The IO modules among the children, in child order. */
    juce::Array<XCTLIOModuleComponent*> xioModules() const;
    bool xloadFile(const juce::File& file, bool checkType);
    /** What the component of the element and everything below it would take, before anything
        is built (the points of a block or drawing are counted once they are read). */
    static juce::int64 xreckonComponent(const juce::XmlElement& component);
    /** The entries a non-empty list attribute reads into: one per separator and one more. */
    static juce::int64 xcountListEntries(const juce::String& list);
    /** Adds to what the load takes; false, with one level-1 line, beyond C_maxLoadCost. */
    bool xchargeLoad(juce::int64 cost);
    /** One level-1 line: the method and the cause. */
    void xlogLoadFailure(const juce::String& method, const juce::String& cause) const;
    bool xwriteFile(juce::FileOutputStream& stream, bool withValues);
    /** Puts the whole temporary file in the target's place in one step; false, with the target
        as it was, when it cannot. */
    static bool xreplaceWhole(const juce::File& temporary, const juce::File& target);

    int m_maxIOBuffer = 0;
    juce::Array<unsigned int> m_installedDrivers;
    /** What the components of the load under way take, as reckoned. */
    juce::int64 m_loadCost = 0;
    /** A load is under way. */
    bool m_loading = false;
    /** The schematic's element is being read, its attributes first: they begin the load. */
    bool m_readingDocument = false;
};
