#pragma once
// The base of every module that a schematic compiler sequences, DSP and control-logic alike:
// a component whose IO points the compile assigns buffers to. So far it carries what all
// modules share of the connectivity component; compiling comes with the compiler.
#include "model/XConnectivityComponent.h"

class XCompilableComponent : public XConnectivityComponent
{
public:
    XCompilableComponent() = default;
    ~XCompilableComponent() override = default;
};
