#include "filler/document/pxt_document.h"

#include "filler/document/encryptor.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_reader.h"
#include "filler/document/package_test_support.h"
#include "filler/document/pxt_document_test_support.h"
#include "filler/document/test_host.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/script/document_scripts.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace tesstest;

class CFakeControlLink final : public CControlLink {
public:
    bool TakesInput() const override { return true; }
};

const QString kSamplePackages = QStringLiteral(TESS_BINARY_DIR "/samples/");
const QString kSchemas = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");

// --- Fixtures: the leave request, varied --------------------------------

// The leave request's form; without its save rule (denySaveOnError) unless
// asked for, with further info parameters and pages.
QByteArray LeaveForm(bool denySaveOnError = true, const QByteArray& infoParams = {}, const QByteArray& pages = {})
{
    QByteArray form = Sample(QStringLiteral("leave-request/form.pxt"));
    if (!denySaveOnError) {
        form.replace("<param name=\"denySaveOnError\">true</param>", "");
    }
    form.replace("  </info>", infoParams + "  </info>");
    form.replace("</form>", pages + "</form>");
    return form;
}

const QByteArray kMultiInstance = "<param name=\"multiInstanceMode\">true</param>\n";

// A page with one segment and a layout document.
QByteArray ExtraPage(const QByteArray& id)
{
    return "<page id=\"" + id + "\" title=\"" + id
        + "\" type=\"fixed\" width=\"210\" height=\"297\" default-unit=\"mm\">"
          "<segment id=\""
        + id + "s\" height=\"40\" type=\"body\"><overlay>layouts/leave_p1_body.oxa</overlay></segment></page>\n";
}

// The package description with the given permissions and default locale.
QByteArray Description(const QStringList& permissions, const QString& locale = QStringLiteral("en"))
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<form-package xmlns=\"http://schemas.orvane.example/pxt/form-package-1.0.xsd\">\n"
                      "<header><package-specification>1.0</package-specification><form>leave-request</form></header>\n"
                      "<options><param name=\"default-locale\">"
        + locale.toUtf8() + "</param></options>\n";
    for (const QString& permission : permissions) {
        text += "<permission>formPackage:" + permission.toUtf8() + "</permission>\n";
    }
    return text + "</form-package>\n";
}

const QStringList kAllPermissions = {QStringLiteral("save"), QStringLiteral("saveXML"), QStringLiteral("loadXML")};

// A data document of the leave request with one instance for each
// substitute, every mandatory field filled.
QByteArray LeaveData(const QStringList& substitutes)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                      "<xml-data xmlns=\"http://schemas.orvane.example/pxt/xml-data-1.0.xsd\">\n"
                      "<form>leave-request</form>\n";
    for (const QString& substitute : substitutes) {
        text += "<instance><datarow><key>A10234</key>"
                "<element id=\"employeeId\">A10234</element>"
                "<element id=\"employeeName\">J\xC3\xBCrgen Wei\xC3\x9F</element>"
                "<element id=\"department\">Sales</element>"
                "<element id=\"firstDay\">03.08.2026</element>"
                "<element id=\"lastDay\">14.08.2026</element>"
                "<element id=\"days\">10</element>"
                "<element id=\"substitute\">"
            + substitute.toUtf8()
            + "</element>"
              "<element id=\"urgent\">false</element></datarow></instance>\n";
    }
    return text + "</xml-data>\n";
}

// The members of a leave request package.
MemberList LeaveMembers(const QByteArray& form = LeaveForm(),
    const QByteArray& description = Description(kAllPermissions),
    const QByteArray& data = LeaveData({QStringLiteral("Ana")}))
{
    MemberList members {{QStringLiteral("form.pxt"), form}};
    if (!description.isEmpty()) {
        members.push_back({QStringLiteral("form-package.xml"), description});
    }
    if (!data.isEmpty()) {
        members.push_back({QStringLiteral("defaultData.xml"), data});
    }
    members.push_back({QStringLiteral("layouts/leave_p1_head.oxa"),
        Sample(QStringLiteral("leave-request/layouts/leave_p1_head.oxa"))});
    members.push_back({QStringLiteral("layouts/leave_p1_body.oxa"),
        Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"))});
    return members;
}

QByteArray RandomBytes(int size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        c = char(random());
    }
    return bytes;
}

// Every file below the folders, for the search of plain text and for
// comparing folders before and after: relative path -> bytes.
std::map<QString, QByteArray> FilesBelow(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString())]
            = it.fileInfo().isDir() ? QByteArray() : ReadAll(path);
    }
    return files;
}

// One open document with its view.
struct COpenDocument {
    explicit COpenDocument(CTestHost& host)
        : document(std::make_unique<CPXTDocument>(host))
        , view(std::make_unique<CRecordingView>(*document))
    {
    }
    // The document goes first, without closing: a test closes it when it
    // means to.
    ~COpenDocument()
    {
        document.reset();
        view.reset();
    }
    CPXTDocument* operator->() const { return document.get(); }
    CCmdUI State(int id) const { return CCommandRoute {view.get(), document.get()}.State(id); }
    QString Value(const QString& element) const
    {
        return document->GetCurrentInstance()->GetDataRow().GetValues().value(element);
    }

    std::unique_ptr<CPXTDocument> document;
    std::unique_ptr<CRecordingView> view;
    bool opened = false;
};

class PXTDocument : public ::testing::Test {
protected:
    PXTDocument()
    {
        host.schemaFolder = kSchemas;
        // Private folders are made in a folder of the test's own.
        m_savedTmp = qgetenv("TMPDIR");
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        QDir().mkpath(Tmp());
        qputenv("TMPDIR", Tmp().toLocal8Bit());
    }
    ~PXTDocument() override
    {
        if (m_hadTmp) {
            qputenv("TMPDIR", m_savedTmp);
        } else {
            qunsetenv("TMPDIR");
        }
    }

    QString Tmp() const { return dir.filePath(QStringLiteral("tmp")); }
    QString Path(const QString& name) const { return dir.filePath(QStringLiteral("packages/") + name); }

    QString Pack(const QString& name, const MemberList& members, const QString& user = QStringLiteral("-"))
    {
        QDir().mkpath(Path({}));
        return m_maker.Pack(Path(name), members, user);
    }

    std::unique_ptr<COpenDocument> Open(const QString& path)
    {
        auto open = std::make_unique<COpenDocument>(host);
        open->opened = open->document->OnOpenDocument(path);
        return open;
    }

    // The value of an element in the first instance of a package, as the
    // independent reader finds it in the data member.
    QString OracleValue(const QString& package, const QString& element, const QString& user = QStringLiteral("-"),
        const QString& member = QStringLiteral("defaultData.xml"))
    {
        const OracleResult result = RunOracle({QStringLiteral("member"), kOracleBuiltInKey, user, member, package});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.startsWith(QStringLiteral("ok "))) << result.out.toStdString();
        return ElementValue(QByteArray::fromHex(result.out.mid(3).toLatin1()), element);
    }

    static QString ElementValue(const QByteArray& data, const QString& element)
    {
        const QRegularExpression pattern(
            QStringLiteral("<element id=\"%1\">([^<]*)</element>").arg(QRegularExpression::escape(element)));
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(data));
        return match.hasMatch() ? match.captured(1) : QString();
    }

    QTemporaryDir dir;
    CTestHost host;
    CPackageMaker m_maker {dir.path()};

private:
    QByteArray m_savedTmp;
    bool m_hadTmp = false;
};

// --- Opening and saving -----------------------------------------------------

// Each sample package opens with the view, takes a value, is saved and
// shows the value when it is opened again.
TEST_F(PXTDocument, EverySampleOpensTakesAValueAndKeepsItAfterASave)
{
    const struct {
        const char* package;
        const char* password;
        const char* element;
    } samples[] = {
        {"leave-request.pxtp", "", "substitute"},
        {"vehicle-registration.pxtp", "", "make"},
        {"membership-protected.pxtp", "sample-pass", "memberName"},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.package);
        const QString path = Path(QString::fromLatin1(sample.package));
        QDir().mkpath(Path({}));
        ASSERT_TRUE(QFile::copy(kSamplePackages + QString::fromLatin1(sample.package), path));
        const QString element = QString::fromLatin1(sample.element);
        const QString value = QStringLiteral("Zeichen äöü %1").arg(element);
        {
            host.passwords = {QString::fromLatin1(sample.password)};
            auto open = Open(path);
            ASSERT_TRUE(open->opened) << (host.messages.empty() ? "" : host.messages.back().text.toStdString());
            EXPECT_EQ(open->view->title, path);
            ASSERT_NE(open->view->page, nullptr);
            EXPECT_GT(open->view->layoutsLoaded, 0);
            EXPECT_FALSE(open->document->IsModified());
            open->view->Type(element, value);
            open->document->OnSave();
            EXPECT_FALSE(open->document->IsPackageModified());
            EXPECT_FALSE(open->document->IsModified());
        }
        EXPECT_EQ(
            OracleValue(path, element, *sample.password ? QString::fromLatin1(sample.password) : QStringLiteral("-")),
            value);
        host.passwords = {QString::fromLatin1(sample.password)};
        auto again = Open(path);
        ASSERT_TRUE(again->opened);
        EXPECT_EQ(again->view->shownValues.value(element), value);
    }
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
}

// A package built by Python: the data member is defaultData.xml, whatever
// other XML the package holds; attachments go to their instance, signed
// files and signature images are kept; after a save every member but the
// data document is byte for byte what it was, as the independent reader
// unpacks it, and the package written once holds each member once.
TEST_F(PXTDocument, SavedPackageKeepsEveryOtherMemberByteForByte)
{
    const QByteArray scan = RandomBytes(40000, 1);
    const QByteArray foreignData = LeaveData({QStringLiteral("not the data")});
    MemberList members = LeaveMembers(LeaveForm(), Description(kAllPermissions), LeaveData({QStringLiteral("Ana")}));
    members.push_back({QStringLiteral("Attachments_001/scan.bin"), scan});
    members.push_back({QStringLiteral("Attachments_001/export.xml"), foreignData});
    members.push_back({QStringLiteral("export.xml"), foreignData});
    members.push_back({QStringLiteral("Signed/contract.xml"), "<signed>contract</signed>"});
    members.push_back({QStringLiteral("Signed/Image_1.png"), RandomBytes(3000, 2)});
    members.push_back({QStringLiteral("Signed/image_2.png"), RandomBytes(300, 3)});
    members.push_back({QStringLiteral("notes.txt"), "Notizen"});
    members.push_back({QStringLiteral("Attachments_002/"), {}});
    const QString package = Pack(QStringLiteral("order.pxtp"), members);
    const QString before = dir.filePath(QStringLiteral("before"));
    ASSERT_EQ(
        RunOracle({QStringLiteral("unpack"), package, kOracleBuiltInKey, QStringLiteral("-"), before}).exitCode, 0);

    // The data, the attachments of instance 1, the signed files and the
    // signature image (only "Image_" names), the layout documents.
    const auto expectMembers = [](const COpenDocument& open, const QString& value) {
        ASSERT_TRUE(open.opened);
        EXPECT_EQ(open.Value(QStringLiteral("substitute")), value);
        EXPECT_EQ(open->GetAttachmentCount(), 2);
        EXPECT_EQ(open->GetSignedFiles().size(), 2u);
        ASSERT_EQ(open->GetSignatureImages().size(), 1u);
        EXPECT_EQ(open->GetSignatureImages()[0].name, QStringLiteral("Signed/Image_1.png"));
        EXPECT_EQ(open->GetLayoutFiles().size(), 2u);
    };
    {
        auto open = Open(package);
        expectMembers(*open, QStringLiteral("Ana"));
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
        open->document->OnSave();
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Bea"));
    const QString after = dir.filePath(QStringLiteral("after"));
    const OracleResult unpacked
        = RunOracle({QStringLiteral("unpack"), package, kOracleBuiltInKey, QStringLiteral("-"), after});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err.toStdString();
    QStringList names = unpacked.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(names.size(), qsizetype(members.size()));
    names.removeDuplicates();
    EXPECT_EQ(names.size(), qsizetype(members.size()));
    auto beforeFiles = FilesBelow(before);
    auto afterFiles = FilesBelow(after);
    ASSERT_EQ(beforeFiles.erase(QStringLiteral("defaultData.xml")), 1u);
    ASSERT_EQ(afterFiles.erase(QStringLiteral("defaultData.xml")), 1u);
    EXPECT_TRUE(beforeFiles == afterFiles);
    for (const auto& [name, bytes] : beforeFiles) {
        EXPECT_EQ(afterFiles[name], bytes) << name.toStdString();
    }

    // Opened again, everything is where it was.
    expectMembers(*Open(package), QStringLiteral("Bea"));
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
}

// A member that cannot be read (its data damaged) is named when the package
// opens and written back exactly as it was stored; an unreadable data
// document is reported and the package opens with the defaults.
TEST_F(PXTDocument, DamagedMembersAreNamedAndKept)
{
    const QString damaged = QStringLiteral("Attachments_001/scan.pdf");
    MemberList members = LeaveMembers();
    members.push_back({damaged, RandomBytes(20000, 4)});
    members.push_back({QStringLiteral("notes.txt"), "after the damaged one"});
    QDir().mkpath(Path({}));
    const QString package
        = m_maker.PackDamaged(Path(QStringLiteral("damaged.pxtp")), QStringLiteral("crc"), damaged, members);
    const auto before = StoredMembers(package);
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_PACKAGE_MEMBERS_DAMAGED);
        EXPECT_EQ(host.messages[0].arguments, QStringList {damaged});
        EXPECT_EQ(open->document->GetAttachmentCount(), 0);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
        open->document->OnSave();
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    const auto after = StoredMembers(package);
    ASSERT_EQ(after.count(damaged), 1u);
    EXPECT_EQ(after.at(damaged), before.at(damaged));
    EXPECT_EQ(after.size(), before.size());

    host.messages.clear();
    const QString dataDamaged = m_maker.PackDamaged(
        Path(QStringLiteral("data.pxtp")), QStringLiteral("crc"), QStringLiteral("defaultData.xml"), LeaveMembers());
    auto open = Open(dataDamaged);
    ASSERT_TRUE(open->opened);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_COULD_NOT_CREATE_MEMORY_FILE);
    EXPECT_EQ(open->Value(QStringLiteral("department")), QStringLiteral("Sales"));
}

