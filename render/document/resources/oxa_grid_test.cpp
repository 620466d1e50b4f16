// Grids and properties: presets, equality, layout XML with and without
// defaults, KvDF of custom grids of every preset, property line breaks and
// the property table's setters.
#include "render/document/resources/oxa_grid.h"

#include "render/document/elements/oxa_fragment.h"
#include "render/document/resources/oxa_resource_test_support.h"

#include <gtest/gtest.h>

#include <string>

using oxatest::FromXml;
using oxatest::WriteXml;

namespace {

// Points per millimetre: 72 points per inch over 25.4 mm per inch, about 2.8346. Preset 1's step
// is exactly this.
constexpr double kMillimetre = 72.0 / 25.4;

// Each case applies one preset to a fresh grid whose right flag was set first, so the check of
// IsRight shows whether the preset reset it.
TEST(OxaGrid, Presets)
{
    // The expected offset and step in points, and the main and sub pairs for x and y, of each
    // preset id.
    const struct {
        int32_t id;
        double offsetX, offsetY, stepX, stepY;
        int32_t mainX, mainY, subX, subY;
    } cases[] = {
        {1, 0, 0, kMillimetre, kMillimetre, 10, 10, 2, 2},
        {2, 60.434646, 1.53, 7.2, 12, 9, 2, 1, 1},
        {3, 60.434646, 11.45, 7.2, 12, 9, 2, 1, 1},
        {4, 57.6, 4.365354, 7.2, 12, 9, 2, 1, 1},
        {5, 60.434646, 0, 7.2, 12, 9, 2, 1, 1},
        // Preset 0 sets only the id: the geometry stays grid 4's.
        {0, 57.6, 4.365354, 7.2, 12, 9, 2, 1, 1},
    };
    for (const auto& test : cases) {
        OxaGrid grid;
        grid.SetRight(true);
        // ASSERT stops the test for a case whose id is refused, since the checks after it would
        // mean nothing.
        ASSERT_TRUE(grid.ApplyPreset(test.id));
        EXPECT_EQ(grid.GetId(), test.id);
        EXPECT_DOUBLE_EQ(grid.GetOffset().x.value, test.offsetX) << test.id;
        EXPECT_DOUBLE_EQ(grid.GetOffset().y.value, test.offsetY) << test.id;
        EXPECT_DOUBLE_EQ(grid.GetStep().x.value, test.stepX) << test.id;
        EXPECT_DOUBLE_EQ(grid.GetStep().y.value, test.stepY) << test.id;
        EXPECT_EQ(grid.GetMain()[0], test.mainX);
        EXPECT_EQ(grid.GetMain()[1], test.mainY);
        EXPECT_EQ(grid.GetSub()[0], test.subX);
        EXPECT_EQ(grid.GetSub()[1], test.subY);
        EXPECT_EQ(grid.IsRight(), test.id == 0); // a preset clears it; id 0 touches nothing
        EXPECT_EQ(grid.IsPreset(), test.id != 0);
    }
    // A default grid is grid 4 and counts as a preset. Id 7 is not a preset, so ApplyPreset
    // refuses it and the id stays 4.
    OxaGrid grid;
    EXPECT_EQ(grid.GetId(), 4);
    EXPECT_TRUE(grid.IsPreset());
    EXPECT_FALSE(grid.ApplyPreset(7));
    EXPECT_EQ(grid.GetId(), 4);
}

// The attribute name matches regardless of case ("ID" and "id"). A preset id brings that preset's
// geometry; an id that is not a preset changes only the id.
TEST(OxaGrid, IdAttributeAppliesItsPreset)
{
    OxaGrid grid;
    grid.SetAttribute("ID", "2");
    EXPECT_EQ(grid.GetId(), 2);
    EXPECT_DOUBLE_EQ(grid.GetOffset().y.value, 1.53);
    grid.SetAttribute("id", "7"); // custom: the geometry stays
    EXPECT_EQ(grid.GetId(), 7);
    EXPECT_DOUBLE_EQ(grid.GetOffset().y.value, 1.53);
    EXPECT_FALSE(grid.IsPreset());
    // An empty value keeps the previous id, 7.
    grid.SetAttribute("id", "");
    EXPECT_EQ(grid.GetId(), 7);
    // Unknown names are accepted and ignored, both ways.
    EXPECT_TRUE(grid.SetAttribute("colour", "red"));
    // The text is filled beforehand so that an untouched value can be seen.
    OxaString text("unchanged");
    EXPECT_TRUE(grid.GetAttribute("colour", text));
    EXPECT_EQ(text.Str(), "unchanged");
}

// Custom grids with ids 6 and 9 are equal when their names match; their ids are not compared.
TEST(OxaGrid, Equality)
{
    OxaGrid a, b;
    a.SetAttribute("id", "6");
    b.SetAttribute("id", "9");
    a.SetName(u"fine");
    b.SetName(u"fine");
    EXPECT_TRUE(a.Equals(b)); // custom grids compare by name
    b.SetName(u"coarse");
    EXPECT_FALSE(a.Equals(b));

    OxaGrid two, three;
    two.ApplyPreset(2);
    three.ApplyPreset(3);
    // Same offset, but ids 2 and 3 still differ.
    three.SetOffset(two.GetOffset());
    EXPECT_FALSE(two.Equals(three)); // presets compare by id
    OxaGrid otherTwo;
    otherTwo.ApplyPreset(2);
    // 60.4346465 differs from preset 2's 60.434646 by 5e-7.
    otherTwo.SetOffset(OxaPoint(60.4346465, 1.53)); // within 1e-6
    EXPECT_TRUE(two.Equals(otherTwo));
    // Changing the sub pair breaks equality, so presets compare their geometry as well as their
    // id.
    otherTwo.SetSub(1, 2);
    EXPECT_FALSE(two.Equals(otherTwo));
}

// WriteXml leaves out values equal to the defaults unless it is passed false, which writes every
// attribute.
TEST(OxaGrid, LayoutXml)
{
    OxaGrid preset;
    preset.ApplyPreset(2);
    EXPECT_EQ(WriteXml(preset), "\r\n<grid id=\"2\"/>");
    auto read = FromXml<OxaGrid>(WriteXml(preset));
    EXPECT_TRUE(read->Equals(preset));
    EXPECT_TRUE(read->IsPreset());

    // A custom grid writes what differs from grid 4; one with a preset's id
    // what differs from that preset.
    OxaGrid custom;
    custom.SetAttribute("id", "12");
    custom.SetName(u"Fünf");
    // The step is given in points with mm as its unit, and it is written as "5.0,5.0,mm".
    custom.SetStep(OxaPoint(OxaUnit(5 * kMillimetre, kOxaUnitMm), OxaUnit(5 * kMillimetre, kOxaUnitMm)));
    custom.SetRight(true);
    custom.SetSub(5, 5);
    const std::string text = WriteXml(custom);
    EXPECT_EQ(text, "\r\n<grid id=\"12\" name=\"Fünf\" step=\"5.0,5.0,mm\" right=\"yes\" sub=\"5,5\"/>");
    auto back = FromXml<OxaGrid>(text);
    EXPECT_TRUE(back->Equals(custom));
    // Writing the grid read back gives the same text, so the round trip is stable.
    EXPECT_EQ(WriteXml(*back), text);

    // Grid 0 is written with its id: left out, an id reads as grid 4.
    OxaGrid zero;
    zero.ApplyPreset(0);
    EXPECT_EQ(WriteXml(zero), "\r\n<grid id=\"0\"/>");
    EXPECT_EQ(FromXml<OxaGrid>(WriteXml(zero))->GetId(), 0);
    OxaGrid four;
    // Grid 4 writes no attributes, and an element without an id reads back as grid 4.
    EXPECT_EQ(WriteXml(four), "\r\n<grid/>");
    EXPECT_EQ(FromXml<OxaGrid>(WriteXml(four))->GetId(), 4);

    OxaGrid moved;
    moved.ApplyPreset(1);
    // Only main is written next to id 1, since differences are taken against preset 1 and not grid
    // 4.
    moved.SetMain(5, 5);
    EXPECT_EQ(WriteXml(moved), "\r\n<grid id=\"1\" main=\"5,5\"/>");
    EXPECT_TRUE(FromXml<OxaGrid>(WriteXml(moved))->Equals(moved));

    // With every attribute written, the offset appears rounded to 60.4346 and the step as
    // "7.2,12.0".
    EXPECT_EQ(WriteXml(preset, false),
        "\r\n<grid id=\"2\" name=\"\" offset=\"60.4346,1.53\" step=\"7.2,12.0\" right=\"no\" main=\"9,2\" "
        "sub=\"1,1\"/>");
}

// An empty table writes nothing. A child name of "GRID" is accepted.
TEST(OxaGridTable, AttributesAndEmptyTable)
{
    OxaGridTable table;
    EXPECT_EQ(WriteXml(table), "");
    table.CreateChild("GRID");
    EXPECT_EQ(WriteXml(table), "\r\n<gridtable>\r\n<grid/>\r\n</gridtable>");
    table.SetActive(2);
    EXPECT_EQ(WriteXml(table), "\r\n<gridtable active=\"2\">\r\n<grid/>\r\n</gridtable>");
    // Both attributes and both children are read; the first child is grid 5.
    auto read = FromXml<OxaGridTable>("<gridtable active=\"3\" state=\"0\"><grid id=\"5\"/><grid/></gridtable>");
    EXPECT_EQ(read->GetActive(), 3);
    EXPECT_EQ(read->GetState(), 0);
    ASSERT_EQ(read->GetCount(), 2);
    EXPECT_EQ(read->GetEntries().First()->value->AsResource()->GetId(), 5);
    // The KvDF property numbers of the table: active 2, state 3, children 1.
    EXPECT_EQ(read->GetPropertyNumber("active", false), 2);
    EXPECT_EQ(read->GetPropertyNumber("state", false), 3);
    EXPECT_EQ(read->GetPropertyNumber("children", false), 1);
}

// Grids left out of KvDF take their own preset's values, whatever another
// grid of the file registered as the property's default.
TEST(OxaGrid, KvdfOfCustomGridsOfEveryPreset)
{
    oxatest::FixedOutput fixed;
    OxaDocument document;
    OxaPage* page = document.AppendNew<OxaPage>();
    auto* table = static_cast<OxaGridTable*>(page->CreateChild("gridtable"));
    table->SetActive(1);
    table->SetState(0);
    // Ids 0 to 7 are used; each odd id gets a sub pair that no preset has.
    for (int32_t id = 0; id <= 7; ++id) {
        auto* grid = static_cast<OxaGrid*>(table->CreateChild("grid"));
        grid->SetAttribute("id", std::to_string(id).c_str());
        if (id % 2 == 1) {
            grid->SetSub(id, id + 1); // custom
        }
    }
    // Both readers complete the default resources: compare what each gives.
    OxaDocument fromXml;
    ASSERT_TRUE(oxatest::LoadText(fromXml, oxatest::SaveXml(document)));
    OxaDocument read;
    ASSERT_TRUE(oxatest::LoadBytes(read, oxatest::SaveKvdf(document)));
    ASSERT_NE(read.GetPage(0), nullptr);
    // The KvDF result is compared with the XML-read document rather than the original, since both
    // loads add the default resources.
    EXPECT_EQ(oxatest::SaveXml(read), oxatest::SaveXml(fromXml));
}

// CRLF and a lone CR each become a linebreak element, while a lone LF is dropped ("cd"). Reading
// back gives CRLF at each linebreak.
TEST(OxaProperty, LineBreaksAndTypes)
{
    OxaProperty property(u"note", u"a\r\nb\rc\nd", OxaProperty::kText);
    const std::string text = WriteXml(property);
    EXPECT_EQ(text, "\r\n<property name=\"note\">a\r\n<linebreak/>b\r\n<linebreak/>cd\r\n</property>");
    auto read = FromXml<OxaProperty>(text);
    EXPECT_EQ(read->GetName().Str(), u"note");
    EXPECT_EQ(read->GetValue().Str(), u"a\r\nb\r\ncd");
    EXPECT_EQ(read->GetType(), OxaProperty::kText);

    // Markup characters survive the round trip, and the value is not checked against its int type.
    OxaProperty typed(u"count", u"<3> & \"more\"", OxaProperty::kInt);
    const std::string typedText = WriteXml(typed);
    auto typedBack = FromXml<OxaProperty>(typedText);
    EXPECT_EQ(typedBack->GetValue().Str(), u"<3> & \"more\"");
    EXPECT_EQ(typedBack->GetType(), OxaProperty::kInt);
    EXPECT_EQ(WriteXml(*typedBack), typedText);

    // Type texts compare exactly; "unknown" is none of them.
    auto upper = FromXml<OxaProperty>("<property name=\"x\" type=\"INT\">1</property>");
    EXPECT_EQ(upper->GetType(), OxaProperty::kText);
    OxaProperty unknown(u"u", u"v", OxaProperty::kUnknown);
    OxaString typeText("kept");
    // kUnknown gives an empty type text, which replaces "kept".
    unknown.GetAttribute("type", typeText);
    EXPECT_EQ(typeText.Str(), "");

    // A default property writes nothing, even when every attribute is asked for.
    OxaProperty empty;
    EXPECT_EQ(WriteXml(empty), "");
    EXPECT_EQ(WriteXml(empty, false), "");
}

TEST(OxaPropertyTable, SettersKeepOnePropertyPerName)
{
    OxaPropertyTable table;
    EXPECT_EQ(WriteXml(table), "");
    // Properties that write nothing leave the table out, as it reads back
    // as no table at all.
    OxaPropertyTable blank;
    // A default property writes nothing, so neither does the table.
    blank.Add(std::make_unique<OxaProperty>());
    EXPECT_EQ(WriteXml(blank), "");
    EXPECT_EQ(WriteXml(blank, false), "");
    // A value with an empty name is written, so the table is written too.
    blank.Add(std::make_unique<OxaProperty>(u"", u"v", OxaProperty::kText));
    EXPECT_NE(WriteXml(blank), "");
    // SetInt stores the decimal text with kInt, and SetFloat stores "2.5" with kFloat.
    table.SetInt(u"Pages", 12);
    table.SetFloat(u"Scale", 2.5);
    table.SetText(u"Title", u"Report");
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.FindByName(u"Pages")->GetValue().Str(), u"12");
    EXPECT_EQ(table.FindByName(u"Pages")->GetType(), OxaProperty::kInt);
    EXPECT_EQ(table.FindByName(u"Scale")->GetValue().Str(), u"2.5");
    EXPECT_EQ(table.FindByName(u"Scale")->GetType(), OxaProperty::kFloat);
    table.SetText(u"Pages", u"thirteen"); // replaces the value, type text again
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.FindByName(u"Pages")->GetValue().Str(), u"thirteen");
    EXPECT_EQ(table.FindByName(u"Pages")->GetType(), OxaProperty::kText);
    EXPECT_EQ(table.FindByName(u"pages"), nullptr); // names are exact
    // A null name finds nothing.
    EXPECT_EQ(table.FindByName(nullptr), nullptr);

    OxaPropertyTable other;
    other.SetInt(u"Pages", 1);
    other.SetText(u"Author", u"Ann");
    // Merging replaces Pages and adds Author, giving 4 properties.
    table.MergeFrom(other);
    EXPECT_EQ(table.GetCount(), 4);
    EXPECT_EQ(table.FindByName(u"Pages")->GetValue().Str(), u"1");
    EXPECT_EQ(table.FindByName(u"Pages")->GetType(), OxaProperty::kText);
    EXPECT_EQ(table.FindByName(u"Author")->GetValue().Str(), u"Ann");
}

} // namespace
