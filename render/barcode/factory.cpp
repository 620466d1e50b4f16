/*
 * Maps each accepted spelling of a symbology name to its type number, and each implemented number
 * to a function that creates its class. LookupTypeName scans the spellings of kTypes in table
 * order. CreateImplementation turns the barcode's type name into a number, finds its row with
 * FindRow and, when the row has a creator, builds the object and lets it take the barcode's
 * attributes. The table's order and row count are checked at compile time, so 0 and any number
 * absent from the table find no row.
 */
#include "render/barcode/factory.h"

#include "render/barcode/codabar.h"
#include "render/barcode/code128.h"
#include "render/barcode/code39.h"
#include "render/barcode/datamatrix.h"
#include "render/barcode/ean_upc.h"
#include "render/barcode/implementation.h"
#include "render/barcode/maxicode.h"
#include "render/barcode/omr.h"
#include "render/barcode/pdf417.h"
#include "render/barcode/postal.h"
#include "render/barcode/two_of_five.h"

#include <iterator>

namespace KelvBarcode {

namespace {

using Creator = std::unique_ptr<Implementation> (*)();

// One instance per implemented class gives a plain function that fits Creator; the caller owns the
// new object.
template <class T> std::unique_ptr<Implementation> Make()
{
    return std::make_unique<T>();
}

// One row per type number: its spellings (compared ignoring case) and the
// class it creates; null for a known name without an implementation.
struct TypeRow {
    int32_t type;
    // A list ended by nullptr, so lookups walk it without a count; TableIsOrdered requires at
    // least one entry before the terminator.
    const char16_t* const* spellings;
    // Null for names that are recognised but not built (29 to 50); CreateImplementation answers
    // those exactly like an unknown name.
    Creator create;
};

// Defines a named array of the given spellings with the terminating nullptr appended, so every
// list ends the same way.
#define KB_SPELLINGS(name, ...) constexpr const char16_t* name[] = {__VA_ARGS__, nullptr}
KB_SPELLINGS(kCode39, u"Code 39", u"Code39", u"code3Of9");
KB_SPELLINGS(kExtCode39, u"Extended Code 39", u"EXTCode39");
KB_SPELLINGS(kCode128, u"Code 128", u"Code128", u"LCODE128", u"code128", u"code128A", u"code128B", u"code128C");
KB_SPELLINGS(kEan128, u"EAN 128", u"EAN128", u"code128SSCC");
KB_SPELLINGS(kUpcA, u"UPC-A", u"UPCA", u"upcA");
KB_SPELLINGS(kUpcE, u"UPC-E", u"UPCE", u"upcE");
KB_SPELLINGS(kEan13, u"EAN-13", u"EAN13", u"ean13");
KB_SPELLINGS(kEan8, u"EAN-8", u"EAN8", u"ean8");
KB_SPELLINGS(kPostnet, u"Postnet", u"postUS5Zip", u"postUSDPBC", u"postUSStandard");
KB_SPELLINGS(kKix, u"KIX");
KB_SPELLINGS(kInd2Of5, u"Industrial 2 of 5", u"IND2OF5", u"code2Of5Industrial");
KB_SPELLINGS(kMat2Of5, u"Matrix 2 of 5", u"MAT2OF5", u"code2Of5Matrix");
KB_SPELLINGS(kInt2Of5, u"Interleaved 2 of 5", u"INT2OF5", u"code2Of5Interleaved");
KB_SPELLINGS(kPdf417, u"PDF417", u"pdf417");
KB_SPELLINGS(kMicroPdf417, u"Micro PDF417", u"UPDF417", u"UPDF 417");
KB_SPELLINGS(kDataMatrix, u"Datamatrix");
KB_SPELLINGS(kMaxicode, u"Maxicode");
KB_SPELLINGS(kAustPost, u"Austpost", u"postAUSCust2", u"postAUSCust3", u"postAUSReplyPaid", u"postAUSStandard");
KB_SPELLINGS(kRoyalMail, u"Royal Mail", u"postUKRM4SCC");
KB_SPELLINGS(kOmrStd, u"STD", u"OMRSTD");
KB_SPELLINGS(kOmrGen1, u"GEN1", u"OMRGEN1");
KB_SPELLINGS(kCodabar, u"Codabar", u"codabar");
KB_SPELLINGS(kEan5, u"EAN-5", u"EAN5", u"upcean5");
KB_SPELLINGS(kEan2, u"EAN-2", u"EAN2", u"upcean2");
KB_SPELLINGS(kUps11, u"UPS 11");
KB_SPELLINGS(kUpcShip, u"UPCSHIP");
KB_SPELLINGS(kAfim, u"AFIM");
KB_SPELLINGS(kCode11, u"Code 11", u"code11");
KB_SPELLINGS(kCode49, u"Code 49", u"code49");
KB_SPELLINGS(kCode93, u"Code 93", u"code93");
KB_SPELLINGS(kCodablock, u"Codablock");
KB_SPELLINGS(kQrCode, u"QR Code", u"codeQR");
KB_SPELLINGS(kLogmars, u"Logmars", u"logmars");
KB_SPELLINGS(kPlessey, u"Plessey", u"plessey");
KB_SPELLINGS(kMsi, u"MSI", u"msi");
KB_SPELLINGS(kPlanet, u"Planet");
KB_SPELLINGS(kPostbar, u"Postbar");
KB_SPELLINGS(kMatrix, u"Matrix");
KB_SPELLINGS(kTelepen, u"Telepen");
KB_SPELLINGS(kHibc39, u"HIBC 39");
KB_SPELLINGS(kCode16K, u"Code 16K");
KB_SPELLINGS(kCode1, u"Code1");
KB_SPELLINGS(kJisItf, u"JIS ITF");
KB_SPELLINGS(kHibc128, u"HIBC 128");
KB_SPELLINGS(kOmrInt2Of5, u"OMRINT2OF5", u"OMRInterleaved 2 of 5");
KB_SPELLINGS(kOmrCode39, u"OMRCODE39", u"OMRCode 39");
KB_SPELLINGS(kOmrStdE, u"STDE", u"OMRSTDE");
KB_SPELLINGS(kOmrStdH, u"STDH", u"OMRSTDH");
KB_SPELLINGS(kOmrStdHE, u"STDHE", u"OMRSTDHE");
#undef KB_SPELLINGS

// The one table of the library's symbologies.
constexpr TypeRow kTypes[] = {
    {kTypeCode39, kCode39, &Make<Code39>},
    {kTypeExtendedCode39, kExtCode39, &Make<ExtendedCode39>},
    {kTypeCode128, kCode128, &Make<Code128>},
    {kTypeEAN128, kEan128, &Make<EAN128>},
    {kTypeUPCA, kUpcA, &Make<UPCA>},
    {kTypeUPCE, kUpcE, &Make<UPCE>},
    {kTypeEAN13, kEan13, &Make<EAN13>},
    {kTypeEAN8, kEan8, &Make<EAN8>},
    {kTypePostnet, kPostnet, &Make<Postnet>},
    {kTypeKIX, kKix, &Make<KIX>},
    {kTypeIndustrial2Of5, kInd2Of5, &Make<Industrial2Of5>},
    {kTypeMatrix2Of5, kMat2Of5, &Make<Matrix2Of5>},
    {kTypeInterleaved2Of5, kInt2Of5, &Make<Interleaved2Of5>},
    {kTypePDF417, kPdf417, &Make<PDF417>},
    {kTypeMicroPDF417, kMicroPdf417, &Make<MicroPDF417>},
    {kTypeDataMatrix, kDataMatrix, &Make<BCDataMatrix>},
    {kTypeMaxicode, kMaxicode, &Make<Maxicode>},
    {kTypeAustPost, kAustPost, &Make<AustPost>},
    {kTypeRoyalMail, kRoyalMail, &Make<RoyalMail>},
    {kTypeOMRStd, kOmrStd, &Make<OMRStd>},
    {kTypeOMRGen1, kOmrGen1, &Make<OMRGen1>},
    {kTypeCodabar, kCodabar, &Make<Codabar>},
    {29, kEan5, nullptr},
    {30, kEan2, nullptr},
    {31, kUps11, nullptr},
    {32, kUpcShip, nullptr},
    {33, kAfim, nullptr},
    {34, kCode11, nullptr},
    {35, kCode49, nullptr},
    {36, kCode93, nullptr},
    {37, kCodablock, nullptr},
    {38, kQrCode, nullptr},
    {39, kLogmars, nullptr},
    {40, kPlessey, nullptr},
    {41, kMsi, nullptr},
    {42, kPlanet, nullptr},
    {43, kPostbar, nullptr},
    {44, kMatrix, nullptr},
    {45, kTelepen, nullptr},
    {46, kHibc39, nullptr},
    {47, kCode16K, nullptr},
    {48, kCode1, nullptr},
    {49, kJisItf, nullptr},
    {50, kHibc128, nullptr},
    {kTypeOMRInterleaved2Of5, kOmrInt2Of5, &Make<OMRInterleaved2Of5>},
    {kTypeOMRCode39, kOmrCode39, &Make<OMRCode39>},
    {kTypeOMRStdE, kOmrStdE, &Make<OMRStdE>},
    {kTypeOMRStdH, kOmrStdH, &Make<OMRStdH>},
    {kTypeOMRStdHE, kOmrStdHE, &Make<OMRStdHE>},
};

// The table is checked against the type numbers when it is compiled: each
// number appears once, in ascending order, within 1 to 55.
constexpr bool TableIsOrdered()
{
    // Starting at 0 forces the first row's number to be at least 1, so kTypeUnknown can never
    // appear in the table.
    int32_t previous = 0;
    for (const TypeRow& row : kTypes) {
        // A repeated number or a step back fails the strict comparison; a number above kTypeLast,
        // or a list that begins with its terminator, fails too.
        if (row.type <= previous || row.type > kTypeLast || !row.spellings[0]) {
            return false;
        }
        previous = row.type;
    }
    return true;
}
static_assert(TableIsOrdered(), "the symbology table lists each type number once, in order");
// 1 to 19 (19 rows), 21, 26 and 27 (3), 29 to 50 (22) and 51 to 55 (5) give 49; adding or removing
// a row requires changing this count as well.
static_assert(std::size(kTypes) == 49, "49 type numbers have a spelling");

const TypeRow* FindRow(int32_t type)
{
    // A linear scan that does not rely on the table's order; type 0, the answer for an unknown
    // name, matches no row.
    for (const TypeRow& row : kTypes) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

int32_t LookupTypeName(const WideString& name)
{
    // Rows are tried in table order and the first matching spelling wins, so a spelling listed
    // under two numbers would always give the lower one.
    for (const TypeRow& row : kTypes) {
        for (const char16_t* const* spelling = row.spellings; *spelling; ++spelling) {
            if (CompareNoCase(name.View(), std::u16string_view(*spelling)) == 0) {
                return row.type;
            }
        }
    }
    return kTypeUnknown;
}

std::unique_ptr<Implementation> CreateImplementation(const Barcode& barcode, Error& error)
{
    const WideString name = barcode.TypeName();
    // An unknown name gives kTypeUnknown, which FindRow turns into null, so unknown and
    // unimplemented names end in the same error below.
    const TypeRow* row = FindRow(LookupTypeName(name));
    if (!row || !row->create) {
        // Only the code is set; the error's text keeps whatever the caller put there.
        error.code = kErrorUnknownType;
        return nullptr;
    }
    std::unique_ptr<Implementation> implementation = row->create();
    // On refusal the new object is destroyed here, so a caller never receives a symbology with a
    // partly read set of attributes.
    if (!implementation->TakeAttributes(barcode)) {
        error.code = kErrorAttributes;
        return nullptr;
    }
    return implementation;
}

} // namespace KelvBarcode
