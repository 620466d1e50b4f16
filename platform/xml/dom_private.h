// Internals shared by the DOM and the schema cache.
#pragma once

#include <libxml/tree.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace pxml::detail {

struct DocHolder {
    DocHolder() = default;
    DocHolder(const DocHolder&) = delete;
    DocHolder& operator=(const DocHolder&) = delete;
    ~DocHolder();

    xmlDocPtr doc = nullptr;
    std::map<std::u16string, std::u16string> selectionNamespaces;
};

// Initialises libxml2 once and installs the entity loader that refuses
// everything outside the registered schema folders.
void EnsureInitialised();
void AllowSchemaFolder(const std::string& folder);

// A file's location as the entity loader expects it: the path with every
// byte but letters, digits, "/", "-", ".", "_" and "~" percent-escaped.
std::string FileLocation(const std::filesystem::path& file);

std::u16string FromXmlChar(const unsigned char* text);
std::string ToUtf8(std::u16string_view text);

} // namespace pxml::detail
