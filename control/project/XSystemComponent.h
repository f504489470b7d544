#pragma once
// A box of the project's system wiring diagram: a device or a piece of equipment with the
// ports that cables join. It reads its ports by the system element-name tables.
#include "model/XConnectivityComponent.h"

class XSystemComponent : public XConnectivityComponent
{
public:
    XSystemComponent() = default;
    ~XSystemComponent() override = default;

    /** The base initialisation, then the system element-name tables (length 11). */
    void XobjectInitialize() override;
};
