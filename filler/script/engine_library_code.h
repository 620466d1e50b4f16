// Where the engine's library code comes from and goes (script_engine.h,
// self_hosted_cache.h) in the script process: the program's cache file is
// only read there, and a compile the file lacked is handed to the program,
// which saves it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace jscache {

// The cache file the engine was given (CScriptEngine::SetLibraryCacheFile).
const std::string& LibraryCacheFile();
// Where a compile of the library code goes in place of the file.
void SetLibraryCodeSink(std::function<void(std::span<const uint8_t>)> sink);
// What the engine stamps at the start of the code it compiles: its build id
// as its code carries it (empty when the library carries no build id).
const std::string& EngineCodeStamp();

} // namespace jscache
