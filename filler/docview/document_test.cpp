#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/docview/document.h"
#include "filler/docview/docview_host.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace {

// A target that records what it ran under its name.
class CNamedTarget : public CCmdTarget {
public:
    CNamedTarget(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void Handle(int id, bool enabled)
    {
        AddCommand(
            id, [this, id] { m_log.push_back(m_name + ":" + std::to_string(id)); },
            [enabled](CCmdUI& ui) { ui.Enable(enabled); });
    }
    void HandleWithoutUpdate(int id)
    {
        AddCommand(id, [this, id] { m_log.push_back(m_name + ":" + std::to_string(id)); });
    }
    void UpdateOnly(int id, const QString& text)
    {
        AddUpdate(id, [text](CCmdUI& ui) {
            ui.Enable(!text.isEmpty());
            ui.SetText(text);
        });
    }
    void HandleRange(int first, int last)
    {
        AddCommandRange(
            first, last, [this](int id) { m_log.push_back(m_name + ":range:" + std::to_string(id)); },
            [](CCmdUI& ui) {
                ui.SetRadio(ui.GetID() == ID_LANGUAGE_GERMAN);
                ui.Enable();
            });
    }
    void HandleNotification(int control, int code)
    {
        AddNotification(control, code, [this, control, code] {
            m_log.push_back(m_name + ":notify:" + std::to_string(control) + "/" + std::to_string(code));
        });
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// The route the shell builds: active view, document, child frame, main
// frame, application. The first target that has a command runs it and
// decides its state; a command nobody has is disabled.
TEST(CommandRoute, FirstTargetWithTheCommandRunsItAndDecidesItsState)
{
    std::vector<std::string> log;
    CNamedTarget view("view", log), document("document", log), child("child", log), frame("frame", log),
        app("app", log);
    view.Handle(ID_EDIT_COPY, true);
    document.Handle(ID_FILE_SAVE, false);
    document.Handle(ID_EDIT_COPY, false); // hidden behind the view's
    child.HandleWithoutUpdate(ID_FILE_CLOSE);
    frame.Handle(ID_OPEN_PACKAGE, true);
    frame.UpdateOnly(ID_INDICATOR_PAGE, QString());
    document.UpdateOnly(ID_INDICATOR_INSTANCE, QStringLiteral("Instance 2 of 3"));
    frame.UpdateOnly(ID_INDICATOR_INSTANCE, QString());
    app.Handle(ID_APP_EXIT, true);
    app.HandleRange(ID_LANGUAGE_ENGLISH, ID_LANGUAGE_DUTCH);

    const CCommandRoute route {&view, &document, nullptr, &child, &frame, &app};
    ASSERT_EQ(route.Targets().size(), 5u);

    const struct {
        int id;
        bool runs;
        bool enabled;
        bool handled;
        const char* ranIn;
    } cases[] = {
        {ID_EDIT_COPY, true, true, true, "view:57634"},
        {ID_FILE_SAVE, true, false, true, "document:57603"}, // disabled, yet it runs when asked
        {ID_FILE_CLOSE, true, true, true, "child:57602"}, // no update handler: enabled
        {ID_OPEN_PACKAGE, true, true, true, "frame:32810"}, {ID_APP_EXIT, true, true, true, "app:57665"},
        {ID_LANGUAGE_FRENCH, true, true, true, "app:range:32869"},
        {ID_RECORD_NEW, false, false, false, ""}, // nobody has it: disabled
        {ID_INDICATOR_INSTANCE, false, true, true, ""}, // an update alone runs nothing
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(route.Execute(c.id), c.runs) << c.id;
        if (c.runs) {
            ASSERT_EQ(log.size(), 1u) << c.id;
            EXPECT_EQ(log[0], c.ranIn);
        } else {
            EXPECT_TRUE(log.empty()) << c.id;
        }
        const CCmdUI state = route.State(c.id);
        EXPECT_EQ(state.IsEnabled(), c.enabled) << c.id;
        EXPECT_EQ(state.WasHandled(), c.handled) << c.id;
    }

    // Status panes: the document's text wins over the frame's empty one.
    const CCmdUI instance = route.State(ID_INDICATOR_INSTANCE);
    EXPECT_TRUE(instance.IsTextSet());
    EXPECT_EQ(instance.GetText(), QStringLiteral("Instance 2 of 3"));
    const CCmdUI page = route.State(ID_INDICATOR_PAGE);
    EXPECT_FALSE(page.IsEnabled());
    EXPECT_TRUE(page.GetText().isEmpty());

    // A range's update sees each id.
    EXPECT_EQ(route.State(ID_LANGUAGE_GERMAN).GetCheck(), 1);
    EXPECT_TRUE(route.State(ID_LANGUAGE_GERMAN).IsRadio());
    EXPECT_EQ(route.State(ID_LANGUAGE_ENGLISH).GetCheck(), 0);

    // Without the active view the document's entry is reached.
    log.clear();
    const CCommandRoute noView {nullptr, &document, &child, &frame, &app};
    EXPECT_TRUE(noView.Execute(ID_EDIT_COPY));
    EXPECT_EQ(log, std::vector<std::string>({"document:57634"}));
    EXPECT_FALSE(noView.State(ID_EDIT_COPY).IsEnabled());

    // An empty route handles nothing.
    EXPECT_FALSE(CCommandRoute().Execute(ID_APP_EXIT));
    EXPECT_FALSE(CCommandRoute().State(ID_APP_EXIT).IsEnabled());
}

TEST(CommandRoute, NotificationsGoToTheFirstTargetThatTakesThem)
{
    std::vector<std::string> log;
    CNamedTarget view("view", log), document("document", log), frame("frame", log);
    document.HandleNotification(IDC_ZOOM_COMBO, CBN_KILLFOCUS);
    document.HandleNotification(IDC_INSTANCE_NUMBER, EN_KILLFOCUS);
    frame.HandleNotification(IDC_ZOOM_COMBO, CBN_KILLFOCUS);
    frame.HandleNotification(IDC_PAGE_COMBO, CBN_SELCHANGE);
    const CCommandRoute route {&view, &document, &frame};

    EXPECT_TRUE(route.Notify(IDC_ZOOM_COMBO, CBN_KILLFOCUS));
    EXPECT_TRUE(route.Notify(IDC_PAGE_COMBO, CBN_SELCHANGE));
    EXPECT_TRUE(route.Notify(IDC_INSTANCE_NUMBER, EN_KILLFOCUS));
    EXPECT_FALSE(route.Notify(IDC_INSTANCE_NUMBER, EN_CHANGE));
    EXPECT_FALSE(route.Notify(IDC_ZOOM_COMBO, CBN_SELCHANGE));
    EXPECT_EQ(
        log, std::vector<std::string>({"document:notify:101/4", "frame:notify:102/1", "document:notify:529/512"}));
}

// A later entry for the same command replaces an earlier one; a handler may
// add commands while it runs.
TEST(CommandRoute, LaterEntriesWinAndHandlersMayAddEntries)
{
    std::vector<std::string> log;
    class CGrowing : public CCmdTarget {
    public:
        explicit CGrowing(std::vector<std::string>& log)
        {
            AddCommand(ID_ZOOM_IN, [&log] { log.push_back("old"); });
            AddCommand(ID_ZOOM_IN, [this, &log] {
                log.push_back("new");
                for (int i = 0; i < 100; ++i) {
                    AddCommand(ID_ZOOM_OUT, [] {});
                }
            });
        }
    } target(log);
    const CCommandRoute route {&target};
    EXPECT_TRUE(route.Execute(ID_ZOOM_IN));
    EXPECT_TRUE(route.Execute(ID_ZOOM_IN));
    EXPECT_EQ(log, std::vector<std::string>({"new", "new"}));
    EXPECT_TRUE(target.HandlesCommand(ID_ZOOM_OUT));
    EXPECT_FALSE(target.HandlesCommand(ID_ZOOM_100));
}

// What a document tells its host.
class CRecordingHost final : public IDocViewHost {
public:
    void AddToRecentFileList(const QString& path) override { recent.append(path); }
    void DocumentChanged(CDocument& document) override { changes.append(document.GetTitle()); }
    void CloseDocument(CDocument& document) override
    {
        closed.append(document.GetTitle());
        // The host closes the windows: here, the views leave.
        while (CView* view = document.GetFirstView()) {
            view->SetDocument(nullptr);
        }
    }
    QStringList recent;
    QStringList changes;
    QStringList closed;
};

class CCountingDocument : public CDocument {
public:
    void OnCloseDocument() override
    {
        ++closeCount;
        viewsWhenClosing = int(GetViews().size());
        CDocument::OnCloseDocument();
    }
    void OnChildFrameActivated(CDocument& previous) override { activatedAfter = &previous; }
    int closeCount = 0;
    int viewsWhenClosing = -1;
    CDocument* activatedAfter = nullptr;
};

class CCountingView : public CView {
public:
    void OnUpdate(CView* sender, int hint) override
    {
        updates.push_back(hint);
        lastSender = sender;
        if (leaveOnUpdate) {
            SetDocument(nullptr);
        }
    }
    std::vector<int> updates;
    CView* lastSender = nullptr;
    bool leaveOnUpdate = false;
};

TEST(Document, PathTitleModifiedFlagAndRecentFiles)
{
    CRecordingHost host;
    CCountingDocument document;
    EXPECT_EQ(&document.Host(), &QuietDocViewHost());
    document.SetHost(&host);
    EXPECT_TRUE(document.OnOpenDocument(QStringLiteral("/tmp/x.pxtp")));
    EXPECT_FALSE(document.IsModified());

    document.SetPathName(QStringLiteral("/home/ana/Formulare/Urlaubsantrag ä.PXTP"));
    EXPECT_EQ(document.GetPathName(), QStringLiteral("/home/ana/Formulare/Urlaubsantrag ä.PXTP"));
    EXPECT_EQ(document.GetTitle(), QStringLiteral("Urlaubsantrag ä.PXTP"));
    EXPECT_EQ(host.recent, QStringList({QStringLiteral("/home/ana/Formulare/Urlaubsantrag ä.PXTP")}));
    document.SetPathName(QStringLiteral("/b/copy.pxtp"), false);
    EXPECT_EQ(host.recent.size(), 1); // not added
    EXPECT_EQ(document.GetTitle(), QStringLiteral("copy.pxtp"));

    host.changes.clear();
    document.SetModifiedFlag();
    document.SetModifiedFlag(true); // no change: nobody is told
    EXPECT_TRUE(document.IsModified());
    EXPECT_FALSE(document.SaveModified()); // the base never drops changes
    document.SetModifiedFlag(false);
    EXPECT_TRUE(document.SaveModified());
    document.SetTitle(QStringLiteral("copy.pxtp")); // unchanged
    EXPECT_EQ(host.changes.size(), 2);
}

// Within a hold (a record's calculations), the flag set and put back tells
// the host nothing, however often; a change that stays is told once, as the
// outermost hold ends.
TEST(Document, AHoldTellsWhatChangedOnceAtItsEnd)
{
    CRecordingHost host;
    CCountingDocument document;
    document.SetHost(&host);
    document.SetPathName(QStringLiteral("/b/a.pxtp"), false);
    std::vector<bool> flipped;
    for (int i = 0; i < 1000; ++i) {
        flipped.insert(flipped.end(), {true, false});
    }
    const struct {
        const char* what;
        bool before;
        std::vector<bool> flags; // set one after another within the hold
        int told;
    } cases[] = {
        {"set and put back", false, {true, false}, 0},
        {"set and put back a thousand times", false, flipped, 0},
        {"cleared and put back", true, {false, true}, 0},
        {"set, cleared, set", false, {true, false, true}, 1},
        {"cleared", true, {false}, 1},
        {"nothing", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetModifiedFlag(c.before);
        host.changes.clear();
        {
            const CDocument::CChangeHold hold(document);
            for (const bool flag : c.flags) {
                const CDocument::CChangeHold inner(document);
                document.SetModifiedFlag(flag);
            }
            EXPECT_TRUE(host.changes.isEmpty());
        }
        EXPECT_EQ(host.changes.size(), c.told);
    }
    // A title changed within a hold is told once too.
    host.changes.clear();
    {
        const CDocument::CChangeHold hold(document);
        document.SetTitle(QStringLiteral("b.pxtp"));
        document.SetTitle(QStringLiteral("c.pxtp"));
    }
    EXPECT_EQ(host.changes, QStringList({QStringLiteral("c.pxtp")}));
}

TEST(Document, ViewsJoinLeaveAndAreUpdated)
{
    CRecordingHost host;
    CCountingDocument document;
    document.SetHost(&host);
    CCountingView first, second, third;
    first.SetDocument(&document);
    second.SetDocument(&document);
    document.AddView(second); // listed once
    third.SetDocument(&document);
    ASSERT_EQ(document.GetViews().size(), 3u);
    EXPECT_EQ(document.GetFirstView(), &first);
    EXPECT_EQ(second.GetDocument(), &document);

    // The sender is skipped; a view may leave while it is updated.
    second.leaveOnUpdate = true;
    document.UpdateAllViews(&first, 7);
    EXPECT_TRUE(first.updates.empty());
    EXPECT_EQ(second.updates, std::vector<int>({7}));
    EXPECT_EQ(third.updates, std::vector<int>({7}));
    EXPECT_EQ(third.lastSender, &first);
    EXPECT_EQ(second.GetDocument(), nullptr);
    EXPECT_EQ(document.GetViews().size(), 2u);

    first.OnInitialUpdate();
    EXPECT_EQ(first.updates, std::vector<int>({0}));

    // A view moves from one document to another.
    CCountingDocument other;
    other.SetHost(&host);
    third.SetDocument(&other);
    EXPECT_EQ(document.GetViews(), std::vector<CView*>({&first}));
    EXPECT_EQ(other.GetViews(), std::vector<CView*>({&third}));
    EXPECT_EQ(document.closeCount, 0);
    third.SetDocument(nullptr); // other's last view
    EXPECT_EQ(other.closeCount, 1);
}

// When the last view goes, the document closes, once; a document that
// closes itself has its windows closed by the host and is not closed again
// as its views leave.
TEST(Document, ClosesOnceWhenItsLastViewGoesOrItClosesItself)
{
    CRecordingHost host;
    {
        CCountingDocument document;
        document.SetHost(&host);
        document.SetTitle(QStringLiteral("a"));
        {
            auto view1 = std::make_unique<CCountingView>();
            auto view2 = std::make_unique<CCountingView>();
            view1->SetDocument(&document);
            view2->SetDocument(&document);
            view1.reset();
            EXPECT_EQ(document.closeCount, 0);
            EXPECT_FALSE(document.IsClosing());
        } // the last view's destructor leaves the document
        EXPECT_EQ(document.closeCount, 1);
        EXPECT_EQ(document.viewsWhenClosing, 0);
        EXPECT_TRUE(document.IsClosing());
        document.OnCloseDocument();
        EXPECT_EQ(document.closeCount, 2); // the override runs, the base does nothing more
        EXPECT_EQ(host.closed, QStringList({QStringLiteral("a")}));
    }
    host.closed.clear();
    {
        CCountingDocument document;
        document.SetHost(&host);
        document.SetTitle(QStringLiteral("b"));
        CCountingView view1, view2;
        view1.SetDocument(&document);
        view2.SetDocument(&document);
        document.OnCloseDocument();
        EXPECT_EQ(document.closeCount, 1);
        EXPECT_EQ(document.viewsWhenClosing, 2); // views exist while the override runs
        EXPECT_TRUE(document.GetViews().empty()); // the host closed them
        EXPECT_EQ(view1.GetDocument(), nullptr);
        EXPECT_EQ(host.closed, QStringList({QStringLiteral("b")}));
    }
}

// The base's Close command asks SaveModified first: a document with unsaved
// changes stays open (the base never drops them), one without closes.
TEST(Document, CloseCommandAsksFirst)
{
    CRecordingHost host;
    CCountingDocument document;
    document.SetHost(&host);
    const CCommandRoute route {&document};
    EXPECT_TRUE(route.State(ID_FILE_CLOSE).IsEnabled());
    document.SetModifiedFlag();
    EXPECT_TRUE(route.Execute(ID_FILE_CLOSE));
    EXPECT_EQ(document.closeCount, 0);
    document.SetModifiedFlag(false);
    EXPECT_TRUE(route.Execute(ID_FILE_CLOSE));
    EXPECT_EQ(document.closeCount, 1);
    EXPECT_TRUE(document.IsClosing());
}

TEST(Document, ViewsOutlivingTheirDocumentAreLetGo)
{
    CCountingView view;
    {
        CCountingDocument document;
        view.SetDocument(&document);
        CCountingDocument other;
        document.OnChildFrameActivated(other);
        EXPECT_EQ(document.activatedAfter, &other);
    }
    EXPECT_EQ(view.GetDocument(), nullptr);
}

} // namespace
