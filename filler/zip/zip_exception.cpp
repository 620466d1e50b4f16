/*
 * Builds the library's single exception type from an error code and an optional file name. The
 * constructor stores both and composes the message that what() returns from Describe's English
 * text. When there is a file name, it appends that name, converted to UTF-8, in parentheses. Throw
 * constructs such an exception and throws it by value.
 */
#include "filler/zip/zip_exception.h"

#include "platform/text/unicode.h"

#include <cstring>

CZipException::CZipException(int code, std::u16string_view fileName)
    : m_code(code)
    , m_fileName(fileName)
{
    m_message = Describe(code);
    // For example, kCrcMismatch with the name u"a.txt" gives "CRC-32 of the entry's data does not
    // match (a.txt)".
    if (!m_fileName.empty()) {
        m_message += " (";
        m_message += ptext::Utf16ToUtf8(m_fileName);
        m_message += ")";
    }
}

std::string CZipException::Describe(int code)
{
    switch (code) {
    case kGeneric:
        return "compression library error";
    case kDamaged:
        return "the archive is damaged or inconsistent";
    case kCrcMismatch:
        return "CRC-32 of the entry's data does not match";
    case kSpanned:
        return "archives spanned over removable disks are not supported";
    case kAborted:
        return "operation aborted; the data are incomplete";
    case kAbortedSafely:
        return "operation aborted";
    case kTooManyVolumes:
        return "too many volumes";
    case kFieldTooLong:
        return "name, comment or extra field is too long";
    case kBadPassword:
        return "the password is missing or wrong";
    case kDataNotMoved:
        return "data were not moved completely";
    case kNotDeleted:
        return "a file could not be deleted";
    case kNotRenamed:
        return "a file could not be renamed";
    case kAttributesUnsupported:
        return "file attributes cannot be converted";
    case kNoEndRecord:
        return "the end of the central directory was not found";
    case kZip64:
        return "Zip64 archives are not supported";
    case kUnsupportedEncryption:
        return "the entry's encryption method is not supported";
    case kUnsafeName:
        return "the entry name points outside the target folder";
    case kLimitExceeded:
        return "the entry or the archive is larger than allowed or than declared";
    case kSourceChanged:
        return "the file changed on disk after it was opened";
    case kTooManyEntries:
        return "the archive holds more than 65535 entries, more than its directory counts";
    case kZlibStreamEnd:
        return "compression: unexpected end of stream";
    case kZlibNeedDict:
        return "compression: a dictionary is needed";
    case kZlibErrno:
        return "compression: file error";
    case kZlibStream:
        return "compression: stream error";
    case kZlibData:
        return "compression: the compressed data are corrupt";
    case kZlibMemory:
        return "out of memory, or a memory file cannot grow or seek";
    case kZlibBuffer:
        return "compression: buffer error";
    case kZlibVersion:
        return "compression: library version mismatch";
    default:
        break;
    }
    // Codes from 1 to 99 are treated as errno values of a failed file operation; zero, negative
    // codes and unlisted codes of 100 or more, such as 104, end as "zip error 104".
    if (code > 0 && code < 100) {
        const char* text = std::strerror(code);
        // strerror's result is checked for null before use, falling back to "file error" plus the
        // number.
        return text ? std::string(text) : "file error " + std::to_string(code);
    }
    return "zip error " + std::to_string(code);
}

void CZipException::Throw(int code, std::u16string_view fileName)
{
    throw CZipException(code, fileName);
}
