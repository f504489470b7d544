/*
 * Runs a user-written Lua script as a control block and keeps the named texts that scripts store.
 * In a pass, XprocessControlModule copies the changed input buffers into the pins, hands all input
 * pins to the script as one table and writes the returned table to the output buffers with their
 * valid and changed flags. The Lua state, the parameter lists and their byte total are static and
 * shared by all blocks, so XinitializeLua has to succeed before a script can run. Script, pins and
 * report state belong to one block and are guarded by its m_moduleLock.
 */
#include "modules/XCTLLuaScriptBlock.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "lua/XLuaState.h"

#include <lua5.3/lua.hpp>

const juce::String XCTLULUA___CComponent::C_parameterFileName = "LuaParameter.xml";
// Parallel lists: the value at index i belongs to the name at index i, so an entry is added,
// replaced or removed at the same index in both.
juce::StringArray XCTLULUA___CComponent::C_paramNameList;
juce::StringArray XCTLULUA___CComponent::C_paramValueList;
size_t XCTLULUA___CComponent::C_paramBytes = 0;
// Set only once a state has opened, so non-null is the whole test that XisLuaOpen and
// XprocessControlModule need.
std::unique_ptr<XLuaState> XCTLULUA___CComponent::C_luaEnvironment;

namespace
{
constexpr unsigned char C_moduleChannel = 255;
constexpr unsigned char C_scriptParam = 0;
constexpr unsigned char C_errorParam = 1;
constexpr unsigned char C_debugParam = 2;
// The IO types a script block can have pins of. The point-count properties of
// XCTLCompilableUserDefinedComponent use the same three numbers, so the two places have to change
// together.
constexpr int C_logicType = 17;
constexpr int C_numericType = 18;
constexpr int C_binaryType = 19;
constexpr int C_parameterXMLType = 4;
constexpr int C_streamBufferSize = 32768;

const juce::String C_paramElement = "PARAM";
const juce::String C_nameAttribute = "NAME";
const juce::String C_valueAttribute = "VALUE";

// The state runs every entry in a protected call and leaves its stack empty, so the only way a
// run cannot begin is a state that could not be made.
const juce::String C_noStateError = "Error : Lua state not available!\n\nScript aborted!";
const juce::String C_stackError = "Error : Lua stack error! Stack not empty when starting the script!\n\nScript aborted!";
const juce::String C_loadError = "Error : Lua LoadString error detected in Script!\n\nScript aborted!\n";
const juce::String C_callError = "Error : Lua pcall error detected in Script!\n\nScript aborted!\n";
const juce::String C_resultError = "Error : Expecting script to return a table and a debug string!\n";
const juce::String C_noDebugText = "Debug string not found!";
const juce::String C_noTable = "Table not found!";

juce::String fromBytes(const std::string& bytes)
{
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

juce::String attribute(const juce::String& name, const juce::String& value)
{
    // Names and values are whatever a script passed, so the text is converted for XML first; a raw
    // quote would end the attribute early and make the file unreadable.
    return name + "=\"" + XXMLUtility::XconvertTextForXML(value) + "\"";
}
} // namespace

// ---- the script functions ---------------------------------------------------------------------

/** The three functions scripts call. Each works in a frame of its own that holds the C++
    objects and hands back the number of its results, or -1 with an error value on the stack;
    the function Lua calls holds nothing, so raising that error from it is safe. */
struct XCTLLuaPersistentParameters
{
    using Names = XCTLULUA___CComponent;

    static int save(lua_State* L)
    {
        const int results = xsave(L);
        // lua_error does not return; by now xsave has left and its strings are destroyed, so the
        // jump skips no destructor.
        return results < 0 ? lua_error(L) : results;
    }
    static int load(lua_State* L)
    {
        const int results = xload(L);
        return results < 0 ? lua_error(L) : results;
    }
    static int clear(lua_State* L)
    {
        const int results = xclear(L);
        return results < 0 ? lua_error(L) : results;
    }

private:
    static int xflag(lua_State* L, bool flag)
    {
        // XpushResults hands back the number of values pushed, which becomes the result count the
        // Lua function returns.
        return XLuaState::XpushResults(L, { XLuaScriptValue::XmakeBoolean(flag) });
    }

