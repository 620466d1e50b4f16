// UTF-8 and UTF-16 conversion.
//
// UTF-16 lives in char16_t, never in wchar_t (which is 32 bits here).
// Characters outside the basic plane are one surrogate pair in UTF-16 and one
// 4-byte sequence in UTF-8. Malformed input never fails: each bad sequence
// becomes U+FFFD, so text from a file is always displayable.
#pragma once

#include <string>
#include <string_view>

namespace ptext {

inline constexpr char16_t kReplacementChar = 0xFFFD;

// Decodes UTF-8. Besides proper UTF-8 it accepts a surrogate pair written as
// two 3-byte sequences (an encoding that older writers produced); a lone
// surrogate, an overlong form or a truncated sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Encodes UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong
// forms, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Decodes the code point at utf16[pos] and advances pos by one or two units.
// An unpaired surrogate yields U+FFFD.
char32_t NextCodePoint(std::u16string_view utf16, size_t& pos);

// Appends one code point as UTF-8 / UTF-16.
void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16(std::u16string& out, char32_t cp);

// ASCII-only helpers that do not depend on the process locale.
std::u16string AsciiToUtf16(std::string_view ascii);
bool IsAsciiSpace(char32_t c);

} // namespace ptext
