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
// one through the atomic writer; so does a file the engine itself refuses.
//
// The file is the user's alone: it is read only when it is a regular file
// (never through a link) of the user that no one else may write, in a
// folder of the user that no one else may write; it is written only into
// such a folder (made with mode 0700), as a regular file of mode 0600 that
// takes the place of a refused file or a link, never of a device, a pipe,
// a socket or a folder.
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

// Whether code a script process handed back, read as a stranger's, may be
// saved as the cache of the engine of buildId: not empty, a file of it no
// larger than kMaxCacheBytes, and stamped at its start as the engine stamps
// what it compiles (stamp: a 32-bit little-endian length and the engine's
// build id as its code carries it, EngineCodeStamp).
bool MayKeepCode(std::span<const uint8_t> code, std::string_view buildId, std::string_view stamp);

// Saves the cache through the atomic writer; false with the reason in error.
bool WriteCache(const std::string& path, std::string_view buildId, std::span<const uint8_t> code, std::string& error);

// True when folder is a folder (not a link) of this user that no one else
// may write; else false with the reason.
bool IsPrivateFolder(const std::string& folder, std::string& why);

// Makes folder (its parents as usual, itself with mode 0700) unless it
// exists, and answers whether it is private as IsPrivateFolder says.
bool MakePrivateFolder(const std::string& folder, std::string& why);

} // namespace jscache
