// The barcode library's facade: a symbology type name, a list of named,
// typed attributes and the symbology object (Implementation) made from them
// on first request. Every object is owned by its caller and runs on the
// caller's thread; the library keeps no global state.
#pragma once

#include "render/barcode/barcode_text.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KelvBarcode {

class Implementation;

// Value type codes.
enum ValueType : int32_t {
    kValueBool = 1,
    kValueChar = 2,
    kValueInt = 3,
    kValueReal = 4,
    kValueText = 5,
};

// Error codes of the library.
enum ErrorCode : int32_t {
    kErrorPostnetCharacter = 3279,
    kErrorPostnetLength = 3280,
    kErrorAustPostFcc = 4350,
    kErrorAustPostDpid = 4351,
    kErrorAustPostCustomer = 4352,
    kErrorAustPostTableEntry = 4353,
    kErrorAustPostField = 4354,
    kErrorTextAbove255 = 4790,
    kErrorNoBars = 4791,
    kErrorCode39Character = 4792,
    kErrorRoyalMailFormat = 4801,
    kErrorEanTooShort = 4802,
    kErrorEanTooLong = 4803,
    kErrorEanNotDigit = 4804,
    kErrorEanCheckDigit = 4805,
    kErrorUpcENumberSystem = 4806,
    kErrorAttributes = 4807,
    kErrorUnknownType = 4808,
    kErrorNotDigit = 4809,
    kErrorAustPostFccOrDpid = 4810,
    kErrorAustPostCustomerText = 4811,
    kErrorEanModuleTooSmall = 5024,
    kErrorCodabarStart = 5170,
    kErrorCodabarStop = 5171,
    kErrorCodabarCharacter = 5172,
};

// Codes left in the error while the symbol is still encoded and valid: an
// EAN-13 module below 0.33 mm and a Royal Mail text outside the postcode
// shapes.
constexpr bool IsWarningCode(int32_t code)
{
    return code == kErrorEanModuleTooSmall || code == kErrorRoyalMailFormat;
}

// Limits on settings read from documents: values outside them make the
// symbology refuse its attributes (4807).
inline constexpr double kMinModuleSize = 0.01; // millimetres
inline constexpr double kMaxModuleSize = 50.0;
inline constexpr double kMaxHeight = 1000.0;
inline constexpr double kMaxQuietZone = 1000.0;
inline constexpr double kMaxRatio = 100.0;
// Pixels of any raster the library creates.
inline constexpr int64_t kMaxRasterPixels = 64 * 1024 * 1024;

// The attribute vocabulary.
namespace attr {
inline constexpr char16_t kModuleSize[] = u"modulesize";
inline constexpr char16_t kHeight[] = u"height";
inline constexpr char16_t kQuietZone[] = u"quietzone";
inline constexpr char16_t kWideToNarrow[] = u"widetonarrow";
inline constexpr char16_t kInterCharSpacing[] = u"intercharspacing";
inline constexpr char16_t kPrintText[] = u"printtext";
inline constexpr char16_t kTextLocation[] = u"textlocation";
inline constexpr char16_t kCheckChar[] = u"checkchar";
inline constexpr char16_t kOldVer[] = u"oldver";
inline constexpr char16_t kInsetX[] = u"insetx";
inline constexpr char16_t kInsetY[] = u"insety";
inline constexpr char16_t kFullWidth[] = u"fullwidth";
inline constexpr char16_t kFullHeight[] = u"fullheight";
inline constexpr char16_t kWmn[] = u"wmn";
inline constexpr char16_t kForceCodeB[] = u"forcecodeb";
inline constexpr char16_t kIsEan[] = u"isean";
inline constexpr char16_t kCharset[] = u"charset";
inline constexpr char16_t kStartChar[] = u"startchar";
inline constexpr char16_t kStopChar[] = u"stopchar";
inline constexpr char16_t kOmrBarOffset[] = u"omrbaroffset";
inline constexpr char16_t kOmrBarWidth[] = u"omrbarwidth";
inline constexpr char16_t kOmrBarFunctions[] = u"omrbarfunctions";
inline constexpr char16_t kOmrOnValue[] = u"omronvalue";
inline constexpr char16_t kOmrInsertMask[] = u"omrinsertmask";
inline constexpr char16_t kOmrSeqStart[] = u"omrseqstart";
inline constexpr char16_t kOmrSeqHi[] = u"omrseqhi";
inline constexpr char16_t kOmrSeqOrder[] = u"omrseqorder";
inline constexpr char16_t kRows[] = u"rows";
inline constexpr char16_t kCols[] = u"cols";
inline constexpr char16_t kSecurity[] = u"security";
inline constexpr char16_t kRowHeight[] = u"rowheight";
inline constexpr char16_t kModeMicroPdf417[] = u"modemicropdf417";
inline constexpr char16_t kRectangular[] = u"rectangular";
// Values of "textlocation", compared ignoring case.
inline constexpr char16_t kAbove[] = u"Above";
inline constexpr char16_t kBelow[] = u"Below";
inline constexpr char16_t kAboveEmbedded[] = u"Above embedded";
inline constexpr char16_t kBelowEmbedded[] = u"Below embedded";
} // namespace attr

