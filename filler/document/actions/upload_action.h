// Upload of a package document to the form server of its description
// (commands 32791 "Save and Upload" and 32784 "Upload").
#pragma once

#include <QString>

#include <functional>

class CPXTDocument;
class IPackageDocumentHost;

class CUploadAction {
public:
    CUploadAction(CPXTDocument& document, IPackageDocumentHost& host);

    // The changes are kept (for OnUpload after asking), the package is
    // written, and a copy of it goes to the frame's uploader (UploadPackage).
    void OnSaveAndUpload();
    void OnUpload();
    // The copy is made in a private folder of the upload, never beside the
    // package: a package with a password is sent encrypted with the
    // built-in key only (written anew from memory, so decrypted bytes never
    // touch the disk), any other package as it is. False, after telling the
    // user, when no copy was handed to the uploader.
    bool UploadPackage();
    // The leading decimal number of what the address answers (at most
    // 1,024 bytes, within a time-out), given to `answer` later on this
    // thread; 0 when it cannot be read, after telling the user.
    void ReadNumberFromUrl(const QString& url, std::function<void(int)> answer);

private:
    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
};