    // Checks everything before touching the lists, so a refused name, value or size gives false
    // and leaves lists, total and file as they were.
    static int xsave(lua_State* L)
    {
        try
        {
            // An empty value is accepted, unlike an empty name. The entry is skipped when the file
            // is next read, but a script sees no difference, because xload answers an unknown name
            // with empty text too.
            std::string name, value;
            if (! XLuaState::XreadText(L, 1, name) || ! XLuaState::XreadText(L, 2, value) || name.empty())
                return xflag(L, false);
            const auto key = fromBytes(name);
            const auto text = fromBytes(value);
            // The look-up is case-sensitive: "Gain" and "gain" are two parameters.
            const int index = Names::C_paramNameList.indexOf(key);
            const size_t nameBytes = key.getNumBytesAsUTF8();
            const size_t valueBytes = text.getNumBytesAsUTF8();
            if (! Names::xparameterFits(index, nameBytes, valueBytes))
                return xflag(L, false);
            if (index < 0)
            {
                Names::C_paramNameList.add(key);
                Names::C_paramValueList.add(text);
                // Name and value both count: saving "gain" with "0.5" adds 4 + 3 = 7 bytes.
                Names::C_paramBytes += nameBytes + valueBytes;
            }
            else
            {
                // Replacing changes the value's share alone, and the old value has to be measured
                // before set() overwrites it. Going from "0.5" to "0.25" turns a total of 7 into 7
                // + 4 - 3 = 8.
                Names::C_paramBytes += valueBytes;
                Names::C_paramBytes -= Names::C_paramValueList[index].getNumBytesAsUTF8();
                Names::C_paramValueList.set(index, text);
            }
            return xflag(L, Names::XsaveParameterXML());
        }
        catch (...)
        {
            // A C++ exception must not travel through Lua's own frames, so it ends here. With no
            // result pushed, the script gets nil rather than false.
            return 0;
        }
    }

    // An unreadable, empty or unknown name is no error: value stays empty and the script receives
    // empty text.
    static int xload(lua_State* L)
    {
        try
        {
            std::string name;
            juce::String value;
            if (XLuaState::XreadText(L, 1, name) && ! name.empty())
            {
                const int index = Names::C_paramNameList.indexOf(fromBytes(name));
                if (index >= 0)
                    value = Names::C_paramValueList[index];
            }
            return XLuaState::XpushResults(L, { XLuaScriptValue::XmakeText(value.toStdString()) });
        }
        catch (...)
        {
            return 0;
        }
    }

    static int xclear(lua_State* L)
    {
        try
        {
            std::string name;
            if (! XLuaState::XreadText(L, 1, name) || name.empty())
                return xflag(L, false);
            const int index = Names::C_paramNameList.indexOf(fromBytes(name));
            if (index < 0)
                return xflag(L, false);
            // Both texts are measured while they are still in the lists; after the removal the
            // index would name the following entry or none, and the total would drift from what
            // the lists hold.
            Names::C_paramBytes -= Names::C_paramNameList[index].getNumBytesAsUTF8()
                                   + Names::C_paramValueList[index].getNumBytesAsUTF8();
            Names::C_paramNameList.remove(index);
            Names::C_paramValueList.remove(index);
            return xflag(L, Names::XsaveParameterXML());
        }
        catch (...)
        {
            return 0;
        }
    }
};

// ---- the shared state -------------------------------------------------------------------------

void XCTLULUA___CComponent::XinitializeLua()
{
    // A second call keeps the open state, and with it whatever the scripts have left in it.
    if (C_luaEnvironment != nullptr)
        return;
    // The pair of nulls ends the table, as Lua expects of a luaL_Reg list.
    static const luaL_Reg C_functions[] = { { "XsavePersistentParameter", &XCTLLuaPersistentParameters::save },
                                            { "XloadPersistentParameter", &XCTLLuaPersistentParameters::load },
                                            { "XclearPersistentParameter", &XCTLLuaPersistentParameters::clear },
                                            { nullptr, nullptr } };
    // The bounds of the driver states: the pass waits for the script, so it must end.
    auto state = std::make_unique<XLuaState>();
    // The state is opened while still local and moved to the shared pointer afterwards. On failure
    // the local one is destroyed, the shared pointer stays null and the blocks report
    // C_noStateError when they try to run.
    if (! state->XopenState("LuaScript", C_functions, XLuaState::Limits {}))
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLULUA___CComponent::XinitializeLua: cannot create the Lua state");
        return;
    }
    C_luaEnvironment = std::move(state);
}

