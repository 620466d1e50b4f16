// Helpers of the text tests: a small form of the 3.2 layout built from
// text, with its model elements and one page of controls.
#pragma once

#include "filler/model/control_kinds.h"
#include "filler/model/control_props.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/style_class.h"
#include "filler/view/view_host.h"
#include "platform/xml/dom.h"

#include <QString>

#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A form whose primary dataset holds `elements` and whose one page holds
// `controls` (control elements of the 3.2 layout) under the style class
// "base" (`styles` are its style children).
inline std::unique_ptr<CForm> MakeForm(const std::string& elements, const std::string& controls,
    const std::string& styles = "<style attribute=\"font-family\">Arial</style>")
{
    const std::string ns = "xmlns=\"http://schemas.vek.example/vek/3.2/form/form\" "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           "xmlns:model=\"http://schemas.vek.example/vek/3.2/form/model\"";
    const std::string formXml = "<form " + ns
        + " id=\"t\"><model:model><dataset id=\"d\" xsi:type=\"memory-dataset\" usage=\"primary\">" + elements
        + "</dataset></model:model></form>";
    const std::string layoutXml = "<form " + ns + " id=\"t\"><styleclass id=\"base\">" + styles
        + "</styleclass><page id=\"p1\" width=\"8.27\" height=\"11.69\" default-unit=\"in\"><body>"
          "<block id=\"b\" height=\"4.0\">"
        + controls + "</block></body></page></form>";
    auto form = std::make_unique<CForm>();
    form->Load(CSchemaObject::kLoadAll, pxml::Document::LoadXml(formXml).DocumentElement(),
        CSchemaObject::kLoadModeServerForm);
    form->LoadPages(0xFFFF, pxml::Document::LoadXml(layoutXml).DocumentElement(), 2);
    form->GetStyleClassMgr().ResolveAll();
    return form;
}

// A text control of the 3.2 layout bound to element `element`.
inline std::string TextControlXml(const std::string& id, const std::string& element, const std::string& extra = "",
    const std::string& location = "x=\"0.5\" y=\"0.5\" width=\"2.0\" height=\"0.3\"")
{
    return "<control xsi:type=\"Text\" id=\"" + id + "\"><location " + location
        + "/><styleclass>base</styleclass><binding path=\"/d/@" + element + "\"/>" + extra + "</control>";
}

inline CControlProps* FindControl(const CForm& form, const QString& id)
{
    for (const auto& page : form.GetPages()) {
        for (const auto& segment : page->GetSegments()) {
            if (CControlProps* props = segment->GetControlList().FindById(id)) {
                return props;
            }
        }
    }
    return nullptr;
}

// The document of a form made from text, with one instance of values; it
// counts the committed changes.
class CFormDocument : public IViewDocument {
public:
    explicit CFormDocument(CForm& form)
        : m_form(form)
        , instance(&form)
    {
    }
    CForm* GetForm() override { return &m_form; }
    CInstance* GetCurrentInstance() override { return shown ? shown : &instance; }
    QString GetWorkFolder() override { return QString(); }
    QString GetLayoutFileName(const QString& path) override { return path; }
    const QByteArray* FindLayoutMember(const QString&) override { return nullptr; }
    std::optional<QByteArray> FindPackageFile(const QString&) override { return std::nullopt; }
    bool IsPrinting() override { return false; }
    void SetModifiedFlag(bool flag) override { modified = flag; }
    bool IsModified() override { return modified; }
    void OnDataChanged() override { ++dataChanges; }

    CForm& m_form;
    CInstance instance;
    CInstance* shown = nullptr; // in place of the instance, when set
    bool modified = false;
    int dataChanges = 0;
};
