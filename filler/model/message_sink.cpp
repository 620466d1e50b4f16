#include "filler/model/message_sink.h"

#include "filler/model/string_table.h"

#include <utility>
#include <vector>

namespace {

struct HeldMessage {
    IMessageSink* sink = nullptr;
    UserMessage message;
};

// The holds that live on this thread and the messages that wait for the
// outermost one's end.
struct MessageHolds {
    int depth = 0;
    std::vector<HeldMessage> waiting;
};

thread_local MessageHolds t_holds;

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

MessageAnswer IMessageSink::ShowMessage(const UserMessage& message)
{
    if (t_holds.depth > 0 && message.buttons == MessageButtons::Ok && message.end == nullptr) {
        t_holds.waiting.push_back({this, message});
        return MessageAnswer::Ok;
    }
    return ShowNow(message);
}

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

CMessageHold::CMessageHold()
{
    ++t_holds.depth;
}

CMessageHold::~CMessageHold()
{
    if (--t_holds.depth > 0) {
        return;
    }
    // Shown one by one; a hold that a box's events open meanwhile keeps
    // what it holds for its own end.
    std::vector<HeldMessage> waiting = std::exchange(t_holds.waiting, {});
    for (const HeldMessage& held : waiting) {
        try {
            held.sink->ShowMessage(held.message);
        } catch (...) {
            // A message that cannot be shown is not the work's failure.
        }
    }
}

bool CMessageHold::Active()
{
    return t_holds.depth > 0;
}