void XCTLULUA___CComponent::XcleanupLua()
{
    // Blocks may outlive the state: their next run finds null and reports an error instead of
    // running.
    C_luaEnvironment.reset();
}

bool XCTLULUA___CComponent::XisLuaOpen()
{
    return C_luaEnvironment != nullptr;
}

// ---- the persistent parameters ----------------------------------------------------------------

juce::File XCTLULUA___CComponent::XgetParameterFile()
{
    return juce::File(XSystemSettingBase::XgetCurrent().m_settingsFolder + "/" + C_parameterFileName);
}

bool XCTLULUA___CComponent::XsaveParameterXML()
{
    const juce::File target = XgetParameterFile();
    // The temporary file lies in the same folder as the target, which keeps the final rename
    // within one file system.
    const juce::File temporary = target.getSiblingFile("temp_" + C_parameterFileName);
    // A save that failed halfway leaves its temporary file behind. juce::FileOutputStream appends
    // to an existing file, so the remains have to go first or the new document would follow the
    // old fragment.
    if (temporary.existsAsFile())
        temporary.deleteFile();
    temporary.create();
    if (! temporary.existsAsFile())
        return false;
    {
        // The inner scope closes the stream before the file is renamed. A failing return from it
        // leaves the target untouched.
        juce::FileOutputStream stream(temporary, C_streamBufferSize);
        if (stream.failedToOpen() || ! XXMLUtility::XwriteXMLHeader(&stream, static_cast<OrvaneXMLType>(C_parameterXMLType)))
            return false;
        for (int i = 0; i < C_paramNameList.size(); ++i)
            if (! XXMLUtility::XappendText(&stream, "\n<" + C_paramElement + "  " + attribute(C_nameAttribute, C_paramNameList[i])
                                                        + " " + attribute(C_valueAttribute, C_paramValueList[i]) + "></"
                                                        + C_paramElement + ">"))
                return false;
        // The last bytes reach the file only with the flush: a flush the disk cut short would
        // otherwise move a truncated file over the values kept so far.
        if (! XXMLUtility::XwriteXMLFooter(&stream) || ! XUtility::XflushStreamWhole(stream))
            return false;
    }
    // One rename: a reader finds the old file or the new one, never none.
    return XXMLUtility::XreplaceFile(temporary, target);
}

bool XCTLULUA___CComponent::xparameterFits(int index, size_t nameBytes, size_t valueBytes)
{
    // For a new entry the count is tested before adding, so the 1024th parameter still fits and
    // the 1025th does not.
    if (index < 0)
        return C_paramNameList.size() < C_maxParameters && C_paramBytes + nameBytes + valueBytes <= C_maxParameterBytes;
    // The name is already part of the total, so nameBytes plays no role here. With a total of
    // 1048570 and an old value of 10 bytes, the others take 1048560, and a new value of up to 16
    // bytes fits.
    const size_t others = C_paramBytes - C_paramValueList[index].getNumBytesAsUTF8();
    return others + valueBytes <= C_maxParameterBytes;
}

