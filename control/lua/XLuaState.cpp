#include "lua/XLuaState.h"

#include <lua5.3/lua.hpp>

#include <cstdlib>
#include <cstring>

// The engine's Lua is the board's: the library's 32-bit configuration (cmake/DravikLua.cmake).
// Headers of another configuration would give every number another type than the library has.
static_assert(sizeof(lua_Number) == sizeof(float), "Lua must be built with LUA_32BITS (single-precision floats)");
static_assert(sizeof(lua_Integer) == 4, "Lua must be built with LUA_32BITS (32-bit integers)");

// Every function of this file that calls into Lua where an error may be raised is called
// through lua_pcall and keeps no C++ object with a destructor in its frame: a raised error
// long-jumps out of it to the protected call.

namespace
{
constexpr int C_hookEveryInstructions = 1000;

XLuaState::Budget* budgetOf(lua_State* L)
{
    return *static_cast<XLuaState::Budget**>(lua_getextraspace(L));
}

void* limitedAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* budget = static_cast<XLuaState::Budget*>(ud);
    const size_t old = ptr != nullptr ? osize : 0;
    if (nsize == 0)
    {
        std::free(ptr);
        budget->memory -= old;
        return nullptr;
    }
    if (nsize > old && budget->memory + (nsize - old) > budget->memoryLimit)
        return nullptr; // Lua raises its memory error
    void* grown = std::realloc(ptr, nsize);
    if (grown == nullptr)
        return nullptr;
    budget->memory = budget->memory - old + nsize;
    return grown;
}

void countHook(lua_State* L, lua_Debug* ar)
{
    XLuaState::Budget* budget = budgetOf(L);
    if (lua_getinfo(L, "Sl", ar) != 0 && ar->currentline > 0)
        budget->lastLine = ar->currentline;
    budget->used += C_hookEveryInstructions;
    const char* why = nullptr;
    if (budget->exceeded || budget->used > budget->limit)
        why = "script stopped: instruction limit reached";
    else if (std::chrono::steady_clock::now() > budget->deadline)
        why = "script stopped: time limit reached";
    if (why == nullptr)
        return;
    budget->exceeded = true;
    // From now on every instruction of this thread stops, so a script that catches the error
    // with pcall cannot carry on.
    lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
    lua_pushfstring(L, "%s:%d: %s", ar->short_src, ar->currentline, why);
    lua_error(L);
}

