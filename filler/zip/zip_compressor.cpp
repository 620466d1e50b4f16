/*
 * Implements the traditional zip stream cipher and a deflate-or-store compressor. Compression runs
 * StartCompression, then PushData calls, then EndCompression: input is CRC'd, deflated (method 8)
 * or copied (method 0) into m_buffer, and encrypted when the buffer is flushed to storage. The
 * header's sizes are set at the end. Decompression runs StartDecompression, then PullData until it
 * returns 0, then EndDecompression: compressed bytes are read into m_buffer, decrypted and
 * inflated, with a CRC kept in m_crc. m_bufferedOrCompressedLeft counts buffered output when
 * compressing and unread compressed bytes when decompressing. zlib memory goes through Alloc and
 * Free so that FreeAll can release what is left.
 */
#include "filler/zip/zip_compressor.h"

#include "filler/zip/zip_exception.h"
#include "filler/zip/zip_header.h"
#include "filler/zip/zip_storage.h"

#include <algorithm>
#include <cstdlib>
#include <random>

// ---------------------------------------------------------------------------
// Cryptographs

std::unique_ptr<CZipCryptograph> CZipCryptograph::Create(int encryptionCode)
{
    // Every code other than none gets the same cryptograph.
    if (encryptionCode == CZipFileHeader::kEncryptionNone)
        return nullptr;
    return std::make_unique<CZipCrc32Cryptograph>();
}

void CZipCrc32Cryptograph::InitKeys(const CZipAutoBuffer& password)
{
    // The keys start from fixed values, and each byte of the password is then mixed in.
    m_keys[0] = 0x12345678;
    m_keys[1] = 0x23456789;
    m_keys[2] = 0x34567890;
    for (std::uint32_t i = 0; i < password.GetSize(); ++i)
        UpdateKeys(password[i]);
}

// Key 0 takes a CRC-32 table step with the byte, key 1 adds key 0's low byte and takes a
// multiply-and-add step, and key 2 takes a CRC-32 step with key 1's top byte.
void CZipCrc32Cryptograph::UpdateKeys(std::uint8_t c)
{
    static const z_crc_t* table = get_crc_table();
    m_keys[0] = table[(m_keys[0] ^ c) & 0xFF] ^ (m_keys[0] >> 8);
    m_keys[1] += m_keys[0] & 0xFF;
    m_keys[1] = m_keys[1] * 134775813u + 1;
    m_keys[2] = table[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xFF] ^ (m_keys[2] >> 8);
}

std::uint8_t CZipCrc32Cryptograph::StreamByte() const
{
    // Derived from key 2's low 16 bits only; the keys do not change.
    const std::uint32_t temp = (m_keys[2] | 2) & 0xFFFF;
    return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

void CZipCrc32Cryptograph::DecryptBytes(std::uint8_t* bytes, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        // The keys are fed the decrypted byte, just as EncryptBytes feeds them the plain byte, so
        // both sides stay in step.
        bytes[i] ^= StreamByte();
        UpdateKeys(bytes[i]);
    }
}

void CZipCrc32Cryptograph::EncryptBytes(std::uint8_t* bytes, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        // The plain byte is kept before the XOR because the keys must be fed plaintext.
        const std::uint8_t plain = bytes[i];
        bytes[i] ^= StreamByte();
        UpdateKeys(plain);
    }
}

bool CZipCrc32Cryptograph::StartDecoding(const CZipAutoBuffer& password, CZipFileHeader& header, CZipStorage& storage)
{
    // Reads and decrypts the 12-byte encryption header, then compares its last byte with a check
    // byte. That is the high byte of the time when a descriptor is used, since the CRC is not yet
    // known when the local header is written, and the CRC's top byte otherwise.
    InitKeys(password);
    std::uint8_t head[12];
    storage.Read(head, 12, false);
    DecryptBytes(head, 12);
    const std::uint8_t check = (header.m_flags & CZipFileHeader::kFlagDescriptor)
        ? static_cast<std::uint8_t>(header.m_time >> 8)
        : static_cast<std::uint8_t>(header.m_crc >> 24);
    return head[11] == check;
}