bool XCTLULUA___CComponent::XloadParameterXML()
{
    // The lists are emptied before the file is looked for, so a failed load leaves no parameters
    // of an earlier one.
    C_paramNameList.clear();
    C_paramValueList.clear();
    C_paramBytes = 0;
    const auto file = XgetParameterFile();
    if (! file.existsAsFile())
        return false;
    juce::String error;
    // What the file holds is what the scripts of a deployed schematic chose to keep, without a
    // bound on their number: it is read only up to the size of a document.
    const auto document = XXMLUtility::XparsePeerDocument(file, "XCTLULUA___CComponent::XloadParameterXML", error);
    if (document == nullptr)
        return false;
    for (const auto* entry : document->getChildWithTagNameIterator(C_paramElement))
    {
        const auto name = entry->getStringAttribute(C_nameAttribute);
        const auto value = entry->getStringAttribute(C_valueAttribute);
        // The first entry of a repeated name wins. Letting a second one in would leave it
        // unreachable, since indexOf finds the first, while its bytes still counted.
        if (name.isEmpty() || value.isEmpty() || C_paramNameList.contains(name))
            continue;
        const size_t nameBytes = name.getNumBytesAsUTF8();
        const size_t valueBytes = value.getNumBytesAsUTF8();
        // An entry that does not fit is passed over without ending the walk, so a smaller one
        // after it can still be taken.
        if (! xparameterFits(-1, nameBytes, valueBytes))
            continue;
        C_paramNameList.add(name);
        C_paramValueList.add(value);
        C_paramBytes += nameBytes + valueBytes;
    }
    return true;
}

// ---- the block --------------------------------------------------------------------------------

XCTLULUA___CComponent::~XCTLULUA___CComponent()
{
    // The class is named because virtual dispatch in a destructor reaches no derived override
    // anyway.
    XCTLULUA___CComponent::XcleanupProcessControl();
}

std::vector<XCTLULUA___CComponent::Pin> XCTLULUA___CComponent::xmakePins(int logic, int numeric, int binary)
{
    std::vector<Pin> pins;
    // The number in a key is the pin's place among all kinds, not within its own. Two logic, one
    // numeric and one binary pin give "1_Logic", "2_Logic", "3_Numeric" and "4_Binary". The pin at
    // index k thus has the number k + 1 and uses IO buffer k of its side.
    const auto add = [&pins](int count, PinKind kind, const char* suffix, const juce::var& zero) {
        for (int k = 0; k < count; ++k)
            pins.push_back({ kind, juce::String(static_cast<int>(pins.size()) + 1) + suffix, zero });
    };
    add(logic, PinKind::Logic, "_Logic", false);
    add(numeric, PinKind::Numeric, "_Numeric", 0.0);
    add(binary, PinKind::Binary, "_Binary", juce::MemoryBlock());
    return pins;
}

void XCTLULUA___CComponent::XinitializeProcessControl()
{
    // Starting from the cleaned state matters for the script: when no current value is found
    // below, m_script stays empty instead of keeping an earlier text.
    XCTLULUA___CComponent::XcleanupProcessControl();
    {
        const juce::ScopedLock lock(m_moduleLock);
        m_inputs = xmakePins(XgetNumberOfUserInputs(C_logicType), XgetNumberOfUserInputs(C_numericType),
                             XgetNumberOfUserInputs(C_binaryType));
        m_outputs = xmakePins(XgetNumberOfUserOutputs(C_logicType), XgetNumberOfUserOutputs(C_numericType),
                              XgetNumberOfUserOutputs(C_binaryType));
        // Pins past the buffered ones have no buffer: they are never read or written.
        m_inputs.resize(std::min(m_inputs.size(), static_cast<size_t>(XgetBufferedInputCount())));
        // The minimum lets resize() only shorten the list. The pins that go are the last ones, so
        // with 70 outputs the first 64 remain, and binary pins are dropped before numeric and
        // logic ones.
        m_outputs.resize(std::min(m_outputs.size(), static_cast<size_t>(XgetBufferedOutputCount())));
        // The targets are built once here, because reports pass their addresses: the strings have
        // to stay in place until the caller has used the report lists.
        m_errorTarget = xmakeTarget(C_moduleChannel, C_errorParam);
        m_debugTarget = xmakeTarget(C_moduleChannel, C_debugParam);
        juce::var script;
        if (XgetCurrentValue(0, C_moduleChannel, 0, C_scriptParam, script))
            m_script = XUtility::XreplaceEscapedCRtoStringCR(script.toString());
        m_error = false;
        m_lastDebug.clear();
    }
    XCTLCompilableUserDefinedComponent::XinitializeProcessControl();
}

