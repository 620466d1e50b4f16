/*
 * Tests CSelect::Load through LoadSelect, which wraps the given attributes and children in a
 * select element declaring the xsi namespace and loads it with mask 1 in the given mode. The cases
 * compare built and read defaults, check which xsi:type each mode accepts, and check how items,
 * conditions and the id control are read.
 */
#include "filler/model/model_test_support.h"
#include "filler/model/select.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<CSelect> LoadSelect(const std::string& attributes, const std::string& children, int mode)
{
    const pxml::Document doc = pxml::Document::LoadXml(
        "<select xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " + attributes + ">" + children + "</select>");
    auto select = std::make_unique<CSelect>();
    select->Load(1, doc.DocumentElement(), mode);
    return select;
}

TEST(Select, DefaultsWhenBuiltAndWhenRead)
{
    const CSelect built;
    EXPECT_EQ(built.m_enabled, 0);
    EXPECT_EQ(built.m_autoComplete, 1);
    EXPECT_EQ(built.GetListText(), QStringLiteral("validation"));
    EXPECT_EQ(built.GetMandatoryValue(), 1); // a fixed "not mandatory": inverted
    EXPECT_EQ(built.GetActiveCondition()->IsInverted(), 0);

    const auto read = LoadSelect("xsi:type=\"simple-select\"", "<list><item id=\"k\">Text</item></list>", 1);
    // A read select gets enabled 1 when the attribute is absent. Absent boolean attributes read as
    // 0 here, overriding the built defaults of 1, and an absent mode reads as empty.
    EXPECT_EQ(read->m_enabled, 1);
    EXPECT_EQ(read->m_autoPopup, 0);
    EXPECT_EQ(read->m_autoComplete, 0);
    EXPECT_EQ(read->m_caseSensitive, 0);
    EXPECT_EQ(read->m_showId, 0);
    EXPECT_EQ(read->m_sortItems, 0);
    EXPECT_EQ(read->GetListText(), QString());
    ASSERT_EQ(read->GetItemList().size(), 1u); // not "validation": key-value items
    EXPECT_EQ(read->GetItemList()[0].key, QStringLiteral("k"));
    EXPECT_EQ(read->GetItemList()[0].text, QStringLiteral("Text"));
}

TEST(Select, TypeByLayout)
{
    struct Case {
        const char* type;
        int mode;
        int enabled;
    };
    // Each type matches only its own mode. A mismatch leaves the select unread, so enabled and
    // auto-popup both stay 0; a match gives 1 for both.
    const Case cases[] = {
        {"simple-select", 1, 1},
        {"SimpleSelect", 2, 1},
        {"simple-select", 2, 0},
        {"SimpleSelect", 1, 0},
        {"other", 1, 0},
    };
    for (const Case& c : cases) {
        const auto select = LoadSelect(std::string("xsi:type=\"") + c.type + "\" auto-popup=\"true\"", "", c.mode);
        EXPECT_EQ(select->m_enabled, c.enabled) << c.type << " " << c.mode;
        EXPECT_EQ(select->m_autoPopup, c.enabled) << c.type << " " << c.mode;
    }
}

TEST(Select, ItemsConditionsAndIdControl)
{
    // In validation mode, items are plain texts: the empty item is dropped, the comment is
    // ignored, and the item with an id is kept by its text.
    const auto validation = LoadSelect("xsi:type=\"simple-select\" mode=\"validation\" enabled=\"false\"",
        "<list><item>A</item><item></item><!-- c --><item id=\"x\">B</item></list>"
        "<id-control>ctl</id-control>",
        1);
    EXPECT_EQ(validation->m_enabled, 0);
    EXPECT_EQ(validation->GetItemTexts(), QStringList({"A", "B"}));
    EXPECT_TRUE(validation->GetItemList().empty());
    EXPECT_EQ(validation->m_idControl, QStringLiteral("ctl"));

    // In any other mode, only items with a non-empty id are kept, and an item without text keeps
    // an empty text. An unknown condition type still yields a condition, of kind kNone.
    const auto keyValue = LoadSelect("xsi:type=\"SimpleSelect\" mode=\"keyValue\"",
        "<list><item id=\"1\">One</item><item>skipped</item><item id=\"\">skipped</item><item id=\"2\"/></list>"
        "<mandatory xsi:type=\"ElementCondition\" enabled=\"true\"/><active xsi:type=\"unknown\"/>",
        2);
    ASSERT_EQ(keyValue->GetItemList().size(), 2u);
    EXPECT_EQ(keyValue->GetItemList()[1].key, QStringLiteral("2"));
    EXPECT_EQ(keyValue->GetItemList()[1].text, QString());
    EXPECT_EQ(keyValue->GetMandatoryCondition()->GetKind(), CCondition::kElement);
    // An enabled ElementCondition is not inverted, so the mandatory value is 0.
    EXPECT_EQ(keyValue->GetMandatoryValue(), 0);
    EXPECT_EQ(keyValue->GetActiveCondition()->GetKind(), CCondition::kNone);
}

} // namespace
