/*
 * Implements the command tables, the per-thread command hold and the route that offers a command
 * to its targets in turn. Each target keeps its entries newest first, so Find returns the most
 * recently added entry whose id range covers the id, and OnCommand, OnUpdateCommandUI and
 * HandlesCommand all look up through it. CCommandHold only counts live holds on the thread, and
 * every target checks that count. CCommandRoute walks its targets in order and stops at the first
 * that answers true.
 */
#include "filler/docview/command_target.h"

#include <algorithm>
#include <utility>

namespace {

// How many command holds live on this thread.
thread_local int t_commandHolds = 0;

} // namespace

CCommandHold::CCommandHold()
{
    ++t_commandHolds;
}

CCommandHold::~CCommandHold()
{
    --t_commandHolds;
}

bool CCommandHold::Active()
{
    // The count makes holds nest: with two holds alive it is 2, and when one ends it is 1, so
    // commands stay held until the last hold ends.
    return t_commandHolds > 0;
}

std::function<void(CCmdUI&)> EnableWhen(std::function<bool()> test)
{
    return [test = std::move(test)](CCmdUI& ui) { ui.Enable(test()); };
}

bool CCmdTarget::OnCommand(int id)
{
    const Entry* entry = Find(id);
    // An update-only entry (empty handler) ends the search here. OnCommand then returns false
    // without looking at older entries of this table, so the route goes on to the next target,
    // which runs the command.
    if (!entry || !entry->handler || CCommandHold::Active()) {
        return false;
    }
    // The handler may change the table (a target that adds commands as it
    // goes): run a copy.
    const RangeHandler handler = entry->handler;
    handler(id);
    return true;
}

bool CCmdTarget::OnUpdateCommandUI(CCmdUI& cmdUI)
{
    const Entry* entry = Find(cmdUI.GetID());
    if (!entry) {
        return false;
    }
    if (entry->update) {
        const UpdateHandler update = entry->update;
        update(cmdUI);
    } else {
        cmdUI.Enable(true);
    }
    // The hold is applied after the update handler so that it overrides whatever the handler
    // enabled, while any text or check the handler set is kept.
    if (CCommandHold::Active()) {
        cmdUI.Enable(false);
    }
    return true;
}

bool CCmdTarget::OnControlNotify(int controlId, int notification)
{
    if (CCommandHold::Active()) {
        return false;
    }
    // Entries are stored newest first, so a later AddNotification for the same control and
    // notification shadows the earlier one.
    for (const NotificationEntry& entry : m_notifications) {
        if (entry.controlId == controlId && entry.notification == notification) {
            const Handler handler = entry.handler;
            handler();
            return true;
        }
    }
    return false;
}

bool CCmdTarget::HandlesCommand(int id) const
{
    const Entry* entry = Find(id);
    return entry && entry->handler;
}

void CCmdTarget::AddCommand(int id, Handler handler, UpdateHandler update)
{
    // A single command is a range of one id, and the wrapper drops the id that range handlers
    // receive.
    AddCommandRange(
        id, id, [handler = std::move(handler)](int) { handler(); }, std::move(update));
}

void CCmdTarget::AddCommandRows(std::vector<CCommandRow> rows)
{
    for (CCommandRow& row : rows) {
        // A row without handler becomes an update-only entry: it decides the state here but leaves
        // running the command to a later target of the route.
        if (row.handler) {
            AddCommand(row.id, std::move(row.handler), std::move(row.update));
        } else {
            AddUpdate(row.id, std::move(row.update));
        }
    }
}

void CCmdTarget::AddCommandRange(int first, int last, RangeHandler handler, UpdateHandler update)
{
    // The newest entry wins: it is searched first.
    m_commands.insert(m_commands.begin(), Entry {first, last, std::move(handler), std::move(update)});
}

void CCmdTarget::AddUpdate(int id, UpdateHandler update)
{
    m_commands.insert(m_commands.begin(), Entry {id, id, {}, std::move(update)});
}

void CCmdTarget::AddNotification(int controlId, int notification, Handler handler)
{
    m_notifications.insert(m_notifications.begin(), NotificationEntry {controlId, notification, std::move(handler)});
}

const CCmdTarget::Entry* CCmdTarget::Find(int id) const
{
    // For example, a range entry for 32775 to 32778 followed by AddCommand(32776): 32776 is found
    // in the newer single entry, and 32777 falls through to the range.
    const auto it = std::find_if(
        m_commands.begin(), m_commands.end(), [id](const Entry& e) { return id >= e.first && id <= e.last; });
    return it == m_commands.end() ? nullptr : &*it;
}

CCommandRoute::CCommandRoute(std::initializer_list<CCmdTarget*> targets)
    : CCommandRoute(std::vector<CCmdTarget*>(targets))
{
}

CCommandRoute::CCommandRoute(std::vector<CCmdTarget*> targets)
    : m_targets(std::move(targets))
{
    // Nulls are removed once here so the loops below need no checks; {view, nullptr, frame} leaves
    // two targets.
    std::erase(m_targets, nullptr);
}

bool CCommandRoute::Execute(int id) const
{
    for (CCmdTarget* target : m_targets) {
        if (target->OnCommand(id)) {
            return true;
        }
    }
    return false;
}

void CCommandRoute::Update(CCmdUI& cmdUI) const
{
    for (CCmdTarget* target : m_targets) {
        if (target->OnUpdateCommandUI(cmdUI)) {
            cmdUI.m_handled = true;
            return;
        }
    }
    // Reached as well by an empty route, whose commands are all disabled.
    cmdUI.Enable(false);
    cmdUI.m_handled = false;
}

CCmdUI CCommandRoute::State(int id) const
{
    CCmdUI cmdUI(id);
    Update(cmdUI);
    return cmdUI;
}

bool CCommandRoute::Notify(int controlId, int notification) const
{
    for (CCmdTarget* target : m_targets) {
        if (target->OnControlNotify(controlId, notification)) {
            return true;
        }
    }
    return false;
}
