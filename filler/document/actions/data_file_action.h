// Export and import of a package document's data as data files: the data
// document written to a file of the user's choice (plain, or encrypted in
// memory and written once), and a data file read back into the data
// document (decrypted in memory: plain data never reach the disk).
#pragma once

#include "filler/document/document_host.h"

#include <QString>

#include <vector>

class CFormData;
class CPXTDocument;
class CPackageSaver;
struct CCommandRow;

class CDataFileAction {
public:
    CDataFileAction(CPXTDocument& document, CPackageSaver& saver, IPackageDocumentHost& host);

    // The file dialog (with its password option) and the data written
    // there; the package keeps its changes waiting for a save.
    void ExportData();
    // The data written again to the last export or import file.
    void SaveDataFile();
    // The save question, the file dialog, the file read into the data
    // document; the first instance is shown.
    void ImportData();
    // The last export or import file; empty before the first.
    const QString& GetDataFilePath() const { return m_path; }
    // How that file is encrypted (CPXTDocument::Encryption).
    int GetDataFileEncryption() const { return m_encryption; }
    // The package's new password serves the data files too (empty: none).
    void UsePackageKey(const QString& key);

    // The rows of the import and export commands.
    std::vector<CCommandRow> CommandRows();

private:
    // SaveDataFile, telling how it ended: false when refused or not written.
    bool WriteDataFile();
    // Every record calculated as Print All calculates the records it prints
    // (CPXTDocument::CopyIntoCurrentInstance: the calculations run as one
    // piece of work on the scripts' clock, and the record keeps what they
    // give), so that the file holds the calculated values of the records
    // never shown too. False when the export was abandoned on the way.
    bool CalculateEveryRecord(CFormData& data);
    bool WriteExportFile(CFormData& data);

    CPXTDocument& m_document;
    CPackageSaver& m_saver;
    IPackageDocumentHost& m_host;
    int m_encryption = 0;
    QString m_key;
    QString m_path;
};
