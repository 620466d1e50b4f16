/*
 * Shows the status bar's notice label and builds the translated texts it shows. Tell shows a text,
 * and a single-shot timer hides and clears it after kShownMs; Withdraw removes it early only while
 * it still shows that same text. A factory installed by the first constructor presents the label
 * to screen readers as a notification named by its text. The static text methods build their
 * messages from file names, titles and counts formatted by ptext::FormatInt.
 */
#include "filler/shell/status_notice.h"

#include "filler/model/string_table.h"
#include "platform/text/number.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>

namespace {

class CNoticeAccessible final : public QAccessibleWidget {
public:
    explicit CNoticeAccessible(QWidget* notice)
        : QAccessibleWidget(notice, QAccessible::Notification)
    {
    }

    // Name answers the label's current text, so each setText in Tell changes the name that readers
    // announce; other texts come from QAccessibleWidget.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* NoticeFactory(const QString& className, QObject* object)
{
    // Only widgets whose class name is CStatusNotice get this interface; for any other object the
    // factory answers null.
    if (object && object->isWidgetType() && className == QLatin1String("CStatusNotice")) {
        return new CNoticeAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

CStatusNotice::CStatusNotice(QWidget* parent)
    : QLabel(parent)
{
    // The function-local static runs the install once, on the first construction, however many
    // notices are made.
    static const bool installed = [] {
        QAccessible::installFactory(&NoticeFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("StatusNotice"));
    setTextFormat(Qt::PlainText);
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, [this] {
        hide();
        clear();
        setToolTip(QString());
    });
    hide();
}

void CStatusNotice::Tell(const QString& text)
{
    // Stopping the timer first keeps an earlier notice's timeout from hiding this one early.
    m_hide.stop();
    // The same text again is a new notice: it goes and comes back.
    hide();
    setText(text); // QLabel tells readers of the new name
    setToolTip(WholeTextTip(text));
    show();
    m_hide.start(kShownMs);
}

void CStatusNotice::Withdraw(const QString& text)
{
    // A stale Withdraw, whose text a later Tell has replaced, leaves the newer notice showing.
    if (!isHidden() && this->text() == text) {
        m_hide.stop();
        hide();
        clear();
        setToolTip(QString());
    }
}

QString CStatusNotice::WholeTextTip(const QString& text)
{
    // Escaping the text and wrapping it in qt tags make the tip rich text, which Qt word-wraps; an
    // empty text gives an empty tip, so no tip is shown.
    return text.isEmpty() ? QString() : QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped());
}

QString CStatusNotice::SaveText(const QString& path, bool saved)
{
    const QString name = QFileInfo(path).fileName();
    return saved ? tr("Saved: %1").arg(name) : tr("Not saved: %1").arg(name);
}

QString CStatusNotice::SavingText()
{
    return tr("Saving...");
}

namespace {

// A status pane's "n of m" text without the pane's padding.
QString PaneText(int id, int number, int count)
{
    const auto format = [](int value) { return QString::fromStdString(ptext::FormatInt(value)); };
    // The string-table entry takes the two formatted numbers as %1 and %2; trimmed() drops the
    // pane's padding.
    return LoadString(id).arg(format(number), format(count)).trimmed();
}

} // namespace

std::pair<int, int> CStatusNotice::ShownRecord(int number, int count)
{
    // A count below 1 shows record 1 of 1: (0, 0) gives (1, 1), while (3, 7) passes through
    // unchanged.
    return count < 1 ? std::pair(1, 1) : std::pair(number, count);
}

QString CStatusNotice::RecordText(int number, int count)
{
    const auto [shown, of] = ShownRecord(number, count);
    return PaneText(IDS_INDICATOR_INSTANCE, shown, of);
}

QString CStatusNotice::SearchWrappedText(int number, int count)
{
    return tr("From the first record again: %1").arg(RecordText(number, count));
}

QString CStatusNotice::PageText(int number, int count)
{
    return PaneText(IDS_INDICATOR_PAGE, number, count);
}

QString CStatusNotice::PrintProgressText(int number, int count, bool records)
{
    return tr("Printing: %1").arg(records ? RecordText(number, count) : PageText(number, count));
}

QString CStatusNotice::PageShownText(int number, int count, const QString& title)
{
    return tr("%1: %2", "a page shown: its place among the pages shown, its title").arg(PageText(number, count), title);
}

QString CStatusNotice::PageHiddenText(const QString& title)
{
    return tr("Page hidden: %1").arg(title);
}

QString CStatusNotice::RecordSavedText()
{
    return tr("Record saved");
}

QString CStatusNotice::ExportText(const QString& path, int count)
{
    const QString name = QFileInfo(path).fileName();
    // A count of exactly 1 uses the singular sentence; any other count, zero included, uses the
    // plural form.
    if (count == 1) {
        return tr("Exported: %1, 1 record").arg(name);
    }
    return tr("Exported: %1, %2 records").arg(name, QString::fromStdString(ptext::FormatInt(count)));
}

QString CStatusNotice::ExportCancelledText(const QString& path)
{
    return tr("Export cancelled: %1 was left as it was").arg(QFileInfo(path).fileName());
}

QString CStatusNotice::ImportCancelledText(const QString& path)
{
    return tr("Import of %1 cancelled: the records were left as they were").arg(QFileInfo(path).fileName());
}

QString CStatusNotice::ImportText(int count, int number)
{
    // The record part goes through ShownRecord, so an import that leaves no records reads as
    // record 1 of 1.
    const QString shown = RecordText(number, count);
    if (count == 1) {
        return tr("Imported: 1 record, %1").arg(shown);
    }
    return tr("Imported: %1 records, %2").arg(QString::fromStdString(ptext::FormatInt(count)), shown);
}

QString CStatusNotice::PrintText(const QString& title)
{
    return tr("Printed: %1").arg(title);
}

QString CStatusNotice::PrintCancelledText(const QString& title)
{
    return tr("Print cancelled: %1").arg(title);
}

QString CStatusNotice::ImagesText(const QString& first, int count)
{
    const QString name = QFileInfo(first).fileName();
    if (count == 1) {
        return tr("Saved as image: %1").arg(name);
    }
    return tr("Saved as %1 images, the first: %2").arg(QString::fromStdString(ptext::FormatInt(count)), name);
}
