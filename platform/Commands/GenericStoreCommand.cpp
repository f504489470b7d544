#include "Commands/GenericStoreCommand.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgHandler.h"

void GenericSysMsg::process(std::unique_ptr<Msg>& msg)
{
    switch (msg->cmd)
    {
    case DravikCommand_Get:
    case DravikCommand_GetStr:
    case DravikCommand_Download:
        // A byte queue answers its content without giving up a byte (see answer_stored_value).
        MsgHandler::answer_stored_value(msg);
        return;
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
