/* The byte stream as it crosses a C interface: an opaque IStream.
 *
 * The rendering library's C exports take the program's stream as an
 * IStream*; both sides are built from the same stream library, so the
 * pointer is the pstream::IStream object itself. This header is valid C.
 * quarvel/oxa.h repeats the typedef word for word (it stands alone), so
 * the two must stay the same. */
#ifndef PSTREAM_C_STREAM_H
#define PSTREAM_C_STREAM_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pstream_istream_tag IStream;

#ifdef __cplusplus
}

namespace pstream {
class IStream;
inline ::IStream* ToCStream(IStream* stream)
{
    return reinterpret_cast<::IStream*>(stream);
}
inline IStream* FromCStream(::IStream* stream)
{
    return reinterpret_cast<IStream*>(stream);
}
} // namespace pstream
#endif

#endif