/** load, in text mode only: compiled bytecode from a script is refused. */
int textOnlyLoad(lua_State* L)
{
    const int given = lua_gettop(L);
    if (given < 3)
        lua_settop(L, 3);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void removeGlobal(lua_State* L, const char* name)
{
    lua_pushnil(L);
    lua_setglobal(L, name);
}

/** Opens the allowed libraries and registers the functions (argument 1: the light userdata of
    the function list). */
int openSandbox(lua_State* L)
{
    const auto* functions = static_cast<const luaL_Reg*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    // The core and these headers agree on the version and on the sizes of the numbers.
    luaL_checkversion(L);
    luaL_requiref(L, "_G", luaopen_base, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    luaL_requiref(L, LUA_COLIBNAME, luaopen_coroutine, 1);
    lua_settop(L, 0);

    removeGlobal(L, "dofile");
    removeGlobal(L, "loadfile");
    lua_getglobal(L, "load");
    lua_pushcclosure(L, textOnlyLoad, 1);
    lua_setglobal(L, "load");

    // os: only the clock and calendar functions.
    luaopen_os(L);
    lua_createtable(L, 0, 4);
    for (const char* name : { "time", "clock", "date", "difftime" })
    {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_settop(L, 0);

    for (const luaL_Reg* f = functions; f != nullptr && f->name != nullptr; ++f)
    {
        lua_pushcfunction(L, f->func);
        lua_setglobal(L, f->name);
    }
    return 0;
}

void pushValue(lua_State* L, const XLuaScriptValue& value)
{
    luaL_checkstack(L, 3, "too many values");
    switch (value.kind)
    {
        case XLuaScriptValue::Number:
            // Into the library's float: the one rounding of a number on its way in.
            lua_pushnumber(L, static_cast<lua_Number>(value.number));
            break;
        case XLuaScriptValue::Text:
            lua_pushlstring(L, value.bytes.data(), value.bytes.size());
            break;
        case XLuaScriptValue::Boolean:
            lua_pushboolean(L, value.boolean ? 1 : 0);
            break;
        case XLuaScriptValue::Table:
            lua_createtable(L, 0, static_cast<int>(value.fields.size()));
            for (const auto& field : value.fields)
            {
                lua_pushlstring(L, field.first.data(), field.first.size());
                pushValue(L, field.second);
                lua_rawset(L, -3);
            }
            break;
        case XLuaScriptValue::Nil:
        default:
            lua_pushnil(L);
            break;
    }
}

int pushAll(lua_State* L)
{
    const auto* values = static_cast<const XLuaScriptValues*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    for (const auto& value : *values)
        pushValue(L, value);
    return lua_gettop(L);
}

struct GlobalCall
{
    const char* name;
    const XLuaScriptValues* args;
};

int callGlobal(lua_State* L)
{
    const auto* call = static_cast<const GlobalCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_getglobal(L, call->name);
    for (const auto& value : *call->args)
        pushValue(L, value);
    lua_call(L, static_cast<int>(call->args->size()), 0);
    return 0;
}

struct ChunkCall
{
    const XLuaScriptValues* args;
    int resultCount;
};

/** Argument 1 the compiled chunk, argument 2 the light userdata of its ChunkCall. */
int callChunk(lua_State* L)
{
    const auto* call = static_cast<const ChunkCall*>(lua_touserdata(L, 2));
    lua_settop(L, 1);
    for (const auto& value : *call->args)
        pushValue(L, value);
    lua_call(L, static_cast<int>(call->args->size()), call->resultCount);
    return call->resultCount;
}

/** Argument 1 as text, as tostring and ".." write it (the library's own format of its
    numbers: "%.7g" for a float, with ".0" when that looks like an integer; "%d" for an
    integer). Runs inside a protected call. */
int libraryText(lua_State* L)
{
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

/** The number at the index as the library writes it. The library makes the text in a protected
    call, so that nothing here can raise an error (no memory for the text: false), and from a
    copy, so that the number itself stays a number (a key being walked must not change). */
bool numberText(lua_State* L, int index, std::string& text)
{
    index = lua_absindex(L, index);
    if (!lua_checkstack(L, 2))
        return false;
    lua_pushcfunction(L, libraryText);
    lua_pushvalue(L, index);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK)
    {
        lua_pop(L, 1);
        return false;
    }
    size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length); // a string already: no conversion
    text.assign(bytes, length);
    lua_pop(L, 1);
    return true;
}

/** A number, text or boolean of the stack as a value; false for any other type. Only calls
    that raise no error: a text is read where it lies, a number's text is made from a copy. */
bool takeScalar(lua_State* L, int index, XLuaScriptValue& value)
{
    switch (lua_type(L, index))
    {
        case LUA_TNUMBER:
            // The library's float (lua_tonumber makes one of an integer, as the board's engine
            // reads it), which a double holds exactly; the text is that of the value itself.
            value.kind = XLuaScriptValue::Number;
            value.number = static_cast<double>(lua_tonumber(L, index));
            numberText(L, index, value.bytes);
            return true;
        case LUA_TSTRING:
        {
            size_t length = 0;
            const char* bytes = lua_tolstring(L, index, &length);
            value.kind = XLuaScriptValue::Text;
            value.bytes.assign(bytes, length);
            return true;
        }
        case LUA_TBOOLEAN:
            value.kind = XLuaScriptValue::Boolean;
            value.boolean = lua_toboolean(L, index) != 0;
            return true;
        default:
            return false;
    }
}

/** A result of the stack (absolute index) as a value; a table with its text-keyed scalar
    fields. lua_next raises nothing on a walk whose keys are left as they are. */
XLuaScriptValue takeResult(lua_State* L, int index)
{
    XLuaScriptValue value;
    if (takeScalar(L, index, value) || lua_type(L, index) != LUA_TTABLE)
        return value;
    value.kind = XLuaScriptValue::Table;
    if (! lua_checkstack(L, 2))
        return value;
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        XLuaScriptValue field;
        if (lua_type(L, -2) == LUA_TSTRING && takeScalar(L, -1, field))
        {
            size_t length = 0;
            const char* key = lua_tolstring(L, -2, &length);
            value.fields.emplace_back(std::string(key, length), std::move(field));
        }
        lua_pop(L, 1);
    }
    return value;
}
} // namespace