void XCTLULUA___CComponent::XcleanupProcessControl()
{
    const juce::ScopedLock lock(m_moduleLock);
    m_inputs.clear();
    m_outputs.clear();
    m_script.clear();
    m_lastDebug.clear();
    m_error = false;
    XCTLCompilableUserDefinedComponent::XcleanupProcessControl();
}

juce::String XCTLULUA___CComponent::XgetScript() const
{
    // The copy is made under the lock, as a parameter update may replace the script at the same
    // time.
    const juce::ScopedLock lock(m_moduleLock);
    return m_script;
}

// Copies the changed inputs into their pins and tells whether at least one was taken. Pins without
// a change keep their last value, so the script still receives a full table.
bool XCTLULUA___CComponent::xgatherInputs(juce::var** values, const bool* changed)
{
    bool taken = false;
    for (size_t k = 0; k < m_inputs.size(); ++k)
    {
        const int buffer = XgetInputIOBuffer(static_cast<int>(k));
        // Both arrays are indexed by buffer number, not by pin.
        if (! changed[buffer])
            continue;
        const juce::var& value = *values[buffer];
        auto& pin = m_inputs[k];
        switch (pin.kind)
        {
            case PinKind::Logic: pin.last = static_cast<bool>(value); break;
            case PinKind::Numeric: pin.last = XCheckedNumber::XdoubleOf(value); break;
            case PinKind::Binary:
                // A changed buffer that holds no binary data leaves the pin as it was and does not
                // count as a reason to run the script.
                if (const auto* bytes = value.getBinaryData())
                    pin.last = *bytes;
                else
                    continue;
                break;
        }
        taken = true;
    }
    return taken;
}

void XCTLULUA___CComponent::xreportError(const juce::String& text, juce::Array<juce::String*>& reportTargets,
                                         juce::StringArray& reportValues)
{
    // Remembered as the last debug text, so that the next good run sends its own text if it
    // differs from this message.
    m_lastDebug = text;
    m_error = true;
    reportTargets.add(&m_errorTarget);
    // Targets and values are parallel lists: the error flag goes out as the first pair, the
    // message as the second.
    reportValues.add(XUtility::C_string1);
    reportTargets.add(&m_debugTarget);
    reportValues.add(text);
}

