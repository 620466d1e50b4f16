#include "filler/model/message_sink.h"

#include "filler/model/string_table.h"

namespace {

UserMessage MakeMessage(
    int stringId, const QStringList& arguments, MessageIcon icon, MessageButtons buttons, std::function<void()>* end)
{
    UserMessage message;
    message.stringId = stringId;
    message.arguments = arguments;
    message.text = FormatString(stringId, arguments);
    message.icon = icon;
    message.buttons = buttons;
    message.end = end;
    return message;
}

} // namespace

MessageAnswer IMessageSink::Show(
    int stringId, const QStringList& arguments, MessageIcon icon, MessageButtons buttons, std::function<void()>* end)
{
    return ShowMessage(MakeMessage(stringId, arguments, icon, buttons, end));
}

MessageAnswer IMessageSink::AskBeforeLoss(
    int stringId, const QStringList& arguments, MessageButtons buttons, std::function<void()>* end)
{
    UserMessage message = MakeMessage(stringId, arguments, MessageIcon::Question, buttons, end);
    message.defaultAnswer = MessageAnswer::No;
    return ShowMessage(message);
}
