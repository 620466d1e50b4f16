/*
 * Reads each program setting by the rule of its table entry, either from a given stored QVariant
 * or through a document host's ReadSetting, and turns it into a typed value. Host getters go
 * Stored, then ReadNumber or ReadText, then PositiveNumber where a value below 1 gives the
 * default, and finally scale: MiB shifted by 20, milliseconds times pclock::kBuildSlowdown. Clamps
 * keep each product inside its type. The package-reading limits grow with the decrypted and
 * inflated bytes, and OpenReadAllowance is the extra time beyond OpenWorkLimit(host).
 */
#include "filler/document/settings_table.h"

#include "filler/document/document_host.h"
#include "filler/document/encryptor.h"
#include "platform/clock/work_clock.h"
#include "platform/text/number.h"

#include <QSettings>

#include <algorithm>

namespace settings {

namespace {

// The view points into text's buffer, so it is valid only while text lives unchanged.
std::u16string_view View(const QString& text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// The value of the entry through the host (invalid when none is stored).
QVariant Stored(IDocumentHost& host, const Entry& entry)
{
    return host.ReadSetting(entry.Key(), QVariant());
}

// The entry's positive value, or its default.
long long Positive(IDocumentHost& host, const Entry& entry)
{
    return PositiveNumber(entry, Stored(host, entry));
}

// A limit in milliseconds for this build, bounded so that it stays far
// inside the clock's types.
std::chrono::milliseconds Milliseconds(long long number)
{
    // The clamp to 2^30 comes before the multiplication; the default 3000 gives 3000 times
    // kBuildSlowdown.
    return std::chrono::milliseconds(std::min<long long>(number, 1LL << 30) * pclock::kBuildSlowdown);
}

std::uint64_t MiB(IDocumentHost& host, const Entry& entry)
{
    // Positive never returns below 1, so the default 256 gives 256 << 20 = 268435456 bytes.
    return std::uint64_t(Positive(host, entry)) << 20;
}

} // namespace

std::unique_ptr<QSettings> OpenProgramSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kOrganisation),
        QString::fromLatin1(kApplication));
}

long long ReadNumber(const Entry& entry, const QVariant& stored)
{
    // A missing key gives the entry's default under every rule.
    if (!stored.isValid()) {
        return entry.number;
    }
    const QString text = stored.toString();
    switch (entry.rule) {
    case Rule::Colour:
        // The parsed number passes through COLORREF, so "-1" reads as 0xFFFFFFFF, and "red" reads
        // as 0, not the default.
        return text.isEmpty() ? entry.number : (long long)(COLORREF(ptext::Strtol(View(text), 10)));
    case Rule::Integer:
    case Rule::Flag:
        // Only a blank text gives the default; " 75%" reads 75 and "abc" reads 0.
        return text.trimmed().isEmpty() ? entry.number : ptext::Atoi(View(text));
    case Rule::Text:
        // A text entry has no number of its own, so its numeric default is returned.
        break;
    }
    return entry.number;
}

bool ReadFlag(const Entry& entry, const QVariant& stored)
{
    // Only exactly 1 is on; "2" reads as off although it is non-zero.
    return ReadNumber(entry, stored) == 1;
}

QString ReadText(const Entry& entry, const QVariant& stored)
{
    const QString text = stored.isValid() ? stored.toString() : QString();
    // An empty stored text counts as missing.
    return text.isEmpty() ? QString::fromLatin1(entry.text) : text;
}

QString NumberText(long long value)
{
    return QString::fromStdString(ptext::FormatInt(value));
}

int ZoomLevel(IDocumentHost& host)
{
    return int(ReadNumber(kZoomLevel, Stored(host, kZoomLevel)));
}

bool HighlightMandatory(IDocumentHost& host)
{
    return ReadFlag(kMandatoryField, Stored(host, kMandatoryField));
}

QString BuiltInKey(IDocumentHost& host)
{
    const QString key = ReadText(kBuiltInKey, Stored(host, kBuiltInKey));
    // An empty result falls back to CEncryptor::DefaultBuiltInKey.
    return key.isEmpty() ? CEncryptor::DefaultBuiltInKey() : key;
}

std::uint64_t MaxMemberBytes(IDocumentHost& host)
{
    return MiB(host, kMaxMemberMiB);
}

std::uint64_t MaxPackageBytes(IDocumentHost& host)
{
    return MiB(host, kMaxPackageMiB);
}

