// The single-byte code pages the system's files use: 1252 (Western Windows
// text, the narrow text of the rendering library and of key texts), 437 and
// 850 (zip entry names without the UTF-8 flag), through tables of our own;
// and any other code page a file names by its Windows number, through the C
// library's iconv.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ptext {

enum class CodePage { Cp1252, Cp437, Cp850 };

// Every byte maps to one UTF-16 code unit.
std::u16string DecodeCodePage(std::string_view bytes, CodePage page);
char16_t DecodeCodePageByte(unsigned char byte, CodePage page);

// Characters the code page lacks (and unpaired surrogates) become
// `replacement`; *lossless, when given, tells whether that happened.
std::string EncodeCodePage(std::u16string_view text, CodePage page, char replacement = '?', bool* lossless = nullptr);

// Code pages by their Windows number: 1252, 437 and 850 through the tables
// here, 65001 as UTF-8, and every other page through iconv ("CP1250",
// "CP852", "CP932", ...; the ISO 8859 pages, KOI8 and GB18030 by their
// Windows numbers too). Nothing for a page that neither knows. Bytes that
// form no character of the page become U+FFFD.
std::optional<std::u16string> DecodeCodePage(uint32_t codePage, std::string_view bytes);
// Characters the page lacks (and unpaired surrogates) become `replacement`;
// *lossless, when given, tells whether that happened. Nothing for a page
// that neither knows.
std::optional<std::string> EncodeCodePage(
    uint32_t codePage, std::u16string_view text, char replacement = '?', bool* lossless = nullptr);

// Shorthands for code page 1252.
inline std::u16string FromCp1252(std::string_view bytes)
{
    return DecodeCodePage(bytes, CodePage::Cp1252);
}
inline std::string ToCp1252(std::u16string_view text)
{
    return EncodeCodePage(text, CodePage::Cp1252);
}

// UTF-8 through code page 1252, for narrow text that crosses to UTF-8 APIs.
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Utf8ToCp1252(std::string_view utf8);

} // namespace ptext