void CZipCrc32Cryptograph::StartEncoding(const CZipAutoBuffer& password, CZipFileHeader& header, CZipStorage& storage)
{
    // Ten random bytes, then the time's two bytes, so the last byte is the one StartDecoding
    // checks when a descriptor is used. The 12 bytes count as compressed data, and EndCompression
    // later adds the produced bytes on top of them.
    InitKeys(password);
    std::random_device random;
    std::uint8_t head[12];
    for (int i = 0; i < 10; ++i)
        head[i] = static_cast<std::uint8_t>(random());
    head[10] = static_cast<std::uint8_t>(header.m_time);
    head[11] = static_cast<std::uint8_t>(header.m_time >> 8);
    EncryptBytes(head, 12);
    storage.WriteBytes(head, 12, false);
    header.m_compressedSize += 12;
}

// ---------------------------------------------------------------------------
// CZipCompressor

std::unique_ptr<CZipCompressor> CZipCompressor::Create(std::uint16_t method, CZipStorage* storage)
{
    // The deflate compressor handles both methods: method 0 is copied as is.
    if (method == 0 || method == 8)
        return std::make_unique<ZipArchiveLib::CDeflateCompressor>(storage);
    return nullptr;
}

std::uint32_t CZipCompressor::BufferSize() const
{
    // The default is 131072 bytes when no options are set or the size is 0.
    const COptions* options = CurrentOptions();
    if (!options || options->m_bufferSize == 0)
        return 131072;
    return options->m_bufferSize;
}

void CZipCompressor::ThrowError(int code, bool map) const
{
    // Library codes are translated with MapLibraryError only when map is set. The path is empty
    // without open storage.
    const int mapped = map ? MapLibraryError(code) : code;
    CZipException::Throw(mapped, m_storage && !m_storage->IsClosed() ? m_storage->CurrentPath() : std::u16string());
}

void CZipCompressor::StartCompression(int, CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    m_buffer.Allocate(BufferSize());
    m_bufferedOrCompressedLeft = 0;
    m_header = header;
    m_cryptograph = cryptograph;
}

void CZipCompressor::StartDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    // The compressed bytes left exclude the encryption header already consumed by StartDecoding,
    // and are clamped to 0 when the declared size is smaller. For example, 1012 with a 12-byte
    // header leaves 1000 to read.
    m_buffer.Allocate(BufferSize());
    m_header = header;
    m_cryptograph = cryptograph;
    const std::uint32_t encryptionHeader = header->GetEncryptionHeaderSize();
    m_bufferedOrCompressedLeft
        = header->m_compressedSize > encryptionHeader ? header->m_compressedSize - encryptionHeader : 0;
    m_uncompressedLeft = header->m_uncompressedSize;
    m_crc = 0;
}

void CZipCompressor::FlushBuffer()
{
    // Encryption happens in place, so the buffer is no longer usable plaintext and its count is
    // reset after writing.
    if (m_bufferedOrCompressedLeft == 0)
        return;
    if (m_cryptograph)
        m_cryptograph->EncryptBytes(m_buffer.GetBuffer(), m_bufferedOrCompressedLeft);
    m_storage->WriteBytes(m_buffer.GetBuffer(), m_bufferedOrCompressedLeft, false);
    m_bufferedOrCompressedLeft = 0;
}

namespace ZipArchiveLib {

// ---------------------------------------------------------------------------
// CBaseLibCompressor

void CBaseLibCompressor::StartDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    CZipCompressor::StartDecompression(header, cryptograph);
    // Cleared so that PullData delivers data again for the new entry.
    m_finished = false;
}

void* CBaseLibCompressor::Alloc(void* opaque, unsigned items, unsigned size)
{
    // opaque is the compressor installed by ResetStream. Blocks are tracked only while
    // m_customAllocation is set.
    auto* self = static_cast<CBaseLibCompressor*>(opaque);
    void* block = std::calloc(items, size);
    if (block && self->m_customAllocation)
        self->m_allocations.insert(block);
    return block;
}

void CBaseLibCompressor::Free(void* opaque, void* address)
{
    auto* self = static_cast<CBaseLibCompressor*>(opaque);
    if (self->m_customAllocation)
        self->m_allocations.erase(address);
    std::free(address);
}