// A package without a data document opens with the defaults, and its first
// save gives it one named after the form description ("form.xml"), which
// opening reads again.
TEST_F(PXTDocument, PackageWithoutDataGetsItsDataDocumentOnSave)
{
    const QString package
        = Pack(QStringLiteral("nodata.pxtp"), LeaveMembers(LeaveForm(false), Description(kAllPermissions), {}));
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        EXPECT_EQ(open->view->shownValues.value(QStringLiteral("department")), QStringLiteral("Sales"));
        EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), 0);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Neu"));
        open->document->OnSave();
        EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), 1);
    }
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute"), QStringLiteral("-"), QStringLiteral("form.xml")),
        QStringLiteral("Neu"));
    auto again = Open(package);
    ASSERT_TRUE(again->opened);
    EXPECT_EQ(again->Value(QStringLiteral("substitute")), QStringLiteral("Neu"));
    EXPECT_EQ(again->Value(QStringLiteral("department")), QStringLiteral("Sales"));
    EXPECT_EQ(again->document->GetFormData()->GetFormName(), QStringLiteral("catalog://Formulare//leave-request"));
}

// A member whose name would leave the working folder never becomes an
// attachment (or anything else); it is written back unchanged. An
// attachment whose name would leave the package's folder is refused, and the
// package is then not saved.
TEST_F(PXTDocument, NamesThatWouldLeaveTheWorkingFolderAreRefused)
{
    const QString evil = QStringLiteral("Attachments_001/../../evil.txt");
    MemberList members = LeaveMembers();
    members.push_back({evil, "evil"});
    members.push_back({QStringLiteral("Attachments_001/good.txt"), "good"});
    const QString package = Pack(QStringLiteral("names.pxtp"), members);
    const auto before = StoredMembers(package);
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    EXPECT_EQ(open->document->GetAttachmentCount(), 1);
    ASSERT_EQ(open->document->GetPackageFiles().size(), 1u);
    EXPECT_EQ(open->document->GetPackageFiles()[0].name, evil);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
    open->document->OnSave();
    // The same bytes (by their CRC; the member may be compressed anew).
    const auto after = StoredMembers(package);
    ASSERT_EQ(after.count(evil), 1u);
    EXPECT_EQ(after.at(evil).section(u' ', 1, 1), before.at(evil).section(u' ', 1, 1));
    EXPECT_EQ(after.size(), before.size());

    const QByteArray saved = ReadAll(package);
    CInstance* first = open->document->GetFormData()->GetInstanceAt(1);
    for (const QString& key : {open->document->GetWorkFolder() + QStringLiteral("Attachments_001/../../x.txt"),
             QStringLiteral("/etc/x.txt")}) {
        SCOPED_TRACE(key.toStdString());
        host.messages.clear();
        first->SetAttachment(key, "x");
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
        open->document->OnSave();
        EXPECT_TRUE(host.Saw(IDS_UNSAFE_MEMBER_NAME));
        EXPECT_TRUE(open->document->IsPackageModified());
        EXPECT_EQ(ReadAll(package), saved);
        first->RemoveAttachment(key);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Tmp() + QStringLiteral("/evil.txt")));
}

// The form server's layout member is written once, and a package that held
// a form set is written without it; neither the form set nor its data is
// taken for the data document.
TEST_F(PXTDocument, ServerLayoutIsWrittenOnceAndFormSetsAreNotKept)
{
    MemberList members {
        {QStringLiteral("form.pxt"), Sample(QStringLiteral("vehicle-registration/form.pxt"))},
        {QStringLiteral("form-package.xml"), Sample(QStringLiteral("vehicle-registration/form-package.xml"))},
        {QStringLiteral("defaultData.xml"), Sample(QStringLiteral("vehicle-registration/defaultData.xml"))},
        {QStringLiteral("formset.xml"), Sample(QStringLiteral("membership-protected/defaultData.xml"))},
        {QStringLiteral("formset-data.xml"), Sample(QStringLiteral("membership-protected/defaultData.xml"))},
        {QStringLiteral("registration.layout"), Sample(QStringLiteral("vehicle-registration/registration.layout"))},
        {QStringLiteral("layouts/registration_p1_head.oxa"),
            Sample(QStringLiteral("vehicle-registration/layouts/registration_p1_head.oxa"))},
    };
    const QString package = Pack(QStringLiteral("vehicle.pxtp"), members);
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        EXPECT_EQ(open->Value(QStringLiteral("make")), QStringLiteral("Orvane Motors Kestrel"));
        EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), 2);
        open->view->Type(QStringLiteral("make"), QStringLiteral("Kestrel II"));
        open->document->OnSave();
    }
    const OracleResult raw = RunOracle({QStringLiteral("raw"), package, kOracleBuiltInKey, QStringLiteral("-")});
    ASSERT_EQ(raw.exitCode, 0);
    QStringList names;
    for (const QString& line : raw.out.split(u'\n', Qt::SkipEmptyParts)) {
        names.append(line.section(u' ', 0, 0));
    }
    EXPECT_EQ(names,
        QStringList(
            {QStringLiteral("form.pxt"), QStringLiteral("registration.layout"), QStringLiteral("form-package.xml"),
                QStringLiteral("defaultData.xml"), QStringLiteral("layouts/registration_p1_head.oxa")}));
    EXPECT_EQ(OracleValue(package, QStringLiteral("make")), QStringLiteral("Kestrel II"));
}

// Packages that do not open say why (or nothing, when the password was not
// given), leave no document and leave the file as it was; a package
// description or data document that does not load is reported and the
// package opens without it.
TEST_F(PXTDocument, PackagesThatDoNotOpenSayWhyAndStayAsTheyWere)
{
    const QString good = Pack(QStringLiteral("good.pxtp"), LeaveMembers(), QStringLiteral("richtig"));
    const QByteArray goodBytes = ReadAll(good);
    WriteAll(Path(QStringLiteral("cut.pxtp")), goodBytes.left(goodBytes.size() - 3));
    WriteAll(Path(QStringLiteral("plain.pxtp")), "PK\x05\x06" + QByteArray(18, '\0'));
    WriteAll(Path(QStringLiteral("nozip.pxtp")),
        pxtcrypt::EncryptPackage("these bytes are no archive", pxtcrypt::KeyBytes(kOracleBuiltInKey), {}));
    Pack(QStringLiteral("noform.pxtp"), {{QStringLiteral("defaultData.xml"), LeaveData({})}});
    Pack(QStringLiteral("badform.pxtp"), {{QStringLiteral("form.pxt"), "<form>not closed"}});
    MemberList printJob = LeaveMembers();
    printJob.push_back({QStringLiteral("default.pjd"), "<print-job/>"});
    Pack(QStringLiteral("printjob.pxtp"), printJob);
    Pack(QStringLiteral("noinfo.pxtp"),
        {{QStringLiteral("form.pxt"), Sample(QStringLiteral("membership-protected/form.pxt"))}});
    Pack(QStringLiteral("baddata.pxtp"),
        LeaveMembers(LeaveForm(), Description(kAllPermissions), "<xml-data>not closed"));
    Pack(QStringLiteral("baddescription.pxtp"), LeaveMembers(LeaveForm(), "<form-package>not closed"));
    const struct {
        QString file;
        std::deque<QString> passwords;
        int message; // 0: none
        bool opens;
    } cases[] = {
        {QStringLiteral("good.pxtp"), {QStringLiteral("falsch")}, IDS_DECOMPRESSION_OR_PASSWORD_FAILED, false},
        {QStringLiteral("good.pxtp"), {}, 0, false},
        {QStringLiteral("cut.pxtp"), {QStringLiteral("richtig")}, IDS_UNABLE_TO_DECRYPT, false},
        {QStringLiteral("plain.pxtp"), {}, IDS_UNABLE_TO_DECRYPT, false},
        {QStringLiteral("nozip.pxtp"), {}, IDS_DECOMPRESSION_OR_PASSWORD_FAILED, false},
        {QStringLiteral("missing.pxtp"), {}, IDS_FILE_CANNOT_BE_OPENED, false},
        {QStringLiteral("noform.pxtp"), {}, IDS_FORM_NOT_FOUND, false},
        {QStringLiteral("badform.pxtp"), {}, IDS_FORM_PACKAGE_CANNOT_BE_OPENED, false},
        {QStringLiteral("printjob.pxtp"), {}, IDS_UNEXPECTED_OPEN_EXCEPTION, false},
        {QStringLiteral("noinfo.pxtp"), {}, IDS_UNSUPPORTED_SERVER, false},
        {QStringLiteral("baddata.pxtp"), {}, IDS_DATA_FILE_INVALID, true},
        {QStringLiteral("baddescription.pxtp"), {}, IDS_PACKAGE_DESCRIPTION_INVALID, true},
        {QStringLiteral("good.pxtp"), {QStringLiteral("richtig")}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QByteArray bytes = ReadAll(Path(c.file));
        host.messages.clear();
        host.passwords = c.passwords;
        auto open = Open(Path(c.file));
        EXPECT_EQ(open->opened, c.opens);
        if (c.message == 0) {
            EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        } else {
            ASSERT_FALSE(host.messages.empty());
            // The loader's own report of an XML error may come first.
            EXPECT_EQ(host.messages.back().stringId, c.message) << host.messages.back().text.toStdString();
        }
        open.reset();
        EXPECT_EQ(ReadAll(Path(c.file)), bytes);
    }
    EXPECT_EQ(host.printJobsForgotten, 1);

    // A form without a visible page, or a page the view cannot show: no
    // document, and nothing to say.
    for (const bool hidden : {true, false}) {
        host.messages.clear();
        host.passwords = {QStringLiteral("richtig")};
        COpenDocument open(host);
        if (hidden) {
            open.view->hiddenPages = {QStringLiteral("p1")};
        } else {
            open.view->failSetPage = true;
        }
        EXPECT_FALSE(open->OnOpenDocument(good));
        EXPECT_TRUE(host.messages.empty());
    }
    // The zoom level of the settings sets the view's scale, within the
    // zoom's range.
    for (const auto& [level, scale] : {std::pair {150, 1.5}, std::pair {0, 0.25}, std::pair {900, 5.0}}) {
        host.settings[QStringLiteral("Setting/View/ZoomLevel")] = level;
        host.passwords = {QStringLiteral("richtig")};
        auto open = Open(good);
        ASSERT_TRUE(open->opened);
        EXPECT_DOUBLE_EQ(open->view->scale, scale) << level;
        EXPECT_DOUBLE_EQ(open->view->navigator.zoom, scale) << level;
    }
}

// The path budget: the private folder's length plus one and twice the
// name's length stay within 209 characters.
TEST_F(PXTDocument, NamesTooLongForTheWorkingFolderAreRefused)
{
    auto probe = Open(Pack(QStringLiteral("probe.pxtp"), LeaveMembers()));
    ASSERT_TRUE(probe->opened);
    const qsizetype folder = probe->document->GetPrivateFolder().size() + 1;
    probe.reset();
    const qsizetype longest = (209 - folder) / 2; // name with extension
    for (const qsizetype length : {longest, longest + 1}) {
        const QString name = QString(length - 5, u'n') + QStringLiteral(".pxtp");
        const QString package = Pack(name, LeaveMembers());
        host.messages.clear();
        auto open = Open(package);
        EXPECT_EQ(open->opened, length == longest) << length;
        EXPECT_EQ(host.Saw(IDS_FILE_NAME_TOO_LONG), length != longest);
    }
}

// --- Private folders and no plain text on disk ------------------------------

// Each document has a private folder of its own (0700) in the temporary
// folder, gone with the document; nothing else there or beside the package
// is touched: a folder named like the package, a package named ".pxtp", and
// a package whose name ends in blanks, which is opened where it is.
TEST_F(PXTDocument, PrivateFoldersAreTheDocumentsOwnAndGoWithThem)
{
    WriteAll(Tmp() + QStringLiteral("/order/keep.txt"), "the user's");
    WriteAll(Tmp() + QStringLiteral("/keep.txt"), "the user's too");
    const QString order = Pack(QStringLiteral("order.pxtp"), LeaveMembers());
    const QString dotOnly = Pack(QStringLiteral(".pxtp"), LeaveMembers());
    const QString blanks = Pack(QStringLiteral("a  .pxtp"), LeaveMembers());
    const auto tmpBefore = FilesBelow(Tmp());
    const auto packagesBefore = FilesBelow(Path({}));

    QString first, second;
    {
        auto one = Open(order);
        auto two = Open(order);
        ASSERT_TRUE(one->opened);
        ASSERT_TRUE(two->opened);
        first = one->document->GetPrivateFolder();
        second = two->document->GetPrivateFolder();
        EXPECT_NE(first, second);
        for (const QString& folder : {first, second}) {
            EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(Tmp()).absoluteFilePath());
            struct stat st { };
            ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        EXPECT_EQ(one->document->GetWorkFolder(), first + QStringLiteral("/order/"));
        one->document->OnCloseDocument();
        two->document->OnCloseDocument();
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));

    for (const QString& package : {dotOnly, blanks}) {
        SCOPED_TRACE(package.toStdString());
        auto open = Open(package);
        EXPECT_TRUE(open->opened);
        EXPECT_EQ(open->document->GetPathName(), package);
        EXPECT_TRUE(FilesBelow(Path({})) == packagesBefore);
        open->document->OnCloseDocument();
    }
    EXPECT_TRUE(FilesBelow(Tmp()) == tmpBefore);
    EXPECT_TRUE(FilesBelow(Path({})) == packagesBefore);
}

