// Resource tables: ids, lookup, find-or-add, their XML and KvDF element
// protocol, and the driver's resolving of references against them.
#include "render/document/resources/oxa_resource.h"

#include "render/document/elements/oxa_document.h"
#include "render/document/resources/oxa_font.h"
#include "render/document/resources/oxa_resource_ref.h"
#include "render/document/resources/oxa_test_resources.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using oxatest::NamedColorTable;
using oxatest::NamedFontTable;
using oxatest::NamedResource;

namespace {

// Ids of 0 and below never take a slot. With 1, 2 and 4 taken, the smallest free id is 3. Once the
// added copy takes 3, the answer skips the taken 4 and becomes 5.
TEST(OxaResourceTable, NextIdIsTheSmallestFreeOne)
{
    NamedFontTable empty;
    EXPECT_EQ(empty.NextId(), 1);
    NamedFontTable table({{1, "a"}, {2, "b"}, {4, "d"}, {0, "none"}, {-3, "negative"}});
    EXPECT_EQ(table.NextId(), 3);
    NamedResource c("c");
    OxaResource* added = table.FindOrAdd(c);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetId(), 3);
    EXPECT_EQ(added->GetParent(), &table);
    EXPECT_NE(added, &c); // a copy; the caller keeps its own
    EXPECT_EQ(table.NextId(), 5);
    EXPECT_EQ(table.FindOrAdd(NamedResource("b")), table.FindById(2)); // an equal one is shared
    // Five entries come from the constructor and one is the copy of "c". FindOrAdd of an equal "b"
    // adds nothing, so the count is six.
    EXPECT_EQ(table.GetCount(), 6);
}

// The smallest free id of a large table, whatever the order of its ids,
// found in one pass.
TEST(OxaResourceTable, NextIdOfALargeTable)
{
    // Each case has a label, the ids added in that order, and the expected next id. Repeated, very
    // large, zero and negative ids must not change the answer.
    const struct {
        const char* what;
        std::vector<int32_t> ids;
        int32_t next;
    } cases[] = {
        {"a hole", {5, 3, 1, 2}, 4},
        {"descending", {4, 3, 2, 1}, 5},
        {"repeated", {1, 1, 2, 2}, 3},
        {"no small ids", {INT32_MAX, 1000, 2}, 1},
        {"zero and negative", {0, -1, INT32_MIN}, 1},
    };
    for (const auto& test : cases) {
        NamedFontTable table;
        for (int32_t id : test.ids) {
            table.Add(std::make_unique<NamedResource>("", id));
        }
        EXPECT_EQ(table.NextId(), test.next) << test.what;
    }
    // Twenty thousand ids are added from the top down, with 777 left out. The hole must be found
    // whatever the order. Once 777 is filled, the answer moves past the largest id, to 20001.
    NamedFontTable large;
    for (int32_t id = 20000; id >= 1; --id) {
        if (id != 777) {
            large.Add(std::make_unique<NamedResource>("", id));
        }
    }
    EXPECT_EQ(large.NextId(), 777);
    large.Add(std::make_unique<NamedResource>("", 777));
    EXPECT_EQ(large.NextId(), 20001);
}

TEST(OxaResourceTable, FindByIdAnswersTheFirstInListOrder)
{
    // A table may hold the same id twice. The lookup stops at the first entry in list order, and
    // an id nobody uses gives null.
    NamedFontTable table({{7, "first"}, {7, "second"}});
    auto* found = dynamic_cast<NamedResource*>(table.FindById(7));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "first");
    EXPECT_EQ(table.FindById(8), nullptr);
}

TEST(OxaResourceTable, ChildrenByTagAndByClassNumber)
{
    NamedFontTable table;
    EXPECT_NE(table.CreateChild("FONT"), nullptr); // tags ignore ASCII case
    EXPECT_EQ(table.CreateChild("color"), nullptr);
    EXPECT_EQ(table.CreateChild("fonts"), nullptr);
    EXPECT_EQ(table.GetChildClassNumber("font"), kOxaClassFont);
    EXPECT_EQ(table.GetChildClassNumber("FONT"), 0); // class names are exact
    EXPECT_EQ(table.GetChildClassNumber(""), 0);
    // "children" is property number 1 when asked as a property and unknown (0) when asked as an
    // enumeration value.
    EXPECT_EQ(table.GetPropertyNumber("children", false), 1);
    EXPECT_EQ(table.GetPropertyNumber("children", true), 0);
    KelvSdf::KvPersistClass* child = nullptr;
    // A child created by class number is added to the table. So the count below includes it, with
    // the child made from "FONT". A colour class number is refused and adds nothing.
    EXPECT_TRUE(table.CreateChildByClassNumber(kOxaClassFont, child));
    EXPECT_NE(child, nullptr);
    EXPECT_FALSE(table.CreateChildByClassNumber(kOxaClassColor, child));
    EXPECT_EQ(table.GetCount(), 2);

    // A table of the font kind reads fonts.
    OxaFontTable plain;
    // The plain font table makes real font entries, reachable through AsResource and AsFont, with
    // the table as their parent.
    OxaElement* font = plain.CreateChild("font");
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->AsResource()->AsFont(), nullptr);
    EXPECT_EQ(font->GetParent(), &plain);
}