void CBaseLibCompressor::FreeAll()
{
    // Frees only blocks that were tracked. This releases what zlib still holds even when
    // deflateEnd or inflateEnd was not called.
    for (void* block : m_allocations)
        std::free(block);
    m_allocations.clear();
}

// ---------------------------------------------------------------------------
// CDeflateCompressor

CDeflateCompressor::CDeflateCompressor(CZipStorage* storage)
    : CBaseLibCompressor(storage)
{
    // Copied again by ResetStream, so options applied later take effect at the next stream.
    m_customAllocation = m_options.m_customAllocation;
}

CDeflateCompressor::~CDeflateCompressor()
{
    // Every block zlib still holds is in the allocation list.
    FreeAll();
}

void CDeflateCompressor::ApplyOptions(const CZipCompressor::COptions* options)
{
    // Options of another type are ignored without an error.
    if (options && options->GetType() == m_options.GetType())
        m_options = *static_cast<const COptions*>(options);
}

int CDeflateCompressor::MapLibraryError(int result) const
{
    // zlib result codes are turned into exception codes; any other value becomes kGeneric.
    switch (result) {
    case Z_STREAM_END:
        return 500;
    case Z_NEED_DICT:
        return 501;
    case Z_ERRNO:
        return 502;
    case Z_STREAM_ERROR:
        return 503;
    case Z_DATA_ERROR:
        return 504;
    case Z_MEM_ERROR:
        return 505;
    case Z_BUF_ERROR:
        return 506;
    case Z_VERSION_ERROR:
        return 507;
    default:
        return CZipException::kGeneric;
    }
}

void CDeflateCompressor::ResetStream()
{
    // Zeroes the stream, installs the allocation hooks and resets both byte counters for a new
    // entry.
    m_stream = z_stream {};
    m_stream.zalloc = &CBaseLibCompressor::Alloc;
    m_stream.zfree = &CBaseLibCompressor::Free;
    m_stream.opaque = static_cast<CBaseLibCompressor*>(this);
    m_customAllocation = m_options.m_customAllocation;
    m_consumed = m_produced = 0;
}

void CDeflateCompressor::StartCompression(int level, CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    CZipCompressor::StartCompression(level, header, cryptograph);
    m_method = header->m_method;
    ResetStream();
    if (m_method == 8) {
        // Negative window bits give raw deflate data without a zlib header or trailer. Method 0
        // never opens a stream.
        const int result = deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (!IsLibraryResultOk(result))
            ThrowError(result);
        m_streamActive = true;
    }
}

void CDeflateCompressor::PushData(const void* bytes, std::uint32_t count)
{
    if (count == 0)
        return;
    // Sizes are 32-bit: an entry that would pass 4 GiB cannot be stored.
    if (m_consumed + count > 0xFFFFFFFFull)
        ThrowError(CZipException::kLimitExceeded, false);
    // The CRC is taken over the uncompressed input before it is compressed.
    m_header->m_crc = static_cast<std::uint32_t>(crc32(m_header->m_crc, static_cast<const Bytef*>(bytes), count));
    const std::uint32_t capacity = m_buffer.GetSize();
    if (m_method == 8) {
        m_stream.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(bytes));
        m_stream.avail_in = count;
        // Output goes into the free part of the buffer, which is flushed when full. The bytes
        // produced are measured from the change in total_out.
        while (m_stream.avail_in > 0) {
            if (m_bufferedOrCompressedLeft == capacity)
                FlushBuffer();
            m_stream.next_out = m_buffer.GetBuffer() + m_bufferedOrCompressedLeft;
            m_stream.avail_out = capacity - m_bufferedOrCompressedLeft;
            const uLong before = m_stream.total_out;
            const int result = deflate(&m_stream, Z_NO_FLUSH);
            if (!IsLibraryResultOk(result))
                ThrowError(result);
            const std::uint32_t produced = static_cast<std::uint32_t>(m_stream.total_out - before);
            m_bufferedOrCompressedLeft += produced;
            m_produced += produced;
        }
    } else {
        const auto* in = static_cast<const std::uint8_t*>(bytes);
        std::uint32_t left = count;
        while (left > 0) {
            if (m_bufferedOrCompressedLeft == capacity)
                FlushBuffer();
            // Stored data are copied in pieces that fill the buffer. With 100000 of 131072 bytes
            // used, 50000 input bytes go in as 31072, then a flush, then 18928.
            const std::uint32_t piece = std::min(left, capacity - m_bufferedOrCompressedLeft);
            std::memcpy(m_buffer.GetBuffer() + m_bufferedOrCompressedLeft, in, piece);
            m_bufferedOrCompressedLeft += piece;
            m_produced += piece;
            in += piece;
            left -= piece;
        }
    }
    m_consumed += count;
    // m_header->m_compressedSize already holds any encryption header bytes, so these count toward
    // the 32-bit limit too.
    if (m_produced + m_header->m_compressedSize > 0xFFFFFFFFull)
        ThrowError(CZipException::kLimitExceeded, false);
}

