#include "filler/document/package_reader.h"

#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/form_param_check.h"
#include "filler/document/package_crypt.h"
#include "filler/document/settings_table.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/model/control_kinds.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/zip/zip_archive.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/gdi/picture_kind.h"
#include "platform/io/atomic_file.h"
#include "platform/io/regular_file.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString kRead = QStringLiteral("read");
const QString kLoad = QStringLiteral("load");

// Closes a descriptor at the end of a scope.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~CFileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Reads up to count bytes, retrying an interrupted call; -1 on an error.
ssize_t ReadSome(int fd, std::uint8_t* into, size_t count)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, count);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// The file's first `header.size()` bytes into `header` (fewer when the file
// is shorter: `headerRead` tells) and the rest into `file`, read straight
// into its buffer from its start, in one allocation of its size (only a
// regular file is read: a pipe or a device is refused without waiting for
// it). With `onDemand`, the file is not read beyond its header: the buffer
// is allocated at its size, untouched, and the file keeps the descriptor to
// read what is used. At most
// kMaxPackageBytes in all; one byte more makes the file too large.
PackageOpenResult ReadWholePackageFile(const QString& path, std::span<std::uint8_t> header, size_t& headerRead,
    CPackagePayloadFile& file, bool onDemand, QString& detail)
{
    headerRead = 0;
    struct stat st { };
    CFileDescriptor fd(OpenFileToRead(path, detail, &st));
    if (fd.Get() < 0) {
        return PackageOpenResult::CannotRead;
    }
    constexpr std::uint64_t kPiece = std::uint64_t(1) << 20;
    if (std::uint64_t(st.st_size) > std::uint64_t(pxtcrypt::kMaxPackageBytes)) {
        return PackageOpenResult::TooLarge;
    }
    while (headerRead < header.size()) {
        const ssize_t n = ReadSome(fd.Get(), header.data() + headerRead, header.size() - headerRead);
        if (n < 0) {
            detail = GetSystemErrorText(errno);
            return PackageOpenResult::CannotRead;
        }
        if (n == 0) {
            file.SetLength(0);
            return PackageOpenResult::Ok;
        }
        headerRead += size_t(n);
    }
    if (onDemand) {
        file.SetLengthForOverwrite(std::uint64_t(st.st_size) - headerRead);
        file.ReadOnDemand(fd.Release(), headerRead, std::int64_t(st.st_size), st.st_mtim);
        return PackageOpenResult::Ok;
    }
    const std::uint64_t kLimit = std::uint64_t(pxtcrypt::kMaxPackageBytes) - headerRead;
    std::uint64_t length = 0;
    // A regular file is read at its size, then probed for more (a file that
    // grows while it is read goes on piece by piece).
    std::uint64_t want = std::uint64_t(st.st_size) > headerRead ? std::uint64_t(st.st_size) - headerRead : kPiece;
    for (;;) {
        want = std::min(want, kLimit + 1 - length);
        // The read fills what is added; the length is cut back to it below.
        file.SetLengthForOverwrite(length + want);
        CZipOs::PrefaultForWrite(file.GetData() + length, want);
        const ssize_t n = ReadSome(fd.Get(), file.GetData() + length, size_t(want));
        if (n < 0) {
            detail = GetSystemErrorText(errno);
            return PackageOpenResult::CannotRead;
        }
        length += std::uint64_t(n);
        file.SetLength(length);
        if (length > kLimit) {
            return PackageOpenResult::TooLarge;
        }
        if (n == 0) {
            break;
        }
        if (headerRead + length == std::uint64_t(st.st_size)) {
            std::uint8_t probe = 0;
            const ssize_t more = ReadSome(fd.Get(), &probe, 1);
            if (more < 0) {
                detail = GetSystemErrorText(errno);
                return PackageOpenResult::CannotRead;
            }
            if (more == 0) {
                break;
            }
            file.SeekToEnd();
            file.Write(&probe, 1);
            ++length;
        }
        want = kPiece;
    }
    return PackageOpenResult::Ok;
}

// The member's bytes as they were read, or null.
const QByteArray* ReadBytes(const PackageMemberData* member)
{
    return member != nullptr && member->Load() ? &member->bytes : nullptr;
}

// Passes everything to the host and keeps the server-form flag that the
// form loader sets.
class CServerFormRecorder final : public IDocumentHost {
public:
    explicit CServerFormRecorder(IDocumentHost& host)
        : m_host(host)
    {
    }
    IMessageSink& Messages() override { return m_host.Messages(); }
    IModelHost& ModelHost() override { return m_host.ModelHost(); }
    std::optional<QString> AskPassword(const PasswordDialogOptions& options) override
    {
        return m_host.AskPassword(options);
    }
    QVariant ReadSetting(const QString& key, const QVariant& value) override { return m_host.ReadSetting(key, value); }
    QString SchemaFolder() override { return m_host.SchemaFolder(); }
    void SetServerForm(int flag) override
    {
        m_flag = flag;
        m_host.SetServerForm(flag);
    }
    int Flag() const { return m_flag; }

private:
    IDocumentHost& m_host;
    int m_flag = 0;
};

} // namespace

CPackageContents::CPackageContents() = default;
CPackageContents::~CPackageContents() = default;
CPackageContents::CPackageContents(CPackageContents&&) noexcept = default;
CPackageContents& CPackageContents::operator=(CPackageContents&&) noexcept = default;

bool CPackageContents::InServerFormLayout() const
{
    return mode == CSchemaObject::kLoadModeServerForm;
}

