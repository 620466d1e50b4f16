// The German texts of the result codes, in code page 1252.
#pragma once

#include <cstddef>

namespace maritu {

// Every text, the terminator included, fits this many bytes.
inline constexpr std::size_t kErrorTextBufferSize = 60;

// The table's text of `code`, or null for a code outside the table.
const char* ErrorTextOf(int code);

// Writes the text of `code` into buffer (at most bufferSize bytes, always
// terminated; nothing when bufferSize is 0): the table's text, or
// "Kein Fehlertext vorhanden\nFehlernummer: <code>" for any other code.
// Returns the length of the whole text, which is longer than what was
// written when the buffer was too small.
std::size_t WriteErrorText(int code, char* buffer, std::size_t bufferSize);

} // namespace maritu
