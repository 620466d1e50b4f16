/*
 * Reads a print-job description into a CPrintJob and its CPrintPage entries, checks scale text
 * typed in the settings dialog, and decodes description files. The CPrintJob constructor first
 * cuts the page blocks out of the text. It builds one CPrintPage from each block and files it
 * under its page number, then reads the leftover lines as the job's own settings. Both passes go
 * through ReadLines, which hands each trimmed key and unquoted value to a lambda that matches keys
 * without regard to case. Numeric page settings pass through Bounded, which clamps and logs under
 * lcPrintJob; CheckScaleText and DecodePrintJobText keep no state.
 */
#include "filler/document/print_job.h"

#include "platform/text/codepage.h"
#include "platform/text/number.h"

#include <QLoggingCategory>
#include <QStringDecoder>

#include <algorithm>

// Enabled from warning level by default, so each clamped value, overlong text, extra block or
// duplicate page is logged without any logging rule being set.
Q_LOGGING_CATEGORY(lcPrintJob, "tessilo.printjob", QtWarningMsg)

namespace {

// Trims white space, then strips every double quote at each end: "  \"Office Laser\"\r" gives
// Office Laser. No trim follows the stripping, so blanks inside the quotes are kept, and a value
// made only of quotes becomes empty.
QString Trimmed(const QString& value)
{
    QString text = value.trimmed();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u'"') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u'"') {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Calls `take` (key, value) for every line of text that holds "=".
template <typename Take> void ReadLines(const QString& text, Take take)
{
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0) {
            end = size;
        }
        const QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end + 1;
        // White space after each line end is skipped, so blank lines and indentation vanish before
        // the next line starts; the "\r" of a CRLF end stays on its line and goes with the
        // trimming of the key or value.
        while (pos < size && text[pos].isSpace()) {
            ++pos;
        }
        // Only the first "=" splits, so a value may itself hold "="; a line with none, or with an
        // empty key such as "=true", gives nothing.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed().toString();
        if (key.isEmpty()) {
            continue;
        }
        take(key, Trimmed(line.mid(equals + 1).toString()));
    }
}

bool Is(const QString& key, const char16_t* name)
{
    return key.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

int Flag(const QString& value)
{
    // Only "true", in any case, gives 1: "yes" and "1" give 0.
    return value.compare(u"true", Qt::CaseInsensitive) == 0 ? 1 : 0;
}

int Number(const QString& value)
{
    // Leading digits are read, as the job-line tests expect: "1234abc" gives 1234, "x" gives 0,
    // and twenty nines give 2147483647.
    return ptext::Atoi(value.toStdU16String());
}

// The value clamped to [low, high]; a value outside is logged.
template <typename T> T Bounded(const QString& key, T value, T low, T high)
{
    // NaN compares false with both bounds and would pass unclamped, which is why the Scale case
    // replaces it first; an infinity is clamped to the nearer bound.
    if (value < low || value > high) {
        const T clamped = std::clamp(value, low, high);
        qCWarning(lcPrintJob) << "print job:" << key << "out of range, taken as" << clamped;
        return clamped;
    }
    return value;
}

} // namespace

CPrintPage::CPrintPage(const QString& block)
{
    // The block's own "PageBegin" and "PageEnd" lines hold no "=" and are skipped; keys not
    // handled here are ignored and their defaults stay.
    ReadLines(block, [this](const QString& key, const QString& value) {
        if (Is(key, u"PageNumber")) {
            m_pageNumber = Bounded(key, Number(value), 1, kMaxPageNumber);
        } else if (Is(key, u"Delay")) {
            m_delay = Bounded(key, Number(value), 0, kMaxDelay);
        } else if (Is(key, u"Copies")) {
            m_copies = Bounded(key, Number(value), 1, kMaxCopies);
        } else if (Is(key, u"MarginLeft")) {
            m_marginLeft = Bounded(key, Number(value), 0, kMaxMargin);
        } else if (Is(key, u"MarginTop")) {
            m_marginTop = Bounded(key, Number(value), 0, kMaxMargin);
        } else if (Is(key, u"Scale")) {
            // Read with its fraction, as the settings dialog reads it.
            double scale = ptext::Atof(value.toStdU16String());
            // NaN is the only value unequal to itself. It is taken as 0, which lies inside [-75,
            // 400], because Bounded's comparisons would all fail for it.
            if (!(scale == scale)) { // NaN
                scale = 0.0;
            }
            m_scale = Bounded(key, scale, kMinScale, kMaxScale);
        } else if (Is(key, u"PrintConfirmation")) {
            m_confirmation = Flag(value);
        } else if (Is(key, u"PrintOverlay")) {
            m_overlay = Flag(value);
        } else if (Is(key, u"FitToPage")) {
            m_fitToPage = Flag(value);
        } else if (Is(key, u"Printer")) {
            m_printer = value;
        } else if (Is(key, u"Tray")) {
            m_tray = value;
        } else if (Is(key, u"DuplexMode")) {
            m_duplexMode = value;
        }
    });
}

