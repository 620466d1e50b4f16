// The button commands that obey the package description as their menu
// commands do: "print.do", "downloadXML.do" and "updateChanges.do".
#pragma once

#include <initializer_list>

class CPXTDocument;
class IPackageDocumentHost;

class CPermittedActions {
public:
    CPermittedActions(CPXTDocument& document, IPackageDocumentHost& host);

    // Whether one of the actions ("save", "print"...) is permitted; tells
    // the user when none is.
    bool RequirePermission(std::initializer_list<const char16_t*> actions);
    // Whether "print" or "printLocal" is permitted, without a word; the
    // other tells the user when neither is.
    bool IsPrintPermitted() const;
    bool RequirePrintPermission();
    // "print.do": the view's print command (ID_FILE_PRINT) when printing is
    // permitted; false when it is refused or no view handles it.
    bool OnPrintCommand();
    // "downloadXML.do": the export of the data when "saveXML" is permitted.
    void ExportDataXml();
    // "updateChanges.do": the package written when "save" is permitted;
    // otherwise nothing changes and the user is told.
    bool SaveChangesToPackage();

private:
    bool IsPermitted(std::initializer_list<const char16_t*> actions) const;
    bool Told(bool permitted);

    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
};