void XCTLULUA___CComponent::XprocessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                                                  juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues)
{
    // Held for the whole run, so neither the script nor the pins can be exchanged while the script
    // works on them.
    const juce::ScopedLock lock(m_moduleLock);
    if (! xgatherInputs(values, changed))
    {
        XCTLCompilableUserDefinedComponent::XprocessControlModule(values, valid, changed, count, reportTargets, reportValues);
        return;
    }

    XLuaScriptValue table;
    table.kind = XLuaScriptValue::Table;
    for (const auto& pin : m_inputs)
    {
        XLuaScriptValue value;
        switch (pin.kind)
        {
            case PinKind::Logic: value = XLuaScriptValue::XmakeBoolean(static_cast<bool>(pin.last)); break;
            case PinKind::Numeric: value = XLuaScriptValue::XmakeNumber(static_cast<double>(pin.last)); break;
            case PinKind::Binary:
            {
                const auto* bytes = pin.last.getBinaryData();
                // Built with an explicit size, because a byte stream may contain zero bytes. A pin
                // that holds no data gives an empty text.
                value = XLuaScriptValue::XmakeText(bytes != nullptr ? std::string(static_cast<const char*>(bytes->getData()), bytes->getSize())
                                                                    : std::string());
                break;
            }
        }
        table.fields.emplace_back(pin.key.toStdString(), std::move(value));
    }

    XLuaScriptValues results;
    std::string error;
    bool textError = false;
    if (C_luaEnvironment == nullptr)
    {
        xreportError(C_noStateError, reportTargets, reportValues);
        return;
    }
    if (C_luaEnvironment->XgetStackDepth() != 0)
    {
        // Clearing the left-over values lets the next run start; this one is given up and
        // reported.
        C_luaEnvironment->XclearStack();
        xreportError(C_stackError, reportTargets, reportValues);
        return;
    }
    // Two results are requested: the output table first, the debug text second.
    const auto outcome = C_luaEnvironment->XrunChunk(m_script.toStdString(), { table }, 2, results, error, textError);
    if (outcome == XLuaState::Outcome::LoadFailed)
    {
        xreportError(C_loadError + fromBytes(error), reportTargets, reportValues);
        return;
    }
    if (outcome == XLuaState::Outcome::Failed)
    {
        xreportError(C_callError + fromBytes(error), reportTargets, reportValues);
        return;
    }
    const auto& outputs = results[0];
    const auto& debug = results[1];
    if (outputs.kind != XLuaScriptValue::Table || (debug.kind != XLuaScriptValue::Text && debug.kind != XLuaScriptValue::Number))
    {
        // The table is checked first, so a script that returns neither result is told about the
        // missing table.
        xreportError(C_resultError + (outputs.kind == XLuaScriptValue::Table ? C_noDebugText : C_noTable), reportTargets,
                     reportValues);
        return;
    }

    for (size_t k = 0; k < m_outputs.size(); ++k)
    {
        auto& pin = m_outputs[k];
        const auto* field = outputs.XfindField(pin.key.toStdString());
        // An output the script leaves out keeps its buffer and its last value.
        if (field == nullptr)
            continue;
        juce::var value;
        bool same = false;
        switch (pin.kind)
        {
            case PinKind::Logic:
                // Kinds are not converted: the number 1 for a logic pin is ignored just like a
                // missing field.
                if (field->kind != XLuaScriptValue::Boolean)
                    continue;
                value = field->boolean;
                same = static_cast<bool>(pin.last) == field->boolean;
                break;
            case PinKind::Numeric:
                if (field->kind != XLuaScriptValue::Number)
                    continue;
                value = field->number;
                same = static_cast<double>(pin.last) == field->number;
                break;
            case PinKind::Binary:
            {
                if (field->kind != XLuaScriptValue::Text)
                    continue;
                juce::MemoryBlock bytes(field->bytes.data(), field->bytes.size());
                const auto* last = pin.last.getBinaryData();
                same = last != nullptr && *last == bytes;
                value = std::move(bytes);
                break;
            }
        }
        const int buffer = XgetOutputIOBuffer(static_cast<int>(k));
        // An equal value is still written while the buffer is not valid. A logic output that is
        // false in the first run equals the pin's starting value, yet it has to be published once.
        if (same && valid[buffer])
            continue;
        pin.last = value;
        *values[buffer] = value;
        valid[buffer] = true;
        changed[buffer] = true;
    }

    // The error flag is taken back once, by the first good run after a failure.
    if (m_error)
    {
        m_error = false;
        reportTargets.add(&m_errorTarget);
        reportValues.add(XUtility::C_string0);
    }
    const auto debugText = XUtility::XreplaceEscapedCRtoStringCR(fromBytes(debug.bytes));
    // An unchanged debug text is not sent again, which keeps a script that runs often from
    // flooding the reports.
    if (debugText != m_lastDebug)
    {
        m_lastDebug = debugText;
        reportTargets.add(&m_debugTarget);
        reportValues.add(debugText);
    }
    XCTLCompilableUserDefinedComponent::XprocessControlModule(values, valid, changed, count, reportTargets, reportValues);
}

void XCTLULUA___CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    if (channel != C_moduleChannel || param != C_scriptParam)
        return;
    {
        const juce::ScopedLock lock(m_moduleLock);
        // The lock ends with this scope; the base call then takes it itself to mark the block for
        // processing. That mark alone does not run the new script, because a pass without a
        // changed input ends before the run.
        m_script = XUtility::XreplaceEscapedCRtoStringCR(value);
    }
    XCTLCompilableUserDefinedComponent::XupdateModuleParamFromNetwork(channel, aux, param, value);
}