TEST(OxaResourceTable, EmptyTableWritesNothingAndCopiesKeepEntries)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    NamedFontTable empty;
    // A table with no entries writes no element at all, not even an empty one, so the stream stays
    // at length zero.
    empty.WriteXml(writer);
    EXPECT_EQ(out.GetLength(), 0);

    NamedFontTable table({{1, "a"}, {2, "b"}});
    table.SetLinkBase(u"/base/");
    // Clone copies the entries in list order and makes the new table the parent of each copy.
    std::unique_ptr<OxaElement> copy = table.Clone();
    auto* copied = dynamic_cast<NamedFontTable*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Describe(), "1:a 2:b");
    EXPECT_EQ(copied->FindById(2)->GetParent(), copied);
    OxaFontTable plain;
    plain.SetLinkBase(u"/base/");
    // CloneEmpty keeps the table's link base but none of its entries.
    std::unique_ptr<OxaElement> emptyCopy = plain.CloneEmpty();
    EXPECT_EQ(emptyCopy->AsResourceTable()->GetCount(), 0);
    EXPECT_EQ(emptyCopy->AsResourceTable()->GetLinkBase().Str(), u"/base/");
}

// --- resolving references ----------------------------------------------------------

TEST(OxaDriverResolve, ColoursAndFontsBindToTheirTables)
{
    NamedColorTable colours({{1, "black"}, {2, "white"}});
    NamedFontTable fonts({{4, "Arial"}});
    OxaDriver driver;

    OxaResourceRef byId(2);
    EXPECT_FALSE(driver.ResolveColorRef(&byId)); // no table yet
    driver.SetColorTable(&colours);
    driver.SetFontTable(&fonts);
    EXPECT_TRUE(driver.ResolveColorRef(&byId));
    EXPECT_EQ(byId.GetResource(), colours.FindById(2));
    OxaResourceRef missing(9);
    // An id that is not in the table still counts as resolved. The reference is just left with no
    // resource.
    EXPECT_TRUE(driver.ResolveColorRef(&missing));
    EXPECT_EQ(missing.GetResource(), nullptr);

    // An inline colour equal to one of the table: the table's, its id, and
    // the colour resolved after the binding.
    OxaResourceRef inlineWhite;
    inlineWhite.SetInline(std::make_unique<NamedResource>("white"));
    // Binding swaps the inline resource for the equal table entry and takes its id, 2. The inline
    // object is dropped, and only the table's entry is resolved, once.
    EXPECT_TRUE(driver.ResolveColorRef(&inlineWhite));
    EXPECT_EQ(inlineWhite.GetId(), 2);
    EXPECT_EQ(inlineWhite.GetInline(), nullptr);
    EXPECT_EQ(inlineWhite.GetResource(), colours.FindById(2));
    EXPECT_EQ(static_cast<NamedResource*>(colours.FindById(2))->resolved, 1);

    // An inline font new to the table: resolved first, then added.
    OxaResourceRef inlineFont;
    auto font = std::make_unique<NamedResource>("Courier");
    NamedResource* inlineRaw = font.get();
    inlineFont.SetInline(std::move(font));
    (void)inlineRaw;
    EXPECT_TRUE(driver.ResolveFontRef(&inlineFont));
    // Arial holds id 4, so the smallest free id for the new font is 1. The font is appended after
    // Arial in list order.
    EXPECT_EQ(inlineFont.GetId(), 1);
    EXPECT_EQ(fonts.Describe(), "4:Arial 1:Courier");
    EXPECT_EQ(static_cast<NamedResource*>(fonts.FindById(1))->resolved, 1); // the copy kept the resolution

    OxaResourceRef none; // id 0 and nothing inline: nothing changes
    EXPECT_TRUE(driver.ResolveFontRef(&none));
    EXPECT_EQ(none.GetId(), 0);
    // A null reference is accepted and reported as success.
    EXPECT_TRUE(driver.ResolveFontRef(nullptr));
}

// Image and overlay references fail while the driver has no table of their kind. They succeed once
// empty tables are set, even though neither table holds a matching entry.
TEST(OxaDriverResolve, ImagesAndOverlaysNeedTheirTables)
{
    OxaDriver driver;
    OxaImageRef image(0, u"logo.png");
    EXPECT_FALSE(driver.ResolveImageRef(&image));
    OxaResourceRef overlay(1);
    EXPECT_FALSE(driver.ResolveOverlayRef(&overlay));
    OxaImageDataTable images;
    OxaOverlayTable overlays;
    driver.SetImageDataTable(&images);
    driver.SetOverlayTable(&overlays);
    EXPECT_TRUE(driver.ResolveImageRef(&image));
    EXPECT_TRUE(driver.ResolveOverlayRef(&overlay));
}

TEST(OxaResourceRef, CopiesCloneTheInlineResource)
{
    OxaResourceRef reference;
    reference.SetInline(std::make_unique<NamedResource>("a"));
    // Copying a reference deep-copies its inline resource: the copy owns a different object with
    // the same name.
    OxaResourceRef copy(reference);
    ASSERT_NE(copy.GetInline(), nullptr);
    EXPECT_NE(copy.GetInline(), reference.GetInline());
    EXPECT_EQ(static_cast<NamedResource*>(copy.GetInline())->name, "a");
    NamedResource entry("b", 5);
    // Bind takes the entry's id, drops the inline resource and points at the entry itself rather
    // than a copy.
    copy.Bind(entry);
    EXPECT_EQ(copy.GetId(), 5);
    EXPECT_EQ(copy.GetInline(), nullptr);
    EXPECT_EQ(copy.GetResource(), &entry);
}

} // namespace
