// The program's settings file: one INI file of QSettings with the identity,
// keys, defaults and read rules of the one table of settings
// (filler/document/settings_table.h); sections below it as the program has
// always named them ("Setting\Colours", "Setting\View", ...; QSettings
// writes a backslash between a section's parts):
//
//   Setting\Colours      MandatoryFieldColour  text, decimal COLORREF   255
//                        HighlightFieldColour                           13828095
//                        ErrorConditionColour                           255
//                        BorderHoverColour                              4238689
//   Setting\View         ZoomLevel             integer percent          100
//   Setting\HighlightBar HighlightField        integer, 1 = on          1
//                        MandatoryField                                 1
//                        BorderHover                                    1
//                        ErrorDialog                                    0
//   Setting\Print        FitToPage             integer, non-zero = on   0
//   Setting\FillerStyle  Filler_Language       1 English, 2 German,     2
//                                              3 French, 4 Dutch
//                        Filler_PlaceMent      ten numbers (below)      default placement
//   Configurations\Upload UseProxy, ProxyServer, ProxyPort              0, "", 0
//   Setting\Toolbar      the main window's bar layout                   Record bar hidden
//                        RecordBar             integer, 1 = shown on a  1
//                                              form with records
//   Recent File List     File1 .. File4        the recently opened files
//
// Writing the upload settings with the proxy off stores the switch alone.
// Colour texts are read like strtol in base 10: an empty or missing text
// gives the default, a text that is no number gives 0 (black). The four
// highlight flags are on exactly when the stored integer is 1. Every number
// is read and written through platform/text, never the C locale.
#pragma once

#include "filler/document/colour.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// A window placement as the placement text stores it: flags, show command,
// the minimised and maximised positions, and the normal rectangle (right and
// bottom exclusive).
struct WindowPlacement {
    static constexpr unsigned kRestoreToMaximized = 2; // flags
    static constexpr unsigned kShowNormal = 1; // show commands
    static constexpr unsigned kShowMinimized = 2;
    static constexpr unsigned kShowMaximized = 3;

    unsigned flags = 0;
    unsigned showCmd = 0;
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const WindowPlacement&) const = default;
};

// "flags,showCmd,minX,minY,maxX,maxY,left,top,right,bottom": the first two
// unsigned, the rest signed, in decimal.
QString FormatPlacement(const WindowPlacement& placement);
// Reads the text as scanf reads "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d" (blanks
// before each number, a sign, digits; each comma exactly); valid only when
// all ten numbers are read. Text after the tenth is ignored.
std::optional<WindowPlacement> ParsePlacement(const QString& text);

struct HighlightFlags {
    bool highlightFields = true; // "HighlightField"
    bool highlightMandatory = true; // "MandatoryField"
    bool borderHover = true; // "BorderHover"
    bool showErrorsInWindow = false; // "ErrorDialog"
    bool operator==(const HighlightFlags&) const = default;
};

struct HighlightColours {
    COLORREF mandatoryField = 255;
    COLORREF highlightField = 13828095; // RGB(255, 255, 210)
    COLORREF errorCondition = 255;
    COLORREF borderHover = 4238689; // RGB(97, 173, 64)
    bool operator==(const HighlightColours&) const = default;
};

struct UploadSettings {
    bool useProxy = false;
    QString proxyServer;
    int proxyPort = 0;
};

// The user-interface languages.
enum UiLanguage : int { kLanguageEnglish = 1, kLanguageGerman = 2, kLanguageFrench = 3, kLanguageDutch = 4 };

class CShellSettings {
public:
    // The program's own settings file.
    CShellSettings();
    // Settings in the INI file at path (tests).
    explicit CShellSettings(const QString& iniPath);
    ~CShellSettings();
    CShellSettings(const CShellSettings&) = delete;
    CShellSettings& operator=(const CShellSettings&) = delete;

    // Where the settings are kept.
    QString FileName() const;
    // Writes pending changes to the file.
    void Sync();

    // Any value by "Section/Name" ("Package/BuiltInKey"), for the document
    // layer's host.
    QVariant Value(const QString& key, const QVariant& defaultValue) const;

    HighlightColours ReadColours() const;
    void WriteColours(const HighlightColours& colours);

    HighlightFlags ReadHighlightFlags() const;
    void WriteHighlightFlags(const HighlightFlags& flags);

    // The start zoom level in percent.
    int ReadZoomLevel() const;
    // Stores the zoom factor × 100, truncated.
    void WriteZoomLevel(double zoomFactor);

    // The language code: 1, 3 and 4 as stored; 0, 2 and any other value
    // give German (2).
    int ReadLanguage() const;
    void WriteLanguage(int language);

    // The stored placement when its text is valid.
    std::optional<WindowPlacement> ReadPlacement() const;
    void WritePlacement(const WindowPlacement& placement);

    // The bar layout (QMainWindow::saveState) with the names of the bars it
    // names; empty when none is stored.
    QByteArray ReadBarState(QStringList& barNames) const;
    void WriteBarState(const QByteArray& state, const QStringList& barNames);
    // Whether the Record bar shows on a form with records.
    bool ReadRecordBarShown() const;
    void WriteRecordBarShown(bool shown);

    bool ReadFitToPage() const;
    void WriteFitToPage(bool fitToPage);

    // Speech output ("Setting\Speech" "SpeechOutput"): not stored, texts are
    // spoken where a speech service answers and its absence is only logged;
    // "1" the user switched it on (its absence is reported at start-up);
    // "0" off.
    enum class Speech { Auto, On, Off };
    Speech ReadSpeech() const;
    void WriteSpeech(Speech speech);

    // The proxy host and port are read only when "UseProxy" is on.
    UploadSettings ReadUpload() const;
    void WriteUpload(const UploadSettings& upload);

    // The recently opened files, newest first, at most four: read from the
    // file once, then kept as AddRecentFile changes them (the window asks
    // for them whenever it is idle).
    QStringList ReadRecentFiles() const;
    // Puts the path at the front (moving it when it is listed already).
    void AddRecentFile(const QString& path);

    static constexpr int kRecentFileCount = 4;

private:
    // By the rule and default of the key's entry in the table.
    int ReadInt(const QString& key) const;
    void WriteInt(const QString& key, long long value);
    COLORREF ReadColour(const QString& key) const;
    // Stores or removes a key unless the settings are so already.
    void Put(const QString& key, const QVariant& value);
    void Remove(const QString& key);

    std::unique_ptr<QSettings> m_settings;
    mutable std::optional<QStringList> m_recentFiles;
};