const PackageMemberData* CPackageContents::Find(PackageMember member) const
{
    const PackageMemberData* found = nullptr;
    for (const PackageMemberData& data : members) {
        if (data.role == PackageRole::Document && data.document == member) {
            found = &data;
        }
    }
    return found;
}

const PackageMemberData* CPackageContents::Find(const QString& name) const
{
    const QString key = MemberNameKey(name);
    const PackageMemberData* found = nullptr;
    for (const PackageMemberData& data : members) {
        if (data.role != PackageRole::Folder && MemberNameKey(data.name) == key) {
            found = &data;
        }
    }
    return found;
}

std::optional<SameNamedMembers> FindSameNamedMembers(const std::vector<PackageMemberData>& members)
{
    QHash<QString, const PackageMemberData*> seen;
    seen.reserve(qsizetype(members.size()));
    for (const PackageMemberData& member : members) {
        if (member.role == PackageRole::Folder) {
            continue;
        }
        const QString key = MemberNameKey(member.name);
        if (const auto it = seen.constFind(key); it != seen.cend()) {
            return SameNamedMembers {it.value()->name, member.name};
        }
        seen.insert(key, &member);
    }
    return std::nullopt;
}

QStringList SameNamedArguments(const QString& path, const SameNamedMembers& names)
{
    return {PrintableName(path), PrintableMemberName(names.first), PrintableMemberName(names.second)};
}

QString SameNamedMembersText(const QString& path, const SameNamedMembers& names)
{
    return FormatString(IDS_PACKAGE_SAME_NAMED_MEMBERS, SameNamedArguments(path, names));
}

QStringList CPackageContents::LostMembers() const
{
    QStringList lost;
    for (const PackageMemberData& data : members) {
        const bool hasBytes = data.read && data.role != PackageRole::Folder;
        if (!hasBytes && data.storedEntry.isEmpty() && !data.source) {
            lost.append(data.name);
        }
    }
    return lost;
}

QString PackageOpenResultText(PackageOpenResult result)
{
    switch (result) {
    case PackageOpenResult::Ok:
        return {};
    case PackageOpenResult::CannotRead:
        return LoadString(IDS_PACKAGE_CANNOT_READ);
    case PackageOpenResult::TooLarge:
        return LoadString(IDS_PACKAGE_FILE_TOO_LARGE);
    case PackageOpenResult::PastBudget:
        return FormatString(IDS_PACKAGE_PAST_MEMORY_BUDGET, {settings::kMaxPackageMiB.Key()});
    case PackageOpenResult::NotAPackage:
        return LoadString(IDS_PACKAGE_NO_HEADER);
    case PackageOpenResult::PasswordMissing:
        return LoadString(IDS_PACKAGE_PASSWORD_MISSING);
    case PackageOpenResult::Damaged:
        return LoadString(IDS_PACKAGE_TRUNCATED);
    case PackageOpenResult::WrongPassword:
    case PackageOpenResult::NotAnArchive:
        return LoadString(IDS_DECOMPRESSION_OR_PASSWORD_FAILED);
    case PackageOpenResult::Ambiguous:
        return LoadString(IDS_PACKAGE_AMBIGUOUS_NAMES);
    }
    return {};
}

PackageMemoryBudget ReadPackageBudget(IDocumentHost& host)
{
    PackageMemoryBudget budget;
    budget.memberBytes = settings::MaxMemberBytes(host);
    budget.packageBytes = settings::MaxPackageBytes(host);
    return budget;
}

namespace {

bool DecryptsToArchiveStart(CPackagePayloadFile& payload)
{
    // The first block holds the signature of the archive's first record: a
    // member's local header, or the end record of an empty archive. A wrong
    // key turns it into noise.
    if (payload.GetLength() < 8) {
        return false;
    }
    try {
        payload.Decrypt(0, 8);
    } catch (const CZipException&) {
        return false;
    }
    const std::uint8_t* start = payload.GetData();
    return start[0] == 'P' && start[1] == 'K' && ((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6));
}

} // namespace

PackageOpenResult LoadPackagePayload(const QString& path, const QString& builtInKey,
    const std::function<std::optional<QString>()>& askUserKey, CPackagePayloadFile& payload, int& state,
    qint64& fileSize, QString& detail, bool onDemand)
{
    state = pxtcrypt::kStateNone;
    // The header is read apart, so that the payload lies at the start of
    // the buffer as it is read.
    std::array<std::uint8_t, pxtcrypt::kHeaderLength> header {};
    size_t headerRead = 0;
    try {
        if (const PackageOpenResult read = ReadWholePackageFile(path, header, headerRead, payload, onDemand, detail);
            read != PackageOpenResult::Ok) {
            return read;
        }
    } catch (const CZipException&) {
        return PackageOpenResult::TooLarge; // no memory for it
    }
    fileSize = qint64(headerRead + payload.GetLength());
    std::uint8_t* const data = payload.GetData();
    state = pxtcrypt::ReadHeaderState(
        QByteArray::fromRawData(reinterpret_cast<const char*>(header.data()), qsizetype(headerRead)));
    if (state == pxtcrypt::kStateNone) {
        return PackageOpenResult::NotAPackage;
    }
    QString userKey;
    if (state == pxtcrypt::kStateUserKey) {
        const std::optional<QString> answer = askUserKey();
        if (!answer || answer->isEmpty()) {
            return PackageOpenResult::PasswordMissing;
        }
        userKey = *answer;
    }
    const std::uint64_t length = payload.GetLength();
    // Every whole package is a whole number of cipher blocks.
    if (length == 0 || length % 8 != 0) {
        return PackageOpenResult::Damaged;
    }
    payload.SetKeys(pxtcrypt::KeyBytes(builtInKey), pxtcrypt::KeyBytes(userKey));
    try {
        payload.Decrypt(length - 8, length);
    } catch (const CZipException& error) {
        detail = QString::fromUtf8(error.what());
        return PackageOpenResult::CannotRead;
    }
    const unsigned count = data[length - 1];
    if (count < 1 || count > 8) {
        return DecryptsToArchiveStart(payload) ? PackageOpenResult::Damaged : PackageOpenResult::WrongPassword;
    }
    payload.SetLength(length - count);
    payload.SeekToBegin();
    return PackageOpenResult::Ok;
}