// A marker value typed into the form never stands in plain text in any file
// of the temporary folder or the package's folder: after opening, saving,
// an export with a password, importing that file and closing.
TEST_F(PXTDocument, DecryptedBytesNeverTouchTheDisk)
{
    const QString marker = QStringLiteral("Mq7-Kennzeichen-5521");
    const QString package = Pack(QStringLiteral("secret.pxtp"), LeaveMembers(), QStringLiteral("geheim"));
    const auto noPlainText = [&](const char* step) {
        for (const QString& folder : {Tmp(), Path({})}) {
            for (const auto& [name, bytes] : FilesBelow(folder)) {
                EXPECT_FALSE(bytes.contains(marker.toUtf8())) << step << ": " << name.toStdString();
                const QByteArray utf16(reinterpret_cast<const char*>(marker.utf16()), marker.size() * 2);
                EXPECT_FALSE(bytes.contains(utf16)) << step << ": " << name.toStdString();
                EXPECT_FALSE(name.endsWith(QStringLiteral(".~dec"))) << step;
            }
        }
    };
    host.passwords = {QStringLiteral("geheim")};
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    noPlainText("open");
    open->view->Type(QStringLiteral("substitute"), marker);
    open->document->OnSave();
    noPlainText("save");
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute"), QStringLiteral("geheim")), marker);

    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, true}};
    host.passwords = {QStringLiteral("Daten1"), QStringLiteral("Daten1")};
    open->document->ExportData();
    ASSERT_TRUE(QFileInfo::exists(exported));
    noPlainText("export");

    open->view->Type(QStringLiteral("substitute"), QStringLiteral("overwritten"));
    open->document->OnSaveRecord();
    host.fileAnswers = {{exported, false}};
    host.passwords = {QStringLiteral("Daten1")};
    open->document->ImportData();
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), marker);
    noPlainText("import");

    host.sink.m_answers = {MessageAnswer::No};
    open->document->OnCloseDocument();
    EXPECT_TRUE(host.Saw(IDS_SAVE_FORM_CHANGES));
    open.reset();
    noPlainText("close");
}

// --- The kill test ----------------------------------------------------------

// A process of the save loop, with its standard output read line by line.
class CSaveLoopProcess {
public:
    CSaveLoopProcess(const QString& package, const QString& tmp)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        const std::string program = PXT_SAVE_LOOP_PROGRAM;
        const std::string schemas = kSchemas.toStdString();
        const std::string path = package.toStdString();
        const std::string element = "substitute";
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(schemas.c_str()),
            const_cast<char*>(path.c_str()), const_cast<char*>(element.c_str()), nullptr};
        // Its private folders, which a kill leaves behind, go to the test's
        // temporary folder.
        std::vector<std::string> environment {"TMPDIR=" + tmp.toStdString()};
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("TMPDIR=", 0) != 0) {
                environment.emplace_back(*e);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
    }
    ~CSaveLoopProcess()
    {
        Kill();
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CSaveLoopProcess(const CSaveLoopProcess&) = delete;
    CSaveLoopProcess& operator=(const CSaveLoopProcess&) = delete;

    // The next line within the time; empty at its end or when none came.
    std::string ReadLine(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (m_fd < 0 || left.count() <= 0) {
                return {};
            }
            pollfd pfd {m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, int(left.count())) <= 0) {
                return {};
            }
            char chunk[256];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0) {
                return {};
            }
            m_buffer.append(chunk, size_t(n));
        }
    }

    // Kills the process (SIGKILL) and waits for it.
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

// The number at the end of "ready N" or "saved N"; -1 for other lines.
int LineNumber(const std::string& line, const char* word)
{
    const std::string prefix = std::string(word) + ' ';
    return line.rfind(prefix, 0) == 0 ? std::stoi(line.substr(prefix.size())) : -1;
}

// One round of the kill test: the package as a kill left it (by its hash)
// and the value of the last save that had returned.
struct KillRound {
    QByteArray hash;
    int lastSaved = 0;
    bool interrupted = false; // a save's temporary file was left beside the package
};

// Starts the save loop on the package and kills it `rounds` times at random
// moments of its saves.
// Each version of the package that a kill leaves is copied into `versions`.
void KillSaveLoops(const QString& package, const QString& tmp, const QString& versions, int rounds, unsigned seed,
    std::vector<KillRound>& kills, std::map<QByteArray, QString>& copies)
{
    std::mt19937 random(seed);
    int saveMs = 40;
    int lastSaved = 0;
    const QString folder = QFileInfo(package).path();
    const QString leftoverPattern = QFileInfo(package).fileName() + QStringLiteral(".*");
    for (int round = 0; round < rounds; ++round) {
        CSaveLoopProcess process(package, tmp);
        ASSERT_TRUE(process.Started());
        // The package holds the value of the last save that returned or of
        // the one that was under way, by the document's own reader.
        const std::string ready = process.ReadLine(30000);
        const int opened = LineNumber(ready, "ready");
        ASSERT_TRUE(opened == lastSaved || opened == lastSaved + 1) << ready << " after the save of v" << lastSaved;
        lastSaved = opened;
        if (round == 0) {
            // Learn how long a save takes.
            const auto start = std::chrono::steady_clock::now();
            for (int n = 0; n < 3; ++n) {
                const std::string line = process.ReadLine(30000);
                ASSERT_EQ(LineNumber(line, "saved"), lastSaved + 1) << line;
                lastSaved += 1;
            }
            const auto took = std::chrono::steady_clock::now() - start;
            saveMs = std::max(5, int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 3));
        }
        if (round % 2 == 0) {
            // Anywhere in the first two saves.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (2000 * unsigned(saveMs))));
        } else {
            // Most of a save builds the package in memory; these rounds wait
            // for its file to appear and kill within the next 1.5 ms: in the
            // write, the flush, the rename or just after (writing the file
            // takes about a millisecond here).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (QDir(folder).entryList({leftoverPattern}, QDir::Files | QDir::Hidden).isEmpty()
                && std::chrono::steady_clock::now() < until) { }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
        }
        process.Kill();
        for (std::string line = process.ReadLine(1000); !line.empty(); line = process.ReadLine(1000)) {
            ASSERT_EQ(LineNumber(line, "saved"), lastSaved + 1) << line;
            lastSaved += 1;
        }
        const QByteArray bytes = ReadAll(package);
        const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        if (!copies.count(hash)) {
            const QString copy = versions + QStringLiteral("/%1-%2.pxtp").arg(seed).arg(copies.size());
            WriteAll(copy, bytes);
            copies[hash] = copy;
        }
        // At most the temporary file of the interrupted save stands beside
        // the package; it goes before the next round.
        const QStringList leftovers = QDir(folder).entryList({leftoverPattern}, QDir::Files | QDir::Hidden);
        EXPECT_LE(leftovers.size(), 1) << leftovers.join(u' ').toStdString();
        kills.push_back({hash, lastSaved, !leftovers.isEmpty()});
        for (const QString& leftover : leftovers) {
            QFile::remove(folder + u'/' + leftover);
        }
    }
}

