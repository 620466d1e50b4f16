// Number text of the layout format: a point as decimal separator whatever
// the locale, at most four decimals for measures, trailing zeros cut; the
// booleans "yes" and "no"; integer lists joined by ","; case-insensitive
// comparison of names; the timestamp text.
#pragma once

#include "render/base/oxa_string.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Integers ("%ld"). Parsing reads a base-10 integer prefix; an empty or null
// text leaves the target unchanged.
OxaString OxaFormatInt(int32_t value);
void OxaParseInt(const char* text, int32_t& value);
OxaString OxaFormatIntPair(int32_t a, int32_t b);
void OxaParseIntPair(const char* text, int32_t& a, int32_t& b);
OxaString OxaFormatInt4(int32_t a, int32_t b, int32_t c, int32_t d);
void OxaParseInt4(const char* text, int32_t& a, int32_t& b, int32_t& c, int32_t& d);
// Reads up to `count` integers separated by one character each; targets
// after the end of the text keep their values.
void OxaParseIntList(const char* text, int32_t* values, size_t count);

// Booleans: written "yes" and "no"; read as true from "yes", "true" or "1"
// (ASCII case ignored, whole text).
OxaString OxaFormatBool(bool value);
bool OxaParseBool(const char* text);

// Numbers with a point: `value` rounded to `decimals` decimals, trailing
// zeros cut but one decimal kept ("12.0", "0.5"); exponent forms stay as
// they are ("1e+20", "1.5e-07").
std::string OxaFormatNumber(double value, int decimals);
// At most four decimals; false (and `out` unchanged) above 100000 in
// magnitude or for a value that is not finite.
bool OxaFormatFixed4(double value, std::string& out);
OxaString OxaFormatDecimals3(double value);
double OxaRoundDecimals(double value, int decimals);
// Reads a decimal number prefix with a point; no digits gives 0.
double OxaParseDouble(const char* text, size_t* consumed = nullptr);

// "YYYY-MM-DD hh:mm:ss" of the local time, or "2000-01-01 00:00:00" in the
// fixed-output mode.
std::string OxaFormatTimestamp();

// Comparison with 'a' to 'z' folded to upper case: the difference of the
// first differing folded bytes, 0 when equal or when either text is null.
int OxaCompareNoCase(const char* a, const char* b);
// 0 when `text` starts with the n-character `prefix`, ASCII case ignored.
int OxaCompareNoCaseN(const char* text, const char* prefix, size_t n);

// printf-style formatting into a caller buffer, unbounded and bounded to 32,
// 64 and 256 bytes (the text is cut to fit and always terminated). For
// integers and text only: numbers with decimals go through OxaFormatNumber,
// never through the C locale.
int OxaFormat(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int OxaFormat32(char (&buffer)[32], const char* format, ...) __attribute__((format(printf, 2, 3)));
int OxaFormat64(char (&buffer)[64], const char* format, ...) __attribute__((format(printf, 2, 3)));
int OxaFormat256(char (&buffer)[256], const char* format, ...) __attribute__((format(printf, 2, 3)));

// Returns the counter's value and advances it by one.
int32_t OxaTakeNext(int32_t& counter);
