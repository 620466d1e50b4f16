#include "filler/shell/frame_bars.h"

#include "filler/docview/command_ids.h"
#include "filler/docview/document.h"
#include "filler/model/string_table.h"
#include "filler/shell/child_frame.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/pane_keys.h"
#include "filler/shell/settings.h"
#include "filler/shell/toolbars.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QToolBar>

#include <vector>

namespace {

// The Zoom bar's place of the zoom combo (no command).
constexpr int kZoomComboPlace = 108;

// The places on the bars that controls take: no command of their own.
bool IsControlPlace(int id)
{
    return id == kZoomComboPlace || id == ID_PAGE_SELECTOR || id == ID_INSTANCE_NUMBER || id == ID_ATTACHMENT_COUNT;
}

// The version of the saved bar layout.
constexpr int kBarStateVersion = 1;

} // namespace

CFrameBars::CFrameBars(CPXTMainFrame& frame, CShellSettings& settings, std::function<QAction*(int)> action)
    : m_frame(frame)
    , m_settings(settings)
    , m_action(std::move(action))
{
}

void CFrameBars::AddButtons(QToolBar& bar, std::initializer_list<int> ids)
{
    for (const int id : ids) {
        if (IsControlPlace(id)) {
            auto* place = new QAction(&bar);
            place->setData(id);
            bar.addAction(place);
        } else {
            bar.addAction(m_action(id));
        }
    }
}

void CFrameBars::CreateBars()
{
    const QSize iconSize(32, 32);
    m_fileBar = new CMyToolBar(QStringLiteral("FileBar"), IDS_TITLE_FILE, &m_frame);
    AddButtons(*m_fileBar, {ID_OPEN_PACKAGE, ID_FILE_SAVE, ID_FILE_PRINT});

    m_formBar = new CDocumentToolBar(QStringLiteral("FormBar"), IDS_TITLE_FORM, &m_frame);
    AddButtons(*m_formBar, {ID_FIRST_PAGE, ID_PREVIOUS_PAGE, ID_PAGE_SELECTOR, ID_NEXT_PAGE, ID_LAST_PAGE});
    if (QComboBox* pages = m_formBar->CreatePageCombo(ID_PAGE_SELECTOR)) {
        pages->setEnabled(false);
    }

    m_zoomBar = new CZoomToolBar(QStringLiteral("ZoomBar"), IDS_TITLE_ZOOM, &m_frame);
    AddButtons(*m_zoomBar, {ID_ZOOM_OUT, kZoomComboPlace, ID_ZOOM_IN});
    m_zoomBar->CreateZoomCombo(kZoomComboPlace);
    // The panes F6 and Shift+F6 move between: the page, the page selector,
    // the zoom box and the record box (while the form has records to go
    // to).
    new CPaneKeys(m_frame, [this] {
        const CPXTChildFrame* child = m_frame.GetActiveChildFrame();
        return std::vector<QWidget*> {child ? dynamic_cast<QWidget*>(child->GetActiveView()) : nullptr,
            m_formBar->GetPageCombo(), m_zoomBar->GetZoomCombo(),
            m_recordBar ? m_recordBar->GetInstanceEdit() : nullptr};
    });

    m_actionsBar = new CExtraToolBar(QStringLiteral("ActionsBar"), IDS_TITLE_ACTIONS, &m_frame);
    AddButtons(*m_actionsBar, {ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE});
    m_actionsBar->SetButtonMaker([this](QToolBar& bar, std::initializer_list<int> ids) { AddButtons(bar, ids); });

    m_toolsBar = new CMyToolBar(QStringLiteral("ToolsBar"), IDS_TITLE_EXTRA_AND_HELP, &m_frame);
    AddButtons(*m_toolsBar, {ID_SETTINGS, ID_HELP_FINDER});

    m_recordBar = new CInstanceBar(QStringLiteral("RecordBar"), IDS_TITLE_RECORD, &m_frame);
    AddButtons(*m_recordBar,
        {ID_RECORD_FIRST, ID_RECORD_PREVIOUS, ID_INSTANCE_NUMBER, ID_RECORD_NEXT, ID_RECORD_LAST, ID_RECORD_NEW,
            ID_RECORD_COPY, ID_RECORD_SAVE, ID_RECORD_DISCARD_CHANGES, ID_RECORD_DELETE, ID_RECORD_CLEAR});
    m_recordBar->CreateInstanceControls(ID_INSTANCE_NUMBER);
    // The frame's own menu of bars switches the Record bar as its toggle
    // does.
    QObject::connect(m_recordBar->toggleViewAction(), &QAction::triggered, &m_frame,
        [this](bool shown) { m_recordBar->SetShownWithRecords(shown); });
    if (CInstanceEdit* edit = m_recordBar->GetInstanceEdit()) {
        edit->hide();
        m_recordBar->GetCountLabel()->hide();
        QObject::connect(edit, &QLineEdit::textEdited, &m_frame,
            [this] { m_frame.RouteNotification(IDC_INSTANCE_NUMBER, EN_CHANGE); });
    }

    // Docked at the top in two rows: File, Form and Zoom; Actions, Tools and
    // Help, Record. So the page, zoom and instance controls never drop into
    // a bar's overflow menu on a screen 1,024 pixels wide.
    for (CMyToolBar* bar :
        {static_cast<CMyToolBar*>(m_fileBar), static_cast<CMyToolBar*>(m_formBar), static_cast<CMyToolBar*>(m_zoomBar),
            static_cast<CMyToolBar*>(m_actionsBar), m_toolsBar, static_cast<CMyToolBar*>(m_recordBar)}) {
        bar->setIconSize(iconSize);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (bar == m_actionsBar) {
            m_frame.addToolBarBreak(Qt::TopToolBarArea);
        }
        m_frame.addToolBar(Qt::TopToolBarArea, bar);
    }
}

