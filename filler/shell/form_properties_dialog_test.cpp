#include "filler/shell/form_properties_dialog.h"

#include "filler/model/form.h"
#include "platform/xml/dom.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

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

// The dialog fits the screen, however much the form's info says: a long
// description and many keywords scroll inside it, and a short info shows
// whole. (Qt's offscreen screen is 800 x 600 pixels, smaller than the
// smallest desktop.)
TEST(FormPropertiesDialog, FitsTheScreen)
{
    // Every field as many lines as a message shows of a text, and a
    // description that wraps besides.
    QStringList lines;
    for (int line = 0; line < 20; ++line) {
        lines.append(QStringLiteral("Line %1 of a text long enough to wrap in the dialog once").arg(line));
    }
    const QString description = lines.join(u'\n');
    QStringList keywords;
    for (int word = 0; word < 300; ++word) {
        keywords.append(QStringLiteral("keyword%1").arg(word));
    }
    const struct {
        const char* what;
        QString description;
        QStringList keywords;
        bool scrolls;
    } cases[] = {
        {"a long info", description, keywords, true},
        {"a short info", QStringLiteral("Registration of a passenger car."), {QStringLiteral("car")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CForm form;
        const bool longInfo = c.scrolls;
        form.GetInfo().m_title = longInfo ? c.description : QStringLiteral("Vehicle Registration");
        form.GetInfo().m_author = longInfo ? c.description : QStringLiteral("Registration Office");
        form.GetInfo().m_version = longInfo ? c.description : QStringLiteral("3.2.1");
        form.GetInfo().m_description = c.description;
        form.GetInfo().m_keywords = c.keywords;
        CFormPropertiesDlg dialog;
        dialog.SetForm(&form);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QRect room = dialog.screen()->availableGeometry();
        EXPECT_LE(dialog.frameGeometry().height(), room.height());
        EXPECT_LE(dialog.frameGeometry().width(), room.width());
        auto* area = dialog.findChild<QScrollArea*>(QStringLiteral("Fields"));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.scrolls);
    }
}

} // namespace
