// The application's side of unattended print jobs: the main frame's bars
// hidden and restored around a run, the run itself on the document's view
// with the application's printer, and the closing of the form and of the
// program afterwards.
#pragma once

#include "filler/shell/pending_print_jobs.h"

#include <QList>
#include <QPointer>

class CPXTMainFrame;
class CPXTView;
class CShellPrintUi;
class IMessageSink;
class QWidget;

class CAppPrintJobFrame final : public IPrintJobFrame {
public:
    CAppPrintJobFrame(CShellPrintUi& printUi, IMessageSink& messages);
    ~CAppPrintJobFrame() override;

    void SetFrame(CPXTMainFrame* frame);

    void SaveAndHideControlBars() override;
    void RestoreControlBars() override;
    void RunPendingPrintJob(std::unique_ptr<CPrintJob> job, std::function<void()> done) override;
    void CloseForm(CPXTDocument* document) override;
    void CloseApplication() override;

private:
    // The rest of a run once the job's validity is known.
    void RunValidPrintJob(CPXTView& view, std::unique_ptr<CPrintJob> job, std::function<void()> done);

    CShellPrintUi& m_printUi;
    IMessageSink& m_messages;
    QPointer<CPXTMainFrame> m_frame;
    // The bars hidden for a job, and whether each was visible.
    QList<std::pair<QPointer<QWidget>, bool>> m_bars;
    // The last job was refused (validity) or cancelled (its dialog, or its
    // run stopped before its end): a program it closes ends with status 1.
    bool m_lastJobRefused = false;
};