// Processes save packages with a large attachment again and again and are
// killed at random moments of their saves, a hundred times in all. After
// each kill the package is whole for the independent reader (it decrypts
// and every member's CRC matches) and holds the value of the last save that
// returned or of the one that was under way.
TEST_F(PXTDocument, KilledSavesLeaveTheOldPackageOrTheNew)
{
    constexpr int kLoops = 4;
    constexpr int kRounds = 25;
    const QString versions = dir.filePath(QStringLiteral("versions"));
    QDir().mkpath(versions);
    std::vector<QString> packages;
    for (int loop = 0; loop < kLoops; ++loop) {
        MemberList members = LeaveMembers(LeaveForm(), Description(kAllPermissions), LeaveData({QStringLiteral("v0")}));
        members.push_back({QStringLiteral("Attachments_001/scan.bin"), RandomBytes(384 * 1024, 7 + loop)});
        packages.push_back(Pack(QStringLiteral("killed-%1.pxtp").arg(loop), members));
    }
    std::vector<std::vector<KillRound>> kills(kLoops);
    std::vector<std::map<QByteArray, QString>> copies(kLoops);
    std::vector<std::thread> threads;
    for (int loop = 0; loop < kLoops; ++loop) {
        threads.emplace_back([&, loop] {
            KillSaveLoops(packages[size_t(loop)], Tmp(), versions, kRounds, 20260615u + unsigned(loop),
                kills[size_t(loop)], copies[size_t(loop)]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    QStringList args {
        QStringLiteral("member"), kOracleBuiltInKey, QStringLiteral("-"), QStringLiteral("defaultData.xml")};
    std::vector<QByteArray> order;
    int rounds = 0;
    int saves = 0;
    int interrupted = 0;
    for (int loop = 0; loop < kLoops; ++loop) {
        rounds += int(kills[size_t(loop)].size());
        for (const KillRound& kill : kills[size_t(loop)]) {
            interrupted += kill.interrupted ? 1 : 0;
        }
        saves += kills[size_t(loop)].empty() ? 0 : kills[size_t(loop)].back().lastSaved;
        for (const auto& [hash, copy] : copies[size_t(loop)]) {
            args.append(copy);
            order.push_back(hash);
        }
    }
    EXPECT_EQ(rounds, kLoops * kRounds);
    EXPECT_GT(saves, kLoops * 3); // the saves went on between the kills
    // Many kills came while a new package was being written.
    EXPECT_GT(interrupted, kLoops * kRounds / 20) << saves << " saves";
    std::printf("%d kills, %d of them while a package was written; %d saves\n", rounds, interrupted, saves);
    const OracleResult checked = RunOracle(args);
    ASSERT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    const QStringList lines = checked.out.split(u'\n');
    ASSERT_EQ(lines.size(), qsizetype(order.size()));
    std::map<QByteArray, QString> values;
    for (size_t i = 0; i < order.size(); ++i) {
        const QString& line = lines[qsizetype(i)];
        ASSERT_TRUE(line.startsWith(QStringLiteral("ok "))) << line.toStdString();
        values[order[i]] = ElementValue(QByteArray::fromHex(line.mid(3).toLatin1()), QStringLiteral("substitute"));
    }
    for (const auto& loopKills : kills) {
        for (const KillRound& kill : loopKills) {
            const QString value = values[kill.hash];
            EXPECT_TRUE(value == QStringLiteral("v%1").arg(kill.lastSaved)
                || value == QStringLiteral("v%1").arg(kill.lastSaved + 1))
                << value.toStdString() << " after the save of v" << kill.lastSaved;
        }
    }
}

// --- Questions before navigation and closing --------------------------------

class SaveQuestions : public PXTDocument {
protected:
    // A multi-instance leave request of two instances (or a single-instance
    // one), whose description permits saving or not.
    std::unique_ptr<COpenDocument> OpenLeave(bool multi, bool savePermitted)
    {
        const QString name = QStringLiteral("leave-%1-%2.pxtp").arg(int(multi)).arg(int(savePermitted));
        const QString package = QFileInfo::exists(Path(name))
            ? Path(name)
            : Pack(name,
                LeaveMembers(LeaveForm(false, multi ? kMultiInstance : QByteArray()),
                    Description(savePermitted ? kAllPermissions : QStringList {QStringLiteral("saveXML")}),
                    LeaveData({QStringLiteral("Ana"), QStringLiteral("Ben")})));
        auto open = Open(package);
        EXPECT_TRUE(open->opened);
        host.messages.clear();
        return open;
    }
};

// SaveModifiedData over its modes, the permission to save and a new
// instance: the answer, the question asked, what is written and whether
// the new instance stays.
TEST_F(SaveQuestions, SaveModifiedDataMatrix)
{
    using D = CPXTDocument;
    const struct {
        const char* what;
        int mode;
        bool multi;
        bool permitted;
        bool newInstance;
        bool modified;
        std::vector<MessageAnswer> answers;
        MessageAnswer result;
        std::vector<int> asked;
        bool written; // the data member was written
        int instances; // afterwards
    } cases[] = {
        {"unchanged", D::kSaveForNavigation, true, true, false, false, {}, MessageAnswer::Yes, {}, false, 2},
        {"mode 0 writes without a question", D::kSaveWithoutAsking, true, true, false, true, {}, MessageAnswer::Yes, {},
            true, 2},
        {"navigation, Yes", D::kSaveForNavigation, true, true, false, true, {MessageAnswer::Yes}, MessageAnswer::Yes,
            {IDS_SAVE_CURRENT_INSTANCE}, true, 2},
        {"navigation, No", D::kSaveForNavigation, true, true, false, true, {MessageAnswer::No}, MessageAnswer::No,
            {IDS_SAVE_CURRENT_INSTANCE}, false, 2},
        {"navigation, Cancel", D::kSaveForNavigation, true, true, false, true, {MessageAnswer::Cancel},
            MessageAnswer::Cancel, {IDS_SAVE_CURRENT_INSTANCE}, false, 2},
        {"single instance: no question", D::kSaveForNavigation, false, true, false, true, {}, MessageAnswer::Yes, {},
            true, 2},
        {"upload, No cancels", D::kSaveForUpload, true, true, false, true, {MessageAnswer::No}, MessageAnswer::Cancel,
            {IDS_SAVE_AND_UPLOAD}, false, 2},
        {"upload, Yes", D::kSaveForUpload, true, true, false, true, {MessageAnswer::Yes}, MessageAnswer::Yes,
            {IDS_SAVE_AND_UPLOAD}, true, 2},
        {"saving forbidden", D::kSaveForNavigation, true, false, false, true, {}, MessageAnswer::No, {}, false, 2},
        {"new instance changed, No drops it", D::kSaveForNavigation, true, true, true, true, {MessageAnswer::No},
            MessageAnswer::No, {IDS_SAVE_CURRENT_INSTANCE}, false, 2},
        {"new instance changed, Yes keeps it", D::kSaveForNavigation, true, true, true, true, {MessageAnswer::Yes},
            MessageAnswer::Yes, {IDS_SAVE_CURRENT_INSTANCE}, true, 3},
        {"empty new instance, No drops it", D::kSaveForNavigation, true, true, true, false, {MessageAnswer::No},
            MessageAnswer::Yes, {IDS_SAVE_EMPTY_INSTANCE}, false, 2},
        {"empty new instance, Yes keeps it", D::kSaveForNavigation, true, true, true, false, {MessageAnswer::Yes},
            MessageAnswer::Yes, {IDS_SAVE_EMPTY_INSTANCE}, true, 3},
        {"empty new instance, mode 0 asks nothing", D::kSaveWithoutAsking, true, true, true, false, {},
            MessageAnswer::Yes, {}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto open = OpenLeave(c.multi, c.permitted);
        if (c.newInstance) {
            open->document->OnNewRecord();
            ASSERT_TRUE(open->document->IsNewInstance());
            ASSERT_EQ(open->document->GetFormData()->GetInstanceCount(), 3);
        }
        if (c.modified) {
            open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
            open->document->LeaveActiveControl();
        }
        host.messages.clear();
        host.sink.m_answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(open->document->SaveModifiedData(c.mode), c.result);
        std::vector<int> asked;
        for (const UserMessage& message : host.messages) {
            asked.push_back(message.stringId);
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(open->document->IsPackageModified(), c.written);
        EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), c.instances);
        EXPECT_EQ(open->document->IsModified(), c.result == MessageAnswer::Cancel && c.modified);
        EXPECT_EQ(open->document->IsNewInstance(), c.newInstance && !c.modified && c.mode == D::kSaveWithoutAsking);
    }
}

// Closing asks only for changes that are not in the package yet: none after
// opening; after "Save" of the record menu (and an export, which does not
// write the package) it asks; No closes without writing, Yes writes, and a
// write that fails keeps the document open.
TEST_F(SaveQuestions, ClosingAsksForChangesNotInThePackage)
{
    {
        auto open = OpenLeave(false, true);
        open->document->OnCloseDocument();
        EXPECT_TRUE(open->document->IsClosing());
        EXPECT_TRUE(host.messages.empty());
        // The bars no longer serve the form.
        EXPECT_FALSE(open->view->navigator.active);
    }
    const QString package = Path(QStringLiteral("leave-0-1.pxtp"));
    const QByteArray original = ReadAll(package);
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        SCOPED_TRACE(answer == MessageAnswer::No ? "No" : "Yes");
        auto open = OpenLeave(false, true);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
        open->document->OnSaveRecord();
        EXPECT_TRUE(open->document->IsPackageModified());
        EXPECT_FALSE(open->document->IsModified());
        host.fileAnswers = {{Path(QStringLiteral("export.xml")), false}};
        open->document->ExportData();
        EXPECT_TRUE(open->document->IsPackageModified());
        host.messages.clear();
        host.sink.m_answers = {answer};
        EXPECT_TRUE(open->document->SaveModified());
        open->document->OnCloseDocument();
        EXPECT_TRUE(open->document->IsClosing());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_SAVE_FORM_CHANGES);
        EXPECT_EQ(host.messages[0].buttons, MessageButtons::YesNoCancel);
        if (answer == MessageAnswer::No) {
            EXPECT_EQ(ReadAll(package), original);
        } else {
            EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Cleo"));
        }
    }

    {
        // Cancel (which Escape and the box's close button answer) keeps the
        // window and its changes; closing asks again.
        auto open = OpenLeave(false, true);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
        open->document->OnSaveRecord();
        const QByteArray before = ReadAll(package);
        host.messages.clear();
        host.sink.m_answers = {MessageAnswer::Cancel};
        EXPECT_FALSE(open->document->SaveModified());
        host.sink.m_answers = {MessageAnswer::Cancel};
        open->document->OnCloseDocument();
        EXPECT_FALSE(open->document->IsClosing());
        EXPECT_TRUE(open->document->IsPackageModified());
        EXPECT_EQ(host.messages.size(), 2u);
        EXPECT_EQ(ReadAll(package), before);
        host.sink.m_answers = {MessageAnswer::Yes};
        EXPECT_TRUE(open->document->SaveModified());
        EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Cleo"));
    }

    auto open = OpenLeave(false, true);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Dora"));
    open->document->OnSaveRecord();
    const QByteArray before = ReadAll(package);
    {
        const ScopedFileSizeLimit full(100);
        host.sink.m_answers = {MessageAnswer::Yes, MessageAnswer::Yes};
        EXPECT_FALSE(open->document->SaveModified());
        open->document->OnCloseDocument();
    }
    EXPECT_FALSE(open->document->IsClosing());
    EXPECT_TRUE(open->document->IsPackageModified());
    EXPECT_TRUE(host.Saw(IDS_FILE_COULD_NOT_BE_SAVED));
    EXPECT_EQ(ReadAll(package), before);
    EXPECT_TRUE(QDir(Path({})).entryList({QStringLiteral("leave-0-1.pxtp.*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// --- Passwords, Save As, export and import ----------------------------------

TEST_F(PXTDocument, SaveAsWithAPasswordAsksTwiceAndRefusesAMismatch)
{
    const QString package = Pack(QStringLiteral("plain.pxtp"), LeaveMembers());
    const QByteArray original = ReadAll(package);
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));

    const QString mismatch = Path(QStringLiteral("mismatch.pxtp"));
    host.fileAnswers = {{mismatch, true}};
    host.passwords = {QStringLiteral("Geheim1"), QStringLiteral("Geheim2")};
    open->document->OnSaveAs();
    EXPECT_TRUE(host.Saw(IDS_PASSWORDS_NOT_IDENTICAL));
    EXPECT_FALSE(QFileInfo::exists(mismatch));
    EXPECT_EQ(open->document->GetPackagePath(), package);
    EXPECT_FALSE(open->document->HasUserKey());
    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_TRUE(host.fileRequests[0].save);
    EXPECT_TRUE(host.fileRequests[0].passwordOption);
    EXPECT_EQ(host.fileRequests[0].defaultExtension, QStringLiteral("pxtp"));
    EXPECT_EQ(FileDialogFilters(host.fileRequests[0].filter),
        QStringList({QStringLiteral("PXT Rerori Files (*.pxtp)"), QStringLiteral("All Files (*.*)")}));

    const QString protectedCopy = Path(QStringLiteral("protected.pxtp"));
    host.passwordRequests.clear();
    host.fileAnswers = {{protectedCopy, true}};
    host.passwords = {QStringLiteral("Geheim1"), QStringLiteral("Geheim1")};
    open->document->OnSaveAs();
    ASSERT_EQ(host.passwordRequests.size(), 2u);
    EXPECT_TRUE(host.passwordRequests[0].minimumLength);
    EXPECT_TRUE(host.passwordRequests[0].sameCharacterCheck);
    EXPECT_TRUE(host.passwordRequests[1].reentry);
    EXPECT_EQ(open->document->GetPathName(), protectedCopy);
    EXPECT_EQ(open->view->title, protectedCopy);
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(protectedCopy)), 2);
    EXPECT_EQ(
        OracleValue(protectedCopy, QStringLiteral("substitute"), QStringLiteral("Geheim1")), QStringLiteral("Cleo"));
    EXPECT_EQ(ReadAll(package), original);

    // "Remove Password", then "Save": the built-in key only.
    EXPECT_TRUE(open->State(ID_REMOVE_PASSWORD).IsEnabled());
    open->document->RemovePassword();
    EXPECT_FALSE(open->State(ID_REMOVE_PASSWORD).IsEnabled());
    open->document->OnSave();
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(protectedCopy)), 1);
    EXPECT_EQ(OracleValue(protectedCopy, QStringLiteral("substitute")), QStringLiteral("Cleo"));

    // A password outside code page 1252 would protect nothing.
    host.messages.clear();
    host.passwords = {QStringLiteral("пароль"), QStringLiteral("пароль")};
    open->document->EncodePackage();
    EXPECT_TRUE(host.Saw(IDS_PASSWORD_OUTSIDE_CODE_PAGE));
    EXPECT_FALSE(open->document->HasUserKey());
    host.passwords = {QStringLiteral("Neu-42"), QStringLiteral("Neu-42")};
    open->document->EncodePackage();
    EXPECT_TRUE(open->document->HasUserKey());
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_TRUE(open->document->SaveModified());
    EXPECT_EQ(
        OracleValue(protectedCopy, QStringLiteral("substitute"), QStringLiteral("Neu-42")), QStringLiteral("Cleo"));
}

// Save As of a protected package keeps its password (the dialog's option
// comes ticked and no new password is asked); unticking it drops it. A
// read-only package is never overwritten: Save names the file and offers
// Save As.
TEST_F(PXTDocument, SaveAsKeepsProtectionAndReadOnlyFilesAreRefused)
{
    const QString package = Pack(QStringLiteral("locked.pxtp"), LeaveMembers(), QStringLiteral("Geheim1"));
    host.passwords = {QStringLiteral("Geheim1")};
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));

    const QString copy = Path(QStringLiteral("copy.pxtp"));
    host.passwordRequests.clear();
    host.fileAnswers = {{copy, true}};
    open->document->OnSaveAs();
    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_TRUE(host.fileRequests[0].passwordTicked);
    EXPECT_TRUE(host.passwordRequests.empty());
    EXPECT_EQ(open->document->GetPathName(), copy);
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(copy)), 2);
    EXPECT_EQ(OracleValue(copy, QStringLiteral("substitute"), QStringLiteral("Geheim1")), QStringLiteral("Cleo"));

    // Read-only: refused with the file's name; No leaves it as it was.
    ASSERT_TRUE(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = ReadAll(copy);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Dora"));
    host.messages.clear();
    host.sink.m_answers = {MessageAnswer::No};
    open->document->OnSave();
    ASSERT_TRUE(host.Saw(IDS_FILE_READ_ONLY_SAVE_AS));
    EXPECT_EQ(host.messages.back().arguments, QStringList {QDir::toNativeSeparators(copy)});
    EXPECT_EQ(ReadAll(copy), before);
    EXPECT_TRUE(open->document->IsModified() || open->document->IsPackageModified());

    // Yes: Save As, where unticking the option writes without the password.
    const QString other = Path(QStringLiteral("other.pxtp"));
    host.sink.m_answers = {MessageAnswer::Yes};
    host.fileAnswers = {{other, false}};
    open->document->OnSave();
    EXPECT_EQ(ReadAll(copy), before);
    EXPECT_EQ(open->document->GetPathName(), other);
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(other)), 1);
    EXPECT_EQ(OracleValue(other, QStringLiteral("substitute")), QStringLiteral("Dora"));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Encode Form Package asks for the new password twice and refuses a
// mismatch.
TEST_F(PXTDocument, EncodePackageAsksForThePasswordTwice)
{
    auto open = Open(Pack(QStringLiteral("plain.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    host.passwordRequests.clear();
    host.passwords = {QStringLiteral("Neu-42"), QStringLiteral("Neu-43")};
    open->document->EncodePackage();
    EXPECT_EQ(host.passwordRequests.size(), 2u);
    EXPECT_TRUE(host.Saw(IDS_PASSWORDS_NOT_IDENTICAL));
    EXPECT_FALSE(open->document->HasUserKey());
}

// An export with the password option is encrypted with the data-file key
// (and the built-in key), and importing it asks for that password; a wrong
// one leaves the data as they were. A plain export is the data document.
TEST_F(PXTDocument, EncryptedExportAsksForItsPasswordOnImport)
{
    const QString package = Pack(QStringLiteral("leave.pxtp"), LeaveMembers());
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Exportiert"));
    const QString encrypted = Path(QStringLiteral("encrypted.xml"));
    const QString plain = Path(QStringLiteral("plain.xml"));
    host.fileAnswers = {{encrypted, true}, {plain, false}};
    host.passwords = {QStringLiteral("Daten1"), QStringLiteral("Daten1")};
    open->document->ExportData();
    EXPECT_EQ(host.fileRequests.back().defaultExtension, QStringLiteral("xml"));
    open->document->ExportData();
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(encrypted)), 2);
    EXPECT_EQ(ElementValue(ReadAll(plain), QStringLiteral("substitute")), QStringLiteral("Exportiert"));
    EXPECT_TRUE(ReadAll(plain).startsWith("\xEF\xBB\xBF<?xml"));
    EXPECT_EQ(open->document->GetDataFilePath(), plain);
    // The export does not write the package: closing would ask.
    EXPECT_TRUE(open->document->IsPackageModified());

    auto other = Open(Pack(QStringLiteral("other.pxtp"), LeaveMembers()));
    ASSERT_TRUE(other->opened);
    host.messages.clear();
    host.passwordRequests.clear();
    host.fileAnswers = {{encrypted, false}};
    host.passwords = {QStringLiteral("falsch")};
    other->document->ImportData();
    // A wrong key shows in the padding of the last block, which a wrong key
    // also gives a valid one now and then (it depends on the bytes); then
    // the garbage is refused as data (after the XML service's own message).
    ASSERT_FALSE(host.messages.empty());
    const int refusal = host.messages.back().stringId;
    EXPECT_TRUE(refusal == IDS_UNABLE_TO_DECRYPT || refusal == IDS_DATA_FILE_INVALID)
        << host.messages.back().text.toStdString();
    EXPECT_EQ(other->Value(QStringLiteral("substitute")), QStringLiteral("Ana"));

    host.fileAnswers = {{encrypted, false}};
    host.passwords = {QStringLiteral("Daten1")};
    other->document->ImportData();
    ASSERT_EQ(host.passwordRequests.size(), 2u);
    EXPECT_TRUE(host.passwordRequests[1].minimumLength);
    EXPECT_FALSE(host.fileRequests.back().save);
    EXPECT_EQ(host.fileRequests.back().title, QStringLiteral("Select data XML file"));
    EXPECT_EQ(other->Value(QStringLiteral("substitute")), QStringLiteral("Exportiert"));
    EXPECT_EQ(other->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("Exportiert"));
    EXPECT_EQ(other->document->GetDataFileEncryption(), 2);
    // The imported instance reached the view as a whole.
    EXPECT_GT(other->view->valueLoads, 0);

    host.messages.clear();
    host.fileAnswers = {{Path(QStringLiteral("nowhere.xml")), false}};
    other->document->ImportData();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_FILE_NOT_FOUND_ON_DISK);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
}