bool CPrintPage::IsDuplex() const
{
    return m_duplexMode.compare(u"vertical", Qt::CaseInsensitive) == 0
        || m_duplexMode.compare(u"horizontal", Qt::CaseInsensitive) == 0;
}

CPrintJob::CPrintJob(const QString& description, CPXTDocument* document)
    : m_document(document)
{
    QString text = description;
    // The cut comes before any block is looked for, so a block split by it has no PageEnd and is
    // handled as an unterminated block.
    if (text.size() > kMaxTextLength) {
        qCWarning(lcPrintJob) << "print job: description too long, read up to" << kMaxTextLength << "characters";
        text.truncate(kMaxTextLength);
    }
    static const QString begin = QStringLiteral("PageBegin");
    static const QString end = QStringLiteral("PageEnd");
    int blocks = 0;
    // Each search starts from the beginning because every block read is removed from the text. The
    // markers are matched with case, unlike keys.
    for (qsizetype start = text.indexOf(begin); start >= 0; start = text.indexOf(begin)) {
        // The counter rises before the check, so exactly kMaxPageBlocks (1000) blocks are read and
        // the 1001st stops the loop.
        if (++blocks > kMaxPageBlocks) {
            qCWarning(lcPrintJob) << "print job: more than" << kMaxPageBlocks << "page blocks, the rest ignored";
            break;
        }
        const qsizetype stop = text.indexOf(end, start + begin.size());
        // The default page is number 1, so AddPage refuses it when a block for page 1 came first.
        // The unterminated text stays in place, and its lines (PageNumber=4, say) reach the job
        // pass, which ignores keys it does not know.
        if (stop < 0) {
            // A block that never ends gives a page with the defaults, and no
            // further blocks are looked for.
            AddPage(std::make_unique<CPrintPage>());
            break;
        }
        // The block runs from "PageBegin" through "PageEnd". remove() takes out every copy of that
        // exact text, so an identical block later on goes too, without being counted.
        const QString block = text.mid(start, stop + end.size() - start);
        AddPage(std::make_unique<CPrintPage>(block));
        text.remove(block);
    }
    // The page blocks' bounds apply before the job lines are read; a text
    // that stopped early leaves its blocks out of the job lines.
    if (blocks > kMaxPageBlocks) {
        // Everything from the first unread block onward is dropped, job lines after it included:
        // with 1,050 blocks followed by CloseApp=true, that line is never read.
        text.truncate(text.indexOf(begin));
    }

    ReadLines(text, [this](const QString& key, const QString& value) {
        if (Is(key, u"CloseApp")) {
            m_closeApp = Flag(value);
        } else if (Is(key, u"WaitForAction")) {
            m_waitForAction = Flag(value);
        } else if (Is(key, u"ShowPrintDialog")) {
            m_showPrintDialog = Flag(value);
        } else if (Is(key, u"CloseForm")) {
            m_closeForm = Flag(value);
        } else if (Is(key, u"OpenMinimized")) {
            m_openMinimized = Flag(value);
        } else if (Is(key, u"PrintTime")) {
            // Negative times become 0; PrintTime and TimeSpan have no upper bound.
            m_printTime = std::max(0, Number(value));
        } else if (Is(key, u"TimeSpan")) {
            m_timeSpan = std::max(0, Number(value));
        }
    });
}

