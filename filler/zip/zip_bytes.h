// The signatures of the zip format's records. Their fields are read with
// pio::ByteReader and written with pio::StoreU16LE and pio::StoreU32LE.
#pragma once

#include <cstdint>

namespace zipbytes {

inline constexpr std::uint32_t kLocalSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralSignature = 0x02014B50;
inline constexpr std::uint32_t kEndSignature = 0x06054B50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074B50; // also the segment signature
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;

} // namespace zipbytes