PackageOpenResult ReadAndDecryptPackage(const QString& path, const QString& builtInKey,
    const std::function<std::optional<QString>()>& askUserKey, CZipMemFile& buffer, int& state, qint64& fileSize,
    QString& detail)
{
    CPackagePayloadFile payload;
    const PackageOpenResult result = LoadPackagePayload(path, builtInKey, askUserKey, payload, state, fileSize, detail);
    if (result == PackageOpenResult::Ok) {
        payload.DecryptAll();
        buffer.Swap(payload);
        buffer.SeekToBegin();
    }
    return result;
}

namespace {

// The one walk over an open package: each member keeps its role; the
// members to inflate now are read into their own arrays once, the others
// keep the source; one that cannot be read keeps its stored bytes for the
// next save.
void ReadPackageMembers(
    CPackageSource& source, const std::shared_ptr<CPackageSource>& keep, bool inflateAll, CPackageContents& contents)
{
    CZipArchive& archive = source.Archive();
    const auto keepStored = [&](PackageMemberData& member, std::uint16_t index, const QString& why) {
        QString copyError;
        if (keep) {
            // The package stays in memory: the save copies the entry from it.
            member.source = keep;
            if (!why.isEmpty()) {
                contents.errors.push_back({member.name, kRead, why});
            }
            return;
        }
        if (CopyStoredEntry(archive, index, member.storedEntry, copyError)) {
            if (!why.isEmpty()) {
                contents.errors.push_back({member.name, kRead, why});
            }
            return;
        }
        contents.errors.push_back({member.name, kRead,
            (why.isEmpty() ? QString() : why + QStringLiteral("; "))
                + QStringLiteral("its stored bytes cannot be kept (%1)").arg(copyError)});
    };
    // One allocation for the members, not a copy of them all at each growth.
    contents.members.reserve(contents.members.size() + archive.GetCount());
    WalkPackageEntries(
        archive,
        [&](const CPackageEntry& entry) {
            PackageMemberData& member = contents.members.emplace_back();
            member.name = entry.name;
            member.index = entry.index;
            member.safeName = entry.safeName;
            member.size = entry.size;
            member.compressedSize = entry.compressedSize;
            member.crc = entry.crc;
            member.method = entry.method;
            member.stored = entry.modified;
            if (entry.folder) {
                // A folder has no bytes; its entry is kept as it is stored.
                member.role = PackageRole::Folder;
                member.read = true;
                keepStored(member, entry.index, QString());
                return;
            }
            member.document = entry.member;
            member.role = entry.role;
            if (!inflateAll && member.role != PackageRole::Document) {
                member.read = true;
                member.source = keep;
                return;
            }
            QString error;
            member.read = source.ReadMember(entry, member.bytes, error);
            if (!member.read) {
                member.error = error;
                keepStored(member, entry.index, error);
            }
        },
        [&](const CPackageEntry& entry, const QString& why) {
            // The walk's own failures concern the member it last began.
            if (!contents.members.empty() && contents.members.back().name == entry.name) {
                PackageMemberData& member = contents.members.back();
                member.read = false;
                member.bytes.clear();
                member.error = why;
                if (member.storedEntry.isEmpty() && !member.source) {
                    keepStored(member, entry.index, why);
                }
            }
        });
}

} // namespace

bool PackageMemberData::Load() const
{
    if (!read || role == PackageRole::Folder) {
        return false;
    }
    if (!source) {
        return true;
    }
    CZipFileHeader* header = source->Archive().GetEntryHeader(index);
    QString why = QStringLiteral("the entry is gone from its package");
    if (header == nullptr || !source->ReadMember(MakePackageEntry(*header, index), bytes, why)) {
        // The source stays: a save copies the entry as it is stored.
        read = false;
        error = why;
        return false;
    }
    source.reset();
    return true;
}

bool StreamPackageMember(const PackageMemberData& member,
    const std::function<bool(const char*, std::uint32_t, QString&)>& take, QString& error)
{
    if (member.role == PackageRole::Folder || !member.read) {
        error = member.error.isEmpty() ? QStringLiteral("cannot be read") : member.error;
        return false;
    }
    if (!member.source) {
        return take(member.bytes.constData(), std::uint32_t(member.bytes.size()), error);
    }
    CZipFileHeader* header = member.source->Archive().GetEntryHeader(member.index);
    if (header == nullptr) {
        error = QStringLiteral("the entry is gone from its package");
        return false;
    }
    return member.source->StreamMember(MakePackageEntry(*header, member.index), take, error);
}

