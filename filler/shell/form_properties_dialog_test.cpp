#include "filler/shell/form_properties_dialog.h"

#include "filler/model/form.h"
#include "platform/xml/dom.h"

#include <gtest/gtest.h>

namespace {

// The fields come from the form's info; the keywords are joined by ", ";
// without a form every field is empty.
TEST(FormPropertiesDialog, FieldsOfTheForm)
{
    const struct {
        QStringList keywords;
        const char* shown;
    } cases[] = {
        {{}, ""},
        {{QStringLiteral("vehicle")}, "vehicle"},
        {{QStringLiteral("vehicle"), QStringLiteral("car")}, "vehicle, car"},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "a, b, c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        CForm form;
        CForm::CInfo& info = form.GetInfo();
        info.m_title = QStringLiteral("Vehicle Registration");
        info.m_author = QStringLiteral("Registration Office");
        info.m_version = QStringLiteral("3.2.1");
        info.m_description = QStringLiteral("Registration of a passenger car.");
        info.m_keywords = c.keywords;
        CFormPropertiesDlg dialog;
        dialog.SetForm(&form);
        EXPECT_EQ(dialog.GetFieldText(CFormPropertiesDlg::kTitle), QStringLiteral("Vehicle Registration"));
        EXPECT_EQ(dialog.GetFieldText(CFormPropertiesDlg::kAuthor), QStringLiteral("Registration Office"));
        EXPECT_EQ(dialog.GetFieldText(CFormPropertiesDlg::kVersion), QStringLiteral("3.2.1"));
        EXPECT_EQ(
            dialog.GetFieldText(CFormPropertiesDlg::kDescription), QStringLiteral("Registration of a passenger car."));
        EXPECT_EQ(dialog.GetFieldText(CFormPropertiesDlg::kKeywords), QString::fromUtf8(c.shown));

        dialog.SetForm(nullptr);
        for (int field = 0; field < CFormPropertiesDlg::kFieldCount; ++field) {
            EXPECT_TRUE(dialog.GetFieldText(CFormPropertiesDlg::Field(field)).isEmpty()) << field;
        }
    }
}

// The form id is the id attribute of the form element, as loaded.
TEST(FormPropertiesDialog, FormIdIsTheFormsId)
{
    const pxml::Document xml = pxml::Document::LoadXml(
        "<form id=\"vehicle-registration\"><info><title>Vehicle Registration</title></info></form>");
    CForm form;
    ASSERT_TRUE(form.Load(CSchemaObject::kLoadAll, xml.DocumentElement(), CSchemaObject::kLoadModeForm));
    ASSERT_EQ(form.GetId(), QStringLiteral("vehicle-registration"));
    CFormPropertiesDlg dialog;
    dialog.SetForm(&form);
    EXPECT_EQ(dialog.GetFieldText(CFormPropertiesDlg::kFormId), QStringLiteral("vehicle-registration"));
}

} // namespace
