/*
 * Checks CExtraXML against a fixture description and against small inline documents. It covers the
 * getters, the permission list with its case-insensitive lookup, and how the creator's version
 * picks the control background default.
 */
#include "filler/model/extra_xml.h"

#include "filler/model/form_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtraXml, PackageDescriptionFixture)
{
    CExtraXML extra;
    extra.Load(CSchemaObject::kLoadAll, LoadFixture("form-package.xml"), CSchemaObject::kLoadModeForm);
    EXPECT_EQ(extra.GetUploadLocation(), u"https://claims.orvane-mutual.example/upload/household");
    EXPECT_EQ(extra.GetLayout(), u"claim-layout-3.2.xml");
    EXPECT_EQ(extra.GetDefaultLocale(), u"de");
    EXPECT_EQ(extra.GetMultiInstanceMode(), u"true");
    EXPECT_EQ(extra.GetShowControlBackgroundDefault(), 0); // "... 3.2"
    EXPECT_EQ(extra.GetHeader().m_packageId, u"pkg-household-claim-2026-11");
    EXPECT_EQ(extra.GetSignature().m_previewFormat, u"pdf");
    for (const char* action : {"save", "SAVEXML", "print", "printLocal", "upload"})
        EXPECT_TRUE(extra.IsActionPermitted(action)) << action;
    // The empty action fails here because no permitted entry in the fixture is empty.
    for (const char* action : {"loadXML", "allowExternXML", ""})
        EXPECT_FALSE(extra.IsActionPermitted(action)) << action;
}

TEST(ExtraXml, Permissions)
{
    CExtraXML extra;
    extra.Load(CSchemaObject::kLoadAll,
        ParseXml("<form-package><permission>formPackage:save</permission><permission>save"
                 "</permission><permission>x formPackage:print</permission><permission>"
                 "formPackage:</permission><permission/></form-package>"),
        1);
    // Of the five permissions, "save" lacks the prefix and the self-closed element has no text, so
    // both are dropped. "x formPackage:print" keeps the text after the prefix, and "formPackage:"
    // alone gives an empty entry.
    EXPECT_EQ(extra.GetPermittedActions(), QStringList({"save", "print", ""}));
    EXPECT_TRUE(extra.IsActionPermitted("SAVE"));
    EXPECT_FALSE(extra.IsActionPermitted("upload"));
    // The empty entry is what makes the empty action permitted.
    EXPECT_TRUE(extra.IsActionPermitted(""));
    EXPECT_TRUE(extra.GetLayout().isEmpty());

    CExtraXML none;
    none.Load(CSchemaObject::kLoadAll, ParseXml("<form-package/>"), CSchemaObject::kLoadModeForm);
    EXPECT_FALSE(none.IsActionPermitted("save"));
    // Without a header the default stays at 1.
    EXPECT_EQ(none.GetShowControlBackgroundDefault(), 1);
}

TEST(ExtraXml, CreatorVersionDecidesTheBackgroundDefault)
{
    const struct {
        const char* creator;
        int background;
    } cases[] = {{"Editor 3.1", 0}, {"Editor 3.1.2", 0}, {"Editor 2.4", 0}, {"Editor 3.3", 1}, {"Editor3.1", 1},
        {"Editor 3.1 ", 1}, {"", 1}};
    for (const auto& c : cases) {
        CExtraXML extra;
        extra.Load(CSchemaObject::kLoadAll,
            ParseXml(std::string("<form-package><header><package-creator>") + c.creator
                + "</package-creator></header><options><param name='layout'>A</param>"
                  "<param name='layout'>B</param></options></form-package>"),
            1);
        EXPECT_EQ(extra.GetShowControlBackgroundDefault(), c.background) << c.creator;
        // Of the two layout params, the later one's value is kept.
        EXPECT_EQ(extra.GetLayout(), u"B");
    }
}

} // namespace
