/*
 * Reads and writes the program's settings through one QSettings object, turning each group of
 * values (colours, flags, zoom, language, placement, bars, speech, upload and recent files) into
 * the text the file holds and back. Keys come from the settings table's entries. Numeric reads go
 * through settings::ReadNumber and ReadFlag with the table entry of the key, so each key keeps its
 * own rule and default. Every write passes through Put or Remove, which skip writes that would
 * leave the stored value unchanged, and Sync flushes. The recent-file list is read from the file
 * once, then kept in m_recentFiles.
 */
#include "filler/shell/settings.h"

#include "filler/document/settings_table.h"
#include "platform/text/number.h"

#include <QSettings>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Wraps the QString's UTF-16 buffer without copying, so the view is valid only while text lives
// unchanged; ScanNumber uses it at once.
std::u16string_view View(const QString& text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QString NumberText(long long value)
{
    return settings::NumberText(value);
}

// The keys, "Section/Name", from the one table of settings.
const QString kMandatoryFieldColour = settings::kMandatoryFieldColour.Key();
const QString kHighlightFieldColour = settings::kHighlightFieldColour.Key();
const QString kErrorConditionColour = settings::kErrorConditionColour.Key();
const QString kBorderHoverColour = settings::kBorderHoverColour.Key();
const QString kZoomLevel = settings::kZoomLevel.Key();
const QString kHighlightField = settings::kHighlightField.Key();
const QString kMandatoryField = settings::kMandatoryField.Key();
const QString kBorderHover = settings::kBorderHover.Key();
const QString kErrorDialog = settings::kErrorDialog.Key();
const QString kFitToPage = settings::kFitToPage.Key();
const QString kLanguage = settings::kLanguage.Key();
const QString kPlacement = settings::kPlacement.Key();
const QString kUseProxy = settings::kUseProxy.Key();
const QString kProxyServer = settings::kProxyServer.Key();
const QString kProxyPort = settings::kProxyPort.Key();
const QString kBarState = settings::kBarState.Key();
const QString kBarNames = settings::kBarNames.Key();
const QString kRecordBar = settings::kRecordBar.Key();
// Not a key by itself but a pattern whose placeholder arg(i) fills with 1 to kRecentFileCount.
const QString kRecentFile = QString::fromLatin1(settings::kRecentFilePattern);

// The table's entry of a key.
const settings::Entry& EntryOf(const QString& key)
{
    // Lists only the keys that ReadInt and ReadColour read as numbers; the placement, bar, server,
    // record-bar and speech keys are not here.
    static const settings::Entry* const kNumbers[]
        = {&settings::kMandatoryFieldColour, &settings::kHighlightFieldColour, &settings::kErrorConditionColour,
            &settings::kBorderHoverColour, &settings::kZoomLevel, &settings::kHighlightField,
            &settings::kMandatoryField, &settings::kBorderHover, &settings::kErrorDialog, &settings::kFitToPage,
            &settings::kLanguage, &settings::kUseProxy, &settings::kProxyPort};
    for (const settings::Entry* entry : kNumbers) {
        if (key == QLatin1String(entry->key)) {
            return *entry;
        }
    }
    // Any key not listed gets this entry: the Integer rule with default 0.
    static const settings::Entry kUnknown {"", settings::Rule::Integer, 0, ""};
    return kUnknown;
}

// One scanf conversion of "%d" or "%u": blanks, a sign, at least one digit.
// %u takes a sign as well and wraps a negative value, as scanf does.
bool ScanNumber(const QString& text, qsizetype& pos, bool isUnsigned, long long& value)
{
    // Skips the six blanks that scanf's %d and %u skip before a number.
    while (pos < text.size()
        && (text[pos] == u' ' || text[pos] == u'\t' || text[pos] == u'\n' || text[pos] == u'\r' || text[pos] == u'\v'
            || text[pos] == u'\f')) {
        ++pos;
    }
    size_t consumed = 0;
    // Parses from pos on; a zero consumed count means no number starts there, and the conversion
    // fails as a scanf that matches nothing would.
    const int64_t number = ptext::Atoi64(View(text).substr(size_t(pos)), &consumed);
    if (consumed == 0) {
        return false;
    }
    pos += qsizetype(consumed);
    // Narrows to 32 bits, as the header's scanf reading implies: with isUnsigned, "-1" gives
    // 4294967295; without it, 4294967296 wraps to 0.
    value = isUnsigned ? static_cast<long long>(static_cast<uint32_t>(number))
                       : static_cast<long long>(static_cast<int32_t>(number));
    return true;
}

} // namespace

