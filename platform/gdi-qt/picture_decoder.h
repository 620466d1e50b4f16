// The one decoder of the pictures a package holds (image fields, buttons,
// help texts, the converter program's input), with the same caps whatever
// asks for it:
//
//   size      the picture's size and the memory the decoder needs beside
//             the decoded copy (the coefficients a progressive JPEG keeps
//             while its scans come in) are read from the header and
//             checked before anything is allocated; libjpeg's own memory
//             is capped as well
//   scans     a progressive JPEG of more than kMaxScans scans is refused
//   time      every row of blocks a JPEG's decoder goes through is a step
//             of the thread's piece of work (pclock::WorkStep): a decode
//             stops mid-way once the work has passed its limit. Other
//             formats are stepped by their pixels before they are decoded
//   place     a picture is decoded at the size it is drawn at: a JPEG is
//             reduced by 1/2, 1/4 or 1/8 while it is decoded, at a fraction
//             of the cost of the whole picture, then scaled to the size
//             asked, in bands of rows, each a step of the work
//   cancel    a decode whose cancel flag is set stops at its next step: a
//             row of a JPEG's blocks, a PNG's rows, a read of the bytes of
//             a GIF, BMP or TIFF, a band of the reduction; what it decoded
//             so far is dropped
//   kinds     only the kinds of picture a package may hold are read, told by
//             their first bytes (PictureKindOf): JPEG, TIFF, PNG, BMP, GIF
//             and DCX. Bytes of any other kind (an SVG, compressed or not,
//             an icon, a WebP) reach no decoder at all, so that no decoder
//             that can follow a reference out of the bytes (a file named by
//             an SVG's image) or inflate what no bound counts is ever run
//
// JPEG and PNG go through libjpeg-turbo and libpng directly; GIF, BMP and
// TIFF through Qt's reader of that one format (never one chosen by the
// bytes), with an allocation limit, their bytes read in steps of the work
// (a decode stops mid-way once the work has passed its limit), their size
// read by this decoder itself (every frame of a GIF, a BMP stored top-down).
// No decoder here reads DCX.
#pragma once

#include "platform/gdi/picture_kind.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <span>

namespace pgdi {

// What a picture's header tells, without decoding its pixels.
enum class PictureFailure {
    None,
    NotAPicture, // no reader takes the bytes, or they are damaged
    TooLarge, // past the memory caps, or a side past PictureCaps::kMaxSide
    TooManyScans,
    PastTime, // the piece of work passed its limit while it decoded
    Cancelled,
};

struct PictureHeader {
    // The size the decode makes: for a GIF the largest of its logical
    // screen and each frame's own sides, for a BMP its rows however they
    // are stored.
    QSize size;
    bool jpeg = false;
    bool progressive = false;
    // The scans of a JPEG (counted from its markers).
    int scans = 0;
    // The memory the decoder keeps beside the decoded copy while it works.
    std::int64_t workingBytes = 0;
    // What decoding the whole picture costs, in pixels passed: a
    // progressive JPEG passes them once for each scan.
    std::int64_t workPixels = 0;
    // Why no size is told: TooLarge for a picture of a side longer than
    // PictureCaps::kMaxSide (its size is then what it states), else
    // NotAPicture.
    PictureFailure failure = PictureFailure::None;
};

// False when the bytes are of no kind read here (PictureKindOf) or tell no
// size, or a side is longer than PictureCaps::kMaxSide.
bool ReadPictureHeader(std::span<const std::uint8_t> bytes, PictureHeader& header);

// The size a picture's first bytes state, read without a decoder: a PNG's
// from its IHDR (its first chunk, whatever follows it), a JPEG's from its
// frame header (SOF), the segments before it passed over by their lengths,
// unread; a BMP's from its info header. `Stated` with the size; `NeedMore` while the bytes end before it
// (`before`: the bytes up to the frame header not reached yet, all of them
// segments that are no part of the picture's pixels); `NotStated` for bytes
// of another kind, or a PNG or JPEG that is damaged where its size stands.
struct StatedPictureSize {
    enum Answer { Stated, NeedMore, NotStated };
    Answer answer = NotStated;
    QSize size;
    std::int64_t before = 0;
};
StatedPictureSize ReadStatedPictureSize(std::span<const std::uint8_t> bytes);

struct PictureCaps {
    // The most scans of a progressive JPEG (as the layout's own reader).
    static constexpr int kMaxScans = 500;
    // The longest side of a picture, in pixels.
    static constexpr int kMaxSide = 65535;

    // The most bytes the decoded copy may take, and the decoder's own
    // working memory.
    std::int64_t maxBytes = std::int64_t(256) << 20;
    int maxScans = kMaxScans;
    // When set (by another thread), the decode stops at its next step.
    const std::atomic<bool>* cancel = nullptr;
};

struct DecodedPicture {
    QImage image; // null when it failed; its dots per metre as stored
    PictureFailure failure = PictureFailure::None;
};

// Decodes the first picture of the bytes within the caps. `size`, when
// valid, is the size of the copy wanted (a larger picture is reduced to it,
// its proportions not kept; a smaller one is not enlarged).
DecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, QSize size, const PictureCaps& caps);

// A decoded picture reduced to `size` (neither side larger than the
// picture's; another size answers the picture as it is) in bands of its
// rows, each band a step of the work: a reduction that is cancelled, or
// passes the work's limit, stops at its next band and answers no picture.
// The bands meet where the whole picture's smooth reduction puts the same
// rows.
DecodedPicture ReducePicture(const QImage& image, QSize size, const PictureCaps& caps);

// Whether a failure means the picture costs more than the caps allow
// (rather than that it is no picture).
inline bool PastCaps(PictureFailure failure)
{
    return failure == PictureFailure::TooLarge || failure == PictureFailure::TooManyScans
        || failure == PictureFailure::PastTime;
}

} // namespace pgdi
