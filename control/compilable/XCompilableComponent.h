#pragma once
// The base of every module that a schematic compiler sequences, DSP and control-logic alike: a
// module connectivity component (points laid out from its definition) whose points the compile
// assigns buffers to. It keeps what the compile leaves in every module: the compiled dynamic
// ID, the module's place in the processing order, and the DSP platform the module is compiled
// for. The compile itself comes with the compiler.
#include "model/XModuleConnectivityComponent.h"

#include "parameter/OrvaneParameterTypes.h"

class XCompilableComponent : public XModuleConnectivityComponent
{
public:
    XCompilableComponent() = default;
    ~XCompilableComponent() override = default;

    /** The connectivity part's initialisation, then dynamic ID 0 and DSP type 0. */
    void XobjectInitialize() override;
    /** The module connectivity clone, then the dynamic ID and the DSP type. */
    void XobjectClone(XBaseObject* target, bool flag) override;

    unsigned short XgetComponentDynamicModuleID() const { return m_dynamicID; }
    void XsetComponentDynamicModuleID(unsigned short id) { m_dynamicID = id; }
    OrvaneDSPType XgetDSPDeviceType() const { return m_dspType; }
    void XsetDSPDeviceType(OrvaneDSPType type) { m_dspType = type; }

private:
    unsigned short m_dynamicID = 0;
    OrvaneDSPType m_dspType = OrvaneDSPType_Pellanor;
};
