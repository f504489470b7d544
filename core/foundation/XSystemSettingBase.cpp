#include "foundation/XSystemSettingBase.h"

#include "foundation/XDevicePath.h"

#include <atomic>

namespace
{
// Set by the settings singleton when it is built, so that a reader on another thread sees
// either nothing yet or the whole object.
std::atomic<const XSystemSettingBase*> C_current { nullptr };
} // namespace

XSystemSettingBase::XSystemSettingBase()
{
    C_current.store(this, std::memory_order_release);
}

XSystemSettingBase::XSystemSettingBase(FirstUseValues) {}

XSystemSettingBase::~XSystemSettingBase()
{
    const XSystemSettingBase* self = this;
    C_current.compare_exchange_strong(self, nullptr);
}

const XSystemSettingBase& XSystemSettingBase::XgetCurrent()
{
    if (const XSystemSettingBase* current = C_current.load(std::memory_order_acquire))
        return *current;
    // Nothing has used the settings yet, so nothing can have changed them either. Never
    // destroyed: a line logged while the exit handlers run still reads it.
    static const XSystemSettingBase* firstUse = new XSystemSettingBase(FirstUseValues {});
    return *firstUse;
}

juce::String XSystemSettingBase::XgetSettingsFilePath(const juce::String& fileName) const
{
    if (m_settingsFolder.isEmpty())
        return XgetDevicePath("/" + fileName);
    return m_settingsFolder + "/" + fileName;
}
