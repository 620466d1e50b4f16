/* Quarvel's public interface: the OXA_ functions, plain C.
 *
 * A caller creates a layout document and gets back a handle, loads the
 * document from a byte stream or a file, asks for pages, dimensions and
 * scale, draws or prints the current page into a device context, saves the
 * document, and releases it. Every function but OXA_Create and OXA_SetWorkClock takes the handle
 * first; results are 1 for success and 0 for failure (OXA_Draw and
 * OXA_Print also 2, OXA_Draw also 3), and out values are written only on success. A null
 * handle, a released one and one that OXA_Create did not make all answer
 * 0 and are never used. No function lets an exception or a C++ type
 * cross this boundary: a failure inside answers 0 (OXA_Create: null) and
 * is written to the library's log.
 *
 * The library owns everything reachable from a handle until OXA_Release. A
 * handle belongs to one thread at a time. Streams and device contexts are
 * borrowed for the length of one call; nothing keeps them afterwards.
 *
 * Paths are zero-terminated UTF-16 (char16_t, from <uchar.h> in C). The
 * files a document links (images, overlays) are found in the folder of the
 * file it was loaded from; for a document loaded from a stream, in the
 * application's link base folder (the installation folder unless the host
 * set another).
 *
 * This header is valid C and stands alone: it needs nothing but itself and
 * the C library (a C test compiles it with no other include folder, and it
 * is the only header installed with the library). The program and the
 * tools reach Quarvel through it alone. */
#ifndef QUARVEL_OXA_H
#define QUARVEL_OXA_H

#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The two borrowed objects, opaque here: the caller's device context and
 * the caller's byte stream. Both are the caller's own objects seen through
 * a C type (the device-context and stream libraries that make them turn
 * their objects into these types and back; their headers repeat these
 * declarations word for word). */
typedef struct pgdi_device_context_tag* HDC;
typedef struct pstream_istream_tag IStream;

#if defined(QUARVEL_IMPLEMENTATION)
#define OXA_EXPORT __attribute__((visibility("default")))
#else
#define OXA_EXPORT
#endif

/* A layout document. */
typedef struct oxa_document_tag* OXA_DOCUMENT;

/* A new, empty document with scale 1.0 and current page 0; null when it
 * cannot be made. */
OXA_EXPORT OXA_DOCUMENT OXA_Create(void);
/* Destroys the document and everything it owns; the handle is dead after. */
OXA_EXPORT int OXA_Release(OXA_DOCUMENT doc);

/* Clears the document and loads it from the stream (a layout document in
 * either format, or an image). 1 when the load ran, whatever it found: ask
 * OXA_IsLoaded for the outcome. 0 for a null or empty stream or a failure
 * inside. */
OXA_EXPORT int OXA_LoadFromStream(OXA_DOCUMENT doc, IStream* stream);
/* Writes the document to the stream as layout XML. */
OXA_EXPORT int OXA_SaveToStream(OXA_DOCUMENT doc, IStream* stream);
/* Clears the document and loads it from a file; 1 once the file was read,
 * whatever it held. */
OXA_EXPORT int OXA_LoadFromFile(OXA_DOCUMENT doc, const char16_t* path);
/* Saves the document to a file as layout XML; a failed save leaves the
 * file that was there whole. */
OXA_EXPORT int OXA_SaveToFile(OXA_DOCUMENT doc, const char16_t* path);
/* Empties the document; the handle stays usable and OXA_IsLoaded answers 0. */
OXA_EXPORT int OXA_Unload(OXA_DOCUMENT doc);
/* 1 when the document holds loaded content. */
OXA_EXPORT int OXA_IsLoaded(OXA_DOCUMENT doc);

/* The number of pages (with the fragments that stand among them), the
 * indices that OXA_SetCurrentPage takes. */
OXA_EXPORT int OXA_GetPageCount(OXA_DOCUMENT doc, int* count);
/* 0 when page is not below the page count; a negative page is stored
 * (-1 draws every page). */
OXA_EXPORT int OXA_SetCurrentPage(OXA_DOCUMENT doc, int page);
OXA_EXPORT int OXA_GetCurrentPage(OXA_DOCUMENT doc, int* page);
/* The current page's width and height in points (finite, not negative). */
OXA_EXPORT int OXA_SetDimensions(OXA_DOCUMENT doc, double width, double height);
OXA_EXPORT int OXA_GetDimensions(OXA_DOCUMENT doc, double* width, double* height);
/* 0 for a scale that is not finite and positive, which leaves the scale as
 * it was. */
