#pragma once
// The container of the Lua device drivers a project uses. The factory gives it no checker.
#include "model/XNamedContainer.h"

class XLuaDriverContainer : public XNamedContainer
{
public:
    XLuaDriverContainer() = default;
    ~XLuaDriverContainer() override = default;
};
