#include "Models/ModelMemoryHooks.h"

#include "foundation/XLogger.h"

ModelMemoryHookSlot::ModelMemoryHookSlot(const char* key_name) : name(key_name) {}

ModelMemoryHookSlot::~ModelMemoryHookSlot() = default;

std::vector<unsigned char> ModelMemoryHookSlot::GetDataToVectorVisitor()
{
    DataModelMemoryHook* hook = installed();
    if (hook == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String("ModelMemoryHookSlot::GetDataToVectorVisitor: no hook for ") + name);
        return {};
    }
    return hook->GetDataToVectorVisitor();
}

void ModelMemoryHookSlot::install(DataModelMemoryHook* hook)
{
    // A slot that forwarded to itself would recurse on the first read.
    if (hook == this)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String("ModelMemoryHookSlot::install: a slot cannot serve itself: ") + name);
        return;
    }
    target.store(hook, std::memory_order_release);
}

namespace model_hooks
{
// Built on first use, which is the construction of the first model table that names them;
// they outlive every table, whose rows only hold their addresses.
ModelMemoryHookSlot& current_value()
{
    static ModelMemoryHookSlot slot("/Dev/CurrentValue");
    return slot;
}

ModelMemoryHookSlot& preset_info()
{
    static ModelMemoryHookSlot slot("/Dev/PresetInfo");
    return slot;
}
} // namespace model_hooks
