#pragma once
// One driver's Lua state, made safe to run scripts from outside:
// - only the base library (without dofile, loadfile and binary chunks), string, table, math,
//   utf8, coroutine and os.time, os.clock, os.date and os.difftime are there: no files, no
//   processes, no modules;
// - every entry (chunk, call of a global) runs under a bound of instructions and of time, and
//   the state under a bound of memory; a script that loops, recurses or allocates without end
//   is stopped with an error that names the driver and the script line. The time bound counts
//   the script's own running, not the time a registered function takes (XScriptFunctionTime);
// - every Lua call that can raise an error runs inside a protected call whose frames hold no
//   C++ object, so a Lua error never jumps over a C++ destructor, and the stack is empty after
//   every entry.
// The owner serialises every use (the driver processor's lock).
#include "lua/XLuaScriptValue.h"

#include <chrono>
#include <cstddef>
#include <string>

struct lua_State;
struct luaL_Reg;

class XLuaState
{
public:
    /** What bounds an entry and the state. */
    struct Limits
    {
        long long instructions = 20000000;
        int wallClockMs = 60000;
        size_t memoryBytes = 16 * 1024 * 1024;
    };

    /** A closed state; XopenState makes it. */
    XLuaState() = default;
    ~XLuaState();
    XLuaState(const XLuaState&) = delete;
    XLuaState& operator=(const XLuaState&) = delete;

    /** Closes an earlier state and opens a new sandboxed one named after the driver (error
        texts read "<name>:<line>: ..."), with the functions registered as globals. False when
        the state could not be made. */
    bool XopenState(const std::string& driverName, const luaL_Reg* functions, const Limits& limits);
    void XcloseState();
    bool XisOpen() const { return m_state != nullptr; }
    /** The number of values on the state's stack between entries (0 when closed): every entry
        leaves it empty, so anything else means the state is not fit to start a script. */
    int XgetStackDepth() const;
    /** Empties the state's stack. */
    void XclearStack();

    enum class Outcome
    {
        Ok,
        LoadFailed, // the text did not compile
        Failed      // it raised an error (or was stopped by a bound)
    };

    /** Compiles the text as one chunk (text only) and runs it without arguments. error holds
        the error text and textError whether the error value was a text or a number. */
    Outcome XrunChunk(const std::string& script, std::string& error, bool& textError);
    /** The same with arguments and results: the chunk gets the arguments as its vararg ("..."),
        and results holds exactly resultCount values afterwards (missing ones nil; all nil when
        the entry failed). A table comes back with its fields under text keys whose values are
        numbers, texts or booleans; other keys and values are left out. A number result also
        carries its text as Lua writes it in bytes. */
    Outcome XrunChunk(const std::string& script, const XLuaScriptValues& args, int resultCount,
                      XLuaScriptValues& results, std::string& error, bool& textError);
    /** Calls the global with the arguments, without results. */
    Outcome XcallGlobal(const char* name, const XLuaScriptValues& args, std::string& error, bool& textError);

    size_t XgetMemoryInUse() const { return m_budget.memory; }

    // ---- For the registered functions (called from them, on the state's own stack) ----
    /** Argument i as a number (a number, or a text that converts); false otherwise. */
    static bool XreadNumber(lua_State* L, int index, double& value);
    /** Argument i as text up to its first zero byte (a text, or a number); false otherwise. */
    static bool XreadText(lua_State* L, int index, std::string& value);
    /** Argument i as bytes with its full length (a text, or a number); false otherwise. */
    static bool XreadBytes(lua_State* L, int index, std::string& value);
    /** Pushes the results inside a protected call; their count, or -1 with the error value on
        top of the stack, which the caller raises once its C++ objects are gone. */
    static int XpushResults(lua_State* L, const XLuaScriptValues& results);

    struct Budget
    {
        size_t memory = 0;
        size_t memoryLimit = 0;
        long long used = 0;
        long long limit = 0;
        bool exceeded = false;
        int depth = 0;
        int lastLine = 0;
        std::chrono::steady_clock::time_point deadline {};
    };

    /** Held by a registered function for as long as it works: that time (a sleep, a request
        waited for, a connect) does not count against the entry's time bound, which bounds
        the script's own running. */
    class XScriptFunctionTime
    {
    public:
        explicit XScriptFunctionTime(lua_State* L);
        ~XScriptFunctionTime();
        XScriptFunctionTime(const XScriptFunctionTime&) = delete;
        XScriptFunctionTime& operator=(const XScriptFunctionTime&) = delete;

    private:
        Budget* m_budget;
        std::chrono::steady_clock::time_point m_start;
    };

private:
    void xbeginEntry();
    void xendEntry();
    Outcome xfinish(int status, std::string& error, bool& textError);
    /** Pops the top of the stack: true, with its text, when it is a text or a number. Raises
        no error (a number's text is made in a protected call). */
    bool xgetStringFromStack(std::string& text);

    lua_State* m_state = nullptr;
    Budget m_budget;
    Limits m_limits;
    std::string m_name;
};
