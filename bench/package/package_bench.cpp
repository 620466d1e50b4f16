// Opening a form package, timed against its slowest stage alone.
//
// The benchmark builds a package of about 10 MB itself: stored binary
// members (incompressible, like scans and PDF attachments), deflated text
// members (CSV exports of form data) and the XML of the leave-request sample
// (form description, package description, data document, layouts). It then
// times, in the same run and on the same bytes:
//   (a) Blowfish decryption of the package's payload with the built-in key,
//       by the package's own cipher and by libcrypto's (the outside
//       reference: the goals are stated against both),
//   (b) opening the package through filler/document's reader (read, decrypt,
//       walk the members, load the documents), with every member inflated,
//   (c) the same with the documents only, attachments left to be read when
//       used (what "pxtp info" reads),
//   (d) a check of every member as "pxtp verify" makes it: the package opened
//       with its documents, then each other member read through where it
//       lies, its CRC checked, and nothing kept,
// and reports each against its goal: the reader's throughput with every
// member inflated and the check's as a share of the decryption's (goal 80 %
// or more), the documents-only open's time as a share of the decryption's
// (goal 0.25 or less), and the reader's peak memory over the process's
// baseline, measured in a fresh child process by VmHWM (goal at most 1.5
// times the package size). The exit status is 1 when a goal is missed.
//
//   package_bench [--megabytes N] [--text-percent N] [--runs N] [--write PATH]
//
// With --write the package is only written to PATH (to time other programs
// on it, such as "pxtp info").
//
// The default package is 10 MB with 30 % of deflated text (which inflates
// about threefold); --text-percent changes the share.
#include "bench/bench_host.h"
#include "bench/bench_stats.h"
#include "filler/document/blowfish.h"
#include "filler/document/document_host.h"
#include "filler/document/encryptor.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_reader.h"
#include "filler/document/package_writer.h"
#include "filler/document/xml_interface.h"
#include "filler/zip/zip_archive.h"
#include "platform/text/number.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A number with the given decimals, never through the C locale.
std::string Fixed(double value, int decimals)
{
    return ptext::FormatFixed(value, decimals);
}

double Millis(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// CSV lines of a filled form: names, streets, dates and amounts, which
// deflate about as well as real exports do.
QByteArray ExportText(std::mt19937_64& random, size_t bytes)
{
    static const char* const kNames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner",
        "Becker", "Schulz", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Schröder", "Neumann", "Schwarz",
        "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann", "Lange", "Schmitt", "Werner", "Krause"};
    static const char* const kStreets[] = {"Hauptstraße", "Schulstraße", "Gartenweg", "Bahnhofstraße", "Dorfstraße",
        "Bergstraße", "Lindenallee", "Kirchgasse", "Am Markt", "Ringstraße", "Feldweg", "Mühlenweg"};
    static const char* const kStates[] = {"beantragt", "genehmigt", "abgelehnt", "in Prüfung", "zurückgestellt"};
    QByteArray text;
    text.reserve(qsizetype(bytes) + 200);
    while (size_t(text.size()) < bytes) {
        const auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
        text += QByteArray::number(qulonglong(100000 + random() % 900000)) + ';' + pick(kNames) + ';' + pick(kStreets)
            + ' ' + QByteArray::number(qulonglong(1 + random() % 200)) + ';'
            + QByteArray::number(qulonglong(10000 + random() % 90000)) + ';'
            + QByteArray::number(qulonglong(2000 + random() % 25)) + '-'
            + QByteArray::number(qulonglong(1 + random() % 12)).rightJustified(2, '0') + '-'
            + QByteArray::number(qulonglong(1 + random() % 28)).rightJustified(2, '0') + ';'
            + QByteArray::number(qulonglong(random() % 100000)) + ','
            + QByteArray::number(qulonglong(random() % 100)).rightJustified(2, '0') + ';' + pick(kStates) + '\n';
    }
    text.truncate(qsizetype(bytes));
    return text;
}

struct BuiltPackage {
    qint64 size = 0;
    int members = 0;
    qint64 binaryBytes = 0;
    qint64 textStored = 0;
    qint64 textBytes = 0;
    qint64 xmlBytes = 0;
};

void AddMember(CZipArchive& archive, const QString& name, const QByteArray& bytes, int level)
{
    CZipMemFile source(1024);
    source.Write(bytes.constData(), std::uint32_t(bytes.size()));
    source.SeekToBegin();
    if (!archive.AddEntryFromMemory(source, name.toStdU16String(), level, CZipArchive::kSmartDefault)) {
        throw std::runtime_error("cannot add " + name.toStdString());
    }
}