// A typed value, always held as text.
class Value {
public:
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    const WideString& GetText() const { return m_text; }
    // Stores the text as the type reads it; false for an unusable text
    // (the value then holds the text its type gives) or an unknown type.
    bool SetText(const char16_t* text);
    // Stores the text as it stands, whatever the type (as attributes are
    // copied).
    void SetRawText(const char16_t* text) { m_text.Assign(text); }

    bool GetBool(bool& value) const;
    bool GetChar(uint8_t& value) const;
    bool GetInt(int32_t& value) const;
    bool GetUnsigned(uint32_t& value) const;
    bool GetReal(double& value) const;

private:
    int32_t m_type = 0;
    WideString m_text;
};

class Attribute {
public:
    Attribute() = default;
    Attribute(const char16_t* name, int32_t type, const char16_t* text);
    virtual ~Attribute() = default;
    virtual bool IsInvalid() const { return false; }

    Value& GetValue() { return m_value; }
    const Value& GetValue() const { return m_value; }
    const WideString& GetName() const { return m_name; }
    void SetName(const char16_t* name) { m_name.Assign(name); }

private:
    Value m_value;
    WideString m_name;
};

// Owns its attributes, in the order they were added.
using AttributeList = std::vector<std::unique_ptr<Attribute>>;

struct Error {
    int32_t code = 0;
    WideString text;
};

class Barcode {
public:
    Barcode();
    // A copy of the type name and the attributes; the implementation is
    // made on the next request.
    Barcode(const Barcode& other);
    Barcode& operator=(const Barcode& other);
    virtual ~Barcode();

    // Takes the attribute; false (and the attribute deleted) when it says
    // it is invalid.
    virtual bool AddAttribute(std::unique_ptr<Attribute> attribute);
    // Replaces every attribute by copies of the list's.
    virtual void SetAttributes(const AttributeList& attributes);

    // The first attribute of the name (case matters), or null.
    const Attribute* FindAttribute(const char16_t* name) const;
    Attribute* FindAttribute(const char16_t* name);
    const AttributeList& GetAttributes() const { return m_attributes; }

    WideString& TypeName() { return m_typeName; }
    const WideString& TypeName() const { return m_typeName; }

    // The symbology object, owned by the barcode: the kept one after it has
    // read the current attributes again, or a new one from the factory.
    // Null with the error filled (4807 or 4808 with the type name appended
    // to the error text) when none can be made.
    Implementation* GetImplementation(Error& error);

private:
    AttributeList m_attributes;
    WideString m_typeName;
    std::unique_ptr<Implementation> m_implementation;
};

} // namespace KelvBarcode