void CDeflateCompressor::EndCompression(bool afterException)
{
    if (!afterException) {
        if (m_method == 8) {
            const std::uint32_t capacity = m_buffer.GetSize();
            int result;
            // Z_FINISH is repeated, flushing whenever the buffer is full, for as long as
            // IsLibraryResultOk accepts the result. The stream is complete only on Z_STREAM_END;
            // any other final result throws.
            do {
                if (m_bufferedOrCompressedLeft == capacity)
                    FlushBuffer();
                m_stream.next_in = nullptr;
                m_stream.avail_in = 0;
                m_stream.next_out = m_buffer.GetBuffer() + m_bufferedOrCompressedLeft;
                m_stream.avail_out = capacity - m_bufferedOrCompressedLeft;
                const uLong before = m_stream.total_out;
                result = deflate(&m_stream, Z_FINISH);
                const std::uint32_t produced = static_cast<std::uint32_t>(m_stream.total_out - before);
                m_bufferedOrCompressedLeft += produced;
                m_produced += produced;
            } while (IsLibraryResultOk(result));
            if (result != Z_STREAM_END)
                ThrowError(result);
        }
        // The last buffered bytes are written before deflateEnd releases the stream.
        FlushBuffer();
        if (m_method == 8) {
            m_streamActive = false;
            const int result = deflateEnd(&m_stream);
            if (!IsLibraryResultOk(result))
                ThrowError(result);
        }
        if (m_produced + m_header->m_compressedSize > 0xFFFFFFFFull)
            ThrowError(CZipException::kLimitExceeded, false);
        // Added to the size the header already holds: 12 encryption header bytes plus 1000
        // produced give 1012.
        m_header->m_compressedSize += static_cast<std::uint32_t>(m_produced);
        m_header->m_uncompressedSize = static_cast<std::uint32_t>(m_consumed);
    }
    // After an exception nothing is written or measured; the stream is only marked inactive and
    // its memory freed.
    m_streamActive = false;
    FreeAll();
    m_buffer.Release();
    m_bufferedOrCompressedLeft = 0;
}

void CDeflateCompressor::StartDecompression(CZipFileHeader* header, CZipCryptograph* cryptograph)
{
    CBaseLibCompressor::StartDecompression(header, cryptograph);
    m_method = header->m_method;
    ResetStream();
    if (m_method == 8) {
        // Raw inflate to match the raw deflate written by StartCompression.
        const int result = inflateInit2(&m_stream, -MAX_WBITS);
        if (!IsLibraryResultOk(result))
            ThrowError(result);
        m_streamActive = true;
    }
}

void CDeflateCompressor::FillInput()
{
    // Refills only once zlib has consumed all its input and compressed bytes remain. At most one
    // buffer is read at a time, decrypted, and taken off the remaining count.
    if (m_stream.avail_in > 0 || m_bufferedOrCompressedLeft == 0)
        return;
    const std::uint32_t piece = std::min(m_bufferedOrCompressedLeft, m_buffer.GetSize());
    m_storage->Read(m_buffer.GetBuffer(), piece, false);
    if (m_cryptograph)
        m_cryptograph->DecryptBytes(m_buffer.GetBuffer(), piece);
    m_bufferedOrCompressedLeft -= piece;
    m_stream.next_in = m_buffer.GetBuffer();
    m_stream.avail_in = piece;
}

