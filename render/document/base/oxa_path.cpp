/*
 * Recognises both separators and hands paths to the file system as UTF-8 with slashes.
 */
#include "base/oxa_path.h"

#include "text/unicode.h"

bool OxaIsPathSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

std::string OxaToNativePath(const OxaWString& path)
{
    std::string native = ptext::Utf16ToUtf8(path.View());
    for (char& c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    return native;
}
