/*
 * Each button command first leaves the active control, then checks the package description's
 * permitted actions, and only then does its work. A refusal shows IDS_ACTION_NOT_PERMITTED once
 * through the host's messages and leaves the document as it was. Printing counts as permitted when
 * either "print" or "printLocal" is.
 */
#include "filler/document/actions/permitted_actions.h"

#include "filler/document/actions/data_file_action.h"
#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/pxt_document.h"
#include "filler/docview/command_ids.h"
#include "filler/model/string_table.h"

CPermittedActions::CPermittedActions(CPXTDocument& document, IPackageDocumentHost& host)
    : m_document(document)
    , m_host(host)
{
}

// One permitted action in the list is enough; an empty list permits nothing and returns false.
bool CPermittedActions::IsPermitted(std::initializer_list<const char16_t*> actions) const
{
    for (const char16_t* action : actions) {
        if (m_document.IsActionPermitted(QString::fromUtf16(action))) {
            return true;
        }
    }
    return false;
}

// Speaks only on refusal and passes the answer through, so callers can chain the work after it
// with &&.
bool CPermittedActions::Told(bool permitted)
{
    if (!permitted) {
        m_host.Messages().Show(IDS_ACTION_NOT_PERMITTED, {}, MessageIcon::Information);
    }
    return permitted;
}

bool CPermittedActions::RequirePermission(std::initializer_list<const char16_t*> actions)
{
    return Told(IsPermitted(actions));
}

bool CPermittedActions::IsPrintPermitted() const
{
    return IsPermitted({u"print", u"printLocal"});
}

bool CPermittedActions::RequirePrintPermission()
{
    return Told(IsPrintPermitted());
}

bool CPermittedActions::SaveChangesToPackage()
{
    m_document.LeaveActiveControl();
    // The && short-circuits: WritePackage runs only when "save" is permitted, and a refusal
    // returns false with nothing written.
    return RequirePermission({u"save"}) && m_document.Actions().Saver().WritePackage();
}

void CPermittedActions::ExportDataXml()
{
    m_document.LeaveActiveControl();
    if (RequirePermission({u"saveXML"})) {
        m_document.Actions().DataFile().ExportData();
    }
}

bool CPermittedActions::OnPrintCommand()
{
    m_document.LeaveActiveControl();
    if (!RequirePrintPermission()) {
        return false;
    }
    // A missing view, or a view that does not handle ID_FILE_PRINT, returns false without any
    // message, unlike a refusal.
    CView* view = m_document.GetFirstView();
    return view && view->OnCommand(ID_FILE_PRINT);
}
