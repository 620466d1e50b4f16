// The bars of the main window: File, Form, Record, Zoom, Actions, Tools and
// Help, and the highlight bar with its check boxes.
//
// They dock at the top of the frame in three rows; their layout is saved
// with the settings and restored when the frame is made again (a layout of
// other bars, or none, shows every bar but the Record bar). Each bar's
// buttons are the frame's actions, shared with the menu; the highlight
// bar's check boxes send their commands along the frame's route. The Record
// and Actions bars observe the record state of the active document, the
// page and zoom bars the navigator of its view (the frame hands them over).
#pragma once

#include <QHash>
#include <QStringList>

#include <functional>
#include <initializer_list>

class CDocumentToolBar;
class CExtraToolBar;
class CInstanceBar;
class CMyToolBar;
class CPXTMainFrame;
class CRecordStateSource;
class CShellSettings;
class CZoomToolBar;
class QAction;
class QCheckBox;
class QToolBar;

class CFrameBars {
public:
    // The frame the bars dock in and whose route their commands take; the
    // settings their layout is kept in; the frame's action of a command id.
    CFrameBars(CPXTMainFrame& frame, CShellSettings& settings, std::function<QAction*(int)> action);
    CFrameBars(const CFrameBars&) = delete;
    CFrameBars& operator=(const CFrameBars&) = delete;

    // Makes the bars in the frame, then the highlight bar below them.
    void CreateBars();
    void CreateHighlightBar();
    // The saved layout of the bars, restored and saved.
    void RestoreBarState();
    void SaveBarState();

    CMyToolBar* GetFileBar() const { return m_fileBar; }
    CDocumentToolBar* GetFormBar() const { return m_formBar; }
    CInstanceBar* GetRecordBar() const { return m_recordBar; }
    CZoomToolBar* GetZoomBar() const { return m_zoomBar; }
    CExtraToolBar* GetActionsBar() const { return m_actionsBar; }
    CMyToolBar* GetToolsBar() const { return m_toolsBar; }
    QToolBar* GetHighlightBar() const { return m_highlightBar; }
    // The bar a toggle command shows and hides; null for other ids.
    QToolBar* BarOfToggle(int commandId) const;
    void ToggleBar(QToolBar* bar);
    // The check box of a highlight command on the highlight bar.
    QCheckBox* GetHighlightCheckBox(int commandId) const;
    const QHash<int, QCheckBox*>& GetHighlightCheckBoxes() const { return m_highlightBoxes; }

    // The Record and Actions bars follow that record state (null: none,
    // which shows no instance).
    void ObserveRecords(CRecordStateSource* source);

private:
    void AddButtons(QToolBar& bar, std::initializer_list<int> ids);
    QStringList BarNames() const;

    CPXTMainFrame& m_frame;
    CShellSettings& m_settings;
    std::function<QAction*(int)> m_action;

    CMyToolBar* m_fileBar = nullptr;
    CDocumentToolBar* m_formBar = nullptr;
    CInstanceBar* m_recordBar = nullptr;
    CZoomToolBar* m_zoomBar = nullptr;
    CExtraToolBar* m_actionsBar = nullptr;
    CMyToolBar* m_toolsBar = nullptr;
    QToolBar* m_highlightBar = nullptr;
    QHash<int, QCheckBox*> m_highlightBoxes;
};
