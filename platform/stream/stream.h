// A byte stream with the shape of the classic COM stream: Read, Write, Seek,
// Stat, SetSize and Commit, each answering a result code (0 success, 1 a
// partial success such as a short read, negative a failure).
//
// The program hands a layout document to the rendering library as such a
// stream; the library borrows it for the length of one call and keeps no
// reference afterwards, so the interface carries no reference count: whoever
// creates a stream owns it.
#pragma once

#include <cstdint>

namespace pstream {

using Result = int32_t;

inline constexpr Result kOk = 0;
inline constexpr Result kFalse = 1; // success, but less than asked
inline constexpr Result kErrorFail = -1; // unspecified failure
inline constexpr Result kErrorInvalidArg = -2; // null buffer or bad origin
inline constexpr Result kErrorOutOfMemory = -3; // growth refused
inline constexpr Result kErrorSeek = -4; // position before the start
inline constexpr Result kErrorAccessDenied = -5; // stream not writable

inline bool Succeeded(Result r)
{
    return r >= 0;
}
inline bool Failed(Result r)
{
    return r < 0;
}

enum class SeekOrigin : int32_t { Set = 0, Current = 1, End = 2 };

struct StreamStat {
    uint64_t size = 0; // bytes in the stream
};

class IStream {
public:
    virtual ~IStream() = default;

    // Reads up to `count` bytes. kOk when all were read, kFalse when fewer
    // (the end was reached); *read (when given) receives the number read.
    virtual Result Read(void* buffer, uint32_t count, uint32_t* read) = 0;
    // Writes `count` bytes at the position, growing the stream as needed.
    virtual Result Write(const void* data, uint32_t count, uint32_t* written) = 0;
    // Moves the position; *newPosition (when given) receives it. A position
    // before the start fails and leaves the position unchanged; a position
    // past the end is allowed (a later write fills the gap with zeros).
    virtual Result Seek(int64_t offset, SeekOrigin origin, uint64_t* newPosition) = 0;
    virtual Result Stat(StreamStat* stat) = 0;
    // Cuts or extends (with zeros) the stream to `size` bytes.
    virtual Result SetSize(uint64_t size) = 0;
    // Makes written data durable; nothing to do for memory.
    virtual Result Commit() = 0;
};

} // namespace pstream
