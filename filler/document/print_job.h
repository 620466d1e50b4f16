// Print jobs: an unattended print run of an open form package, read from a
// print-job description (".pjd").
//
// The description is a text of "key = value" lines with page blocks. Page
// blocks ("PageBegin" ... "PageEnd") are taken out first, each one giving
// the settings of one form page; the lines left over are the job's own.
// Keys are compared without regard to case, a value loses the white space
// and the double quotes at both its ends, unknown keys and lines without
// "=" are ignored, and a later line overrides an earlier one. A flag is set
// by "true" (in any case) and cleared by anything else; numbers are read by
// their leading digits (0 without digits), the scale with its fraction.
//
// A job comes inside a package, so every number is held to a sane range
// (copies, delay, margins, scale) and the text and the number of page
// blocks are bounded; a value outside its range is clamped and logged.
#pragma once

#include "filler/model/ordered_map.h"

#include <QString>

#include <memory>

class CPXTDocument;

// The settings of one form page of a job.
class CPrintPage {
public:
    // Bounds of what a job may ask for.
    static constexpr int kMaxCopies = 999;
    static constexpr int kMaxDelay = 60000; // milliseconds
    static constexpr int kMaxMargin = 1000; // tenths of a millimetre
    static constexpr int kMaxPageNumber = 100000;
    static constexpr double kMinScale = -75.0; // percent: printed factor 0.25
    static constexpr double kMaxScale = 400.0; // percent: printed factor 5.0

    CPrintPage() = default;
    // Defaults, then the block's lines.
    explicit CPrintPage(const QString& block);

    int m_pageNumber = 1;
    int m_delay = 0;
    QString m_printer;
    QString m_tray;
    int m_confirmation = 0;
    int m_copies = 1;
    int m_marginLeft = 0;
    int m_marginTop = 0;
    double m_scale = 0.0;
    int m_overlay = 1;
    int m_fitToPage = 0;
    QString m_duplexMode = QStringLiteral("simplex");
    int m_print = 1;

    // Whether the page and the next one share a sheet ("vertical" or
    // "horizontal", in any case).
    bool IsDuplex() const;
};

class CPrintJob {
public:
    // The longest description and the most page blocks a job is read from.
    static constexpr qsizetype kMaxTextLength = 1 << 20;
    // The largest description file read (UTF-16 takes two bytes a
    // character, with room for a byte-order mark and line ends).
    static constexpr qint64 kMaxFileBytes = 4 * qint64(kMaxTextLength);
    static constexpr int kMaxPageBlocks = 1000;

    CPrintJob(const QString& description, CPXTDocument* document);
    ~CPrintJob();
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    // The entry of the current page number, or null.
    CPrintPage* GetCurrentPage() const;
    // The entry of a page number, or null.
    CPrintPage* GetPage(int pageNumber) const;
    // Stores an entry under its page number; false (and the entry is
    // dropped) when the number already has one.
    bool AddPage(std::unique_ptr<CPrintPage> page);
    const COrderedMap<CPrintPage>& GetPages() const { return m_pages; }

    int m_closeApp = 0;
    int m_closeForm = 1;
    int m_openMinimized = 1;
    int m_showPrintDialog = 0;
    int m_waitForAction = 0;
    int m_printTime = 0;
    int m_timeSpan = 0;
    int m_currentPage = 1;
    CPXTDocument* m_document = nullptr;
    // Whether the user was told that a page's printer could not be chosen
    // (once per job).
    bool m_printerMessageShown = false;

private:
    COrderedMap<CPrintPage> m_pages;
};

// The result of checking a scale typed in the job settings dialog.
enum class ScaleCheck {
    Valid,
    OutOfRange, // a number, but not between -75 and 400
    BadCharacters, // not written as a plain number
    BadCharactersAndAbove // not written as a plain number, and above 400
};
// Checks the text of the scale field: trailing blanks, trailing zeros of a
// fraction and a trailing "." are dropped, and leading blanks and "+"; an
// empty text is "0". What is left must be the number exactly as it prints
// ("007" and "1e2" are not) and lie between -75 and 400. `value` receives
// the number read.
ScaleCheck CheckScaleText(const QString& text, double* value = nullptr);

// The text of a print-job description file: UTF-16 with its byte-order mark,
// else UTF-8 (a byte-order mark dropped), else code page 1252.
QString DecodePrintJobText(const QByteArray& bytes);