std::optional<QByteArray> ReadPackageMember(const PackageMemberData& member)
{
    if (!member.read || member.role == PackageRole::Folder) {
        return std::nullopt;
    }
    if (!member.source) {
        return member.bytes;
    }
    CZipFileHeader* header = member.source->Archive().GetEntryHeader(member.index);
    QString why = QStringLiteral("the entry is gone from its package");
    QByteArray bytes;
    if (header == nullptr || !member.source->ReadMemberForCheck(MakePackageEntry(*header, member.index), bytes, why)) {
        // The source stays: a save copies the entry as it is stored.
        member.read = false;
        member.error = why;
        return std::nullopt;
    }
    return bytes;
}

const QByteArray& PackageMemberData::Bytes() const
{
    Load();
    return bytes;
}

void PackageMemberData::LeaveInPackage(const std::shared_ptr<CPackageSource>& package) const
{
    if (!package || !read || source || role == PackageRole::Folder) {
        return;
    }
    package->LetGoInflated(std::uint64_t(bytes.size()));
    bytes = QByteArray();
    source = package;
}

void PackageMemberData::SetBytes(const QByteArray& newBytes)
{
    bytes = newBytes;
    read = true;
    source.reset();
    storedEntry.clear();
    error.clear();
}

std::uint64_t CPackageContents::AllocatedBytes() const
{
    return source ? source->PayloadBytes() + source->InflatedBytes() : openAllocated;
}

PackageOpenResult OpenPackage(const QString& path, IDocumentHost& host, CXMLInterface& xml,
    const PackageOpenOptions& options, CPackageContents& contents, QString* detail)
{
    contents = CPackageContents();
    QString reason;
    const auto fail = [&](PackageOpenResult result) {
        if (detail != nullptr) {
            *detail = reason;
        }
        return result;
    };

    // What a save of this package left when it was killed goes first.
    pio::RemoveStaleTemporaries(QFile::encodeName(path).toStdString());

    // One buffer for the whole road: the file is read into it and the
    // archive reads its members out of it, decrypting what it reads.
    auto payload = std::make_unique<CPackagePayloadFile>();
    // The file stays open and is read where it is used: the directory, the
    // documents, each other member when it is read.
    const PackageOpenResult decrypted = LoadPackagePayload(
        path, settings::BuiltInKey(host),
        [&]() -> std::optional<QString> {
            const std::optional<QString> password = host.AskPassword(PasswordDialogOptions {});
            if (password) {
                contents.userKey = *password;
            }
            return password;
        },
        *payload, contents.state, contents.fileSize, reason, true);
    if (decrypted != PackageOpenResult::Ok) {
        return fail(decrypted);
    }
    CPackagePayloadFile& decryptedPayload = *payload;
    auto source = std::make_shared<CPackageSource>(std::move(payload), ReadPackageBudget(host));
    if (!source->OpenArchive(reason)) {
        if (source->OverBudget()) {
            return fail(PackageOpenResult::PastBudget);
        }
        // With the right key an archive that does not open is cut short or
        // damaged. Without an archive's start behind a password, the
        // password was wrong: a wrong one leaves a padding that looks whole
        // about one time in thirty-two.
        if (DecryptsToArchiveStart(decryptedPayload)) {
            return fail(PackageOpenResult::Damaged);
        }
        return fail(contents.state == pxtcrypt::kStateUserKey ? PackageOpenResult::WrongPassword
                                                              : PackageOpenResult::NotAnArchive);
    }
    ReadPackageMembers(*source, options.inflateAll ? nullptr : source, options.inflateAll, contents);
    // Two members of one name: whichever were taken, another reader could
    // take the other one.
    if (auto sameNamed = FindSameNamedMembers(contents.members)) {
        contents = CPackageContents();
        contents.sameNamed = std::move(sameNamed);
        return fail(PackageOpenResult::Ambiguous);
    }
    if (options.inflateAll) {
        contents.openAllocated = source->PayloadBytes() + source->InflatedBytes();
    } else {
        contents.source = source;
    }
    source.reset();

    if (options.loadDocuments) {
        LoadPackageDocuments(contents, host, xml, options.dataOwner);
    }
    return PackageOpenResult::Ok;
}

namespace {

// A document that does not load, with the reason of its parse where one
// refused it (a limit names its setting there).
QString WithReason(const QString& message, const CXMLInterface& xml)
{
    const std::optional<XmlParseFault> fault = xml.LastFault();
    return fault && !fault->reason.isEmpty() ? message + QStringLiteral(": ") + fault->reason : message;
}

// The same with the line the parse stopped at, where it names one: a
// document that parses but is not of the kind expected (another namespace)
// fails at its root, which is not always on its first line.
QString WithLineAndReason(const QString& message, const CXMLInterface& xml)
{
    const std::optional<XmlParseFault> fault = xml.LastFault();
    if (!fault || fault->reason.isEmpty() || fault->line <= 0) {
        return WithReason(message, xml);
    }
    return QStringLiteral("%1: line %2: %3").arg(message, QString::number(fault->line), fault->reason);
}

// The line of a form's "info" element, else of its root (1 without one).
long FormInfoLine(const pxml::Node& root)
{
    if (!root) {
        return 1;
    }
    for (pxml::Node child = root.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == pxml::NodeType::Element && child.NodeName() == u"info") {
            return child.Line();
        }
    }
    return root.Line();
}

} // namespace

