// The one exception type of the zip library: an error code and the file
// concerned. Thrown by value.
#pragma once

#include <exception>
#include <string>
#include <string_view>

class CZipException : public std::exception {
public:
    // Error codes. Values below 100 are C runtime errno values of a failing
    // file operation.
    enum : int {
        kGeneric = 100, // compression library result without a mapping
        kDamaged = 101, // damaged or inconsistent archive, short read
        kCrcMismatch = 102, // CRC-32 of an entry's data does not match
        kSpanned = 103, // spanned archive: no handler for changing disks
        kAborted = 105, // progress callback aborted, operation incomplete
        kAbortedSafely = 106, // progress callback aborted, data complete / nothing changed
        kTooManyVolumes = 108, // volume number reached its limit
        kFieldTooLong = 110, // name, comment or extra field longer than 65535 bytes
        kBadPassword = 112, // password missing or wrong
        kDataNotMoved = 114, // internal: data not moved completely
        kNotDeleted = 115, // a file could not be deleted
        kNotRenamed = 116, // a file could not be renamed
        kAttributesUnsupported = 117, // attributes cannot be converted between host systems
        kNoEndRecord = 118, // end of central directory not found
        kZip64 = 119, // Zip64 archive
        kUnsupportedEncryption = 120, // encryption method not supported
        kUnsafeName = 121, // entry name would leave the target folder
        kLimitExceeded = 122, // entry or archive larger than allowed or than declared
        kSourceChanged = 123, // the file read on demand changed after it was opened
        kTooManyEntries = 124, // more entries than the end record's 16-bit count holds
        kZlibStreamEnd = 500,
        kZlibNeedDict = 501,
        kZlibErrno = 502,
        kZlibStream = 503,
        kZlibData = 504,
        kZlibMemory = 505, // also: a memory file cannot grow or seek
        kZlibBuffer = 506,
        kZlibVersion = 507,
    };

    explicit CZipException(int code, std::u16string_view fileName = {});

    int GetCode() const { return m_code; }
    const std::u16string& GetFileName() const { return m_fileName; }

    // English description of the code, with the file name when there is one.
    const char* what() const noexcept override { return m_message.c_str(); }
    static std::string Describe(int code);

    [[noreturn]] static void Throw(int code, std::u16string_view fileName = {});

private:
    int m_code;
    std::u16string m_fileName;
    std::string m_message;
};
