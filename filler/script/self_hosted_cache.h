// The cache of the engine's own library code.
//
// Part of the engine's built-in library (Array.prototype.map, the Intl
// helpers and many more) is written in JavaScript and compiled whenever a
// context is made, which is most of the engine's start. The compiled form
// can be saved and given back at the next start instead. The engine trusts
// what it is given, so the file carries its own check:
//   "TESSJSC1", u32 LE length of the build id, the build id,
//   u64 LE length of the compiled code, u32 LE CRC-32 of it, the code.
// A file whose build id is not the running engine's (another engine
// library), whose lengths do not add up to the file's, or whose CRC differs
// is refused, and the engine compiles as without a cache, then saves a new
// one through the atomic writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jscache {

// The largest cache file read (the compiled library is a few hundred kB).
constexpr size_t kMaxCacheBytes = size_t(32) << 20;

// What identifies the running engine library: its version and the build id
// its linker stamped into it. Empty when the library carries no build id,
// in which case no cache is read or written.
const std::string& EngineBuildId();

// The compiled code of the cache file at path when it is whole and made by
// the engine of buildId; empty otherwise (missing, stale, damaged, too
// large).
std::vector<uint8_t> ReadCache(const std::string& path, std::string_view buildId);
// The same for the bytes of a cache file (the buffer gives up its bytes).
std::vector<uint8_t> DecodeCache(std::vector<uint8_t> file, std::string_view buildId);

// The file bytes of a cache of code made by the engine of buildId.
std::vector<uint8_t> EncodeCache(std::string_view buildId, std::span<const uint8_t> code);

// Saves the cache through the atomic writer; false with the reason in error.
bool WriteCache(const std::string& path, std::string_view buildId, std::span<const uint8_t> code, std::string& error);

} // namespace jscache