// About `target` bytes of package: the sample's XML, stored binary members
// for all but `textPercent` of it, then deflated text until the target is
// reached.
BuiltPackage BuildPackage(const QString& path, qint64 target, int textPercent, IDocumentHost& host)
{
    BuiltPackage built;
    std::mt19937_64 random(20240317);
    CZipMemFile zip(65536);
    CZipArchive archive;
    archive.OpenMemory(zip, CZipArchive::kCreate);
    const QString samples = QStringLiteral(TESS_SAMPLES_DIR "/leave-request");
    QDirIterator it(samples, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        AddMember(archive, QDir(samples).relativeFilePath(file), bytes, -1);
        built.xmlBytes += bytes.size();
        ++built.members;
    }
    constexpr qint64 kBinaryMember = qint64(1) << 20;
    for (int n = 1; built.binaryBytes + kBinaryMember <= target * (100 - textPercent) / 100; ++n) {
        QByteArray bytes(kBinaryMember, Qt::Uninitialized);
        for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        AddMember(archive, QStringLiteral("Attachments_001/scan_%1.pdf").arg(n, 2, 10, QChar(u'0')), bytes, 0);
        built.binaryBytes += bytes.size();
        ++built.members;
    }
    constexpr size_t kTextMember = size_t(1) << 20;
    for (int n = 1;; ++n) {
        const qint64 before = qint64(zip.GetLength());
        const QByteArray text = ExportText(random, kTextMember);
        // The last member is cut to what fills the target.
        const qint64 ratio = std::max<qint64>(1, built.textBytes / std::max<qint64>(1, built.textStored));
        const qint64 room = (target - before) * (built.textStored > 0 ? ratio : 3);
        if (room <= 4096) {
            break;
        }
        const QByteArray part = text.left(qsizetype(std::min<qint64>(room, text.size())));
        AddMember(archive, QStringLiteral("exports/export_%1.csv").arg(n, 2, 10, QChar(u'0')), part, -1);
        built.textBytes += part.size();
        built.textStored += qint64(zip.GetLength()) - before;
        ++built.members;
    }
    archive.Close();
    QString error;
    const CEncryptor encryptor(host);
    if (!SaveZipAsPackage(path, std::span(zip.GetData(), size_t(zip.GetLength())),
            pxtcrypt::KeyBytes(encryptor.GetBuiltInKey()), {}, error)) {
        throw std::runtime_error(error.toStdString());
    }
    built.size = QFileInfo(path).size();
    return built;
}

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return long(ptext::Atoi64(std::string_view(line).substr(prefix.size())));
        }
    }
    return -1;
}