bool LoadPackageDocuments(
    CPackageContents& contents, IDocumentHost& host, CXMLInterface& xml, IFormDataOwner* dataOwner)
{
    contents.form.reset();
    contents.mode = 1;
    contents.serverForm = false;
    contents.formNamespace.clear();
    contents.layoutMember.clear();
    contents.linkedDatasets = false;
    contents.documentCharges.clear();
    contents.dataCharge.Reset();
    contents.dataRootCharge.Reset();
    contents.account = std::make_shared<CDocumentAccount>(CDocumentAccount::LimitsOf(host));
    const CXMLInterface::CAccountScope scope(xml, *contents.account);
    // What a loaded document made is held while the document is open.
    const auto keep = [&]() { contents.documentCharges.push_back(xml.TakeDocumentCharge()); };
    contents.formFindings.clear();
    std::erase_if(contents.errors, [](const PackageMemberError& error) { return error.what == kLoad; });
    bool loaded = true;
    PackageDocumentKind stage = PackageDocumentKind::Form;
    // `told`: the parser's report named the member and the place already.
    const auto fail = [&](const QString& member, const QString& message, bool told = false) {
        contents.errors.push_back({member, kLoad, message, stage, told});
        loaded = false;
    };
    // The documents are parsed record by record: a reading is given the time
    // for what it decrypted and for what its documents inflate to, as far as
    // an honest package deflates (settings::OpenReadAllowance). A member
    // nothing reads (an attachment, padding) buys nothing; where every
    // member was inflated the whole package was decrypted.
    std::uint64_t documentBytes = 0;
    for (const PackageMemberData& member : contents.members) {
        if (member.role == PackageRole::Document) {
            documentBytes += member.size;
        }
    }
    const std::uint64_t decryptedBytes
        = contents.source ? contents.source->DecryptedBytes() : std::uint64_t(std::max<qint64>(contents.fileSize, 0));
    pclock::ExtendWork(settings::OpenReadAllowance(host, decryptedBytes, documentBytes));
    const QString formName = QString::fromLatin1(PackageMemberName(kMemberForm));
    const PackageMemberData* formMember = contents.Find(kMemberForm);
    const QByteArray* formBytes = ReadBytes(formMember);
    if (formBytes == nullptr) {
        fail(formMember ? formMember->name : formName, QStringLiteral("the package has no readable form.pxt"));
        contents.documentsLoaded = false;
        return false;
    }
    QString current = formMember->name;
    // A document that does not parse is reported naming its member.
    CXMLInterface::CMemberScope memberScope(xml, current);
    try {
        CServerFormRecorder recorder(host);
        CFormLoader loader(xml, recorder);
        auto form = std::make_unique<CForm>(&host.ModelHost());
        int mode = 1;
        const bool formLoaded = loader.Load(*formBytes, *form, mode);
        const bool formTold = xml.LastFailureNamedMember();
        contents.formNamespace = loader.Namespace();
        if (!formLoaded) {
            contents.linkedDatasets = form->GetModel().IsLinked() != 0;
            fail(current, WithReason(QStringLiteral("the form description does not load"), xml), formTold);
            contents.documentsLoaded = false;
            return false;
        }
        form->GetStyleClassMgr().ResolveAll();
        // Checked on the tree the form was loaded from, still at hand.
        std::vector<FormLayoutReference> layoutReferences;
        std::vector<FormParamReference> mailTexts;
        CheckFormDocument(xml.GetDocument() ? xml.GetDocument().DocumentElement() : pxml::Node(), current, mode, *form,
            contents.members, contents.formFindings, &layoutReferences, &mailTexts);
        // Where a print event would stand: the form's info, else its root.
        const QString formMemberName = current;
        const long formLine = FormInfoLine(xml.GetDocument() ? xml.GetDocument().DocumentElement() : pxml::Node());
        keep();
        CForm& loadedForm = *form;
        contents.form = std::move(form);
        contents.mode = mode;
        contents.serverForm = recorder.Flag() == 1;

        if (contents.serverForm && mode == CSchemaObject::kLoadModeForm) {
            stage = PackageDocumentKind::Info;
            const PackageMemberData* info = contents.Find(kMemberInfo);
            current = info ? info->name : QString::fromLatin1(PackageMemberName(kMemberInfo));
            memberScope.SetMember(current);
            CInfoLoader infoLoader(xml);
            const QByteArray* bytes = ReadBytes(info);
            if (info == nullptr) {
                // The author's slip, most likely: a 2.x form of these
                // versions keeps its info in a member of its own.
                fail(current, QStringLiteral("info.xml is missing: a 2.4 or 2.5 form reads its info from info.xml"));
            } else if (bytes == nullptr) {
                fail(current, QStringLiteral("the info document (info.xml) of this 2.4 or 2.5 form does not load"));
            } else if (!infoLoader.Load(*bytes, loadedForm)) {
                // Where and why, as the program tells it.
                fail(current,
                    WithLineAndReason(
                        QStringLiteral("the info document (info.xml) of this 2.4 or 2.5 form does not load"), xml),
                    xml.LastFailureNamedMember());
            } else {
                // Its parameters are the form's.
                CheckFormDocument(xml.GetDocument() ? xml.GetDocument().DocumentElement() : pxml::Node(), current, mode,
                    loadedForm, contents.members, contents.formFindings, nullptr, &mailTexts);
                keep();
            }
        }

        bool hasDescription = false;
        if (const PackageMemberData* description = contents.Find(kMemberPackageDescription)) {
            stage = PackageDocumentKind::Description;
            current = description->name;
            memberScope.SetMember(current);
            auto extra = std::make_unique<CExtraXML>();
            CExtraXMLLoader extraLoader(xml);
            const QByteArray* bytes = ReadBytes(description);
            hasDescription = bytes != nullptr && extraLoader.Load(*bytes, *extra, mode);
            if (bytes != nullptr && !hasDescription) {
                fail(current, QStringLiteral("the package description (form-package.xml) does not load"),
                    xml.LastFailureNamedMember());
            } else {
                if (hasDescription) {
                    CheckPackageDescription(xml.GetDocument() ? xml.GetDocument().DocumentElement() : pxml::Node(),
                        current, contents.formFindings);
                }
                keep();
            }
            // Hung in whether it loaded or not, as the program does.
            loadedForm.SetExtraXML(std::move(extra));
        }

        if (contents.serverForm && mode == CSchemaObject::kLoadModeServerForm) {
            stage = PackageDocumentKind::Layout;
            contents.layoutMember
                = hasDescription ? loadedForm.GetExtraXML()->GetLayout() + QStringLiteral(".layout") : QString();
            // Named as the package stores it, whatever case the description
            // gives.
            const PackageMemberData* layout = contents.Find(contents.layoutMember);
            if (layout != nullptr) {
                contents.layoutMember = layout->name;
            }
            current = contents.layoutMember;
            memberScope.SetMember(current);
            const QByteArray* bytes = ReadBytes(layout);
            if (bytes == nullptr || !loader.LoadLayout(*bytes, loadedForm, mode)) {
                QString message = QStringLiteral("the layout member '%1' does not load").arg(contents.layoutMember);
                // The option meant, where the description spells it otherwise
                // ("Layout").
                for (const FormCheckFinding& finding : contents.formFindings) {
                    if (finding.stringId == IDS_FORM_CHECK_OPTION_UNKNOWN && finding.arguments.size() == 2
                        && finding.arguments[1] == u"layout") {
                        message += QStringLiteral(": the package description names it by the option '%1', which "
                                                  "is read only as 'layout' (%2, line %3)")
                                       .arg(finding.arguments[0], finding.member, QString::number(finding.line));
                    }
                }
                fail(current, message, xml.LastFailureNamedMember());
            } else {
                CheckFormDocument(xml.GetDocument() ? xml.GetDocument().DocumentElement() : pxml::Node(), current, mode,
                    loadedForm, contents.members, contents.formFindings, &layoutReferences);
                keep();
            }
            contents.mode = mode;
        }
        // The layouts' language, chosen as the document chooses it.
        CheckLayoutLanguages(layoutReferences,
            loadedForm.GetExtraXML() ? loadedForm.GetExtraXML()->GetDefaultLocale() : QString(), contents.members,
            contents.formFindings);
        // The mail's placeholders, once every control is read.
        CheckMailPlaceholders(loadedForm, mailTexts, contents.formFindings);
        // Print offered, as the form and its description say.
        CheckPrintOutput(loadedForm, mode, formMemberName, formLine, contents.formFindings);

        auto data = std::make_unique<CFormData>(&loadedForm, dataOwner);
        if (const PackageMemberData* dataMember = contents.Find(kMemberData)) {
            stage = PackageDocumentKind::Data;
            current = dataMember->name;
            memberScope.SetMember(current);
            CDataLoader dataLoader(xml, host);
            const QByteArray* bytes = ReadBytes(dataMember);
            // Refused, its records are not read and the document never
            // writes the member (CPackageDataMember::MayWritePackage): its
            // inflated bytes go before the refusal is told, and the member
            // stays in the package as it is stored, read from there when it
            // is used and copied from there by a write.
            const auto letGo = [&] { dataMember->LeaveInPackage(contents.source); };
            if (bytes != nullptr && !dataLoader.LoadFromMemFile(*bytes, *data, {}, letGo)) {
                fail(current, WithReason(QStringLiteral("the data document (defaultData.xml) does not load"), xml),
                    xml.LastFailureNamedMember());
            } else {
                contents.dataCharge = dataLoader.TakeHeld();
                contents.dataRootCharge = xml.TakeDocumentCharge();
                contents.dataRead = bytes != nullptr ? dataMember : nullptr;
            }
        }
        loadedForm.SetFormData(std::move(data));
    } catch (const std::exception& error) {
        fail(current, QStringLiteral("loading failed: %1").arg(QString::fromUtf8(error.what())));
    }
    contents.documentsLoaded = loaded;
    return loaded;
}