// An export is governed by its own permission: a package that may not be
// saved but may export its data writes the export file.
TEST_F(PXTDocument, ExportWritesWhenOnlyExportIsPermitted)
{
    const QString package
        = Pack(QStringLiteral("nosave.pxtp"), LeaveMembers(LeaveForm(), Description({QStringLiteral("saveXML")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    EXPECT_FALSE(open->State(ID_FILE_SAVE).IsEnabled());
    EXPECT_TRUE(open->State(ID_EXPORT_DATA).IsEnabled());
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("nur Export"));
    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, false}};
    open->document->ExportData();
    EXPECT_EQ(ElementValue(ReadAll(exported), QStringLiteral("substitute")), QStringLiteral("nur Export"));
    EXPECT_TRUE(open->State(ID_SAVE_DATA_FILE).IsEnabled());
}

// --- Commands ---------------------------------------------------------------

// The document shows the page its view's navigator chose: under a window
// lock, the typed text committed, the modified flag kept, the navigator
// told; the page shown, or no page, is not shown again; a page is shown by
// its id as well.
TEST_F(PXTDocument, ShowFormPageKeepsTheModifiedFlagAndTellsTheNavigator)
{
    const QString package = Pack(QStringLiteral("pages.pxtp"),
        LeaveMembers(LeaveForm(true, {}, ExtraPage("p2") + ExtraPage("p3") + ExtraPage("p4"))));
    auto open = std::make_unique<COpenDocument>(host);
    open->view->hiddenPages = {QStringLiteral("p2"), QStringLiteral("p4")};
    ASSERT_TRUE(open->document->OnOpenDocument(package));
    CForm& form = *open->document->GetForm();
    CRecordingView& view = *open->view;
    EXPECT_EQ(view.page, form.GetPage(0));

    view.Type(QStringLiteral("substitute"), QStringLiteral("typed"));
    view.calls.clear();
    open->document->ShowFormPage(form.GetPage(2), true);
    EXPECT_EQ(view.page, form.GetPage(2));
    EXPECT_EQ(view.navigator.page, form.GetPage(2));
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("typed"));
    EXPECT_EQ(view.calls.front(), QStringLiteral("Lock"));
    EXPECT_EQ(view.calls.back(), QStringLiteral("Unlock"));
    EXPECT_TRUE(view.calls.contains(QStringLiteral("ClearValidationErrors")));

    for (CPage* same : {form.GetPage(2), static_cast<CPage*>(nullptr)}) {
        view.calls.clear();
        open->document->ShowFormPage(same, false);
        EXPECT_FALSE(view.calls.contains(QStringLiteral("SetPage")));
        EXPECT_EQ(view.page, form.GetPage(2));
    }

    open->document->ShowPage(QStringLiteral("p1"), false);
    EXPECT_EQ(view.page, form.GetPage(0));
    EXPECT_EQ(view.navigator.page, form.GetPage(0));
}

// Record navigation and the instance number box; the record commands'
// enabling follows the instance and the modified flag.
TEST_F(PXTDocument, InstanceBoxAndRecordCommands)
{
    const QStringList five = {
        QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4"), QStringLiteral("I5")};
    const QString package = Pack(QStringLiteral("five.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions), LeaveData(five)));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    EXPECT_EQ(host.instanceIndex, 1);
    EXPECT_EQ(host.instanceCount, 5);
    route.State(ID_INSTANCE_NUMBER);
    EXPECT_FALSE(host.instanceNumberReadOnly);

    const struct {
        const char* typed;
        int index;
    } boxes[] = {{"0", 1}, {"99", 5}, {"3", 3}, {"-4", 1}, {"4abc", 4}};
    for (const auto& box : boxes) {
        host.instanceNumberText = QString::fromLatin1(box.typed);
        EXPECT_TRUE(route.Notify(IDC_INSTANCE_NUMBER, EN_KILLFOCUS));
        EXPECT_EQ(host.instanceIndex, box.index) << box.typed;
        EXPECT_EQ(host.instanceCount, 5);
        EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), box.index) << box.typed;
        EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), five[box.index - 1]) << box.typed;
    }

    open->document->OnFirstRecord();
    const auto state = [&] {
        QString s;
        for (const int id : {ID_RECORD_FIRST, ID_RECORD_PREVIOUS, ID_RECORD_NEXT, ID_RECORD_LAST, ID_RECORD_NEW,
                 ID_RECORD_DELETE, ID_RECORD_COPY, ID_RECORD_SAVE, ID_RECORD_DISCARD_CHANGES, ID_RECORD_CLEAR}) {
            s += route.State(id).IsEnabled() ? u'1' : u'0';
        }
        return s;
    };
    EXPECT_EQ(state(), QStringLiteral("0011111001"));
    route.Execute(ID_RECORD_LAST);
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("I5"));
    EXPECT_EQ(state(), QStringLiteral("1100111001"));

    // A change, then "Discard Changes".
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("changed"));
    EXPECT_EQ(state(), QStringLiteral("1100111111"));
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_DISCARD_CHANGES);
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("I5"));
    EXPECT_FALSE(open->document->IsModified());

    // "Clear" returns the defaults and sets the modified flag.
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_CLEAR);
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QString());
    EXPECT_EQ(open->Value(QStringLiteral("department")), QStringLiteral("Sales"));
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_DISCARD_CHANGES);

    // "New": a new instance, which "Copy" and "Clear" wait for.
    route.Execute(ID_RECORD_NEW);
    EXPECT_EQ(host.instanceIndex, 6);
    EXPECT_EQ(host.instanceCount, 6);
    EXPECT_FALSE(route.State(ID_RECORD_COPY).IsEnabled());
    EXPECT_FALSE(route.State(ID_RECORD_CLEAR).IsEnabled());
    // "Delete" asks, then removes it.
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_DELETE);
    EXPECT_EQ(host.instanceCount, 5);
    EXPECT_TRUE(host.Saw(IDS_DELETE_INSTANCE));
    EXPECT_TRUE(open->document->IsPackageModified());
    EXPECT_FALSE(open->document->IsNewInstance());

    // "Copy" appends a copy of the current instance and writes the data.
    open->document->OnFirstRecord();
    route.Execute(ID_RECORD_COPY);
    EXPECT_EQ(host.instanceCount, 6);
    EXPECT_EQ(host.instanceIndex, 6);
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("I1"));
}

// The document shows its page again at the navigator's zoom, the modified
// flag kept.
TEST_F(PXTDocument, ApplyZoomShowsThePageAtTheNavigatorsZoom)
{
    auto open = Open(Pack(QStringLiteral("zoom.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("typed"));
    open->view->navigator.SetZoom(1.5);
    open->view->calls.clear();
    open->document->ApplyZoom();
    EXPECT_DOUBLE_EQ(open->view->scale, 1.5);
    EXPECT_EQ(open->view->calls.front(), QStringLiteral("Lock"));
    EXPECT_TRUE(open->view->calls.contains(QStringLiteral("SetPage")));
    EXPECT_EQ(open->view->calls.back(), QStringLiteral("Unlock"));
    EXPECT_TRUE(open->document->IsModified());
}

// The enabling of the commands follows the package description and the
// document's state; commands whose dialogs come later are not handled.
TEST_F(PXTDocument, CommandEnablingThroughTheRoute)
{
    const struct {
        const char* what;
        QStringList permissions;
        std::vector<std::pair<int, bool>> states;
    } cases[] = {
        {"everything permitted", kAllPermissions,
            {{ID_FILE_SAVE, true}, {ID_FILE_SAVE_AS, true}, {ID_IMPORT_DATA, true}, {ID_EXPORT_DATA, true},
                {ID_SAVE_DATA_FILE, false}, {ID_ENCODE_PACKAGE, true}, {ID_REMOVE_PASSWORD, false},
                {ID_RECORD_SAVE, false}, {ID_RECORD_NEW, false}, {ID_TOGGLE_SEARCH, true},
                {ID_FORM_LANGUAGE_ENGLISH, false}, {ID_SHOW_ATTACHMENTS, false}, {ID_FORM_PROPERTIES, false},
                {ID_SAVE_AND_UPLOAD, false}, {ID_UPLOAD_PACKAGE, false}, {ID_SEND_MAIL, true}, {ID_SEND_DATA, false},
                {ID_SEND_ATTACHMENTS, false}, {ID_SEND_IMAGES, false}, {ID_FILE_PRINT, false}}},
        {"nothing permitted", {},
            {{ID_FILE_SAVE, false}, {ID_FILE_SAVE_AS, false}, {ID_IMPORT_DATA, false}, {ID_EXPORT_DATA, false},
                {ID_ENCODE_PACKAGE, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto open = Open(Pack(QStringLiteral("%1.pxtp").arg(c.permissions.size()),
            LeaveMembers(LeaveForm(), Description(c.permissions))));
        ASSERT_TRUE(open->opened);
        for (const auto& [id, enabled] : c.states) {
            const CCmdUI state = open->State(id);
            EXPECT_EQ(state.IsEnabled(), enabled) << id;
        }
    }
    // Without a package description everything it would govern is
    // permitted; the record "Save" waits for a change; the search toggle.
    auto open = Open(Pack(QStringLiteral("nodescription.pxtp"), LeaveMembers(LeaveForm(), {})));
    ASSERT_TRUE(open->opened);
    EXPECT_TRUE(open->State(ID_FILE_SAVE).IsEnabled());
    EXPECT_TRUE(open->State(ID_EXPORT_DATA).IsEnabled());
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("x"));
    EXPECT_TRUE(open->State(ID_RECORD_SAVE).IsEnabled());
    EXPECT_TRUE(open->State(ID_TOGGLE_SEARCH).IsEnabled());
    EXPECT_TRUE(host.instanceNumberReadOnly);
    CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_TOGGLE_SEARCH);
    EXPECT_TRUE(host.searchDialogShown);
    // The view's typing reached the data before "Save" of the record menu.
    CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_RECORD_SAVE);
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstance()->GetDataRow().GetValues().value(
                  QStringLiteral("substitute")),
        QStringLiteral("x"));
}

// "Show Attachments..." is there only where the form allows attachments;
// what the dialog answers after OK becomes the current instance's
// attachments, marks the document modified and is saved into the package
// under the instance's folder; a dialog that changed nothing changes nothing.
TEST_F(PXTDocument, AttachmentsDialogChangesReachThePackage)
{
    auto closed
        = Open(Pack(QStringLiteral("noatt.pxtp"), LeaveMembers(LeaveForm(false), Description(kAllPermissions))));
    ASSERT_TRUE(closed->opened);
    EXPECT_FALSE(closed->State(ID_SHOW_ATTACHMENTS).IsEnabled());

    const QString package = Pack(QStringLiteral("att.pxtp"), [] {
        MemberList members
            = LeaveMembers(LeaveForm(false, "<param name=\"attAllowed\">true</param>\n"), Description(kAllPermissions));
        members.push_back({QStringLiteral("Attachments_001/old.txt"), "old"});
        return members;
    }());
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        EXPECT_TRUE(open->State(ID_SHOW_ATTACHMENTS).IsEnabled());
        const QString folder = open->document->GetWorkFolder() + QStringLiteral("Attachments_001");
        CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_SHOW_ATTACHMENTS);
        EXPECT_EQ(host.attachmentFolder, folder);
        EXPECT_EQ(host.attachmentsShown.keys(), QStringList {folder + QStringLiteral("/old.txt")});
        EXPECT_FALSE(open->document->IsPackageModified());

        host.attachmentsAnswer = QMap<QString, QByteArray> {{folder + QStringLiteral("/new.pdf"), "%PDF new"}};
        CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_SHOW_ATTACHMENTS);
        EXPECT_TRUE(open->document->IsPackageModified());
        EXPECT_EQ(open->document->GetAttachmentCount(), 1);
        open->document->OnSave();
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    const QString out = dir.filePath(QStringLiteral("att-out"));
    const OracleResult unpacked
        = RunOracle({QStringLiteral("unpack"), package, kOracleBuiltInKey, QStringLiteral("-"), out});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err.toStdString();
    const auto files = FilesBelow(out);
    EXPECT_EQ(files.count(QStringLiteral("Attachments_001/old.txt")), 0u);
    ASSERT_EQ(files.count(QStringLiteral("Attachments_001/new.pdf")), 1u);
    EXPECT_EQ(files.at(QStringLiteral("Attachments_001/new.pdf")), QByteArray("%PDF new"));
}

