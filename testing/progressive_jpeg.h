// Progressive JPEG files for the tests of whatever decodes pictures: a
// greyscale picture whose coefficients are all zero (mid-grey once decoded),
// in one DC scan and `scans` - 1 AC scans. Each AC scan is a few
// end-of-band runs that cover every block, so the file stays small while
// each scan costs a decoder a pass over all the blocks. The progression is
// a valid one: each of the 63 bands in a first scan at the seventh bit and
// refinements down to the first.
//
// Plain C++, no Qt: the bytes come as a std::string.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace jpegtest {

class BitWriter {
public:
    void Put(std::uint32_t value, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            m_byte = std::uint8_t((m_byte << 1) | ((value >> i) & 1));
            if (++m_count == 8) {
                Flush();
            }
        }
    }
    // Pads the last byte with ones.
    std::string Finish()
    {
        while (m_count != 0) {
            Put(1, 1);
        }
        return m_bytes;
    }

private:
    void Flush()
    {
        m_bytes.push_back(char(m_byte));
        if (m_byte == 0xFF) {
            m_bytes.push_back('\0');
        }
        m_byte = 0;
        m_count = 0;
    }
    std::string m_bytes;
    std::uint8_t m_byte = 0;
    int m_count = 0;
};

// The bytes given, each 0 to 255.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values) {
        out.push_back(char(value & 0xFF));
    }
    return out;
}

inline std::string Segment(int marker, const std::string& payload)
{
    const int length = int(payload.size()) + 2;
    return Bytes({0xFF, marker, length >> 8, length}) + payload;
}

inline std::string ProgressiveGreyJpeg(int width, int height, int scans)
{
    const std::int64_t blocks = std::int64_t((width + 7) / 8) * ((height + 7) / 8);
    std::string out = Bytes({0xFF, 0xD8});
    out += Segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    out += Segment(0xC2, Bytes({8, height >> 8, height, width >> 8, width, 1, 1, 0x11, 0}));
    // DC table 0: the one symbol 0, coded "0". AC table 0: the end-of-band
    // runs EOB0..EOB14, coded in four bits each.
    std::string tables = Bytes({0x00, 1}) + std::string(15, '\0') + Bytes({0});
    tables += Bytes({0x10, 0, 0, 0, 15}) + std::string(12, '\0');
    for (int run = 0; run < 15; ++run) {
        tables.push_back(char(run << 4));
    }
    out += Segment(0xC4, tables);
    const auto scanHeader = [](int first, int last, int high, int low) {
        return Segment(0xDA, Bytes({1, 1, 0, first, last, (high << 4) | low}));
    };
    BitWriter dc;
    for (std::int64_t i = 0; i < blocks; ++i) {
        dc.Put(0, 1);
    }
    out += scanHeader(0, 0, 0, 0) + dc.Finish();
    BitWriter eob;
    for (std::int64_t left = blocks; left > 0;) {
        const std::int64_t run = left < 32767 ? left : 32767;
        int bits = 0;
        while ((std::int64_t(2) << bits) <= run) {
            ++bits;
        }
        eob.Put(std::uint32_t(bits), 4);
        eob.Put(std::uint32_t(run - (std::int64_t(1) << bits)), bits);
        left -= run;
    }
    const std::string runs = eob.Finish();
    int written = 1;
    for (int band = 1; band < 64 && written < scans; ++band) {
        for (int high = 0, low = 7; low >= 0 && written < scans; high = low, --low, ++written) {
            out += scanHeader(band, band, high, low) + runs;
        }
    }
    return out + Bytes({0xFF, 0xD9});
}

} // namespace jpegtest
