#pragma once
// Small helpers of the model-table tests: values written as short texts that name their
// alternative ("int:5", "text:", "bytes:", "blank"), and look-ups of rows by key.
#include "Models/ModelMemoryHooks.h"
#include "Models/ModelTables.h"

#include <cstdio>
#include <string>
#include <vector>

namespace model_table_test
{
inline std::string describe(const DataModelValue& value)
{
    switch (value.which())
    {
    case VALUE_BLANK:
        return "blank";
    case VALUE_INT:
        return "int:" + std::to_string(boost::get<int>(value));
    case VALUE_ULONG:
        return "ulong:" + std::to_string(boost::get<DataModelULong>(value));
    case VALUE_STRING:
        return "text:" + boost::get<std::string>(value);
    case VALUE_FLOAT:
        return "float:" + std::to_string(boost::get<float>(value));
    case VALUE_BOOL:
        return std::string("bool:") + (boost::get<bool>(value) ? "true" : "false");
    case VALUE_VECTOR:
    {
        std::string text = "bytes:";
        for (unsigned char byte : boost::get<DataModelVector>(value).data)
        {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%02X", byte);
            text += hex;
        }
        return text;
    }
    case VALUE_MEMORY:
    {
        const DataModelMemoryHook* hook = boost::get<DataModelMemory>(value).hook;
        if (hook == &model_hooks::current_value())
            return "memory:current_value";
        if (hook == &model_hooks::preset_info())
            return "memory:preset_info";
        return "memory:other";
    }
    default:
        return "unknown";
    }
}

/** The row of the key, null when the table does not hold it. */
inline const static_data_object* find_row(const ModelTable& table, const std::string& key)
{
    for (const auto& row : table)
        if (key == row.key())
            return &row;
    return nullptr;
}

/** The key's position counted from 1; 0 when the table does not hold it. */
inline int position_of(const ModelTable& table, const std::string& key)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (key == table[i].key())
            return static_cast<int>(i) + 1;
    return 0;
}

/** "prefix" followed by first to last, one text each. */
inline std::vector<std::string> numbered(const std::string& prefix, int first, int last)
{
    std::vector<std::string> keys;
    for (int n = first; n <= last; ++n)
        keys.push_back(prefix + std::to_string(n));
    return keys;
}

struct NamedTable
{
    const char* name;
    const ModelTable* table;
};

inline std::vector<NamedTable> all_tables()
{
    return {{"Vint", &static_data_table_Vint},     {"Mosk", &static_data_table_Mosk},
            {"Mosk1", &static_data_table_Mosk1},   {"Mosk2", &static_data_table_Mosk2},
            {"Sornet", &static_data_table_Sornet}, {"Orsk", &static_data_table_Orsk}};
}
} // namespace model_table_test