XLuaState::~XLuaState()
{
    XcloseState();
}

bool XLuaState::XopenState(const std::string& driverName, const luaL_Reg* functions, const Limits& limits)
{
    XcloseState();
    m_limits = limits;
    m_name = driverName.empty() ? std::string("LuaDriver") : driverName;
    m_budget = Budget {};
    m_budget.memoryLimit = limits.memoryBytes;
    lua_State* L = lua_newstate(limitedAlloc, &m_budget);
    if (L == nullptr)
        return false;
    *static_cast<Budget**>(lua_getextraspace(L)) = &m_budget;
    m_state = L;

    xbeginEntry();
    lua_pushcfunction(L, openSandbox);
    lua_pushlightuserdata(L, const_cast<luaL_Reg*>(functions));
    const int status = lua_pcall(L, 1, 0, 0);
    lua_settop(L, 0);
    xendEntry();
    if (status != LUA_OK)
    {
        XcloseState();
        return false;
    }
    return true;
}

int XLuaState::XgetStackDepth() const
{
    return m_state != nullptr ? lua_gettop(m_state) : 0;
}

void XLuaState::XclearStack()
{
    if (m_state != nullptr)
        lua_settop(m_state, 0);
}

void XLuaState::XcloseState()
{
    if (m_state == nullptr)
        return;
    // Finalizers the script left run while the state closes; they are stopped at once.
    m_budget.exceeded = true;
    m_budget.deadline = std::chrono::steady_clock::now();
    lua_sethook(m_state, countHook, LUA_MASKCOUNT, 1);
    lua_close(m_state);
    m_state = nullptr;
}

void XLuaState::xbeginEntry()
{
    if (m_budget.depth++ > 0)
        return; // a nested entry runs under the bound of the outer one
    m_budget.used = 0;
    m_budget.limit = m_limits.instructions;
    m_budget.exceeded = false;
    m_budget.lastLine = 0;
    m_budget.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limits.wallClockMs);
    lua_sethook(m_state, countHook, LUA_MASKCOUNT, C_hookEveryInstructions);
}

void XLuaState::xendEntry()
{
    --m_budget.depth;
}

XLuaState::XScriptFunctionTime::XScriptFunctionTime(lua_State* L)
    : m_budget(L != nullptr ? budgetOf(L) : nullptr), m_start(std::chrono::steady_clock::now())
{
}

XLuaState::XScriptFunctionTime::~XScriptFunctionTime()
{
    if (m_budget != nullptr && m_budget->depth > 0)
        m_budget->deadline += std::chrono::steady_clock::now() - m_start;
}

XLuaState::Outcome XLuaState::xfinish(int status, std::string& error, bool& textError)
{
    error.clear();
    textError = false;
    if (status == LUA_OK)
    {
        lua_settop(m_state, 0);
        return Outcome::Ok;
    }
    if (status == LUA_ERRMEM)
    {
        textError = true;
        error = m_name + ":" + std::to_string(m_budget.lastLine) + ": script stopped: not enough memory (limit "
                + std::to_string(m_limits.memoryBytes) + " bytes)";
    }
    else
    {
        textError = xgetStringFromStack(error);
    }
    lua_settop(m_state, 0);
    return Outcome::Failed;
}