bool IsBinaryLayout(const QByteArray& bytes)
{
    // The binary container starts with its 64-byte header, magic first.
    constexpr qsizetype kBinaryHeaderLength = 64;
    return bytes.size() >= kBinaryHeaderLength && bytes.startsWith("KvDF");
}

CAccountCharge ChargeLayout(
    const QByteArray& bytes, CXMLInterface& xml, CDocumentAccount& account, std::optional<XmlParseFault>* fault)
{
    // The binary container is held to the bytes of one document alone.
    return xml.ChargeDocument(bytes, account, !IsBinaryLayout(bytes), fault);
}

QString XmlFaultText(const XmlParseFault& fault)
{
    return FormatString(IDS_XML_FAULT_AT, {QString::number(fault.line), QString::number(fault.column), fault.reason});
}

LayoutDocumentKind IdentifyLayoutDocument(const QByteArray& bytes, CXMLInterface& xml)
{
    if (IsBinaryLayout(bytes)) {
        return LayoutDocumentKind::Binary;
    }
    const pxml::Node root = xml.LoadDocument(bytes, false, {}, {}, false);
    return root && root.NodeName() == u"s-oxa" ? LayoutDocumentKind::Xml : LayoutDocumentKind::NotALayout;
}

namespace {

// Why a parse failed: where the text is not well-formed, or the limit that
// refused it (named by its setting) or the structure it does not match.
QString FailedParseText(const CXMLInterface& xml)
{
    const std::optional<XmlParseFault> fault = xml.LastFault();
    if (!fault) {
        return QStringLiteral("not well-formed XML\n") + xml.GetLastError();
    }
    if (fault->code == std::uint32_t(pxml::DomErrorCode::ParseFailed)) {
        return XmlFaultText(*fault);
    }
    if (fault->code == std::uint32_t(pxml::DomErrorCode::ValidationFailed)) {
        return QStringLiteral("does not match its schema: line %1: %2").arg(fault->line).arg(fault->reason);
    }
    return fault->line > 0 ? QStringLiteral("refused at line %1: %2").arg(fault->line).arg(fault->reason)
                           : QStringLiteral("refused: %1").arg(fault->reason);
}

// A package document: well-formed and, where its namespace names a schema,
// valid against it. The form description must name one. The data document
// is read as the program reads it, a record at a time, keeping nothing.
PackageMemberCheck CheckXmlDocument(
    const CPackageContents& contents, const PackageMemberData& member, const QByteArray& bytes, CXMLInterface& xml)
{
    if (member.role == PackageRole::Document && member.document == kMemberData) {
        CDocumentAccount account(CDocumentAccount::LimitsOf(xml.Host()));
        if (!CDataLoader(xml, xml.Host()).IsReadableBack(bytes, contents.form.get(), account)) {
            return {false, FailedParseText(xml)};
        }
        return {true, QStringLiteral("crc; valid against xml-data-1.0.xsd")};
    }
    const pxml::Node root = xml.LoadDocument(bytes, false, {}, {}, false);
    if (!root) {
        if (xml.LastParsePastBudget()) {
            return {false, QStringLiteral("past the budget of a form's documents\n") + xml.GetLastError()};
        }
        return {false, FailedParseText(xml)};
    }
    const QString ns = QString::fromStdU16String(root.NamespaceUri());
    const QString schema = SchemaFileForNamespace(ns);
    if (schema.isEmpty()) {
        if (member.role == PackageRole::Document && member.document == kMemberForm) {
            return {false, QStringLiteral("the namespace '%1' names no form schema").arg(ns)};
        }
        return {true, QStringLiteral("crc; well-formed, no schema for '%1'").arg(ns)};
    }
    if (!xml.LoadDocument(bytes, true, schema, ns, false)) {
        return {false, QStringLiteral("does not match %1\n%2").arg(schema, xml.GetLastError())};
    }
    return {true, QStringLiteral("crc; valid against %1").arg(schema)};
}

// Whether the form names the member as the picture of an image field or a
// button (a name filled from values is not known here), by the key the
// program finds a member by (MemberNameKey: "p.png" names "P.PNG").
bool NamedAsPicture(const CPackageContents& contents, const QString& member)
{
    if (!contents.pictureMembers) {
        QSet<QString>& names = contents.pictureMembers.emplace();
        static const COrderedMap<CPage> kNoPages;
        const CForm* form = contents.form.get();
        for (const auto& page : form ? form->GetPages() : kNoPages) {
            for (const auto& segment : page->GetSegments()) {
                if (!segment) {
                    continue;
                }
                for (const CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                    const auto* image = dynamic_cast<const CImageControlProps*>(props);
                    const QString source = image ? image->GetHref()
                        : dynamic_cast<const CButtonControlProps*>(props)
                        ? props->GetStyle().value(QStringLiteral("image"))
                        : QString();
                    if (!source.trimmed().isEmpty()) {
                        names.insert(MemberNameKey(source.trimmed()));
                    }
                }
            }
        }
    }
    return contents.pictureMembers->contains(MemberNameKey(member));
}

// A picture member's first bytes: of a kind of picture the program reads,
// or the member fails (the program leaves it out, unread past them).
PackageMemberCheck CheckPictureKind(const QByteArray& first)
{
    if (pgdi::PictureKindOf({reinterpret_cast<const std::uint8_t*>(first.constData()), size_t(first.size())})
        == pgdi::PictureKind::None) {
        return {false,
            QStringLiteral("named as a picture, but not a picture this program reads (PNG, JPEG, GIF, BMP, TIFF or "
                           "DCX): the form leaves it out")};
    }
    return {true, QStringLiteral("crc; picture")};
}

} // namespace

