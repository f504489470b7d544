#pragma once
// The Lua script block: its author picks any number of logic, numeric and byte-stream pins and
// computes the outputs with a script. Whenever an input changed in a pass the script runs once,
// in the one Lua state of all script blocks, with the inputs in a table; it gives back a table
// of outputs and a debug text. The inputs are keyed "1_Logic", "2_Numeric", "3_Binary" ... (all
// logic pins first, then the numeric, then the byte-stream ones), the outputs likewise.
//
// The scripts come from the schematic and from the daemon's writes, so the state is the
// sandboxed, bounded state of the Lua drivers (XLuaState): a script that loops or allocates
// without end is stopped, reported on "Script Error" and "Debug Log", and the pass goes on.
//
// Scripts keep named texts across restarts of the controller in "LuaParameter.xml" in the
// settings folder, through three script functions.
#include "modules/XCTLModuleComponent.h"

#include <memory>
#include <vector>

class XLuaState;

class XCTLULUA___CComponent : public XCTLCompilableUserDefinedComponent
{
public:
    static constexpr OrvaneObjectID C_objectID = 800800;
    static const juce::String C_parameterFileName; // "LuaParameter.xml"
    /** What the persistent parameters may hold: names, and bytes of names and values
        together. They live outside the state's memory budget, the scripts come from uploaded
        schematics and every save rewrites the whole file, so without them a script could grow
        the lists, the file and the time of each look-up without end. A save beyond them fails
        (false) and changes nothing; a file read takes the entries that fit. */
    static constexpr int C_maxParameters = 1024;
    static constexpr size_t C_maxParameterBytes = 1024 * 1024;

    XCTLULUA___CComponent() = default;
    ~XCTLULUA___CComponent() override;

    // ---- the shared state (the controller's constructor and destructor) ----------------------
    /** Opens the state when none is open, with the persistent-parameter functions. */
    static void XinitializeLua();
    static void XcleanupLua();
    static bool XisLuaOpen();

    // ---- the persistent parameters (controller thread) --------------------------------------
    /** Reads the file into the lists; false, with the lists empty, when it is missing or does
        not parse. Entries with an empty name or value, and repeated names, are skipped. */
    static bool XloadParameterXML();
    /** Replaces the file with the lists (synced temporary file renamed over it). */
    static bool XsaveParameterXML();
    static juce::File XgetParameterFile();
    static const juce::StringArray& XgetParameterNames() { return C_paramNameList; }
    static const juce::StringArray& XgetParameterValues() { return C_paramValueList; }

    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    void XprocessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                               juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues) override;
    /** Only a new script (channel 255, parameter 0) is taken; it runs at the next changed input. */
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

    juce::String XgetScript() const;

private:
    enum class PinKind
    {
        Logic,
        Numeric,
        Binary
    };
    struct Pin
    {
        PinKind kind;
        juce::String key;
        juce::var last;
    };

    static std::vector<Pin> xmakePins(int logic, int numeric, int binary);
    bool xgatherInputs(juce::var** values, const bool* changed);
    void xreportError(const juce::String& text, juce::Array<juce::String*>& reportTargets,
                      juce::StringArray& reportValues);

    // The script functions' side of the lists.
    friend struct XCTLLuaPersistentParameters;
    static juce::StringArray C_paramNameList;
    static juce::StringArray C_paramValueList;
    /** The UTF-8 bytes of every name and value of the lists. */
    static size_t C_paramBytes;
    /** Whether the lists can take a name and value of these byte counts in place of the ones of
        the entry at index (-1: a new entry). */
    static bool xparameterFits(int index, size_t nameBytes, size_t valueBytes);
    /** The one state of all script blocks, null when closed. */
    static std::unique_ptr<XLuaState> C_luaEnvironment;

    juce::String m_errorTarget;
    juce::String m_debugTarget;
    juce::String m_script;
    bool m_error = false;
    juce::String m_lastDebug;
    std::vector<Pin> m_inputs;
    std::vector<Pin> m_outputs;
};