// A segment whose layout member the package does not hold gets no layout
// holder (an empty one would paint it white instead of its own colour).
TEST_F(PXTDocument, ASegmentWithoutItsLayoutMemberGetsNoHolder)
{
    MemberList members {
        {QStringLiteral("form.pxt"), LeaveForm(true, {}, ExtraPage("p2"))},
        {QStringLiteral("form-package.xml"), Description(kAllPermissions, QStringLiteral("de_DE"))},
        {QStringLiteral("defaultData.xml"), LeaveData({QStringLiteral("Ana")})},
    };
    auto open = Open(Pack(QStringLiteral("no-layouts.pxtp"), members));
    ASSERT_TRUE(open->opened);
    int withLayout = 0;
    for (const auto& page : open->document->GetForm()->GetPages()) {
        for (const auto& segment : page->GetSegments()) {
            if (!segment->GetOverlayName().isEmpty()) {
                ++withLayout;
                EXPECT_EQ(segment->GetOverlayData(), nullptr) << segment->GetId().toStdString();
            }
        }
    }
    EXPECT_GT(withLayout, 0);
    EXPECT_EQ(open->view->layoutsLoaded, 0);
}

// Layout documents in language variants: the package's default locale
// chooses among the variants; a language command shows its own until the
// next page is laid out.
TEST_F(PXTDocument, LanguageVariantsOfLayoutDocuments)
{
    const QByteArray layout = Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"));
    MemberList members {
        {QStringLiteral("form.pxt"), LeaveForm(true, {}, ExtraPage("p2"))},
        {QStringLiteral("form-package.xml"), Description(kAllPermissions, QStringLiteral("de_DE"))},
        {QStringLiteral("defaultData.xml"), LeaveData({QStringLiteral("Ana")})},
    };
    for (const char* name : {"layouts/leave_p1_head_fr.oxa", "layouts/leave_p1_head_de.oxa",
             "layouts/leave_p1_body_fr.oxa", "layouts/leave_p1_body_de.oxa"}) {
        members.push_back({QString::fromLatin1(name), layout});
    }
    auto open = Open(Pack(QStringLiteral("languages.pxtp"), members));
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    const QString work = open->document->GetWorkFolder();
    EXPECT_EQ(open->document->GetFormLanguage(), CPXTDocument::kLanguageGerman);
    EXPECT_EQ(open->view->layoutsLoaded, 3); // the head and body of p1, the body of p2
    EXPECT_TRUE(route.State(ID_FORM_LANGUAGE_FRENCH).IsEnabled());
    EXPECT_TRUE(route.State(ID_FORM_LANGUAGE_GERMAN).IsEnabled());
    EXPECT_FALSE(route.State(ID_FORM_LANGUAGE_ENGLISH).IsEnabled());
    EXPECT_FALSE(route.State(ID_FORM_LANGUAGE_DUTCH).IsEnabled());
    EXPECT_EQ(route.State(ID_FORM_LANGUAGE_GERMAN).GetCheck(), 1);

    open->view->layoutKeys.clear();
    route.Execute(ID_FORM_LANGUAGE_FRENCH);
    EXPECT_EQ(open->view->layoutKeys,
        QStringList({work + QStringLiteral("layouts/leave_p1_head_fr.oxa"),
            work + QStringLiteral("layouts/leave_p1_body_fr.oxa")}));
    EXPECT_EQ(route.State(ID_FORM_LANGUAGE_FRENCH).GetCheck(), 1);

    // The next page is laid out in the package's language again.
    open->view->layoutKeys.clear();
    open->document->ShowFormPage(open->document->GetForm()->GetPage(1), true);
    EXPECT_EQ(open->view->layoutKeys, QStringList({work + QStringLiteral("layouts/leave_p1_body_de.oxa")}));
    EXPECT_EQ(open->document->GetLayoutFileName(work + QStringLiteral("layouts/x.kvdf")),
        work + QStringLiteral("layouts/x_de.oxa"));
    EXPECT_EQ(open->document->GetLayoutFileName({}), QString());
}

// --- Scripts ----------------------------------------------------------------

// The sample leave request, opened with the view: its calculation ran on
// opening; a value typed and committed recalculates "remaining" and the
// control showing it, the modified flag stays the view's; saved and opened
// again, the package holds the typed value and the calculated one.
TEST_F(PXTDocument, CalculationFollowsTheTypedDaysThroughSaveAndReopen)
{
    const QString path = Path(QStringLiteral("leave-request.pxtp"));
    QDir().mkpath(Path({}));
    ASSERT_TRUE(QFile::copy(kSamplePackages + QStringLiteral("leave-request.pxtp"), path));
    {
        auto open = Open(path);
        ASSERT_TRUE(open->opened);
        EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("20"));
        EXPECT_FALSE(open->document->IsModified());
        EXPECT_TRUE(open->document->GetScriptProcessor().HasScriptObjects());

        open->view->Bind(QStringLiteral("remaining"));
        open->view->Bind(QStringLiteral("days"));
        open->view->Bind(QStringLiteral("entitlement"), true);
        const struct {
            const char* days;
            const char* remaining;
        } steps[] = {{"4", "26"}, {"12.5", "17.5"}, {"10", "20"}};
        int step = 0;
        for (const auto& s : steps) {
            SCOPED_TRACE(s.days);
            ++step;
            open->view->Type(QStringLiteral("days"), QString::fromLatin1(s.days));
            open->document->LeaveActiveControl();
            open->document->OnDataChanged();
            EXPECT_EQ(open->Value(QStringLiteral("remaining")), QString::fromLatin1(s.remaining));
            // The control of the calculated element shows the new value; the
            // typed one shows what was typed; a barcode takes its value each
            // time.
            EXPECT_EQ(open->view->boundControls[0].shown, QString::fromLatin1(s.remaining));
            EXPECT_EQ(open->view->boundControls[0].updates, step);
            EXPECT_EQ(open->view->boundControls[1].updates, 0);
            EXPECT_EQ(open->view->boundControls[2].shown, QStringLiteral("30"));
            EXPECT_TRUE(open->document->IsModified());
        }
        open->document->OnSave();
        EXPECT_FALSE(open->document->IsModified());
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    EXPECT_EQ(OracleValue(path, QStringLiteral("days")), QStringLiteral("10"));
    EXPECT_EQ(OracleValue(path, QStringLiteral("remaining")), QStringLiteral("20"));
    auto again = Open(path);
    ASSERT_TRUE(again->opened);
    EXPECT_EQ(again->view->shownValues.value(QStringLiteral("days")), QStringLiteral("10"));
    EXPECT_EQ(again->view->shownValues.value(QStringLiteral("remaining")), QStringLiteral("20"));
    EXPECT_FALSE(again->document->IsModified());
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    EXPECT_TRUE(host.scriptHost.problems.empty())
        << DescribeScriptProblem(host.scriptHost.problems.front()).toStdString();
}

// The record commands run the scripts: a new instance and a cleared one (with
// its defaults, element and script ones) are calculated.
TEST_F(PXTDocument, NewAndClearedInstancesAreCalculated)
{
    QByteArray form = LeaveForm(true, kMultiInstance);
    form.replace("<element id=\"substitute\" xsi:type=\"string-element\"/>",
        "<element id=\"substitute\" xsi:type=\"string-element\"><default type=\"script\">='Vertretung'</default>"
        "</element>");
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(form, Description(kAllPermissions), LeaveData({QStringLiteral("I1"), QStringLiteral("I2")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    // The fixture's data leave "entitlement" empty: 0 - 10.
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-10"));

    // A new instance starts with the form's defaults, as a new package does.
    route.Execute(ID_RECORD_NEW);
    EXPECT_EQ(host.instanceCount, 3);
    EXPECT_EQ(open->Value(QStringLiteral("days")), QString());
    EXPECT_EQ(open->Value(QStringLiteral("department")), QStringLiteral("Sales"));
    EXPECT_EQ(open->Value(QStringLiteral("entitlement")), QStringLiteral("30"));
    EXPECT_FALSE(open->Value(QStringLiteral("signDate")).isEmpty());
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Vertretung"));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("30"));
    EXPECT_FALSE(open->document->IsModified());

    open->document->OnFirstRecord();
    open->view->Type(QStringLiteral("entitlement"), QStringLiteral("25"));
    open->document->LeaveActiveControl();
    open->document->OnDataChanged();
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("15"));
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_CLEAR);
    EXPECT_EQ(open->Value(QStringLiteral("days")), QString());
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("30"));
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_TRUE(host.scriptHost.problems.empty());
}

// Every way of showing another instance calculates it as opening does: the
// record commands and the instance number; the stored data hold no
// "remaining".
TEST_F(PXTDocument, RecordNavigationCalculatesTheShownInstance)
{
    QByteArray second = LeaveData({QStringLiteral("I2")});
    second.replace("<element id=\"days\">10</element>", "<element id=\"days\">4</element>");
    QByteArray data = LeaveData({QStringLiteral("I1")});
    data.replace("</xml-data>", second.mid(second.indexOf("<instance>")));
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions), data));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CRecordingView& view = *open->view;
    view.Bind(QStringLiteral("remaining"));
    ASSERT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-10"));

    const struct {
        const char* what;
        std::function<void()> step;
        const char* remaining;
    } steps[] = {
        {"last", [&] { open->document->OnLastRecord(); }, "-4"},
        {"first", [&] { open->document->OnFirstRecord(); }, "-10"},
        {"next", [&] { open->document->OnNextRecord(); }, "-4"},
        {"previous", [&] { open->document->OnPreviousRecord(); }, "-10"},
        {"instance number", [&] { open->document->SelectInstance(2, true); }, "-4"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(open->Value(QStringLiteral("remaining")), QString::fromLatin1(s.remaining));
        EXPECT_EQ(view.boundControls[0].shown, QString::fromLatin1(s.remaining));
        EXPECT_FALSE(open->document->IsModified());
    }
    EXPECT_TRUE(host.scriptHost.problems.empty());
}

// An import calculates the imported instance, and its conditions and pages
// follow the imported values, as after opening.
TEST_F(PXTDocument, AnImportIsCalculatedAndItsConditionsEvaluated)
{
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions), LeaveData({QStringLiteral("I1")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CRecordingView& view = *open->view;
    view.Bind(QStringLiteral("remaining"));
    // An import of entitlement 30 and 3 days.
    QByteArray imported = LeaveData({QStringLiteral("Imported")});
    imported.replace("<element id=\"days\">10</element>",
        "<element id=\"days\">3</element><element id=\"entitlement\">30</element>");
    const QString file = Path(QStringLiteral("import.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(imported);
    }
    host.fileAnswers = {{file, false}};
    view.calls.clear();
    open->document->ImportData();
    EXPECT_EQ(open->Value(QStringLiteral("days")), QStringLiteral("3"));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("27"));
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("27"));
    EXPECT_TRUE(view.calls.contains(QStringLiteral("EvaluateConditions")));
    EXPECT_TRUE(view.calls.contains(QStringLiteral("EvaluatePageVisibility")));
    EXPECT_FALSE(open->document->IsModified());
    EXPECT_TRUE(host.scriptHost.problems.empty());
}