PackageMemberCheck CheckPackageMember(const CPackageContents& contents, const PackageMemberData& member,
    CXMLInterface& xml, const LayoutCheck& checkLayout)
{
    if (member.role == PackageRole::Folder) {
        return {true, QStringLiteral("folder")};
    }
    // The records were read as the package opened, with every check their
    // reading back makes (and the member's CRC): not read a second time.
    if (&member == contents.dataRead) {
        return {true, QStringLiteral("crc; valid against xml-data-1.0.xsd")};
    }
    const bool xmlDocument = (member.role == PackageRole::Document && member.document != kMemberPrintJob)
        || (!contents.layoutMember.isEmpty() && member.name == contents.layoutMember);
    const bool needsBytes = xmlDocument || member.role == PackageRole::Layout;
    // A member still in its package is checked there and keeps nothing: its
    // CRC as the data go by, or its bytes for the look and dropped again.
    QByteArray looked;
    const QByteArray* bytes = &member.bytes;
    if (member.read && member.source) {
        CZipFileHeader* header = member.source->Archive().GetEntryHeader(member.index);
        QString why = QStringLiteral("the entry is gone from its package");
        if (header != nullptr) {
            const CPackageEntry entry = MakePackageEntry(*header, member.index);
            const bool checked = needsBytes ? member.source->ReadMemberForCheck(entry, looked, why)
                                            : member.source->CheckMember(entry, why);
            if (checked && !needsBytes && NamedAsPicture(contents, member.name)) {
                // Its first bytes only.
                QByteArray first;
                QString ignored;
                member.source->StreamMember(
                    entry,
                    [&first](const char* data, std::uint32_t size, QString&) {
                        first.append(
                            data, std::min<qsizetype>(size, qsizetype(pgdi::kPictureKindBytes) - first.size()));
                        return first.size() < qsizetype(pgdi::kPictureKindBytes);
                    },
                    ignored);
                return CheckPictureKind(first);
            }
            if (checked && !needsBytes) {
                return {true, QStringLiteral("crc")};
            }
            if (checked) {
                bytes = &looked;
            } else {
                member.read = false;
                member.error = why;
            }
        } else {
            member.read = false;
            member.error = why;
        }
    }
    if (bytes == &member.bytes && !member.Load()) {
        if (!member.error.isEmpty()) {
            return {false, member.error};
        }
        for (const PackageMemberError& error : contents.errors) {
            if (error.member == member.name && error.what == kRead) {
                return {false, error.message};
            }
        }
        return {false, QStringLiteral("cannot be read")};
    }
    if (xmlDocument) {
        return CheckXmlDocument(contents, member, *bytes, xml);
    }
    if (member.role == PackageRole::Layout) {
        std::optional<CDocumentAccount> own;
        CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
        limits[size_t(CDocumentAccount::Line::Nodes)] = xml.NodeLimit();
        CDocumentAccount& account = contents.account ? *contents.account : own.emplace(limits);
        // Held while a page would hold it: given back as the check ends.
        std::optional<XmlParseFault> fault;
        if (!ChargeLayout(*bytes, xml, account, &fault)) {
            return {false,
                QStringLiteral("past the budget of a form's documents, with what the others took (settings %1 and %2)")
                    .arg(settings::kMaxDocumentMiB.Key(), settings::kMaxDocumentNodes.Key())};
        }
        // The rendering library reads layout XML up to a fault and draws
        // what it read: the program says where the fault is, and so does
        // the check.
        if (fault) {
            return {false, XmlFaultText(*fault)};
        }
        if (checkLayout) {
            return checkLayout(*bytes);
        }
        switch (IdentifyLayoutDocument(*bytes, xml)) {
        case LayoutDocumentKind::Binary:
            return {true, QStringLiteral("crc; binary layout document")};
        case LayoutDocumentKind::Xml:
            return {true, QStringLiteral("crc; layout XML")};
        case LayoutDocumentKind::NotALayout:
            return {
                false, QStringLiteral("neither a binary layout document (KvDF) nor layout XML (root element s-oxa)")};
        }
    }
    if (NamedAsPicture(contents, member.name)) {
        return CheckPictureKind(bytes->left(qsizetype(pgdi::kPictureKindBytes)));
    }
    return {true, QStringLiteral("crc")};
}

