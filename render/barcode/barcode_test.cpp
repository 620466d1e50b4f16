/*
 * Checks the barcode model through its public calls. It covers how a typed Value accepts, stores
 * and returns text, how a Barcode keeps, finds and copies its Attributes, and how
 * GetImplementation reports a type name it cannot resolve. Each test builds fresh objects and sets
 * a Value's type before its text, so these expectations are the contract callers of the model rely
 * on.
 */
#include "render/barcode/barcode.h"

#include <gtest/gtest.h>

namespace KelvBarcode {
namespace {

TEST(BarcodeValue, SetTextStoresWhatEachTypeReads)
{
    struct Case {
        int32_t type;
        const char16_t* text;
        bool accepted;
        const char16_t* stored;
    };
    // Each row gives the type set first, the text offered, whether SetText accepts it, and what
    // GetText must give afterwards. Bool reads true/1/false/0 in any letter case and stores the
    // lower-case word, while a rejected "yes" leaves a fresh value reading "true". Int and real
    // keep only a leading number and still accept, so "12abc" stores "12" and "abc" stores "0".
    // Reals are rewritten to six significant digits.
    const Case cases[] = {
        {kValueBool, u"TRUE", true, u"true"},
        {kValueBool, u"1", true, u"true"},
        {kValueBool, u"False", true, u"false"},
        {kValueBool, u"0", true, u"false"},
        {kValueBool, u"yes", false, u"true"},
        {kValueChar, u"A", true, u"A"},
        {kValueChar, u"AB", false, u""},
        {kValueInt, u"12abc", true, u"12"},
        {kValueInt, u"abc", true, u"0"},
        {kValueInt, u"-40", true, u"-40"},
        {kValueReal, u"2.54", true, u"2.54"},
        {kValueReal, u"3.14159265", true, u"3.14159"},
        {kValueReal, u"x", true, u"0"},
        {kValueText, u"any text", true, u"any text"},
    };
    for (const Case& c : cases) {
        Value value;
        value.SetType(c.type);
        EXPECT_EQ(value.SetText(c.text), c.accepted) << c.type;
        EXPECT_EQ(value.GetText(), c.stored) << c.type;
    }
    // A type outside the known ones rejects every text and stores none. A null text is rejected
    // even for the text type.
    Value unknown;
    unknown.SetType(9);
    EXPECT_FALSE(unknown.SetText(u"x"));
    EXPECT_TRUE(unknown.GetText().IsEmpty());
    Value nothing;
    nothing.SetType(kValueText);
    EXPECT_FALSE(nothing.SetText(nullptr));
}

TEST(BarcodeValue, GettersAnswerOnlyForTheirType)
{
    Value flag;
    flag.SetType(kValueBool);
    flag.SetText(u"false");
    bool b = true;
    EXPECT_TRUE(flag.GetBool(b));
    EXPECT_FALSE(b);
    // A getter of the wrong type answers false and must leave its output untouched, which the 7.0
    // sentinel shows.
    double real = 7.0;
    EXPECT_FALSE(flag.GetReal(real));
    EXPECT_EQ(real, 7.0);

    Value character;
    character.SetType(kValueChar);
    uint8_t c = 9;
    EXPECT_TRUE(character.GetChar(c)); // empty text
    EXPECT_EQ(c, 0);
    character.SetText(u"\u0141"); // the low byte of the unit
    EXPECT_TRUE(character.GetChar(c));
    EXPECT_EQ(c, 0x41);

    Value integer;
    integer.SetType(kValueInt);
    integer.SetText(u"-3");
    // One int text serves both integer getters: -3 read as unsigned is its 32-bit two's
    // complement, 0xFFFFFFFD.
    int32_t i = 0;
    uint32_t u = 0;
    EXPECT_TRUE(integer.GetInt(i));
    EXPECT_TRUE(integer.GetUnsigned(u));
    EXPECT_EQ(i, -3);
    EXPECT_EQ(u, 0xFFFFFFFDu);

    Value empty;
    empty.SetType(kValueReal);
    real = 5.0;
    EXPECT_TRUE(empty.GetReal(real));
    EXPECT_EQ(real, 0.0);
}

TEST(Barcode, FindAttributeTakesTheFirstOfANameAndMindsCase)
{
    // Two attributes share the name "height". Lookup returns the first one added (text "12") and
    // matches the name's case. An empty or null name finds nothing, although a nameless attribute
    // is stored. All three stay in the list, so duplicates are kept, not replaced.
    Barcode barcode;
    EXPECT_TRUE(barcode.AddAttribute(std::make_unique<Attribute>(u"height", kValueReal, u"12")));
    EXPECT_TRUE(barcode.AddAttribute(std::make_unique<Attribute>(u"height", kValueReal, u"30")));
    EXPECT_TRUE(barcode.AddAttribute(std::make_unique<Attribute>(u"", kValueText, u"nameless")));
    ASSERT_NE(barcode.FindAttribute(u"height"), nullptr);
    EXPECT_EQ(barcode.FindAttribute(u"height")->GetValue().GetText(), u"12");
    EXPECT_EQ(barcode.FindAttribute(u"Height"), nullptr);
    EXPECT_EQ(barcode.FindAttribute(u""), nullptr);
    EXPECT_EQ(barcode.FindAttribute(nullptr), nullptr);
    EXPECT_EQ(barcode.GetAttributes().size(), 3u);
}

TEST(Barcode, AnInvalidAttributeIsNotKept)
{
    // An attribute that reports itself invalid is refused, as is null, and neither reaches the
    // list.
    struct Invalid : Attribute {
        bool IsInvalid() const override { return true; }
    };
    Barcode barcode;
    EXPECT_FALSE(barcode.AddAttribute(std::make_unique<Invalid>()));
    EXPECT_FALSE(barcode.AddAttribute(nullptr));
    EXPECT_TRUE(barcode.GetAttributes().empty());
}

TEST(Barcode, CopiesCarryTypeAndAttributesAsWritten)
{
    Barcode source;
    source.TypeName().Assign(u"Code 39");
    source.AddAttribute(std::make_unique<Attribute>(u"height", kValueReal, u"12.5"));
    // Built without any text, so the copy must carry the char type on its own.
    auto raw = std::make_unique<Attribute>();
    raw->SetName(u"charset");
    raw->GetValue().SetType(kValueChar);
    source.AddAttribute(std::move(raw));

    Barcode copy(source);
    EXPECT_EQ(copy.TypeName(), u"Code 39");
    ASSERT_EQ(copy.GetAttributes().size(), 2u);
    EXPECT_EQ(copy.FindAttribute(u"height")->GetValue().GetType(), kValueReal);
    EXPECT_EQ(copy.FindAttribute(u"height")->GetValue().GetText(), u"12.5");
    EXPECT_EQ(copy.FindAttribute(u"charset")->GetValue().GetType(), kValueChar);

    // Assignment replaces the earlier attributes instead of merging them. Assigning an object to
    // itself through a reference keeps both of its attributes.
    Barcode assigned;
    assigned.AddAttribute(std::make_unique<Attribute>(u"old", kValueText, u"gone"));
    assigned = source;
    EXPECT_EQ(assigned.FindAttribute(u"old"), nullptr);
    EXPECT_EQ(assigned.GetAttributes().size(), 2u);
    Barcode& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.GetAttributes().size(), 2u);
}

TEST(Barcode, UnknownOrUnbuiltTypesNameThemselvesInTheError)
{
    // Each name, including the empty one and "Code-39" with a hyphen, must give no implementation,
    // the unknown-type code, and the name itself as the error text.
    for (const char16_t* name : {u"Code 11", u"QR Code", u"Planet", u"Matrix", u"Code-39", u"", u"no such code"}) {
        Barcode barcode;
        barcode.TypeName().Assign(name);
        Error error;
        EXPECT_EQ(barcode.GetImplementation(error), nullptr);
        EXPECT_EQ(error.code, kErrorUnknownType);
        EXPECT_EQ(error.text, std::u16string_view(name));
    }
}

} // namespace
} // namespace KelvBarcode
