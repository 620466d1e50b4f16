/*
 * Tests name lookup and the factory's refusal path against a separate list of every spelling with
 * its expected type number. Any spelling that is dropped from the factory's table, or moved to
 * another number, makes a test fail. Mixed-case variants use a seeded generator, near-miss names
 * must stay unknown, and known but unimplemented names must fail without touching the error's
 * text.
 */
#include "render/barcode/factory.h"

#include "render/barcode/implementation.h"

#include <gtest/gtest.h>

#include <random>

namespace KelvBarcode {
namespace {

// A spelling as written in the factory's table and the type number it must give.
struct Spelling {
    const char16_t* name;
    int32_t type;
};

// The numbers are literals rather than enumerators, so renumbering an enumerator is caught as
// well.
const Spelling kSpellings[] = {
    {u"Code 39", 1},
    {u"Code39", 1},
    {u"code3Of9", 1},
    {u"Extended Code 39", 2},
    {u"EXTCode39", 2},
    {u"Code 128", 3},
    {u"Code128", 3},
    {u"LCODE128", 3},
    {u"code128", 3},
    {u"code128A", 3},
    {u"code128B", 3},
    {u"code128C", 3},
    {u"EAN 128", 4},
    {u"EAN128", 4},
    {u"code128SSCC", 4},
    {u"UPC-A", 5},
    {u"UPCA", 5},
    {u"upcA", 5},
    {u"UPC-E", 6},
    {u"UPCE", 6},
    {u"upcE", 6},
    {u"EAN-13", 7},
    {u"EAN13", 7},
    {u"ean13", 7},
    {u"EAN-8", 8},
    {u"EAN8", 8},
    {u"ean8", 8},
    {u"Postnet", 9},
    {u"postUS5Zip", 9},
    {u"postUSDPBC", 9},
    {u"postUSStandard", 9},
    {u"KIX", 10},
    {u"Industrial 2 of 5", 11},
    {u"IND2OF5", 11},
    {u"code2Of5Industrial", 11},
    {u"Matrix 2 of 5", 12},
    {u"MAT2OF5", 12},
    {u"code2Of5Matrix", 12},
    {u"Interleaved 2 of 5", 13},
    {u"INT2OF5", 13},
    {u"code2Of5Interleaved", 13},
    {u"PDF417", 14},
    {u"pdf417", 14},
    {u"Micro PDF417", 15},
    {u"UPDF417", 15},
    {u"UPDF 417", 15},
    {u"Datamatrix", 16},
    {u"Maxicode", 17},
    {u"Austpost", 18},
    {u"postAUSCust2", 18},
    {u"postAUSCust3", 18},
    {u"postAUSReplyPaid", 18},
    {u"postAUSStandard", 18},
    {u"Royal Mail", 19},
    {u"postUKRM4SCC", 19},
    {u"STD", 21},
    {u"OMRSTD", 21},
    {u"GEN1", 26},
    {u"OMRGEN1", 26},
    {u"Codabar", 27},
    {u"codabar", 27},
    {u"EAN-5", 29},
    {u"EAN5", 29},
    {u"upcean5", 29},
    {u"EAN-2", 30},
    {u"EAN2", 30},
    {u"upcean2", 30},
    {u"UPS 11", 31},
    {u"UPCSHIP", 32},
    {u"AFIM", 33},
    {u"Code 11", 34},
    {u"code11", 34},
    {u"Code 49", 35},
    {u"code49", 35},
    {u"Code 93", 36},
    {u"code93", 36},
    {u"Codablock", 37},
    {u"QR Code", 38},
    {u"codeQR", 38},
    {u"Logmars", 39},
    {u"logmars", 39},
    {u"Plessey", 40},
    {u"plessey", 40},
    {u"MSI", 41},
    {u"msi", 41},
    {u"Planet", 42},
    {u"Postbar", 43},
    {u"Matrix", 44},
    {u"Telepen", 45},
    {u"HIBC 39", 46},
    {u"Code 16K", 47},
    {u"Code1", 48},
    {u"JIS ITF", 49},
    {u"HIBC 128", 50},
    {u"OMRINT2OF5", 51},
    {u"OMRInterleaved 2 of 5", 51},
    {u"OMRCODE39", 52},
    {u"OMRCode 39", 52},
    {u"STDE", 53},
    {u"OMRSTDE", 53},
    {u"STDH", 54},
    {u"OMRSTDH", 54},
    {u"STDHE", 55},
    {u"OMRSTDHE", 55},
};

TEST(Factory, EverySpellingInAnyCaseFindsItsType)
{
    // A fixed seed makes the mixed-case spellings the same on every run, so a failure can be
    // reproduced.
    std::mt19937 random(20261212);
    for (const Spelling& spelling : kSpellings) {
        EXPECT_EQ(LookupTypeName(WideString(spelling.name)), spelling.type);
        for (int round = 0; round < 3; ++round) {
            std::u16string mixed(spelling.name);
            for (char16_t& c : mixed) {
                // One random bit per unit picks upper or lower case; for example, "Code 39" may
                // become "cODe 39".
                c = (random() & 1) ? ToUpperChar(c) : ToLowerChar(c);
            }
            // The mixed spelling is narrowed unit by unit to a std::string for the failure
            // message; the names are ASCII, so the message stays readable.
            EXPECT_EQ(LookupTypeName(WideString(mixed)), spelling.type) << std::string(mixed.begin(), mixed.end());
        }
    }
}

TEST(Factory, NearMissesAreUnknown)
{
    // Each near miss differs from a listed spelling by punctuation, doubled or leading spaces, a
    // missing character or joined words, and the empty name is included, so only whole spellings
    // may match.
    for (const char16_t* name : {u"Code-39", u"Code  39", u" Code 39", u"EAN 13", u"Matrix2of5", u"", u"Code 3"}) {
        EXPECT_EQ(LookupTypeName(WideString(name)), kTypeUnknown);
    }
}

TEST(Factory, KnownTypesWithoutAnImplementationAnswer4808)
{
    for (const char16_t* name : {u"Code 11", u"Planet", u"QR Code", u"Matrix", u"HIBC 128"}) {
        Barcode barcode;
        barcode.TypeName().Assign(name);
        Error error;
        // A preset text shows that a failed creation writes only the code.
        error.text.Assign(u"kept ");
        EXPECT_EQ(CreateImplementation(barcode, error), nullptr);
        // Known but unimplemented names share the unknown-name code; they have no code of their
        // own.
        EXPECT_EQ(error.code, kErrorUnknownType);
        EXPECT_EQ(error.text, u"kept ");
    }
}

} // namespace
} // namespace KelvBarcode