// All declared bytes were delivered: the stream must end here. Data that
// inflate beyond the declared size are refused.
void CDeflateCompressor::CheckStreamEnd()
{
    // One byte of output room: if inflate fills it, the data hold more than the declared size. A
    // Z_BUF_ERROR, or no progress with no input left, ends the loop without an error.
    while (!m_finished) {
        FillInput();
        std::uint8_t extra;
        m_stream.next_out = &extra;
        m_stream.avail_out = 1;
        const uLong inBefore = m_stream.total_in;
        const int result = inflate(&m_stream, Z_SYNC_FLUSH);
        if (m_stream.avail_out == 0)
            ThrowError(CZipException::kLimitExceeded, false);
        if (result == Z_STREAM_END) {
            m_finished = true;
            break;
        }
        const bool noInput = m_stream.avail_in == 0 && m_bufferedOrCompressedLeft == 0;
        if (result == Z_BUF_ERROR || (m_stream.total_in == inBefore && noInput))
            break; // no more input: the CRC check decides
        if (!IsLibraryResultOk(result))
            ThrowError(result);
    }
}

std::uint32_t CDeflateCompressor::PullData(void* buffer, std::uint32_t count)
{
    // Returns 0 once the stream has ended or for an empty request; delivery is capped at the
    // declared uncompressed size.
    if (m_finished || count == 0)
        return 0;
    const std::uint32_t room = std::min(count, m_uncompressedLeft);
    if (room == 0) {
        if (m_method == 8)
            CheckStreamEnd();
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t delivered = 0;
    while (delivered < room) {
        // Deflated data, and stored data that need decryption, go through m_buffer; FillInput
        // decrypts them.
        if (m_method != 8 && !m_cryptograph && m_stream.avail_in == 0) {
            // Stored data that need no decryption go straight from the
            // archive into the caller's buffer.
            if (m_bufferedOrCompressedLeft == 0)
                break;
            const std::uint32_t piece = std::min(m_bufferedOrCompressedLeft, room - delivered);
            m_storage->Read(out + delivered, piece, false);
            m_bufferedOrCompressedLeft -= piece;
            delivered += piece;
            continue;
        }
        FillInput();
        if (m_method == 8) {
            m_stream.next_out = out + delivered;
            m_stream.avail_out = room - delivered;
            const uLong before = m_stream.total_out;
            const int result = inflate(&m_stream, Z_SYNC_FLUSH);
            const std::uint32_t produced = static_cast<std::uint32_t>(m_stream.total_out - before);
            delivered += produced;
            if (result == Z_STREAM_END) {
                m_finished = true;
                break;
            }
            if (result == Z_BUF_ERROR && produced == 0)
                break; // input exhausted before the stream ended
            if (!IsLibraryResultOk(result))
                ThrowError(result);
        } else {
            if (m_stream.avail_in == 0)
                break;
            const std::uint32_t piece = std::min(m_stream.avail_in, room - delivered);
            std::memcpy(out + delivered, m_stream.next_in, piece);
            m_stream.next_in += piece;
            m_stream.avail_in -= piece;
            delivered += piece;
        }
    }
    // Nothing could be delivered although the declared size was not reached, so the input ran out.
    if (delivered == 0)
        ThrowError(CZipException::kDamaged, false);
    m_crc = static_cast<std::uint32_t>(crc32(m_crc, out, delivered));
    m_uncompressedLeft -= delivered;
    if (m_finished && m_uncompressedLeft > 0)
        ThrowError(CZipException::kDamaged, false); // the stream ended before the declared size
    // Checking for surplus data after the last byte depends on the m_checkLastBlock option.
    if (m_uncompressedLeft == 0 && m_method == 8 && !m_finished && m_options.m_checkLastBlock)
        CheckStreamEnd();
    return delivered;
}

void CDeflateCompressor::EndDecompression(bool afterException)
{
    // inflateEnd is skipped after an exception; FreeAll releases any tracked zlib memory either
    // way.
    if (!afterException && m_streamActive)
        inflateEnd(&m_stream);
    m_streamActive = false;
    FreeAll();
    m_buffer.Release();
}

} // namespace ZipArchiveLib
