#include "filler/shell/settings.h"

#include "platform/text/number.h"

#include <QSettings>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

std::u16string_view View(const QString& text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

QString NumberText(long long value)
{
    return QString::fromStdString(ptext::FormatInt(value));
}

// The keys, "Section/Name".
const QString kMandatoryFieldColour = QStringLiteral("Setting/Colours/MandatoryFieldColour");
const QString kHighlightFieldColour = QStringLiteral("Setting/Colours/HighlightFieldColour");
const QString kErrorConditionColour = QStringLiteral("Setting/Colours/ErrorConditionColour");
const QString kBorderHoverColour = QStringLiteral("Setting/Colours/BorderHoverColour");
const QString kZoomLevel = QStringLiteral("Setting/View/ZoomLevel");
const QString kHighlightField = QStringLiteral("Setting/HighlightBar/HighlightField");
const QString kMandatoryField = QStringLiteral("Setting/HighlightBar/MandatoryField");
const QString kBorderHover = QStringLiteral("Setting/HighlightBar/BorderHover");
const QString kErrorDialog = QStringLiteral("Setting/HighlightBar/ErrorDialog");
const QString kFitToPage = QStringLiteral("Setting/Print/FitToPage");
const QString kLanguage = QStringLiteral("Setting/FillerStyle/Filler_Language");
const QString kPlacement = QStringLiteral("Setting/FillerStyle/Filler_PlaceMent");
const QString kUseProxy = QStringLiteral("Configurations/Upload/UseProxy");
const QString kProxyServer = QStringLiteral("Configurations/Upload/ProxyServer");
const QString kProxyPort = QStringLiteral("Configurations/Upload/ProxyPort");
const QString kBarState = QStringLiteral("Setting/Toolbar/State");
const QString kBarNames = QStringLiteral("Setting/Toolbar/Bars");
const QString kRecentFile = QStringLiteral("Recent File List/File%1");

// One scanf conversion of "%d" or "%u": blanks, a sign, at least one digit.
// %u takes a sign as well and wraps a negative value, as scanf does.
bool ScanNumber(const QString& text, qsizetype& pos, bool isUnsigned, long long& value)
{
    while (pos < text.size()
        && (text[pos] == u' ' || text[pos] == u'\t' || text[pos] == u'\n' || text[pos] == u'\r' || text[pos] == u'\v'
            || text[pos] == u'\f')) {
        ++pos;
    }
    size_t consumed = 0;
    const int64_t number = ptext::Atoi64(View(text).substr(size_t(pos)), &consumed);
    if (consumed == 0) {
        return false;
    }
    pos += qsizetype(consumed);
    value = isUnsigned ? static_cast<long long>(static_cast<uint32_t>(number))
                       : static_cast<long long>(static_cast<int32_t>(number));
    return true;
}

} // namespace

QString FormatPlacement(const WindowPlacement& p)
{
    const long long numbers[] = {p.flags, p.showCmd, p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom};
    QStringList parts;
    for (const long long n : numbers) {
        parts.append(NumberText(n));
    }
    return parts.join(u',');
}

std::optional<WindowPlacement> ParsePlacement(const QString& text)
{
    long long numbers[10] = {};
    qsizetype pos = 0;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != u',') {
                return std::nullopt;
            }
            ++pos;
        }
        if (!ScanNumber(text, pos, i < 2, numbers[i])) {
            return std::nullopt;
        }
    }
    WindowPlacement p;
    p.flags = unsigned(numbers[0]);
    p.showCmd = unsigned(numbers[1]);
    int* fields[] = {&p.minX, &p.minY, &p.maxX, &p.maxY, &p.left, &p.top, &p.right, &p.bottom};
    for (int i = 0; i < 8; ++i) {
        *fields[i] = int(numbers[i + 2]);
    }
    return p;
}

CShellSettings::CShellSettings()
    : m_settings(std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvane"), QStringLiteral("PXT Rerori")))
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

void CShellSettings::Sync()
{
    m_settings->sync();
}

QVariant CShellSettings::Value(const QString& key, const QVariant& defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

int CShellSettings::ReadInt(const QString& key, int defaultValue) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return defaultValue;
    }
    const QString text = value.toString();
    if (text.trimmed().isEmpty()) {
        return defaultValue;
    }
    return ptext::Atoi(View(text));
}

void CShellSettings::WriteInt(const QString& key, long long value)
{
    m_settings->setValue(key, NumberText(value));
}

