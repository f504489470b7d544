#include "Commands/GenericStoreCommand.h"

#include "DataModel/DataModelContainer.h"

void GenericSysMsg::act(std::unique_ptr<Msg>& msg)
{
    switch (msg->cmd)
    {
    case DravikCommand_Set:
    case DravikCommand_SetStr:
    case DravikCommand_Upload:
        if (msg->value.which() != VALUE_BLANK)
            DataModelContainer::GetInstance()->set_data(msg->mode, msg->target, msg->value);
        return;
    default:
        return;
    }
}
