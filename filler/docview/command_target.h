// Commands and their routing.
//
// A command is a number (command_ids.h) that a menu item, an accelerator or
// a toolbar button sends. Every object that can answer commands is a
// CCmdTarget with a command table: for each command a handler that runs it
// and, optionally, an update handler that decides whether it is enabled,
// checked and what it reads (CCmdUI). A command and its update handler form
// one entry.
//
// The shell offers each command to a route of targets, in the order active
// view, its document, the child frame, the main frame, the application
// (CCommandRoute). The first target whose table has the command runs it; the
// update goes to the first target whose table has the command as well. A
// command that no target of the route handles is disabled.
//
// Controls on the bars (the zoom and page combos, the instance number box)
// report notifications (ControlNotification) along the same route; the
// first target with an entry for that control and notification takes it.
//
// Work that gives the window its turns while it runs (a save, a package
// being read, a print or the pages saved as images) holds the commands back
// for its length (CCommandHold): no
// target takes a command or a notification meanwhile and every command is
// disabled, whatever road it comes by (a key, a click, a screen reader's
// action on a button, a timer, a package handed over by a second start).
#pragma once

#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

// The state of one command's user interface (menu item, toolbar button,
// status pane), filled by its update handler.
class CCmdUI {
public:
    explicit CCmdUI(int id)
        : m_nID(id)
    {
    }

    int GetID() const { return m_nID; }

    void Enable(bool enable = true) { m_enabled = enable; }
    // 0 unchecked, 1 checked, 2 indeterminate.
    void SetCheck(int check = 1)
    {
        m_check = check;
        m_checkSet = true;
    }
    // A check shown as a radio mark.
    void SetRadio(bool on = true)
    {
        SetCheck(on ? 1 : 0);
        m_radio = true;
    }
    void SetText(const QString& text)
    {
        m_text = text;
        m_textSet = true;
    }

    bool IsEnabled() const { return m_enabled; }
    int GetCheck() const { return m_check; }
    bool IsCheckSet() const { return m_checkSet; }
    bool IsRadio() const { return m_radio; }
    const QString& GetText() const { return m_text; }
    bool IsTextSet() const { return m_textSet; }
    // Whether a target of the route took the update (CCommandRoute::Update).
    bool WasHandled() const { return m_handled; }

private:
    friend class CCommandRoute;

    int m_nID;
    bool m_enabled = false;
    int m_check = 0;
    bool m_checkSet = false;
    bool m_radio = false;
    QString m_text;
    bool m_textSet = false;
    bool m_handled = false;
};

// One row of a command table: the command, the handler that runs it and,
// optionally, the update handler that decides its state (none: enabled).
// A row without handler only decides the state of a command that a later
// target of the route runs (AddUpdate).
struct CCommandRow {
    int id = 0;
    std::function<void()> handler;
    std::function<void(CCmdUI&)> update;
};

// An update handler that enables the command while the test holds.
std::function<void(CCmdUI&)> EnableWhen(std::function<bool()> test);

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the command when the table has it; false when it does not.
    virtual bool OnCommand(int id);
    // Fills the command's state when the table has it; false when it does
    // not. An entry without update handler enables its command.
    virtual bool OnUpdateCommandUI(CCmdUI& cmdUI);
    // Takes a control's notification when the table has it; false when it
    // does not.
    virtual bool OnControlNotify(int controlId, int notification);

    // Whether the table has the command.
    bool HandlesCommand(int id) const;

protected:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CCmdUI&)>;

    // Adds the command with its handler and, optionally, its update
    // handler. A later entry for the same id replaces an earlier one.
    void AddCommand(int id, Handler handler, UpdateHandler update = {});
    // Each row as AddCommand adds it, in order.
    void AddCommandRows(std::vector<CCommandRow> rows);
    // The commands first to last (both included), one handler for all; the
    // handler receives the id.
    void AddCommandRange(int first, int last, RangeHandler handler, UpdateHandler update = {});
    // An update handler alone, for status panes and for commands whose
    // state is decided here while another target runs them.
    void AddUpdate(int id, UpdateHandler update);
    // A control's notification.
    void AddNotification(int controlId, int notification, Handler handler);

private:
    struct Entry {
        int first = 0;
        int last = 0;
        RangeHandler handler; // empty for an update alone
        UpdateHandler update;
    };
    struct NotificationEntry {
        int controlId = 0;
        int notification = 0;
        Handler handler;
    };
    const Entry* Find(int id) const;

    std::vector<Entry> m_commands;
    std::vector<NotificationEntry> m_notifications;
};

// While one lives, the window's thread takes no command: every target
// refuses commands and notifications and reports each command disabled.
// Holds nest.
class CCommandHold {
public:
    CCommandHold();
    ~CCommandHold();
    CCommandHold(const CCommandHold&) = delete;
    CCommandHold& operator=(const CCommandHold&) = delete;

    // Whether a hold lives on this thread.
    static bool Active();
};

// The targets a command visits, in order; null targets are skipped.
class CCommandRoute {
public:
    CCommandRoute() = default;
    CCommandRoute(std::initializer_list<CCmdTarget*> targets);
    explicit CCommandRoute(std::vector<CCmdTarget*> targets);

    const std::vector<CCmdTarget*>& Targets() const { return m_targets; }

    // Runs the command in the first target that handles it; false when none
    // does.
    bool Execute(int id) const;
    // Fills the command's state from the first target that handles it; when
    // none does, the command is disabled (and WasHandled is false).
    void Update(CCmdUI& cmdUI) const;
    // The state of one command, as Update fills it.
    CCmdUI State(int id) const;
    // Hands the notification to the first target that takes it; false when
    // none does.
    bool Notify(int controlId, int notification) const;

private:
    std::vector<CCmdTarget*> m_targets;
};