QString FormatPlacement(const WindowPlacement& p)
{
    // The ten numbers in the same order ParsePlacement reads them. flags and showCmd are widened
    // from unsigned, so they print without a sign.
    const long long numbers[] = {p.flags, p.showCmd, p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom};
    QStringList parts;
    for (const long long n : numbers) {
        parts.append(NumberText(n));
    }
    return parts.join(u',');
}

std::optional<WindowPlacement> ParsePlacement(const QString& text)
{
    // For example "2,3,-8,-8,0,0,10,20,810,620" fills all ten. "2,3" fails when the third comma is
    // missing, and text after the tenth number is left unread.
    long long numbers[10] = {};
    qsizetype pos = 0;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != u',') {
                return std::nullopt;
            }
            ++pos;
        }
        // Only the first two numbers, flags and showCmd, are read as unsigned.
        if (!ScanNumber(text, pos, i < 2, numbers[i])) {
            return std::nullopt;
        }
    }
    WindowPlacement p;
    // ScanNumber already brought these two into the uint32 range, so the casts keep their values.
    p.flags = unsigned(numbers[0]);
    p.showCmd = unsigned(numbers[1]);
    int* fields[] = {&p.minX, &p.minY, &p.maxX, &p.maxY, &p.left, &p.top, &p.right, &p.bottom};
    for (int i = 0; i < 8; ++i) {
        *fields[i] = int(numbers[i + 2]);
    }
    return p;
}

CShellSettings::CShellSettings()
    : m_settings(settings::OpenProgramSettings())
{
}