// A button's script: its string value; the values it changed reach the
// controls through the data document (an emptied value only a valid
// control), then the view evaluates its conditions and pages.
TEST_F(PXTDocument, ButtonScriptsChangeValuesAndControls)
{
    auto open = Open(Pack(QStringLiteral("button.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    open->view->Bind(QStringLiteral("substitute"), false, true, QStringLiteral("Ana"));
    open->view->Bind(QStringLiteral("substitute"), false, false, QStringLiteral("Ana"));
    open->view->Bind(QStringLiteral("days"), false, true, QStringLiteral("10"));
    open->view->calls.clear();
    const QString result = open->document->RunScript(
        QStringLiteral("datarow.elements['substitute'].value = null; datarow.elements['days'].value = 3; 'done'"));
    EXPECT_EQ(result, QStringLiteral("done"));
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QString());
    EXPECT_EQ(open->Value(QStringLiteral("days")), QStringLiteral("3"));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-3"));
    EXPECT_EQ(open->view->boundControls[0].shown, QString());
    EXPECT_EQ(open->view->boundControls[1].shown, QStringLiteral("Ana"));
    EXPECT_EQ(open->view->boundControls[2].shown, QStringLiteral("3"));
    const QStringList after = {QStringLiteral("EvaluateConditions"), QStringLiteral("EvaluatePageVisibility"),
        QStringLiteral("ShowSelectedPage")};
    EXPECT_EQ(open->view->calls.mid(open->view->calls.size() - after.size()), after);
}

// A calculation that throws goes to the script channel once, with its
// element and line, never to a message box; the value it could not compute
// stays as it was.
TEST_F(PXTDocument, ScriptErrorsGoToTheStatusChannelOnce)
{
    QByteArray form = LeaveForm();
    form.replace("=$entitlement - $days", "=$entitlement - notDefined");
    auto open = Open(Pack(QStringLiteral("throws.pxtp"), LeaveMembers(form)));
    ASSERT_TRUE(open->opened);
    for (const char* days : {"4", "5"}) {
        open->view->Type(QStringLiteral("days"), QString::fromLatin1(days));
        open->document->LeaveActiveControl();
        open->document->OnDataChanged();
        EXPECT_EQ(open->Value(QStringLiteral("days")), QString::fromLatin1(days));
    }
    ASSERT_EQ(host.scriptHost.problems.size(), 1u);
    const ScriptProblem& problem = host.scriptHost.problems.front();
    EXPECT_EQ(problem.kind, ScriptProblem::Kind::Run);
    EXPECT_EQ(problem.source, ScriptProblem::Source::Calculation);
    EXPECT_EQ(problem.name, QStringLiteral("remaining"));
    EXPECT_GT(problem.line, 0);
    EXPECT_TRUE(problem.message.contains(QStringLiteral("notDefined")));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QString());
    EXPECT_TRUE(host.messages.empty());
}

// --- Document actions -------------------------------------------------------

// The data control with that id on any page of the form.
CDataControl* FindDataControl(CForm& form, const QString& id)
{
    for (int index = 0; index < form.GetPageCount(); ++index) {
        for (const auto& segment : form.GetPage(index)->GetSegments()) {
            if (CControlProps* control = segment->GetControlList().FindById(id)) {
                return dynamic_cast<CDataControl*>(control);
            }
        }
    }
    return nullptr;
}

// The input rules of the samples hold for their texts; "matches" is no
// mode; a pattern that does not compile or runs into its limits answers
// false and is reported once, without a message box.
TEST_F(PXTDocument, InputRulesOfTheSamplesAndTheirFailures)
{
    const struct {
        const char* package;
        const char* control;
        const char* text;
        bool valid;
    } cases[] = {
        {"leave-request.pxtp", "employeeId", "x1", false},
        {"leave-request.pxtp", "employeeId", "A12345", true},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW000001", true},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW00001", false},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW00000O", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto open = Open(kSamplePackages + QString::fromLatin1(c.package));
        ASSERT_TRUE(open->opened);
        const CDataControl* rule = FindDataControl(*open->document->GetForm(), QString::fromLatin1(c.control));
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(open->document->TestRegularExpression(
                      rule->GetValidationExpression(), QString::fromLatin1(c.text), rule->GetValidationMethod()),
            c.valid);
        EXPECT_FALSE(open->document->TestRegularExpression(
            rule->GetValidationExpression(), QString::fromLatin1(c.text), QStringLiteral("matches")));
    }

    auto open = Open(Pack(QStringLiteral("rules.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    const QString runaway = QString(30, u'a') + u'!';
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(open->document->TestRegularExpression(QStringLiteral("[0-9"), QStringLiteral("1"), {}));
        EXPECT_FALSE(open->document->TestRegularExpression(QStringLiteral("(a+)+$"), runaway, {}));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(open->document->TestRegularExpression(QStringLiteral("(a+)+$"), QStringLiteral("aaaa"), {}));
    ASSERT_EQ(host.scriptHost.problems.size(), 2u);
    EXPECT_EQ(host.scriptHost.problems[0].source, ScriptProblem::Source::Pattern);
    EXPECT_EQ(host.scriptHost.problems[0].kind, ScriptProblem::Kind::Compile);
    EXPECT_EQ(host.scriptHost.problems[0].name, QStringLiteral("[0-9"));
    EXPECT_EQ(host.scriptHost.problems[1].kind, ScriptProblem::Kind::Run);
    EXPECT_TRUE(DescribeScriptProblem(host.scriptHost.problems[1]).contains(QStringLiteral("(a+)+$")));
    EXPECT_TRUE(host.messages.empty());
}

// Value placeholders take the values of the page's controls by kind; every
// other placeholder goes with one blank after it, and nothing else.
TEST_F(PXTDocument, ValuePlaceholdersOfMailTexts)
{
    auto open = Open(Pack(QStringLiteral("placeholders.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    open->view->controlValues = {
        {QStringLiteral("lastName"), kControlText, QStringLiteral("Smith"), QStringLiteral("props")},
        {QStringLiteral("country"), kControlCombobox, QStringLiteral("DE"), {}},
        {QStringLiteral("ok"), kControlCheckbox, QStringLiteral("TRUE"), {}},
        {QStringLiteral("no"), kControlCheckbox, QStringLiteral("false"), {}},
        {QStringLiteral("title"), kControlLabel, QStringLiteral("ignored"), QStringLiteral("Leave")},
        {QStringLiteral("code"), kControlBarcode, {}, QStringLiteral("A-1")},
        {QStringLiteral("send"), kControlButton, QStringLiteral("x"), QStringLiteral("y")},
        {QStringLiteral("loop"), kControlText, QStringLiteral("${value:lastName}"), {}},
    };
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Dear ${value:lastName},", "Dear Smith,"},
        {"Total: ${value:sum} EUR", "Total: EUR"},
        {"${x}, thanks", ", thanks"},
        {"a ${x}", "a "},
        {"${value:ok}/${value:no}", "1/0"},
        {"${value:title} ${value:code} ${value:country}", "Leave A-1 DE"},
        {"[${value:send}]", "[]"},
        {"${value:LastName}.", "."},
        {"${value:loop}!", "${value:lastName}!"},
        {"${value:lastName", "${value:lastName"},
        {"", ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.in);
        open->document->ExpandValuePlaceholders(text);
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.in;
    }
    CPXTDocument unopened(host);
    QString text = QStringLiteral("${value:lastName}");
    unopened.ExpandValuePlaceholders(text);
    EXPECT_EQ(text, QStringLiteral("${value:lastName}"));
}

// "//anything@Name" shows the page of the control and focuses it; a path
// without "//" or "@", or a name in another case, does nothing.
TEST_F(PXTDocument, FocusControlByPathShowsThePageOfTheControl)
{
    const QByteArray second = "<page id=\"p2\" title=\"p2\" type=\"fixed\" width=\"210\" height=\"297\" "
                              "default-unit=\"mm\"><segment id=\"p2s\" height=\"40\" type=\"body\">"
                              "<control xsi:type=\"text-control\" id=\"note\"><location x=\"1\" y=\"1\" width=\"40\" "
                              "height=\"8\" z-order=\"1\"/></control></segment></page>\n";
    auto open = Open(Pack(QStringLiteral("focus.pxtp"), LeaveMembers(LeaveForm(true, {}, second))));
    ASSERT_TRUE(open->opened);
    CFakeControlLink note;
    open->view->controls.insert(QStringLiteral("note"), &note);
    CPage* first = open->view->page;
    ASSERT_NE(first, nullptr);
    for (const char* path : {"x@note", "//note", "//x@Note", "//x@nothing"}) {
        open->document->FocusControlByPath(QString::fromLatin1(path));
        EXPECT_EQ(open->view->page, first) << path;
        EXPECT_EQ(open->view->activated, nullptr) << path;
    }
    open->document->FocusControlByPath(QStringLiteral("//form/p2@note"));
    ASSERT_NE(open->view->page, nullptr);
    EXPECT_EQ(open->view->page->GetId(), QStringLiteral("p2"));
    EXPECT_EQ(open->view->activated, &note);
    EXPECT_EQ(open->view->navigator.page, open->view->page);
}

// The search window's search: from instance 1, values compared with case,
// the first value a data control edits wins (elements in name order);
// a value no control edits switches the instance and focuses nothing; a
// cancelled save question ends the search with the instance and counter
// as they were.
TEST_F(PXTDocument, SearchFindsTheInstanceAndFocusesItsControl)
{
    const QStringList five = {
        QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4"), QStringLiteral("I5")};
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "substitute bound" : "substitute not bound");
        QByteArray form = LeaveForm(false, kMultiInstance);
        if (!bound) {
            ASSERT_TRUE(form.contains("<binding dataset=\"leave\" element=\"substitute\"/>"));
            form.replace("<binding dataset=\"leave\" element=\"substitute\"/>", "");
        }
        auto open = Open(Pack(QStringLiteral("search%1.pxtp").arg(int(bound)),
            LeaveMembers(form, Description(kAllPermissions), LeaveData(five))));
        ASSERT_TRUE(open->opened);
        CFakeControlLink days;
        CFakeControlLink substitute;
        open->view->controls.insert(QStringLiteral("days"), &days);
        open->view->controls.insert(QStringLiteral("substitute"), &substitute);
        const struct {
            const char* text;
            bool found;
            int instance;
            CControlLink* focused;
        } cases[] = {
            {"I3", bound, 3, bound ? &substitute : nullptr},
            {"I3", bound, 3, bound ? &substitute : nullptr}, // the same place again
            {"i4", false, 3, nullptr}, // letter case counts: nothing changes
            {"", true, 1, &days}, // the first element in name order with a control
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            open->view->activated = nullptr;
            const bool found = open->document->SearchInstances(QString::fromLatin1(c.text));
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), c.instance);
            EXPECT_EQ(host.instanceIndex, c.instance);
            EXPECT_EQ(open->view->activated, c.focused);
        }
        if (!bound) {
            // Without a control, every instance whose value matches is made
            // current in turn; the last one stays.
            EXPECT_FALSE(open->document->SearchInstances(QStringLiteral("I")));
            EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 5);
        }
    }

    // A change in instance 1 and the save question cancelled: the search
    // stops, instance and counter stay, no other control gets the focus.
    auto open = Open(Pack(QStringLiteral("searchcancel.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(five))));
    ASSERT_TRUE(open->opened);
    CFakeControlLink substitute;
    open->view->controls.insert(QStringLiteral("substitute"), &substitute);
    open->view->Type(QStringLiteral("days"), QStringLiteral("11"));
    host.messages.clear();
    host.sink.m_answers = {MessageAnswer::Cancel};
    open->view->activated = nullptr;
    EXPECT_FALSE(open->document->SearchInstances(QStringLiteral("I3")));
    EXPECT_FALSE(host.messages.empty()); // the question was asked
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(host.instanceIndex, 1);
    EXPECT_EQ(open->view->activated, nullptr);
}

// The button commands obey the package description: refused, they leave
// every file as it was and say so.
TEST_F(PXTDocument, GuardedButtonCommandsChangeNothingWhenRefused)
{
    const QString package = Pack(QStringLiteral("guarded.pxtp"), LeaveMembers(LeaveForm(), Description({})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    const auto before = FilesBelow(Path({}));
    const struct {
        const char* what;
        std::function<void()> run;
    } commands[] = {
        {"updateChanges.do", [&] { EXPECT_FALSE(open->document->SaveChangesToPackage()); }},
        {"downloadXML.do", [&] { open->document->ExportDataXml(); }},
        {"print.do", [&] { EXPECT_FALSE(open->document->OnPrintCommand()); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Neu"));
        host.messages.clear();
        command.run();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_ACTION_NOT_PERMITTED);
        EXPECT_TRUE(host.fileRequests.empty());
        EXPECT_EQ(FilesBelow(Path({})), before);
    }

    // Permitted, the same commands do their work.
    auto permitted = Open(Pack(QStringLiteral("permitted.pxtp"),
        LeaveMembers(LeaveForm(), Description({QStringLiteral("save"), QStringLiteral("print")}))));
    ASSERT_TRUE(permitted->opened);
    host.messages.clear();
    permitted->view->Type(QStringLiteral("substitute"), QStringLiteral("Neu"));
    EXPECT_TRUE(permitted->document->SaveChangesToPackage());
    EXPECT_EQ(OracleValue(Path(QStringLiteral("permitted.pxtp")), QStringLiteral("substitute")), QStringLiteral("Neu"));
    // No view here handles printing yet: nothing happens, nothing is said.
    EXPECT_FALSE(permitted->document->OnPrintCommand());
    EXPECT_TRUE(host.messages.empty());
}

// What the fake mail program saw: its arguments and a copy of each file
// it was to attach, as the file was when it ran.
struct FakeMailRun {
    bool ran = false;
    QStringList arguments;
    std::vector<QByteArray> files; // in the order of the "--attach" arguments; empty: missing
    QStringList attached; // their paths
};

// xdg-email replaced by a script first on PATH that records what it gets.
class DocumentMail : public PXTDocument {
protected:
    DocumentMail()
    {
        QDir().mkpath(Bin());
        QDir().mkpath(Out());
        QFile script(Bin() + QStringLiteral("/xdg-email"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "out=\"$FAKE_MAIL_OUT\"\n"
                     "printf '%s\\0' \"$@\" > \"$out/argv\"\n"
                     "prev=\n"
                     "i=0\n"
                     "for a in \"$@\"; do\n"
                     "  if [ \"$prev\" = \"--attach\" ]; then\n"
                     "    i=$((i+1))\n"
                     "    if [ -f \"$a\" ]; then cp -- \"$a\" \"$out/file$i\"; fi\n"
                     "  fi\n"
                     "  prev=$a\n"
                     "done\n"
                     "exit \"${FAKE_MAIL_EXIT:-0}\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(Bin()) + ':' + m_path);
        qputenv("FAKE_MAIL_OUT", QFile::encodeName(Out()));
        qunsetenv("FAKE_MAIL_EXIT");
    }
    ~DocumentMail() override
    {
        qputenv("PATH", m_path);
        qunsetenv("FAKE_MAIL_OUT");
        qunsetenv("FAKE_MAIL_EXIT");
    }

    QString Bin() const { return dir.filePath(QStringLiteral("bin")); }
    QString Out() const { return dir.filePath(QStringLiteral("mail-out")); }

    // What the last run saw; the record is emptied for the next.
    FakeMailRun TakeRun()
    {
        FakeMailRun run;
        QFile argv(Out() + QStringLiteral("/argv"));
        if (argv.open(QIODevice::ReadOnly)) {
            run.ran = true;
            const QList<QByteArray> parts = argv.readAll().split('\0');
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                run.arguments.append(QString::fromUtf8(parts[i]));
            }
            for (qsizetype i = 0; i + 1 < run.arguments.size(); ++i) {
                if (run.arguments[i] == u"--attach") {
                    run.attached.append(run.arguments[i + 1]);
                    run.files.push_back(ReadAll(Out() + QStringLiteral("/file%1").arg(run.files.size() + 1)));
                }
            }
        }
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        return run;
    }

private:
    QByteArray m_path;
};

// Each kind of mail with its files: the package, the instance's
// attachments, the export file, the signature images. The texts arrive
// inside the URI, literally: an address "-x" is no option and "$(touch x)"
// runs nothing. Files written for a mail stay until the document closes.
TEST_F(DocumentMail, EachKindSendsItsFiles)
{
    QByteArray form = LeaveForm(
        true, "<param name=\".mail.body\">Dear ${value:substitute}, see ${value:gone} the files.</param>\n");
    form.replace(">hr@orvane.example<", ">-x<");
    form.replace("<param name=\".mail.subject\">Leave request</param>",
        "<param name=\".mail.subject\">$(touch x) &amp; ${value:substitute}</param>");
    MemberList members = LeaveMembers(form);
    const QByteArray scan = RandomBytes(5000, 7);
    members.push_back({QStringLiteral("Attachments_001/scan.bin"), scan});
    members.push_back({QStringLiteral("Attachments_001/note.txt"), "Notiz"});
    const QByteArray image = RandomBytes(700, 8);
    members.push_back({QStringLiteral("Signed/Image_1.png"), image});
    const QString package = Pack(QStringLiteral("mail.pxtp"), members);
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->controlValues = {{QStringLiteral("substitute"), kControlText, QStringLiteral("Ana \u00c7elik"), {}}};
    CCommandRoute route {open->view.get(), open->document.get()};
    EXPECT_TRUE(route.State(ID_SEND_ATTACHMENTS).IsEnabled());
    EXPECT_TRUE(route.State(ID_SEND_IMAGES).IsEnabled());
    EXPECT_FALSE(route.State(ID_SEND_DATA).IsEnabled());

    // The package itself, written first.
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Ana"));
    ASSERT_TRUE(route.Execute(ID_SEND_MAIL));
    FakeMailRun run = TakeRun();
    ASSERT_TRUE(run.ran);
    const QString uri = QStringLiteral("mailto:-x?subject=%24%28touch%20x%29%20%26%20Ana%20%C3%87elik"
                                       "&body=Dear%20Ana%20%C3%87elik%2C%20see%20the%20files.");
    EXPECT_EQ(run.arguments, QStringList({QStringLiteral("--utf8"), QStringLiteral("--attach"), package, uri}));
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[0], ReadAll(package));
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Ana"));
    EXPECT_TRUE(open->document->GetMailFolders().isEmpty());

    // The instance's attachments, written into a private folder of their
    // own, which stays after the mail program returned.
    ASSERT_TRUE(route.Execute(ID_SEND_ATTACHMENTS));
    run = TakeRun();
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[0], "Notiz");
    EXPECT_EQ(run.files[1], scan);
    ASSERT_EQ(open->document->GetMailFolders().size(), 1);
    const QString attachmentFolder = open->document->GetMailFolders()[0];
    EXPECT_TRUE(attachmentFolder.startsWith(open->document->GetPrivateFolder() + u'/'));
    EXPECT_EQ(QFileInfo(attachmentFolder).permissions() & 0x0077, 0);
    for (const QString& path : run.attached) {
        EXPECT_TRUE(path.startsWith(attachmentFolder + u'/'));
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    const QStringList attachments = run.attached;

    // The signature images.
    ASSERT_TRUE(route.Execute(ID_SEND_IMAGES));
    run = TakeRun();
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[0], image);
    EXPECT_EQ(QFileInfo(run.attached[0]).fileName(), QStringLiteral("Image_1.png"));

    // The export file: only once there is one.
    host.messages.clear();
    open->document->OnSendData();
    EXPECT_FALSE(TakeRun().ran);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_ATTACHMENT_NOT_FOUND);
    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, false}};
    open->document->ExportData();
    ASSERT_TRUE(route.State(ID_SEND_DATA).IsEnabled());
    ASSERT_TRUE(route.Execute(ID_SEND_DATA));
    run = TakeRun();
    ASSERT_EQ(run.attached, QStringList {exported});
    EXPECT_EQ(run.files[0], ReadAll(exported));

    // Nothing was run through a shell.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("x")));
    EXPECT_FALSE(QFileInfo::exists(Out() + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(Bin() + QStringLiteral("/x")));

    // Closing the document takes the mail folders with it.
    open->document->OnCloseDocument();
    for (const QString& path : attachments) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(attachmentFolder));
}

// No mail program, or one that fails: the user is told, and the files
// written for the mail are gone at once.
TEST_F(DocumentMail, MissingOrFailingMailProgramIsReported)
{
    MemberList members = LeaveMembers();
    members.push_back({QStringLiteral("Attachments_001/scan.bin"), RandomBytes(100, 9)});
    auto open = Open(Pack(QStringLiteral("fail.pxtp"), members));
    ASSERT_TRUE(open->opened);

    qputenv("FAKE_MAIL_EXIT", "4");
    host.messages.clear();
    EXPECT_FALSE(open->document->MailPackage(CPXTDocument::kMailAttachments));
    EXPECT_TRUE(TakeRun().ran);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_SEND_FAILED);
    EXPECT_TRUE(open->document->GetMailFolders().isEmpty());
    EXPECT_EQ(QDir(open->document->GetPrivateFolder()).entryList({QStringLiteral("mail-*")}, QDir::Dirs).size(), 0);

    const QByteArray path = qgetenv("PATH");
    const QString empty = dir.filePath(QStringLiteral("empty-bin"));
    QDir().mkpath(empty);
    qputenv("PATH", QFile::encodeName(empty));
    host.messages.clear();
    EXPECT_FALSE(open->document->MailPackage(CPXTDocument::kMailAttachments));
    qputenv("PATH", path);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_SUPPORT_MISSING);
    EXPECT_TRUE(open->document->GetMailFolders().isEmpty());
}

