#pragma once
// The hooks behind the two computed keys of the model tables, "/Dev/CurrentValue" (the current
// values of every netlist parameter) and "/Dev/PresetInfo" (the headers of the stored presets).
//
// The tables are built before main and must not depend on the network front end's static
// objects, so their rows name these two process-long slots. The network front end plugs its
// hook objects into them when it is set up; every read of the key then asks that hook at the
// moment of the read. Until a hook is plugged in, a read yields no bytes and logs the omission.
#include "DataModel/DataModel.h"

#include <atomic>
#include <string>
#include <vector>

class ModelMemoryHookSlot : public DataModelMemoryHook
{
public:
    /** The slot of the named key. */
    explicit ModelMemoryHookSlot(const char* key_name);
    ~ModelMemoryHookSlot() override;

    /** The bytes of the plugged-in hook, computed now; none while no hook is plugged in. */
    std::vector<unsigned char> GetDataToVectorVisitor() override;

    /** Plugs a hook in (it must live for the rest of the process); null unplugs. A slot is
        never plugged into itself. */
    void install(DataModelMemoryHook* hook);
    DataModelMemoryHook* installed() const { return target.load(std::memory_order_acquire); }
    const char* key_name() const { return name; }

private:
    const char* name;
    std::atomic<DataModelMemoryHook*> target{nullptr};
};

namespace model_hooks
{
/** The slot named by the default of "/Dev/CurrentValue". */
ModelMemoryHookSlot& current_value();
/** The slot named by the default of "/Dev/PresetInfo". */
ModelMemoryHookSlot& preset_info();
} // namespace model_hooks
