#pragma once
// The values that cross between the engine and a driver script, held in plain C++ form so that
// every Lua call that may raise an error runs inside a protected call, where its long jump
// never passes a C++ frame (XLuaState).
//
// A number is held here as a double. The engine's Lua is the library's 32-bit configuration,
// as on the board, so the library itself rounds every number that enters or leaves a script to
// single precision: one entering becomes its float when it is pushed (16777217 arrives as
// 16777216, 2.5 stays 2.5), one leaving is read as its float (an integer of the script too),
// which a double holds exactly. Text made of a number is the library's own (XLuaState), made
// of the value the script held: an integer's text is exact.
#include <string>
#include <vector>

struct XLuaScriptValue
{
    enum Kind
    {
        Nil,
        Number,
        Text, // bytes, zero bytes included
        Boolean,
        Table // the fields, each a Text key and a value
    };

    Kind kind = Nil;
    double number = 0.0;
    bool boolean = false;
    std::string bytes;
    std::vector<std::pair<std::string, XLuaScriptValue>> fields;

    /** The field of a table under a text key; null when there is none (or this is no table). */
    const XLuaScriptValue* XfindField(const std::string& key) const
    {
        for (const auto& field : fields)
            if (field.first == key)
                return &field.second;
        return nullptr;
    }

    static XLuaScriptValue XmakeNumber(double value)
    {
        XLuaScriptValue v;
        v.kind = Number;
        v.number = value;
        return v;
    }
    static XLuaScriptValue XmakeText(std::string value)
    {
        XLuaScriptValue v;
        v.kind = Text;
        v.bytes = std::move(value);
        return v;
    }
    static XLuaScriptValue XmakeBoolean(bool value)
    {
        XLuaScriptValue v;
        v.kind = Boolean;
        v.boolean = value;
        return v;
    }
};

using XLuaScriptValues = std::vector<XLuaScriptValue>;