// A package that may not be saved, with typed values, is mailed as a copy
// in the private folder: encrypted as the package is (here with the user's
// password) and holding the typed value; the package and the document's
// flags stay as they were.
TEST_F(DocumentMail, ModifiedPackageThatMayNotBeSavedIsMailedAsACopy)
{
    const QString package = Pack(QStringLiteral("locked.pxtp"),
        LeaveMembers(LeaveForm(), Description({QStringLiteral("saveXML")})), QStringLiteral("Geheim7"));
    const QByteArray before = ReadAll(package);
    host.passwords = {QStringLiteral("Geheim7")};
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Getippt"));
    open->document->WritePackageAndMail();
    const FakeMailRun run = TakeRun();
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_TRUE(run.attached[0].startsWith(open->document->GetPrivateFolder() + u'/'));
    EXPECT_EQ(QFileInfo(run.attached[0]).fileName(), QStringLiteral("locked.pxtp"));
    const QString copy = dir.filePath(QStringLiteral("mailed.pxtp"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(run.files[0]);
    out.close();
    EXPECT_EQ(OracleValue(copy, QStringLiteral("substitute"), QStringLiteral("Geheim7")), QStringLiteral("Getippt"));
    EXPECT_EQ(ReadAll(package), before);
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_FALSE(open->document->IsPackageModified());
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Getippt"));
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("substitute")),
        QStringLiteral("Ana"));
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
}

TEST(DocumentHost, ZoomFactorsAndDialogFilters)
{
    const struct {
        double in;
        double out;
    } zooms[] = {{1.15, 1.15}, {0.25, 0.25}, {5.0, 5.0}, {7.0, 5.0}, {0.1, 0.25}, {-1, 0.25}, {std::nan(""), 0.25}};
    for (const auto& z : zooms) {
        EXPECT_DOUBLE_EQ(ClampZoomFactor(z.in), z.out) << z.in;
    }
    EXPECT_DOUBLE_EQ(GetSmallestZoomPreset(), 0.25);
    EXPECT_EQ(FileDialogFilters(QStringLiteral("Data XML File(*.xml)|*.xml||")),
        QStringList {QStringLiteral("Data XML File(*.xml)")});
    EXPECT_EQ(FileDialogFilters(QStringLiteral("Texts|*.txt;*.text||")),
        QStringList {QStringLiteral("Texts (*.txt *.text)")});
}

// Save and Upload writes the package, then hands a copy made in the
// upload's private folder (never beside the package) to the frame: a
// package with a password goes with the built-in key only, written from
// memory, with the value just typed; any other package goes as it is.
TEST_F(PXTDocument, SaveAndUploadHandsOverACopyWithTheBuiltInKeyOnly)
{
    host.uploadRoot = dir.filePath(QStringLiteral("uploads"));
    const struct {
        const char* package;
        const char* password;
        const char* element;
    } samples[] = {
        {"leave-request.pxtp", "", "substitute"},
        {"membership-protected.pxtp", "sample-pass", "memberName"},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.package);
        const QString path = Path(QString::fromLatin1(sample.package));
        QDir().mkpath(Path({}));
        ASSERT_TRUE(QFile::copy(kSamplePackages + QString::fromLatin1(sample.package), path));
        host.passwords = {QString::fromLatin1(sample.password)};
        auto open = Open(path);
        ASSERT_TRUE(open->opened);
        const QString element = QString::fromLatin1(sample.element);
        open->view->Type(element, QStringLiteral("hochgeladen"));
        const qsizetype before = host.uploadCopies.size();
        open->document->OnSaveAndUpload();
        ASSERT_EQ(host.uploadCopies.size(), before + 1);
        const QString copy = host.uploadCopies.back();
        EXPECT_TRUE(copy.startsWith(host.uploadRoot + u'/'));
        EXPECT_EQ(QFileInfo(copy).fileName(), QFileInfo(path).fileName());
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".~tmp4")));
        // The package itself took the value, under its own key.
        const QString user = *sample.password ? QString::fromLatin1(sample.password) : QStringLiteral("-");
        EXPECT_EQ(OracleValue(path, element, user), QStringLiteral("hochgeladen"));
        // The copy opens with the built-in key alone.
        EXPECT_EQ(OracleValue(copy, element), QStringLiteral("hochgeladen"));
        if (!*sample.password) {
            EXPECT_EQ(ReadAll(copy), ReadAll(path));
        }
    }
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
}

} // namespace

namespace {

// An observer of the data document that writes down what it is told about
// one instance.
class CChangeLog final : public IFormDataObserver {
public:
    explicit CChangeLog(const CInstance* instance)
        : m_instance(instance)
    {
    }
    void OnDataChanged(const DataChange& change) override
    {
        if (change.instance == m_instance) {
            wholeInstance += (change.flags & DataChange::Values) ? 1 : 0;
        }
    }
    int wholeInstance = 0;

private:
    const CInstance* m_instance;
};

} // namespace

// Opening copies the first record into the edit instance once and shows its
// values once, with the page; nothing reloads them afterwards.
TEST_F(PXTDocument, OpeningCopiesAndShowsTheFirstRecordOnce)
{
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("I2")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    EXPECT_EQ(open->view->calls.count(QStringLiteral("ShowValues")), 1) << open->view->calls.join(u' ').toStdString();
    EXPECT_EQ(open->view->valueLoads, 0);
    EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("I1"));
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(host.instanceCount, 2);
    EXPECT_FALSE(open->document->IsModified());

    // The edit instance is made and filled on the open road: a later observer
    // sees no copy of it happen until a record command.
    CChangeLog log(open->document->GetCurrentInstance());
    open->document->GetFormData()->AddObserver(&log);
    open->document->OnNextRecord();
    EXPECT_GE(log.wholeInstance, 1);
    open->document->GetFormData()->RemoveObserver(&log);
}

// The view is told every change of the values it shows by the data document
// alone (the document has no call that pushes values into a view): a
// script's, an import's and a record switch's.
TEST_F(PXTDocument, ScriptImportAndRecordSwitchReachTheViewThroughTheDataDocument)
{
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("I2")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CRecordingView& view = *open->view;
    view.Bind(QStringLiteral("substitute"));
    view.Bind(QStringLiteral("remaining"));

    // A script.
    open->document->RunScript(QStringLiteral("datarow.elements['substitute'].value = 'Scripted'; 'ok'"));
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("Scripted"));
    EXPECT_EQ(view.shownValues.value(QStringLiteral("substitute")), QStringLiteral("Scripted"));

    // A record switch, and back.
    host.sink.m_answers = {MessageAnswer::No};
    const int loads = view.valueLoads;
    open->document->OnNextRecord();
    EXPECT_GT(view.valueLoads, loads);
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("I2"));
    open->document->OnFirstRecord();
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("I1"));

    // An import of a data file with other values.
    const QString file = Path(QStringLiteral("import.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(LeaveData({QStringLiteral("Imported")}));
    }
    host.fileAnswers = {{file, false}};
    open->document->ImportData();
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Imported"));
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("Imported"));
    EXPECT_EQ(view.shownValues.value(QStringLiteral("substitute")), QStringLiteral("Imported"));
    // The calculated value came along as well.
    EXPECT_EQ(view.boundControls[1].shown, open->Value(QStringLiteral("remaining")));
    EXPECT_FALSE(open->document->IsModified());
}
