/*
 * Holds one process-wide pointer to the value source in an atomic, so XsetSource and XgetSource
 * may be called from different threads.
 */
#include "compilable/XDeviceParameterValues.h"

#include <atomic>

namespace
{
std::atomic<XDeviceParameterValueSource*>& source()
{
    static std::atomic<XDeviceParameterValueSource*> installed { nullptr };
    return installed;
}
} // namespace

void XDeviceParameterValueSource::XsetSource(XDeviceParameterValueSource* valueSource)
{
    source() = valueSource;
}

XDeviceParameterValueSource* XDeviceParameterValueSource::XgetSource()
{
    return source().load();
}