// The child's part: open the package once (every member inflated, or the
// documents only) and print the resident memory before and the peak after,
// in kB.
int MeasureOpen(const QString& path, bool inflateAll)
{
    CBenchHost host("package_bench");
    CXMLInterface xml(host);
    const long baseline = StatusKb("VmRSS");
    // The peak starts again from what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    CPackageContents contents;
    PackageOpenOptions options;
    options.inflateAll = inflateAll;
    if (OpenPackage(path, host, xml, options, contents) != PackageOpenResult::Ok || !contents.documentsLoaded) {
        return 1;
    }
    std::printf(
        "%ld %ld %lld\n", baseline, StatusKb("VmHWM"), static_cast<long long>(contents.AllocatedBytes() / 1024));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--measure-open")) {
        return MeasureOpen(args[2], args[3] == QLatin1String("all"));
    }
    int megabytes = 10;
    int textPercent = 30;
    int runs = 9;
    QString writeTo;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const std::string value = args[i + 1].toStdString();
        if (args[i] == QLatin1String("--megabytes")) {
            ptext::ParseInt(value, megabytes);
        } else if (args[i] == QLatin1String("--text-percent")) {
            ptext::ParseInt(value, textPercent);
        } else if (args[i] == QLatin1String("--write")) {
            writeTo = args[i + 1];
        } else if (args[i] == QLatin1String("--runs")) {
            ptext::ParseInt(value, runs);
        }
    }
    runs = std::max(1, runs);
    megabytes = std::max(1, megabytes);
    textPercent = std::clamp(textPercent, 0, 100);

    CBenchHost host("package_bench");
    QTemporaryDir dir;
    const QString path = writeTo.isEmpty() ? dir.filePath(QStringLiteral("bench.pxtp")) : writeTo;
    const BuiltPackage built = BuildPackage(path, qint64(megabytes) << 20, textPercent, host);
    const double megabytesOfPackage = double(built.size) / double(1 << 20);
    std::printf("package:    %s MB, %d members: %s MB stored binary, %s MB deflated text (%s MB inflated), "
                "%lld bytes of sample XML\n",
        Fixed(megabytesOfPackage, 2).c_str(), built.members, Fixed(double(built.binaryBytes) / (1 << 20), 2).c_str(),
        Fixed(double(built.textStored) / (1 << 20), 2).c_str(), Fixed(double(built.textBytes) / (1 << 20), 2).c_str(),
        static_cast<long long>(built.xmlBytes));
    if (!writeTo.isEmpty()) {
        return 0;
    }

    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray pristine = file.readAll();
    QByteArray work = pristine;
    const QByteArray key = pxtcrypt::KeyBytes(CEncryptor(host).GetBuiltInKey());

    CXMLInterface xml(host);
    std::vector<double> decrypt;
    std::vector<double> libcrypto;
    std::vector<double> open;
    std::vector<double> readDecrypt;
    std::vector<double> members;
    std::vector<double> lazy;
    std::vector<double> verify;
    for (int run = 0; run < runs; ++run) {
        std::memcpy(work.data(), pristine.constData(), size_t(pristine.size()));
        auto* payload = reinterpret_cast<unsigned char*>(work.data()) + pxtcrypt::kHeaderLength;
        const Clock::time_point t0 = Clock::now();
        const CBlowfish cipher(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
        cipher.Decrypt(payload, payload, size_t(work.size() - pxtcrypt::kHeaderLength));
        const Clock::time_point t1 = Clock::now();
        decrypt.push_back(Millis(t0, t1));

        {
            const QByteArray ours = work.left(4096);
            std::memcpy(work.data(), pristine.constData(), size_t(pristine.size()));
            const Clock::time_point c0 = Clock::now();
            BF_KEY bfKey;
            BF_set_key(&bfKey, int(key.size()), reinterpret_cast<const unsigned char*>(key.constData()));
            const size_t length = size_t(work.size() - pxtcrypt::kHeaderLength);
            for (size_t at = 0; at + 8 <= length; at += 8) {
                BF_ecb_encrypt(payload + at, payload + at, &bfKey, BF_DECRYPT);
            }
            libcrypto.push_back(Millis(c0, Clock::now()));
            if (work.left(4096) != ours) {
                std::fprintf(stderr, "package_bench: libcrypto's Blowfish decrypts differently\n");
                return 1;
            }
        }

        {
            CZipMemFile buffer(1024);
            int state = 0;
            qint64 size = 0;
            QString detail;
            const Clock::time_point s0 = Clock::now();
            ReadAndDecryptPackage(
                path, CEncryptor(host).GetBuiltInKey(), [] { return std::optional<QString>(); }, buffer, state, size,
                detail);
            readDecrypt.push_back(Millis(s0, Clock::now()));
        }
        {
            CPackageContents contents;
            const Clock::time_point s0 = Clock::now();
            OpenPackage(path, host, xml, {false}, contents);
            members.push_back(Millis(s0, Clock::now()));
        }
        CPackageContents contents;
        const Clock::time_point o0 = Clock::now();
        const PackageOpenResult result = OpenPackage(path, host, xml, {true}, contents);
        const Clock::time_point o1 = Clock::now();
        if (result != PackageOpenResult::Ok || !contents.documentsLoaded || !contents.errors.empty()) {
            std::fprintf(stderr, "package_bench: the package does not open whole\n");
            return 1;
        }
        open.push_back(Millis(o0, o1));
        {
            CPackageContents documentsOnly;
            PackageOpenOptions options;
            options.inflateAll = false;
            const Clock::time_point l0 = Clock::now();
            if (OpenPackage(path, host, xml, options, documentsOnly) != PackageOpenResult::Ok
                || !documentsOnly.documentsLoaded) {
                std::fprintf(stderr, "package_bench: the package does not open lazily\n");
                return 1;
            }
            lazy.push_back(Millis(l0, Clock::now()));
        }
        {
            CPackageContents checked;
            PackageOpenOptions options;
            options.inflateAll = false;
            const Clock::time_point v0 = Clock::now();
            bool ok = OpenPackage(path, host, xml, options, checked) == PackageOpenResult::Ok;
            for (const PackageMemberData& member : checked.members) {
                ok = ok && CheckPackageMember(checked, member, xml).ok;
            }
            verify.push_back(Millis(v0, Clock::now()));
            if (!ok) {
                std::fprintf(stderr, "package_bench: the package does not check out\n");
                return 1;
            }
        }
    }
    const double decryptMs = Median(decrypt);
    const double openMs = Median(open);
    const double readDecryptMs = Median(readDecrypt);
    const double membersMs = Median(members);
    std::printf("decryption: %s ms, %s MB/s (Blowfish alone, median of %d)\n", Fixed(decryptMs, 1).c_str(),
        Fixed(megabytesOfPackage / decryptMs * 1000, 1).c_str(), runs);
    const double libcryptoMs = Median(libcrypto);
    std::printf("decryption: %s ms, %s MB/s (libcrypto's Blowfish, median of %d)\n", Fixed(libcryptoMs, 1).c_str(),
        Fixed(megabytesOfPackage / libcryptoMs * 1000, 1).c_str(), runs);
    std::printf("open:       %s ms, %s MB/s (through the reader, documents loaded)\n", Fixed(openMs, 1).c_str(),
        Fixed(megabytesOfPackage / openMs * 1000, 1).c_str());
    std::printf("  stages:   read and decrypt %s ms (decryption %s), members %s ms, documents %s ms\n",
        Fixed(readDecryptMs, 1).c_str(), Fixed(decryptMs, 1).c_str(), Fixed(membersMs - readDecryptMs, 1).c_str(),
        Fixed(openMs - membersMs, 1).c_str());
    const double lazyMs = Median(lazy);
    std::printf("open lazily: %s ms, %s MB/s (documents only; attachments read when used)\n", Fixed(lazyMs, 1).c_str(),
        Fixed(megabytesOfPackage / lazyMs * 1000, 1).c_str());
    const double verifyMs = Median(verify);
    std::printf("check:      %s ms, %s MB/s (every member read through and checked, nothing kept)\n",
        Fixed(verifyMs, 1).c_str(), Fixed(megabytesOfPackage / verifyMs * 1000, 1).c_str());
    int missed = 0;
    // One figure against its goal: "<name>: ratio R (goal <= G) met|MISSED".
    const auto report = [&missed](const char* name, double ratio, bool atMost, double goal) {
        const bool met = atMost ? ratio <= goal : ratio >= goal;
        missed += met ? 0 : 1;
        std::printf("%s: ratio %s (goal %s %s) %s\n", name, Fixed(ratio, 2).c_str(),
            atMost ? "<=" : ">=", Fixed(goal, 2).c_str(), met ? "met" : "MISSED");
    };
    report("open with every member read / Blowfish throughput", decryptMs / openMs, false, 0.8);
    report("documents-only open (info) / Blowfish time", lazyMs / decryptMs, true, 0.25);
    report("check of every member (verify) / Blowfish throughput", decryptMs / verifyMs, false, 0.8);
    report("open with every member read / libcrypto Blowfish throughput", libcryptoMs / openMs, false, 0.8);
    report("documents-only open (info) / libcrypto Blowfish time", lazyMs / libcryptoMs, true, 0.25);
    report("check of every member (verify) / libcrypto Blowfish throughput", libcryptoMs / verifyMs, false, 0.8);

    for (const char* mode : {"all", "documents"}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--measure-open"), path, QString::fromLatin1(mode)});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "package_bench: the measuring child failed\n");
            return 1;
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        int64_t baseline = 0;
        int64_t peak = 0;
        int64_t allocated = 0;
        if (fields.size() != 3 || !ptext::ParseInt64(fields[0].toStdString(), baseline)
            || !ptext::ParseInt64(fields[1].toStdString(), peak)
            || !ptext::ParseInt64(fields[2].toStdString(), allocated)) {
            std::fprintf(stderr, "package_bench: the measuring child said nothing useful\n");
            return 1;
        }
        const double overMb = double(peak - baseline) / 1024;
        const double neededMb = double(allocated) / 1024;
        std::printf("memory (%s): peak %s MB over a baseline of %s MB = %s x the package size; the payload and "
                    "the members read take %s MB\n",
            mode, Fixed(overMb, 1).c_str(), Fixed(double(baseline) / 1024, 1).c_str(),
            Fixed(overMb / megabytesOfPackage, 2).c_str(), Fixed(neededMb, 1).c_str());
        if (mode == std::string("all")) {
            // Every member inflated is more than the package: what counts is
            // the peak over what the payload and the members themselves take.
            report("peak memory, every member / payload and members", overMb / neededMb, true, 1.25);
        } else {
            report("peak memory, documents only / package size", overMb / megabytesOfPackage, true, 1.5);
        }
    }
    std::printf("goals: %s\n", missed == 0 ? "all met" : "MISSED");
    return missed == 0 ? 0 : 1;
}
