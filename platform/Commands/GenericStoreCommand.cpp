#include "Commands/GenericStoreCommand.h"

#include "DataModel/DataModelContainer.h"

void GenericSysMsg::process(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    switch (msg->cmd)
    {
    case DravikCommand_Get:
    case DravikCommand_GetStr:
    case DravikCommand_Download:
        msg->value = data->get_data(msg->target);
        return;
    case DravikCommand_Set:
    case DravikCommand_SetStr:
    case DravikCommand_Upload:
        if (msg->value.which() != VALUE_BLANK)
            data->set_data(msg->mode, msg->target, msg->value);
        return;
    default:
        return;
    }
}