bool XLuaState::xgetStringFromStack(std::string& text)
{
    bool taken = false;
    if (lua_gettop(m_state) < 1)
        return false;
    if (lua_type(m_state, -1) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* bytes = lua_tolstring(m_state, -1, &length);
        text.assign(bytes, length);
        taken = true;
    }
    else if (lua_type(m_state, -1) == LUA_TNUMBER)
    {
        taken = numberText(m_state, -1, text);
    }
    lua_pop(m_state, 1);
    return taken;
}

XLuaState::Outcome XLuaState::XrunChunk(const std::string& script, std::string& error, bool& textError)
{
    XLuaScriptValues none;
    return XrunChunk(script, {}, 0, none, error, textError);
}

XLuaState::Outcome XLuaState::XrunChunk(const std::string& script, const XLuaScriptValues& args, int resultCount,
                                        XLuaScriptValues& results, std::string& error, bool& textError)
{
    error.clear();
    textError = false;
    results.assign(static_cast<size_t>(resultCount > 0 ? resultCount : 0), XLuaScriptValue {});
    if (m_state == nullptr)
        return Outcome::Failed;
    xbeginEntry();
    lua_settop(m_state, 0);
    const std::string chunkName = "=" + m_name;
    const int loaded = luaL_loadbufferx(m_state, script.data(), script.size(), chunkName.c_str(), "t");
    if (loaded != LUA_OK)
    {
        xfinish(loaded, error, textError);
        xendEntry();
        return Outcome::LoadFailed;
    }
    ChunkCall call { &args, static_cast<int>(results.size()) };
    lua_pushcfunction(m_state, callChunk);
    lua_insert(m_state, 1);
    lua_pushlightuserdata(m_state, &call);
    const int status = lua_pcall(m_state, 2, call.resultCount, 0);
    if (status == LUA_OK)
        for (int r = 0; r < call.resultCount; ++r)
            results[static_cast<size_t>(r)] = takeResult(m_state, r + 1);
    const Outcome outcome = xfinish(status, error, textError);
    xendEntry();
    return outcome;
}

XLuaState::Outcome XLuaState::XcallGlobal(const char* name, const XLuaScriptValues& args, std::string& error,
                                          bool& textError)
{
    error.clear();
    textError = false;
    if (m_state == nullptr)
        return Outcome::Failed;
    xbeginEntry();
    GlobalCall call { name, &args };
    lua_settop(m_state, 0);
    lua_pushcfunction(m_state, callGlobal);
    lua_pushlightuserdata(m_state, &call);
    const int status = lua_pcall(m_state, 1, 0, 0);
    const Outcome outcome = xfinish(status, error, textError);
    xendEntry();
    return outcome;
}

bool XLuaState::XreadNumber(lua_State* L, int index, double& value)
{
    int isNumber = 0;
    const lua_Number number = lua_tonumberx(L, index, &isNumber);
    if (isNumber == 0)
        return false;
    value = static_cast<double>(number);
    return true;
}

bool XLuaState::XreadBytes(lua_State* L, int index, std::string& value)
{
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING)
    {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, index, &length); // a string already: no conversion
        value.assign(bytes, length);
        return true;
    }
    if (type == LUA_TNUMBER)
        return numberText(L, index, value);
    return false;
}

bool XLuaState::XreadText(lua_State* L, int index, std::string& value)
{
    if (!XreadBytes(L, index, value))
        return false;
    const size_t zero = value.find('\0');
    if (zero != std::string::npos)
        value.resize(zero);
    return true;
}

int XLuaState::XpushResults(lua_State* L, const XLuaScriptValues& results)
{
    if (!lua_checkstack(L, 2))
        return 0; // no room even for the call: the function gives nothing back
    const int base = lua_gettop(L);
    lua_pushcfunction(L, pushAll);
    lua_pushlightuserdata(L, const_cast<XLuaScriptValues*>(&results));
    const int status = lua_pcall(L, 1, LUA_MULTRET, 0);
    if (status != LUA_OK)
        return -1; // the error value is on top
    return lua_gettop(L) - base;
}
