// The program's settings, all in one table: the INI identity, every key
// ("Section/Name"; QSettings writes a backslash between a section's parts),
// its default and the rule by which its stored text is read back. The shell
// reads and writes its settings file through these entries
// (CShellSettings); the document layer and the package tool read theirs
// through their host's ReadSetting with the typed getters below, so that
// every layer reads a setting the same way.
//
//   key                                        rule      default
//   Setting/Colours/MandatoryFieldColour       colour    255
//   Setting/Colours/HighlightFieldColour       colour    13828095
//   Setting/Colours/ErrorConditionColour       colour    255
//   Setting/Colours/BorderHoverColour          colour    4238689
//   Setting/View/ZoomLevel                     integer   100 (percent)
//   Setting/HighlightBar/HighlightField        flag      1
//   Setting/HighlightBar/MandatoryField        flag      1
//   Setting/HighlightBar/BorderHover           flag      1
//   Setting/HighlightBar/ErrorDialog           flag      0
//   Setting/Print/FitToPage                    integer   0 (non-zero = on)
//   Setting/FillerStyle/Filler_Language        integer   2 (1 English, 2 German, 3 French, 4 Dutch)
//   Setting/FillerStyle/Filler_PlaceMent       text      "" (ten numbers, the window placement)
//   Setting/Toolbar/State, Setting/Toolbar/Bars  bytes, text  "" (the bar layout)
//   Setting/Toolbar/RecordBar                  flag      1 (the Record bar shows on a form with records)
//   Setting/Speech/SpeechOutput                text      "" (missing: automatic, "0": off, else on)
//   Configurations/Upload/UseProxy             integer   0 (non-zero = on)
//   Configurations/Upload/ProxyServer          text      ""
//   Configurations/Upload/ProxyPort            integer   0
//   Configurations/Upload/ExtraCaFile          text      "" (certificates trusted beside the system's)
//   Configurations/Update/Server               text      "" (the update check's address)
//   Configurations/Update/ProductPage          text      "" (the page a found update opens)
//   AttachmentCeilingMiB                       integer   256 (the largest attachment read in)
//   Recent File List/File1 .. File4            text      "" (recently opened files)
//   Package/BuiltInKey                         text      the key every package so far was written with
//   Package/MaxMemberMiB                       integer   256 (one member, inflated)
//   Package/MaxPackageMiB                      integer   1024 (every member of a package)
//   Package/MaxDocumentMiB                     integer   16 (one XML document of a package, or a layout)
//   Package/MaxDocumentNodes                   integer   2000000 (the nodes a form's XML documents hold at one time)
//   Package/MaxDataMiB                         integer   512 (what the records of a data document hold)
//   Package/MaxControls                        integer   5000 (the controls made for one page)
//   Pictures/MaxHeldMiB                        integer   512 (the decoded pictures held at once)
//   Pictures/MaxDocumentMegapixels             integer   64 (the decoded pictures of one shown document)
//   Pictures/MaxPicturePixels                  integer   100000000 (one picture of an image field, as its
//                                                         header states it; the layout library's own bound)
//   Pictures/MaxMemberExtraMiB                 integer   64 (what a picture's member may hold besides its
//                                                         pixels' worth, 16 bytes a pixel)
//   Layout/MaxElements, Layout/MaxPathPoints,  integer   0 (each: the layout library's own budget of one
//   Layout/MaxPicturePixels, Layout/MaxConversionMs         layout document)
//   Scripts/MaxBusyMs                          integer   1000 (a document's scripts in one piece of work)
//   Scripts/MaxMemoryMiB                       integer   512 (what a document's scripts hold)
//   HelpTexts/MaxKiB                           integer   512 (a document's help texts together)
//   HelpTexts/MaxTags                          integer   20000 (the tags of a document's help texts)
//   HelpTexts/MaxPictureMegapixels             integer   4 (help pictures held, and drawn by one text)
//   Work/MaxOpenMs                             integer   3000 (reading a package, CPU time of the window's thread;
//                                                         more for a large package: OpenWorkLimit below)
//   Work/MaxPageMs                             integer   1000 (showing a page: its layouts and controls)
//
// Read rules: an integer is read like atoi from text that is not blank (a
// missing or blank text gives the default); a flag is on exactly when that
// integer is 1; a colour is read like strtol in base 10 (a missing or empty
// text gives the default, a text that is no number 0, black); a text is
// taken as it stands (a missing or empty one gives the default). Every
// number is read and written through platform/text, never the C locale.
#pragma once

