// Telling who shows a package document's records that the record shown
// changed: the frame's bars (the record state they observe), the view and
// the person.
//
// The record state is published after every change of the current
// instance, the count or the current instance's attachments, and once more
// (without a form) when the document closes. A number typed into the
// frame's instance box arrives through it: 1 for a number below 1, the
// count for one above it; that instance is made current after the save
// question (CPXTDocument::SelectInstance with ask), and the state is
// published again either way, so that the box shows the current instance.
#pragma once

#include "filler/document/document_host.h"
#include "filler/document/record_state.h"

#include <memory>

class CPXTDocument;

class CRecordTelling {
public:
    // The document whose form, data document and view are told about; the
    // host that tells the person.
    CRecordTelling(CPXTDocument& document, IPackageDocumentHost& host);
    ~CRecordTelling();
    CRecordTelling(const CRecordTelling&) = delete;
    CRecordTelling& operator=(const CRecordTelling&) = delete;

    // The record state the frame's bars observe.
    CRecordStateSource& GetRecordStateSource() { return *m_recordState; }
    // The record state as it is now.
    RecordState CurrentRecordState() const;
    // Publishes the record state as it is now (after a change the document
    // does not make itself, such as new attachments).
    void PublishRecordState();
    // Tells the view that another record is shown (IPXTView::OnRecordShown:
    // the view forgets its validation errors itself).
    void PublishRecordShown();
    // Tells the person that another record is shown (moved to, made new,
    // deleted, copied, found): its number and the count, through the host
    // (IPackageDocumentHost::ReportRecordShown).
    void TellRecordShown();
    // Tells the person that a search went on from the first record again
    // and ended on the record shown (IPackageDocumentHost::ReportSearchWrapped).
    void TellSearchWrapped();

private:
    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
    std::unique_ptr<CRecordStateSource> m_recordState;
};
