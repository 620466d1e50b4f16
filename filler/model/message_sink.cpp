#include "filler/model/message_sink.h"

#include "filler/model/string_table.h"

MessageAnswer IMessageSink::Show(
    int stringId, const QStringList& arguments, MessageIcon icon, MessageButtons buttons, std::function<void()>* end)
{
    UserMessage message;
    message.stringId = stringId;
    message.arguments = arguments;
    message.text = FormatString(stringId, arguments);
    message.icon = icon;
    message.buttons = buttons;
    message.end = end;
    return ShowMessage(message);
}