CShellSettings::CShellSettings(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

CShellSettings::~CShellSettings() = default;

QString CShellSettings::FileName() const
{
    return m_settings->fileName();
}

void CShellSettings::Put(const QString& key, const QVariant& value)
{
    // An unchanged setting leaves the file alone: the program writes its
    // window and bars at every end and its recent files at every open, and
    // each write is flushed to the disk.
    if (m_settings->contains(key) && m_settings->value(key) == value) {
        return;
    }
    m_settings->setValue(key, value);
}

void CShellSettings::Remove(const QString& key)
{
    // Removes only a present key, so an absent one leaves the file untouched, as Put does for
    // unchanged values.
    if (m_settings->contains(key)) {
        m_settings->remove(key);
    }
}

void CShellSettings::Sync()
{
    m_settings->sync();
}

QVariant CShellSettings::Value(const QString& key, const QVariant& defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

int CShellSettings::ReadInt(const QString& key) const
{
    // The key's table entry decides the rule and the default; the long long result is narrowed to
    // int.
    return int(settings::ReadNumber(EntryOf(key), m_settings->value(key)));
}

void CShellSettings::WriteInt(const QString& key, long long value)
{
    // Written as decimal text through the same formatter for every number, never as a QVariant
    // integer.
    Put(key, NumberText(value));
}

COLORREF CShellSettings::ReadColour(const QString& key) const
{
    return COLORREF(settings::ReadNumber(EntryOf(key), m_settings->value(key)));
}

HighlightColours CShellSettings::ReadColours() const
{
    HighlightColours colours;
    colours.mandatoryField = ReadColour(kMandatoryFieldColour);
    colours.highlightField = ReadColour(kHighlightFieldColour);
    colours.errorCondition = ReadColour(kErrorConditionColour);
    colours.borderHover = ReadColour(kBorderHoverColour);
    return colours;
}

void CShellSettings::WriteColours(const HighlightColours& colours)
{
    // Decimal, as a signed 32-bit number.
    Put(kMandatoryFieldColour, NumberText(int32_t(colours.mandatoryField)));
    Put(kHighlightFieldColour, NumberText(int32_t(colours.highlightField)));
    Put(kErrorConditionColour, NumberText(int32_t(colours.errorCondition)));
    Put(kBorderHoverColour, NumberText(int32_t(colours.borderHover)));
}

HighlightFlags CShellSettings::ReadHighlightFlags() const
{
    HighlightFlags flags;
    // ReadFlag takes the table entry itself, not a lookup through EntryOf.
    flags.highlightFields = settings::ReadFlag(settings::kHighlightField, m_settings->value(kHighlightField));
    flags.highlightMandatory = settings::ReadFlag(settings::kMandatoryField, m_settings->value(kMandatoryField));
    flags.borderHover = settings::ReadFlag(settings::kBorderHover, m_settings->value(kBorderHover));
    flags.showErrorsInWindow = settings::ReadFlag(settings::kErrorDialog, m_settings->value(kErrorDialog));
    return flags;
}

void CShellSettings::WriteHighlightFlags(const HighlightFlags& flags)
{
    WriteInt(kHighlightField, flags.highlightFields ? 1 : 0);
    WriteInt(kMandatoryField, flags.highlightMandatory ? 1 : 0);
    WriteInt(kBorderHover, flags.borderHover ? 1 : 0);
    WriteInt(kErrorDialog, flags.showErrorsInWindow ? 1 : 0);
}

int CShellSettings::ReadZoomLevel() const
{
    return ReadInt(kZoomLevel);
}

void CShellSettings::WriteZoomLevel(double zoomFactor)
{
    const double percent = zoomFactor * 100.0;
    // Stays 100 unless the percent is usable.
    long long level = 100;
    // A NaN, an infinite factor or a percent whose magnitude reaches INT_MAX keeps 100, so the
    // cast below never leaves the int range.
    if (std::isfinite(percent) && std::fabs(percent) < double(std::numeric_limits<int>::max())) {
        level = static_cast<long long>(percent); // truncated: 1.15 gives 114
    }
    WriteInt(kZoomLevel, level);
}

int CShellSettings::ReadLanguage() const
{
    // Only the three listed codes pass through unchanged.
    switch (ReadInt(kLanguage)) {
    case kLanguageEnglish:
        return kLanguageEnglish;
    case kLanguageFrench:
        return kLanguageFrench;
    case kLanguageDutch:
        return kLanguageDutch;
    default: // 0, 2 and anything else
        return kLanguageGerman;
    }
}

void CShellSettings::WriteLanguage(int language)
{
    WriteInt(kLanguage, language);
}

std::optional<WindowPlacement> CShellSettings::ReadPlacement() const
{
    const QString text = m_settings->value(kPlacement).toString();
    // An absent key reads as an empty text and gives no placement; a present but malformed text
    // gives none through ParsePlacement.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return ParsePlacement(text);
}

void CShellSettings::WritePlacement(const WindowPlacement& placement)
{
    Put(kPlacement, FormatPlacement(placement));
}

QByteArray CShellSettings::ReadBarState(QStringList& barNames) const
{
    // SkipEmptyParts makes an absent key an empty list rather than one empty name, and "a,,b"
    // gives two names.
    barNames = m_settings->value(kBarNames).toString().split(u',', Qt::SkipEmptyParts);
    return m_settings->value(kBarState).toByteArray();
}

void CShellSettings::WriteBarState(const QByteArray& state, const QStringList& barNames)
{
    // Put compares the byte arrays, so an unchanged layout writes nothing at the end of a run.
    Put(kBarState, state);
    Put(kBarNames, barNames.join(u','));
}

bool CShellSettings::ReadRecordBarShown() const
{
    return settings::ReadFlag(settings::kRecordBar, m_settings->value(kRecordBar));
}

void CShellSettings::WriteRecordBarShown(bool shown)
{
    WriteInt(kRecordBar, shown ? 1 : 0);
}

bool CShellSettings::ReadFitToPage() const
{
    // Any non-zero value counts as on, unlike the flags read by ReadFlag.
    return ReadInt(kFitToPage) != 0;
}

void CShellSettings::WriteFitToPage(bool fitToPage)
{
    WriteInt(kFitToPage, fitToPage ? 1 : 0);
}

namespace {
const QString kSpeechOutput = settings::kSpeechOutput.Key();
}

CShellSettings::Speech CShellSettings::ReadSpeech() const
{
    const QVariant value = m_settings->value(kSpeechOutput);
    // An invalid QVariant means the key is absent, which is Auto.
    if (!value.isValid()) {
        return Speech::Auto;
    }
    // Only a text that trims to exactly "0" is Off. Any other stored text, including an empty one
    // or "2", is On.
    return value.toString().trimmed() == u"0" ? Speech::Off : Speech::On;
}

void CShellSettings::WriteSpeech(Speech speech)
{
    if (speech == Speech::Auto) {
        // Auto is stored as the absence of the key, so it is removed rather than written.
        Remove(kSpeechOutput);
    } else {
        WriteInt(kSpeechOutput, speech == Speech::On ? 1 : 0);
    }
}

UploadSettings CShellSettings::ReadUpload() const
{
    UploadSettings upload;
    upload.useProxy = ReadInt(kUseProxy) != 0;
    // With the proxy off, the server and port keep the struct's defaults of "" and 0 even when
    // values are stored.
    if (upload.useProxy) {
        upload.proxyServer = m_settings->value(kProxyServer).toString();
        upload.proxyPort = ReadInt(kProxyPort);
    }
    return upload;
}

void CShellSettings::WriteUpload(const UploadSettings& upload)
{
    WriteInt(kUseProxy, upload.useProxy ? 1 : 0);
    // With the proxy off the stored server and port are kept: they are read
    // only while it is on, and come back when it is turned on again.
    if (upload.useProxy) {
        Put(kProxyServer, upload.proxyServer);
        WriteInt(kProxyPort, upload.proxyPort);
    }
}

QStringList CShellSettings::ReadRecentFiles() const
{
    // After the first read the cache answers, so later changes made to the file by anything other
    // than AddRecentFile are not seen.
    if (m_recentFiles) {
        return *m_recentFiles;
    }
    QStringList files;
    // Empty slots are skipped, so gaps close up: with only File1 and File3 set, the list has two
    // entries.
    for (int i = 1; i <= settings::kRecentFileCount; ++i) {
        const QString path = m_settings->value(kRecentFile.arg(i)).toString();
        if (!path.isEmpty()) {
            files.append(path);
        }
    }
    m_recentFiles = files;
    return files;
}

void CShellSettings::AddRecentFile(const QString& path)
{
    QStringList files = ReadRecentFiles();
    // Removing the path first makes a listed path move to the front instead of appearing twice;
    // the comparison is exact and case-sensitive.
    files.removeAll(path);
    files.prepend(path);
    // Example: [A,B,C,D] plus E gives [E,A,B,C,D], and mid keeps [E,A,B,C], so D drops out.
    m_recentFiles = files.mid(0, settings::kRecentFileCount);
    // Slots past the list's end are removed, so a value left from a longer list cannot come back;
    // the fifth entry of files is never written.
    for (int i = 1; i <= settings::kRecentFileCount; ++i) {
        if (i <= files.size()) {
            Put(kRecentFile.arg(i), files.at(i - 1));
        } else {
            Remove(kRecentFile.arg(i));
        }
    }
}
