#include "proxies/XBaseProxy.h"

#include "foundation/XLogger.h"

void XBaseProxy::XobjectInitialize()
{
    m_online = false;
    XBaseObject::XobjectInitialize();
}

void XBaseProxy::XobjectClone(XBaseObject*, bool)
{
    XLogger::Xlog(XLOG_ERROR, "XBaseProxy::XobjectClone: Does NOT support object clone for Proxy!");
}
