#pragma once
// A named component that owns IO points. So far it holds what every kind of component sets
// when it initialises: the three element-name tables it reads its points by (inputs, outputs,
// in/outs, the last kept in the input list) and their length. A subclass sets them in its
// XobjectInitialize, after its bases, and its own subclasses keep them; a component of a
// kind that reads no point elements keeps none and length 0.
#include "model/XIOElementNames.h"
#include "model/XNamedComponent.h"

class XConnectivityComponent : public XNamedComponent
{
public:
    XConnectivityComponent() = default;
    ~XConnectivityComponent() override = default;

    /** No tables, then the named component's initialisation. */
    void XobjectInitialize() override;

    const XIOElementNameTables& XgetIOElementNameTables() const { return m_elementNames; }

protected:
    void xsetIOElementNameTables(const XIOElementNameTables& tables) { m_elementNames = tables; }

private:
    XIOElementNameTables m_elementNames;
};
