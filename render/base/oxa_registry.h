// The rendering library's installation settings, read the way the library
// reads its machine-wide keys: a key path ("SOFTWARE\Kelvaro\Common\5.2.1")
// and value names ("path").
//
// The settings live in an INI file of the library's own: the file named by
// QUARVEL_CONFIG when that is set, else $XDG_CONFIG_HOME/quarvel/quarvel.ini
// (~/.config/quarvel/quarvel.ini), else /etc/quarvel/quarvel.ini; the first
// file that holds the key is used. A section is a key path, its entries are
// values (UTF-8 text):
//
//     [SOFTWARE\Kelvaro\Common\5.2.1]
//     path=/opt/kelvaro/common/
//
// An environment variable overrides a single value: "QUARVEL_", then the
// key path and the value name in upper case with every run of other
// characters than letters and digits as one "_", e.g.
// QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_PATH.
//
// The settings are read only: opening to create or write opens for reading.
#pragma once

#include "render/base/oxa_string.h"

#include <cstdint>
#include <map>
#include <string>

class OxaRegistryKey {
public:
    OxaRegistryKey() = default;
    OxaRegistryKey(const OxaRegistryKey&) = delete;
    OxaRegistryKey& operator=(const OxaRegistryKey&) = delete;
    ~OxaRegistryKey() { Close(); }

    // Closes an open key and opens the key path; true when it exists.
    bool Open(const OxaWString& subKey);
    // Opens the stored key path again with the stored mode.
    bool OpenKey();
    bool Close();
    bool IsOpen() const { return m_open; }
    void SetMode(int32_t mode) { m_mode = mode; }

    // A text value; false when no key is open or the value does not exist.
    // An empty value reads as an empty text and true.
    bool QueryString(const char16_t* valueName, OxaWString& out) const;
    // A value's bytes into the caller's buffer: a value written "hex:" and
    // hex digits gives those bytes; any other text its UTF-16 units (little
    // endian) with a terminating zero, as a text value is stored. On
    // success `size` becomes the count read; otherwise 0 and false.
    bool QueryBinary(const char16_t* valueName, void* buffer, uint32_t& size) const;

    // The environment variable that overrides a value.
    static std::string OverrideName(const OxaWString& subKey, const char16_t* valueName);

private:
    bool Lookup(const char16_t* valueName, std::string& utf8) const;

    OxaWString m_subKey;
    int32_t m_mode = 1;
    bool m_open = false;
    std::map<std::string, std::string> m_values; // lower-case name -> UTF-8 value
};
