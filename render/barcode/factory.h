// The symbology factory: every accepted spelling of a symbology name maps to
// a type number, and each implemented number to the class that encodes it.
// It is the only place that knows every symbology class.
#pragma once

#include "render/barcode/barcode.h"

#include <cstdint>
#include <memory>

namespace KelvBarcode {

// Type numbers (0: unknown name).
enum TypeNumber : int32_t {
    kTypeUnknown = 0,
    kTypeCode39 = 1,
    kTypeExtendedCode39 = 2,
    kTypeCode128 = 3,
    kTypeEAN128 = 4,
    kTypeUPCA = 5,
    kTypeUPCE = 6,
    kTypeEAN13 = 7,
    kTypeEAN8 = 8,
    kTypePostnet = 9,
    kTypeKIX = 10,
    kTypeIndustrial2Of5 = 11,
    kTypeMatrix2Of5 = 12,
    kTypeInterleaved2Of5 = 13,
    kTypePDF417 = 14,
    kTypeMicroPDF417 = 15,
    kTypeDataMatrix = 16,
    kTypeMaxicode = 17,
    kTypeAustPost = 18,
    kTypeRoyalMail = 19,
    kTypeOMRStd = 21,
    kTypeOMRGen1 = 26,
    kTypeCodabar = 27,
    kTypeOMRInterleaved2Of5 = 51,
    kTypeOMRCode39 = 52,
    kTypeOMRStdE = 53,
    kTypeOMRStdH = 54,
    kTypeOMRStdHE = 55,
    kTypeLast = 55,
};

// The type number of a spelling compared ignoring case; 0 when unknown.
int32_t LookupTypeName(const WideString& name);
// A new symbology for the barcode's type name that has taken the barcode's
// attributes; null with 4808 (unknown or not implemented) or 4807 (refused
// attributes) in the error. The error is written only on failure.
std::unique_ptr<Implementation> CreateImplementation(const Barcode& barcode, Error& error);

} // namespace KelvBarcode
