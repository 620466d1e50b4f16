/* Quarvel's public interface: the OXA_ functions, plain C.
 *
 * A caller creates a layout document and gets back a handle, loads the
 * document from a byte stream or a file, asks for pages, dimensions and
 * scale, draws or prints the current page into a device context, saves the
 * document, and releases it. Every function but OXA_Create takes the handle
 * first and answers 0 at once for a null handle; results are 1 for success
 * and 0 for failure, and out values are written only on success. No function
 * lets an exception or a C++ type cross this boundary.
 *
 * The library owns everything reachable from a handle until OXA_Release. A
 * handle belongs to one thread at a time. Streams and device contexts are
 * borrowed for the length of one call; nothing keeps them afterwards.
 *
 * This header is valid C (checked by a C test that includes it). The program
 * and the tools reach Quarvel through it alone. */
#ifndef QUARVEL_OXA_H
#define QUARVEL_OXA_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUARVEL_IMPLEMENTATION)
#define OXA_EXPORT __attribute__((visibility("default")))
#else
#define OXA_EXPORT
#endif

#ifdef __cplusplus
typedef char16_t oxa_char16;
#else
#include <uchar.h>
typedef char16_t oxa_char16;
#endif

/* A layout document. */
typedef struct oxa_document_tag* OXA_DOCUMENT;
/* A byte stream of the caller's (a pstream::IStream in C++; see
 * OxaStreamFromIStream below). */
typedef struct oxa_stream_tag* OXA_STREAM;
/* A device context of the caller's (platform/gdi's DeviceContext). */
typedef struct pgdi_device_context_tag* HDC;

/* A new, empty document with scale 1.0 and current page 0; null when it
 * cannot be made. */
OXA_EXPORT OXA_DOCUMENT OXA_Create(void);
/* Destroys the document and everything it owns. */
OXA_EXPORT int OXA_Release(OXA_DOCUMENT doc);

/* Clears the document and loads it from the stream (a layout document in
 * either format, or an image). 1 when the load ran, whatever it found: ask
 * OXA_IsLoaded for the outcome. 0 for an empty stream or a failure inside. */
OXA_EXPORT int OXA_LoadFromStream(OXA_DOCUMENT doc, OXA_STREAM stream);
/* Writes the document to the stream. */
OXA_EXPORT int OXA_SaveToStream(OXA_DOCUMENT doc, OXA_STREAM stream);
/* Loads the document from a file (UTF-16 path, zero-terminated); the file's
 * folder becomes the base for the files it links. */
OXA_EXPORT int OXA_LoadFromFile(OXA_DOCUMENT doc, const oxa_char16* path);
/* Saves the document to a file (UTF-16 path, zero-terminated). */
OXA_EXPORT int OXA_SaveToFile(OXA_DOCUMENT doc, const oxa_char16* path);
/* Empties the document; the handle stays usable. */
OXA_EXPORT int OXA_Unload(OXA_DOCUMENT doc);
/* 1 when the document holds loaded content. */
OXA_EXPORT int OXA_IsLoaded(OXA_DOCUMENT doc);

OXA_EXPORT int OXA_GetPageCount(OXA_DOCUMENT doc, int* count);
/* 0 when page is not below the page count; a negative page is stored
 * (-1 draws every page). */
OXA_EXPORT int OXA_SetCurrentPage(OXA_DOCUMENT doc, int page);
OXA_EXPORT int OXA_GetCurrentPage(OXA_DOCUMENT doc, int* page);
/* The current page's width and height in points. */
OXA_EXPORT int OXA_SetDimensions(OXA_DOCUMENT doc, double width, double height);
OXA_EXPORT int OXA_GetDimensions(OXA_DOCUMENT doc, double* width, double* height);
/* 0 for a scale of zero or below, which leaves the scale as it was. */
OXA_EXPORT int OXA_SetScale(OXA_DOCUMENT doc, double scale);
OXA_EXPORT int OXA_GetScale(OXA_DOCUMENT doc, double* scale);

/* Draws the current page with its top left corner at device pixel (x, y),
 * at the device's resolution times the scale. */
OXA_EXPORT int OXA_Draw(OXA_DOCUMENT doc, HDC dc, int x, int y);
/* As OXA_Draw, with the caller's factors from points to device pixels. */
OXA_EXPORT int OXA_Print(OXA_DOCUMENT doc, HDC dc, int x, int y, double xFactor,
                         double yFactor);

#ifdef __cplusplus
} /* extern "C" */

namespace pstream {
class IStream;
}
/* The C handle of a caller's stream. */
inline OXA_STREAM OxaStreamFromIStream(pstream::IStream* stream)
{
    return reinterpret_cast<OXA_STREAM>(stream);
}
#endif

#endif