COLORREF CShellSettings::ReadColour(const QString& key, COLORREF defaultValue) const
{
    const QString text = m_settings->value(key).toString();
    if (text.isEmpty()) {
        return defaultValue;
    }
    return COLORREF(ptext::Strtol(View(text), 10));
}

HighlightColours CShellSettings::ReadColours() const
{
    const HighlightColours defaults;
    HighlightColours colours;
    colours.mandatoryField = ReadColour(kMandatoryFieldColour, defaults.mandatoryField);
    colours.highlightField = ReadColour(kHighlightFieldColour, defaults.highlightField);
    colours.errorCondition = ReadColour(kErrorConditionColour, defaults.errorCondition);
    colours.borderHover = ReadColour(kBorderHoverColour, defaults.borderHover);
    return colours;
}

void CShellSettings::WriteColours(const HighlightColours& colours)
{
    // Decimal, as a signed 32-bit number.
    m_settings->setValue(kMandatoryFieldColour, NumberText(int32_t(colours.mandatoryField)));
    m_settings->setValue(kHighlightFieldColour, NumberText(int32_t(colours.highlightField)));
    m_settings->setValue(kErrorConditionColour, NumberText(int32_t(colours.errorCondition)));
    m_settings->setValue(kBorderHoverColour, NumberText(int32_t(colours.borderHover)));
}

HighlightFlags CShellSettings::ReadHighlightFlags() const
{
    HighlightFlags flags;
    flags.highlightFields = ReadInt(kHighlightField, 1) == 1;
    flags.highlightMandatory = ReadInt(kMandatoryField, 1) == 1;
    flags.borderHover = ReadInt(kBorderHover, 1) == 1;
    flags.showErrorsInWindow = ReadInt(kErrorDialog, 0) == 1;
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
    return ReadInt(kZoomLevel, 100);
}

void CShellSettings::WriteZoomLevel(double zoomFactor)
{
    const double percent = zoomFactor * 100.0;
    long long level = 100;
    if (std::isfinite(percent) && std::fabs(percent) < double(std::numeric_limits<int>::max())) {
        level = static_cast<long long>(percent); // truncated: 1.15 gives 114
    }
    WriteInt(kZoomLevel, level);
}

int CShellSettings::ReadLanguage() const
{
    switch (ReadInt(kLanguage, kLanguageGerman)) {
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
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return ParsePlacement(text);
}

void CShellSettings::WritePlacement(const WindowPlacement& placement)
{
    m_settings->setValue(kPlacement, FormatPlacement(placement));
}

QByteArray CShellSettings::ReadBarState(QStringList& barNames) const
{
    barNames = m_settings->value(kBarNames).toString().split(u',', Qt::SkipEmptyParts);
    return m_settings->value(kBarState).toByteArray();
}

void CShellSettings::WriteBarState(const QByteArray& state, const QStringList& barNames)
{
    m_settings->setValue(kBarState, state);
    m_settings->setValue(kBarNames, barNames.join(u','));
}

bool CShellSettings::ReadFitToPage() const
{
    return ReadInt(kFitToPage, 0) != 0;
}

void CShellSettings::WriteFitToPage(bool fitToPage)
{
    WriteInt(kFitToPage, fitToPage ? 1 : 0);
}

UploadSettings CShellSettings::ReadUpload() const
{
    UploadSettings upload;
    upload.useProxy = ReadInt(kUseProxy, 0) != 0;
    if (upload.useProxy) {
        upload.proxyServer = m_settings->value(kProxyServer).toString();
        upload.proxyPort = ReadInt(kProxyPort, 0);
    }
    return upload;
}

void CShellSettings::WriteUpload(const UploadSettings& upload)
{
    WriteInt(kUseProxy, upload.useProxy ? 1 : 0);
    m_settings->setValue(kProxyServer, upload.proxyServer);
    WriteInt(kProxyPort, upload.proxyPort);
}

QStringList CShellSettings::ReadRecentFiles() const
{
    QStringList files;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString path = m_settings->value(kRecentFile.arg(i)).toString();
        if (!path.isEmpty()) {
            files.append(path);
        }
    }
    return files;
}

void CShellSettings::AddRecentFile(const QString& path)
{
    QStringList files = ReadRecentFiles();
    files.removeAll(path);
    files.prepend(path);
    for (int i = 1; i <= kRecentFileCount; ++i) {
        if (i <= files.size()) {
            m_settings->setValue(kRecentFile.arg(i), files.at(i - 1));
        } else {
            m_settings->remove(kRecentFile.arg(i));
        }
    }
}