CPrintJob::~CPrintJob() = default;

CPrintPage* CPrintJob::GetCurrentPage() const
{
    return GetPage(m_currentPage);
}

CPrintPage* CPrintJob::GetPage(int pageNumber) const
{
    // Pages are keyed by the decimal text of their number, so GetPage(3) looks up "3"; a number
    // without a page gives null.
    return m_pages.Lookup(QString::number(pageNumber));
}

bool CPrintJob::AddPage(std::unique_ptr<CPrintPage> page)
{
    if (!page) {
        return false;
    }
    const QString key = QString::number(page->m_pageNumber);
    // A duplicate is logged and refused, and the unique_ptr destroys it on return, so the first
    // block for a number wins.
    if (m_pages.Contains(key)) {
        qCWarning(lcPrintJob) << "print job: a second block for page" << key << "ignored";
        return false;
    }
    return m_pages.Add(key, std::move(page));
}

// Normalizes the text, then accepts it only when it reads back exactly as its number prints. Trace
// "  +12.900  ": the trailing blanks go, then the zeros after the point ("  +12.9"), then the
// leading blanks and "+" ("12.9"). The canonical print of 12.9 is also "12.9", and 12.9 is in
// range, so the result is Valid.
ScaleCheck CheckScaleText(const QString& text, double* value)
{
    QString t = text;
    while (!t.isEmpty() && t.back().isSpace()) {
        t.chop(1);
    }
    // Zeros are chopped only when a point is present, so "0500" keeps its zeros and cannot match
    // the canonical "500".
    if (t.contains(u'.')) {
        while (t.endsWith(u'0')) {
            t.chop(1);
        }
    }
    // A trailing point goes after the zeros: "400.0" becomes "400." and then "400", and a lone "."
    // becomes empty and is read as "0".
    while (t.endsWith(u'.')) {
        t.chop(1);
    }
    qsizetype lead = 0;
    while (lead < t.size() && (t[lead].isSpace() || t[lead] == u'+')) {
        ++lead;
    }
    t.remove(0, lead);
    if (t.isEmpty()) {
        t = QStringLiteral("0");
    }

    const double number = ptext::Atof(t.toStdU16String());
    // The value is written whatever the verdict, even for text that is refused.
    if (value) {
        *value = number;
    }
    // The number printed with six decimals, then stripped of trailing zeros and point: 12.9 gives
    // "12.9", 7 gives "7".
    std::string canonical = ptext::FormatFixed(number, 6);
    while (!canonical.empty() && canonical.back() == '0') {
        canonical.pop_back();
    }
    while (!canonical.empty() && canonical.back() == '.') {
        canonical.pop_back();
    }
    static const QString allowed = QStringLiteral("0123456789+-.");
    // The text must also hold only digits, signs and points, so "1e2" and "12,5" fail here
    // whatever number they read as.
    const bool plain = std::all_of(t.begin(), t.end(), [](QChar c) { return allowed.contains(c); });
    if (plain && t == QString::fromStdString(canonical)) {
        return number >= CPrintPage::kMinScale && number <= CPrintPage::kMaxScale ? ScaleCheck::Valid
                                                                                  : ScaleCheck::OutOfRange;
    }
    // Refused text still tells whether its number lies above the maximum: "0500" reads as 500 and
    // gives BadCharactersAndAbove. Refused text below the minimum is only BadCharacters.
    return number > CPrintPage::kMaxScale ? ScaleCheck::BadCharactersAndAbove : ScaleCheck::BadCharacters;
}

QString DecodePrintJobText(const QByteArray& bytes)
{
    // A UTF-16 byte-order mark picks the byte order and is left out of the decoding; this branch
    // has no fallback.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder
            = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    // A UTF-8 mark is dropped before decoding. On any decoding error the whole input, mark
    // included, is read as code page 1252.
    const QString text = utf8.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromStdU16String(ptext::FromCp1252(std::string_view(bytes.constData(), size_t(bytes.size()))));
}