PackageFormSummary DescribePackageForm(const CPackageContents& contents)
{
    PackageFormSummary summary;
    summary.schema = SchemaFileForNamespace(contents.formNamespace);
    const CForm* form = contents.form.get();
    if (form == nullptr) {
        return summary;
    }
    summary.id = form->GetId();
    summary.title = form->GetTitle();
    summary.version = form->GetVersion();
    for (int i = 0; i < form->GetPageCount(); ++i) {
        const CPage* page = form->GetPage(i);
        summary.pages.push_back({page->GetId(), page->GetTitle()});
    }
    // The place of each element of the primary dataset (its first, should
    // a name come twice), so that a record is put in order by what it
    // holds, never by every element of the form.
    QHash<QString, qsizetype> elementOrder;
    const auto& datasets = form->GetModel().GetDatasets();
    for (qsizetype i = 0; i < datasets.GetCount(); ++i) {
        const CDataset* dataset = datasets.GetAt(i);
        PackageFormSummary::Dataset d {dataset->GetId(), dataset->GetKindText(), dataset->GetUsage(), {}};
        const auto& elements = dataset->GetElementMap();
        for (qsizetype j = 0; j < elements.GetCount(); ++j) {
            d.elements.append(elements.GetAt(j)->GetName());
            if (dataset == form->GetModel().GetPrimaryDataset()) {
                elementOrder.insert(elements.GetAt(j)->GetName(), elementOrder.size());
            }
        }
        summary.datasets.push_back(d);
    }
    const CFormData* data = form->GetFormData();
    if (data == nullptr) {
        return summary;
    }
    const qsizetype others = elementOrder.size();
    for (int n = 1; n <= data->GetInstanceCount(); ++n) {
        const CDataRow& row = data->GetInstanceAt(n)->GetDataRow();
        PackageFormSummary::Instance instance;
        instance.key = row.GetKey();
        // The primary dataset's order first, then the other names in order.
        std::vector<std::pair<qsizetype, QHash<QString, QString>::const_iterator>> held;
        held.reserve(size_t(row.GetValues().size()));
        for (auto it = row.GetValues().cbegin(); it != row.GetValues().cend(); ++it) {
            held.emplace_back(elementOrder.value(it.key(), others), it);
        }
        std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second.key() < b.second.key();
        });
        instance.values.reserve(held.size());
        // Each value as it reads: a line break is one.
        for (const auto& [place, it] : held) {
            instance.values.emplace_back(it.key(), CDataRow::ValueText(it.value(), u"\n"));
        }
        summary.instances.push_back(std::move(instance));
    }
    return summary;
}
