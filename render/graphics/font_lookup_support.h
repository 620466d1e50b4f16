// For the vector drawing's tests and benchmark: the font file fontconfig
// picks for a family, as the font manager would find it.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

namespace vectortest {

// The path of the file, or empty when fontconfig finds none.
inline std::string FindFontFile(const char* family)
{
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        path = reinterpret_cast<const char*>(file);
    }
    if (match) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

} // namespace vectortest
