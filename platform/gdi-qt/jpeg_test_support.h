// Progressive JPEG files for the tests of whatever decodes pictures: a
// greyscale picture whose coefficients are all zero (mid-grey once decoded),
// in one DC scan and `scans` - 1 AC scans. Each AC scan is a few
// end-of-band runs that cover every block, so the file stays small while
// each scan costs a decoder a pass over all the blocks. The progression is
// a valid one: each of the 63 bands in a first scan at the seventh bit and
// refinements down to the first.
#pragma once

#include <QByteArray>

#include <cstdint>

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
    QByteArray Finish()
    {
        while (m_count != 0) {
            Put(1, 1);
        }
        return m_bytes;
    }

private:
    void Flush()
    {
        m_bytes.append(char(m_byte));
        if (m_byte == 0xFF) {
            m_bytes.append('\0');
        }
        m_byte = 0;
        m_count = 0;
    }
    QByteArray m_bytes;
    std::uint8_t m_byte = 0;
    int m_count = 0;
};

inline QByteArray Segment(std::uint8_t marker, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(0xFF)).append(char(marker));
    const int length = int(payload.size()) + 2;
    out.append(char(length >> 8)).append(char(length & 0xFF));
    return out + payload;
}

inline QByteArray ProgressiveGreyJpeg(int width, int height, int scans)
{
    const std::int64_t blocks = std::int64_t((width + 7) / 8) * ((height + 7) / 8);
    QByteArray out("\xFF\xD8", 2);
    out += Segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    QByteArray frame;
    frame.append(char(8)).append(char(height >> 8)).append(char(height & 0xFF));
    frame.append(char(width >> 8)).append(char(width & 0xFF)).append(char(1));
    frame.append(char(1)).append(char(0x11)).append(char(0));
    out += Segment(0xC2, frame);
    // DC table 0: the one symbol 0, coded "0". AC table 0: the end-of-band
    // runs EOB0..EOB14, coded in four bits each.
    QByteArray tables;
    tables.append(char(0x00)).append(char(1)).append(QByteArray(15, '\0')).append(char(0));
    tables.append(char(0x10)).append(QByteArray(3, '\0')).append(char(15)).append(QByteArray(12, '\0'));
    for (int run = 0; run < 15; ++run) {
        tables.append(char(run << 4));
    }
    out += Segment(0xC4, tables);
    const auto scanHeader = [](int first, int last, int high, int low) {
        QByteArray header;
        header.append(char(1)).append(char(1)).append(char(0));
        header.append(char(first)).append(char(last)).append(char((high << 4) | low));
        return Segment(0xDA, header);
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
    const QByteArray runs = eob.Finish();
    int written = 1;
    for (int band = 1; band < 64 && written < scans; ++band) {
        for (int high = 0, low = 7; low >= 0 && written < scans; high = low, --low, ++written) {
            out += scanHeader(band, band, high, low) + runs;
        }
    }
    out.append("\xFF\xD9", 2);
    return out;
}

} // namespace jpegtest