std::uint64_t MaxDocumentBytes(IDocumentHost& host)
{
    return MiB(host, kMaxDocumentMiB);
}

std::uint64_t MaxDocumentNodes(IDocumentHost& host)
{
    return std::uint64_t(Positive(host, kMaxDocumentNodes));
}

int MaxControls(IDocumentHost& host)
{
    return int(Positive(host, kMaxControls));
}

std::uint64_t PictureMemberExtraBytes(IDocumentHost& host)
{
    // Bounded far beyond any member a package may hold.
    return std::uint64_t(std::min<long long>(Positive(host, kPictureMemberExtraMiB), 1LL << 24)) << 20;
}

std::int64_t MaxPicturePixels(IDocumentHost& host)
{
    return Positive(host, kMaxPicturePixels);
}

long long PositiveNumber(const Entry& entry, const QVariant& stored)
{
    const long long number = ReadNumber(entry, stored);
    // Zero, negatives and a non-number (read as 0) all give the default; "-5" MiB keeps 1024.
    return number > 0 ? number : entry.number;
}

ScriptBudget ScriptBudgetOf(IDocumentHost& host)
{
    // Bounded so that the sums below stay far inside their types.
    const auto read = [&host](const Entry& entry) {
        // Capping at 2^30 keeps memoryBytes, shifted by 20, at most 2^50 inside int64.
        return std::min<long long>(PositiveNumber(entry, Stored(host, entry)), 1LL << 30);
    };
    ScriptBudget budget;
    budget.busy = std::chrono::milliseconds(read(kScriptBusyMs));
    budget.memoryBytes = std::int64_t(read(kScriptMemoryMiB)) << 20;
    return budget;
}

std::chrono::milliseconds OpenWorkLimit(IDocumentHost& host)
{
    return Milliseconds(Positive(host, kOpenWorkMs));
}

namespace {

// Work/MaxOpenMs times a factor, clamped far beyond any honest read.
std::chrono::milliseconds OpenShare(IDocumentHost& host, double factor)
{
    const double limit = double(OpenWorkLimit(host).count()) * factor;
    // The cap is 2^40 ms; 2^62 decrypted bytes yield exactly that.
    return std::chrono::milliseconds(std::int64_t(std::min(limit, double(std::int64_t(1) << 40))));
}

std::uint64_t PastSmall(std::uint64_t packageBytes)
{
    // A package of 8 KiB counts as 0 here, so its limit stays as set.
    return packageBytes > kOpenSmallPackage ? packageBytes - kOpenSmallPackage : 0;
}

} // namespace

std::chrono::milliseconds OpenWorkLimit(IDocumentHost& host, std::uint64_t decryptedBytes)
{
    // With 64 KiB + 4 MiB decrypted, the factor is 2, so 6000 ms times the slowdown.
    return OpenShare(host, 1.0 + double(PastSmall(decryptedBytes)) / double(kOpenBytesPerShare));
}

std::chrono::milliseconds OpenDocumentsAllowance(
    IDocumentHost& host, std::uint64_t documentBytes, std::uint64_t decryptedBytes)
{
    const double credit
        = std::min(double(documentBytes), double(kOpenInflationCredit) * double(PastSmall(decryptedBytes)));
    // With 64 KiB + 4 MiB decrypted and 60 MiB of documents, credit is min(60 MiB, 256 MiB), so
    // the factor is 6 and the result 18000 ms times the slowdown.
    return OpenShare(host, credit / double(std::uint64_t(1) << 20) / 10.0);
}

std::chrono::milliseconds OpenReadAllowance(
    IDocumentHost& host, std::uint64_t decryptedBytes, std::uint64_t documentBytes)
{
    // Subtracting the base limit leaves only the growth, because the read already started with
    // OpenWorkLimit(host).
    return OpenWorkLimit(host, decryptedBytes) - OpenWorkLimit(host)
        + OpenDocumentsAllowance(host, documentBytes, decryptedBytes);
}

std::chrono::milliseconds PageWorkLimit(IDocumentHost& host)
{
    return Milliseconds(Positive(host, kPageWorkMs));
}

std::chrono::milliseconds ScriptWorkLimit(IDocumentHost& host)
{
    // A MaxBusyMs of 250 keeps kDefaultWorkLimit; 4000 gives 4000 ms times the slowdown.
    return std::max(pclock::kDefaultWorkLimit, Milliseconds(Positive(host, kScriptBusyMs)));
}

} // namespace settings
