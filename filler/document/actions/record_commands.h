// The record commands of a package document: moves over the data
// document's instances (first, previous, next, last) and new, delete,
// copy, clear and discard of the record shown. Each asks the save question
// where the edit instance's changes would be lost, and publishes the record
// state after it; a move tells the view that another record is shown.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class CFormData;
class CInstance;
class CPXTDocument;
class CPackageSaver;
class IPackageDocumentHost;
struct CCommandRow;

class CRecordCommands {
public:
    CRecordCommands(CPXTDocument& document, CPackageSaver& saver, IPackageDocumentHost& host);

    void OnFirstRecord();
    void OnPreviousRecord();
    void OnNextRecord();
    void OnLastRecord();
    void OnNewRecord();
    void OnDeleteRecord();
    void OnCopyRecord();
    void OnClearRecord();
    void OnDiscardChanges();

    // The rows of the record menu's commands.
    std::vector<CCommandRow> CommandRows();

private:
    enum class Move { First, Previous, Next, Last };
    // After the save question (which may cancel), the record the move
    // reaches becomes the edit instance and is shown. A new record the
    // question dropped (No to keeping it) is where the move starts from:
    // the record before it is the previous one, and the one after it the
    // next (the record before it when it was the last).
    void NavigateRecord(Move move);
    // Empties the key elements of the record (the primary dataset's key
    // names) that hold a value; the first of them, or nothing when none
    // held one.
    QString EmptyKeyElements(CInstance& record) const;

    CPXTDocument& m_document;
    CPackageSaver& m_saver;
    IPackageDocumentHost& m_host;
};