OXA_EXPORT int OXA_SetScale(OXA_DOCUMENT doc, double scale);
OXA_EXPORT int OXA_GetScale(OXA_DOCUMENT doc, double* scale);

/* Draws the current page with its top left corner at device pixel (x, y),
 * at the device's resolution / 72 times the scale device pixels a point.
 * 2 instead of 1 when the document's budget has left something out since
 * it was loaded: what fitted was drawn.
 *
 * OXA_Draw is the window's draw and never waits for the converter program
 * (pictures in formats the library does not read itself, such as EPS): it
 * starts the conversion in the background, draws the picture's
 * placeholder and answers 3; a draw after the conversion has ended shows
 * the picture. The caller draws again a little later while it gets 3.
 *
 * OXA_Print waits for each conversion as long as it takes, within the
 * CPU time of output, and tells the caller's clock while it waits
 * (OXA_SetWorkClock).
 *
 * Loading and drawing a document spend from a budget of its own, each step
 * charged what it costs: layout elements (made when read, and drawn after
 * repetition, a cell by the device area it covers), the points of its
 * paths and polygons, the bars of its barcodes, the characters of its
 * texts (held, and laid out on every draw), the pixels of the pictures
 * decoded for it, and the CPU time of each picture conversion with the
 * programs it runs (a window's, and the far longer one of output). What
 * does not fit is not made or not drawn (a picture shows its placeholder);
 * a conversion stopped at its time is not run again for the document. The
 * limits are the values "maxLayoutElements", "maxPathPoints",
 * "maxTextCharacters", "maxDocumentPixels", "maxConversionMs" and
 * "maxOutputConversionMs" of the library's settings (the common
 * installation key, with their environment overrides), read when
 * OXA_Create makes the document. The elements and characters held count
 * also against one account of the process (twice a document's), given
 * back when a document is loaded again, unloaded or released.
 *
 * Every budget step is also a step of the caller's clock when one was
 * handed over (OXA_SetWorkClock): a draw or load that passes the caller's
 * limit ends there, leaving what was drawn, and OXA_Draw answers 2. */
OXA_EXPORT int OXA_Draw(OXA_DOCUMENT doc, HDC dc, int x, int y);
/* As OXA_Draw, with the caller's factors from points to device pixels
 * (finite, positive). */
OXA_EXPORT int OXA_Print(OXA_DOCUMENT doc, HDC dc, int x, int y, double xFactor, double yFactor);

/* How many background conversions (OXA_Draw's pictures) have ended in the
 * process so far, counted from 0 at the library's start and wrapping to 0
 * past the largest int. A caller that got 3 from OXA_Draw draws again once
 * this has changed; until then the draw would show the same placeholders. */
OXA_EXPORT int OXA_ConversionsEnded(void);
/* 1 while a background conversion runs (its end moves
 * OXA_ConversionsEnded), else 0. One runs at a time in the process: a draw
 * that answered 3 while none runs may find the next one free to start. */
OXA_EXPORT int OXA_ConversionRunning(void);

/* The clock of the caller's pieces of work (opening a document, drawing a
 * window), so that one clock times all of a piece of work, the library's
 * part included. The library calls `step` on the thread that loads or
 * draws, at every budget step, with the step's weight (about a microsecond
 * of work each); `step` answers 0 once the caller's current piece of work
 * has passed its limit, and the load or draw then ends as a budget does
 * (what was made or drawn stays; OXA_Draw answers 2). It answers 1 while
 * the work is within its limit, or when no work is timed. A weight of 0
 * says the work waits on a program, no CPU spent (OXA_Print waiting for a
 * conversion calls it about every 50 ms of the wait): the caller may see
 * to the thread's other duties before it answers, and its 0 stops the
 * program at once and ends the draw. One clock for the process, set before
 * documents are drawn; null hands the clock back (nothing is timed).
 * Answers 1. */
typedef int (*OXA_WORK_STEP)(unsigned int weight);
OXA_EXPORT int OXA_SetWorkClock(OXA_WORK_STEP step);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