void CFrameBars::CreateHighlightBar()
{
    m_frame.addToolBarBreak(Qt::TopToolBarArea);
    m_highlightBar = new QToolBar(&m_frame);
    m_highlightBar->setObjectName(QStringLiteral("HighlightBar"));
    m_highlightBar->setMovable(false);
    for (const int id : {ID_HIGHLIGHT_MANDATORY, ID_SHOW_BORDER_HOVER, ID_HIGHLIGHT_FIELDS, ID_SHOW_ERRORS_IN_WINDOW}) {
        auto* box = new QCheckBox(m_highlightBar);
        box->setObjectName(QStringLiteral("Highlight%1").arg(id));
        QObject::connect(box, &QCheckBox::clicked, &m_frame, [this, id] {
            m_frame.RouteCommand(id);
            m_frame.UpdateCommandUI();
        });
        m_highlightBar->addWidget(box);
        m_highlightBoxes.insert(id, box);
    }
    m_frame.addToolBar(Qt::TopToolBarArea, m_highlightBar);
}

void CFrameBars::RestoreBarState()
{
    QStringList names;
    const QByteArray state = m_settings.ReadBarState(names);
    const QStringList ours = BarNames();
    bool valid = !state.isEmpty() && !names.isEmpty();
    for (const QString& name : names) {
        valid = valid && ours.contains(name);
    }
    if (valid) {
        m_frame.restoreState(state, kBarStateVersion);
    }
    // The frame starts without a form: the Record bar is hidden, wherever
    // the layout has it. Whether it shows on a form with records is kept on
    // its own.
    m_recordBar->hide();
    m_recordBar->SetShownWithRecords(m_settings.ReadRecordBarShown());
}

QStringList CFrameBars::BarNames() const
{
    QStringList names;
    for (const QToolBar* bar : m_frame.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        names.append(bar->objectName());
    }
    return names;
}

void CFrameBars::SaveBarState()
{
    m_settings.WriteBarState(m_frame.saveState(kBarStateVersion), BarNames());
    m_settings.WriteRecordBarShown(m_recordBar->IsShownWithRecords());
}

QToolBar* CFrameBars::BarOfToggle(int commandId) const
{
    switch (commandId) {
    case ID_VIEW_FILE_BAR:
        return m_fileBar;
    case ID_VIEW_FORM_BAR:
        return m_formBar;
    case ID_VIEW_RECORD_BAR:
        return m_recordBar;
    case ID_VIEW_ZOOM_BAR:
        return m_zoomBar;
    case ID_VIEW_ACTIONS_BAR:
        return m_actionsBar;
    case ID_VIEW_TOOLS_BAR:
        return m_toolsBar;
    case ID_VIEW_HIGHLIGHT_BAR:
        return m_highlightBar;
    default:
        return nullptr;
    }
}

QCheckBox* CFrameBars::GetHighlightCheckBox(int commandId) const
{
    return m_highlightBoxes.value(commandId);
}

void CFrameBars::ToggleBar(QToolBar* bar)
{
    const bool shown = !bar->isVisibleTo(&m_frame);
    bar->setVisible(shown);
    if (bar == m_recordBar) {
        m_recordBar->SetShownWithRecords(shown);
    }
}

void CFrameBars::ObserveRecords(CRecordStateSource* source)
{
    m_recordBar->Observe(source);
    m_actionsBar->Observe(source);
}