#include "filler/document/colour.h"
#include "filler/script/script_engine.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <memory>

class IDocumentHost;
class QSettings;

namespace settings {

// The identity of the settings file.
inline constexpr char kOrganisation[] = "Orvane";
inline constexpr char kApplication[] = "PXT Rerori";

enum class Rule { Integer, Flag, Colour, Text };

struct Entry {
    const char* key;
    Rule rule;
    long long number; // the default of an integer, flag or colour
    const char* text; // the default of a text
    QString Key() const { return QString::fromLatin1(key); }
};

inline constexpr Entry kMandatoryFieldColour {"Setting/Colours/MandatoryFieldColour", Rule::Colour, 255, ""};
inline constexpr Entry kHighlightFieldColour {"Setting/Colours/HighlightFieldColour", Rule::Colour, 13828095, ""};
inline constexpr Entry kErrorConditionColour {"Setting/Colours/ErrorConditionColour", Rule::Colour, 255, ""};
inline constexpr Entry kBorderHoverColour {"Setting/Colours/BorderHoverColour", Rule::Colour, 4238689, ""};
inline constexpr Entry kZoomLevel {"Setting/View/ZoomLevel", Rule::Integer, 100, ""};
inline constexpr Entry kHighlightField {"Setting/HighlightBar/HighlightField", Rule::Flag, 1, ""};
inline constexpr Entry kMandatoryField {"Setting/HighlightBar/MandatoryField", Rule::Flag, 1, ""};
inline constexpr Entry kBorderHover {"Setting/HighlightBar/BorderHover", Rule::Flag, 1, ""};
inline constexpr Entry kErrorDialog {"Setting/HighlightBar/ErrorDialog", Rule::Flag, 0, ""};
inline constexpr Entry kFitToPage {"Setting/Print/FitToPage", Rule::Integer, 0, ""};
inline constexpr Entry kLanguage {"Setting/FillerStyle/Filler_Language", Rule::Integer, 2, ""};
inline constexpr Entry kPlacement {"Setting/FillerStyle/Filler_PlaceMent", Rule::Text, 0, ""};
inline constexpr Entry kBarState {"Setting/Toolbar/State", Rule::Text, 0, ""};
inline constexpr Entry kBarNames {"Setting/Toolbar/Bars", Rule::Text, 0, ""};
inline constexpr Entry kRecordBar {"Setting/Toolbar/RecordBar", Rule::Flag, 1, ""};
inline constexpr Entry kUseProxy {"Configurations/Upload/UseProxy", Rule::Integer, 0, ""};
inline constexpr Entry kProxyServer {"Configurations/Upload/ProxyServer", Rule::Text, 0, ""};
inline constexpr Entry kProxyPort {"Configurations/Upload/ProxyPort", Rule::Integer, 0, ""};
inline constexpr Entry kExtraCaFile {"Configurations/Upload/ExtraCaFile", Rule::Text, 0, ""};
inline constexpr Entry kUpdateServer {"Configurations/Update/Server", Rule::Text, 0, ""};
inline constexpr Entry kProductPage {"Configurations/Update/ProductPage", Rule::Text, 0, ""};
inline constexpr Entry kSpeechOutput {"Setting/Speech/SpeechOutput", Rule::Text, 0, ""};
inline constexpr Entry kAttachmentCeilingMiB {"AttachmentCeilingMiB", Rule::Integer, 256, ""};
// "Recent File List/File1" .. "File4".
inline constexpr char kRecentFilePattern[] = "Recent File List/File%1";
inline constexpr int kRecentFileCount = 4;
// Its default is CEncryptor::DefaultBuiltInKey.
inline constexpr Entry kBuiltInKey {"Package/BuiltInKey", Rule::Text, 0, ""};
inline constexpr Entry kMaxMemberMiB {"Package/MaxMemberMiB", Rule::Integer, 256, ""};
inline constexpr Entry kMaxPackageMiB {"Package/MaxPackageMiB", Rule::Integer, 1024, ""};
// The largest XML document the program parses (a parsed document takes
// about twenty times its bytes).
inline constexpr Entry kMaxDocumentMiB {"Package/MaxDocumentMiB", Rule::Integer, 16, ""};
// The nodes parsed of one open form, all its documents and layouts together
// (elements, attributes and texts; a parsed node takes a hundred bytes and
// more). Real forms stay far below.
inline constexpr Entry kMaxDocumentNodes {"Package/MaxDocumentNodes", Rule::Integer, 2000000, ""};
// What the records of a form's data document hold in memory, in MiB: the
// data document is read one record at a time, each charged what it takes
// in memory (CDataLoader, CInstance::HeldBytes). A record takes some 4 KiB
// however few values it holds (its table of values), so that an honest
// register of 100,000 records of a short form holds about 390, and one of
// 20,000 records, 2,000 of them with every calculated value (350 to 500
// each), about 180.
inline constexpr Entry kMaxDataMiB {"Package/MaxDataMiB", Rule::Integer, 512, ""};
// The controls made for one page; the page shows the first ones in its tab
// order. Real forms have a few hundred at most.
inline constexpr Entry kMaxControls {"Package/MaxControls", Rule::Integer, 5000, ""};
inline constexpr Entry kMaxPicturesMiB {"Pictures/MaxHeldMiB", Rule::Integer, 512, ""};
// The decoded pictures of one shown document, in millions of pixels.
inline constexpr Entry kMaxDocumentPictureMegapixels {"Pictures/MaxDocumentMegapixels", Rule::Integer, 64, ""};
// What the member of a picture may hold, in MiB, beyond the 16 bytes a pixel
// of the picture its header states (twice the most any format stores a pixel
// in): a picture's own data, the metadata of a camera or an editor, a colour
// profile, never reach it; a small picture followed by hundreds of megabytes
// its decoder never uses does.
// The pixels one picture of an image field may have as its header states
// them: a larger one is refused before any of it is decoded. Its default is
// the bound the layout library keeps for the pictures of a layout, so that
// a picture is refused alike wherever it stands. An honest photo has a few
// tens of millions.
inline constexpr Entry kMaxPicturePixels {"Pictures/MaxPicturePixels", Rule::Integer, 100000000, ""};
inline constexpr Entry kPictureMemberExtraMiB {"Pictures/MaxMemberExtraMiB", Rule::Integer, 64, ""};
// The layout documents' budgets handed to the layout library (0: the
// library's own).
inline constexpr Entry kLayoutMaxElements {"Layout/MaxElements", Rule::Integer, 0, ""};
inline constexpr Entry kLayoutMaxPathPoints {"Layout/MaxPathPoints", Rule::Integer, 0, ""};
inline constexpr Entry kLayoutMaxPicturePixels {"Layout/MaxPicturePixels", Rule::Integer, 0, ""};
inline constexpr Entry kLayoutMaxConversionMs {"Layout/MaxConversionMs", Rule::Integer, 0, ""};
// What a document's scripts may take: their CPU time in one piece of work
// (a commit with its calculations, an open) and the memory they hold
// (ScriptBudget).
inline constexpr Entry kScriptBusyMs {"Scripts/MaxBusyMs", Rule::Integer, 1000, ""};
inline constexpr Entry kScriptMemoryMiB {"Scripts/MaxMemoryMiB", Rule::Integer, 512, ""};
// What a document's help texts may take together: their characters (in
// KiB), their tags, and the picture pixels (in millions) the view holds for
// them and one text draws.
inline constexpr Entry kHelpTextKiB {"HelpTexts/MaxKiB", Rule::Integer, 512, ""};
inline constexpr Entry kHelpTextTags {"HelpTexts/MaxTags", Rule::Integer, 20000, ""};
inline constexpr Entry kHelpPictureMegapixels {"HelpTexts/MaxPictureMegapixels", Rule::Integer, 4, ""};

// The CPU time of the window's thread that one piece of work may take (in
// milliseconds, for the program as shipped; an instrumented build scales
// them by pclock::kBuildSlowdown): reading a package, and showing a page
// (reading its layout documents and making its controls). The window does
// not answer while either runs, so they stay near what an honest form
// needs with room for a busy or slower machine. The pieces of work that run
// the scripts (an open's first calculations, a commit) take the longer of
// pclock::kDefaultWorkLimit and the scripts' share, Scripts/MaxBusyMs.
inline constexpr Entry kOpenWorkMs {"Work/MaxOpenMs", Rule::Integer, 3000, ""};
inline constexpr Entry kPageWorkMs {"Work/MaxPageMs", Rule::Integer, 1000, ""};

// The program's settings file (INI, user scope, the identity above).
std::unique_ptr<QSettings> OpenProgramSettings();

// A stored value (invalid when the key is missing) read by the entry's rule.
long long ReadNumber(const Entry& entry, const QVariant& stored);
bool ReadFlag(const Entry& entry, const QVariant& stored);
QString ReadText(const Entry& entry, const QVariant& stored);
// The text an integer, flag or colour is stored as (a colour as a signed
// 32-bit number).
QString NumberText(long long value);

// The typed getters of the document layer, through its host.
int ZoomLevel(IDocumentHost& host);
bool HighlightMandatory(IDocumentHost& host);
QString BuiltInKey(IDocumentHost& host);
// The memory budget of packages in bytes (a value below 1 gives the default).
std::uint64_t MaxMemberBytes(IDocumentHost& host);
std::uint64_t MaxPackageBytes(IDocumentHost& host);
std::uint64_t MaxDocumentBytes(IDocumentHost& host);
// The budgets of an open form (a value below 1 gives the default).
std::uint64_t MaxDocumentNodes(IDocumentHost& host);
int MaxControls(IDocumentHost& host);
std::uint64_t PictureMemberExtraBytes(IDocumentHost& host);
// The pixels one picture may have (a value below 1 gives the default).
std::int64_t MaxPicturePixels(IDocumentHost& host);
// The budget of a document's scripts (a value below 1 gives the default).
ScriptBudget ScriptBudgetOf(IDocumentHost& host);
// The CPU limits of the pieces of work above (a value below 1 gives the
// default).
std::chrono::milliseconds OpenWorkLimit(IDocumentHost& host);
// Reading a package grows with what is read: the bytes it decrypts (the
// directory and the documents; a member nothing reads costs nothing and
// buys nothing) and what its documents inflate to (parsed, record by
// record). The limit guards against small packages that cost much (a few KB
// that would hold the window for ever), so a read of up to
// kOpenSmallPackage keeps Work/MaxOpenMs as it is, while an honest register
// the program saved is never refused for time:
//  - OpenWorkLimit(host, bytes): Work/MaxOpenMs, and as much again for each
//    kOpenBytesPerShare decrypted past kOpenSmallPackage;
//  - OpenDocumentsAllowance: a tenth of Work/MaxOpenMs more for each MiB the
//    documents inflate to, counted up to kOpenInflationCredit times the
//    bytes decrypted past kOpenSmallPackage (an honest register deflates
//    some ten to fifty times; a bomb a thousand).
// The reading starts with OpenWorkLimit(host) and is given
// OpenReadAllowance once its documents are decrypted and inflated, before
// they are parsed.
inline constexpr std::uint64_t kOpenSmallPackage = std::uint64_t(64) << 10;
inline constexpr std::uint64_t kOpenBytesPerShare = std::uint64_t(4) << 20;
inline constexpr std::uint64_t kOpenInflationCredit = 64;
std::chrono::milliseconds OpenWorkLimit(IDocumentHost& host, std::uint64_t decryptedBytes);
std::chrono::milliseconds OpenDocumentsAllowance(
    IDocumentHost& host, std::uint64_t documentBytes, std::uint64_t decryptedBytes);
// Both above, beyond OpenWorkLimit(host).
std::chrono::milliseconds OpenReadAllowance(
    IDocumentHost& host, std::uint64_t decryptedBytes, std::uint64_t documentBytes);
std::chrono::milliseconds PageWorkLimit(IDocumentHost& host);
std::chrono::milliseconds ScriptWorkLimit(IDocumentHost& host);
// A positive integer setting from its stored value (below 1: the default).
long long PositiveNumber(const Entry& entry, const QVariant& stored);

} // namespace settings
