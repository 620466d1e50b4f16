// The single-byte code pages the system's files use: 1252 (Western Windows
// text, the narrow text of the rendering library and of key texts), 437 and
// 850 (zip entry names without the UTF-8 flag).
#pragma once

#include <string>
#include <string_view>

namespace ptext {

enum class CodePage { Cp1252, Cp437, Cp850 };

// Every byte maps to one UTF-16 code unit.
std::u16string DecodeCodePage(std::string_view bytes, CodePage page);
char16_t DecodeCodePageByte(unsigned char byte, CodePage page);

// Characters the code page lacks (and unpaired surrogates) become
// `replacement`; *lossless, when given, tells whether that happened.
std::string EncodeCodePage(std::u16string_view text, CodePage page, char replacement = '?',
                           bool* lossless = nullptr);

// Shorthands for code page 1252.
inline std::u16string FromCp1252(std::string_view bytes) { return DecodeCodePage(bytes, CodePage::Cp1252); }
inline std::string ToCp1252(std::u16string_view text) { return EncodeCodePage(text, CodePage::Cp1252); }

// UTF-8 through code page 1252, for narrow text that crosses to UTF-8 APIs.
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view utf8);

}  // namespace ptext
