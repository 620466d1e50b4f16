#include "filler/document/package_reader.h"

#include "filler/document/encryptor.h"
#include "filler/document/oracle.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_test_support.h"
#include "filler/document/package_writer.h"
#include "filler/document/test_host.h"
#include "filler/document/xml_interface.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/string_table.h"
#include "filler/zip/zip_archive.h"

#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/text/unicode.h"
#include "platform/xml/schema_cache.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>

namespace {

using namespace tesstest;

const QString kBuiltInKey = kOracleBuiltInKey;

class PackageReader : public ::testing::Test {
protected:
    PackageReader() { host.schemaFolder = QStringLiteral(TESS_BINARY_DIR "/bin/schemas"); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // A package made by Python's zipfile and an independent Blowfish.
    QString Pack(const QString& name, const MemberList& members, const QString& user = QStringLiteral("-"))
    {
        return m_maker.Pack(Path(name), members, user);
    }

    QString PackDamaged(const QString& name, const QString& kind, const QString& damaged, const MemberList& members)
    {
        return m_maker.PackDamaged(Path(name), kind, damaged, members);
    }

    PackageOpenResult Open(const QString& package, CPackageContents& contents, bool documents = true)
    {
        return OpenPackage(package, host, xml, {documents}, contents);
    }

    // Only the package documents inflated at open; the rest when used.
    PackageOpenResult OpenLazily(const QString& package, CPackageContents& contents, QString* detail = nullptr)
    {
        PackageOpenOptions options;
        options.inflateAll = false;
        return OpenPackage(package, host, xml, options, contents, detail);
    }

    QTemporaryDir dir;
    CTestHost host;
    CXMLInterface xml {host};

private:
    CPackageMaker m_maker {dir.path()};
};

const QByteArray kScan = [] {
    QByteArray bytes;
    for (int i = 0; i < 50000; ++i) {
        bytes.append(char(i * 7 % 253));
    }
    return bytes;
}();

// Members keep the roles the container gives them: the named documents at
// the top (their names compared without case), layout documents by their
// extension, and everything else as a file, whatever its name says.
TEST_F(PackageReader, MembersKeepTheirRolesAndTheDocumentsLoad)
{
    const QString package = Pack(QStringLiteral("p.pxtp"),
        {
            {QStringLiteral("FORM.PXT"), Sample(QStringLiteral("leave-request/form.pxt"))},
            {QStringLiteral("form-package.xml"), Sample(QStringLiteral("leave-request/form-package.xml"))},
            {QStringLiteral("defaultData.xml"), Sample(QStringLiteral("leave-request/defaultData.xml"))},
            {QStringLiteral("layouts/leave_p1_head.oxa"),
                Sample(QStringLiteral("leave-request/layouts/leave_p1_head.oxa"))},
            {QStringLiteral("Attachments_001/info.xml"), "not the info document"},
            {QStringLiteral("export.xml"), "name;date\nJürgen;1.2.2024\n"},
            {QStringLiteral("Attachments_001/scan.bin"), kScan},
            {QStringLiteral("Attachments_002/"), {}},
        });
    CPackageContents contents;
    ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok);
    EXPECT_TRUE(contents.errors.empty()) << contents.errors.front().message.toStdString();
    EXPECT_EQ(contents.state, 1);
    ASSERT_EQ(contents.members.size(), 8u);
    const struct {
        const char* name;
        PackageRole role;
        PackageMember document;
    } roles[] = {
        {"FORM.PXT", PackageRole::Document, kMemberForm},
        {"form-package.xml", PackageRole::Document, kMemberPackageDescription},
        {"defaultData.xml", PackageRole::Document, kMemberData},
        {"layouts/leave_p1_head.oxa", PackageRole::Layout, kMemberCount},
        {"Attachments_001/info.xml", PackageRole::Other, kMemberCount},
        {"export.xml", PackageRole::Other, kMemberCount},
        {"Attachments_001/scan.bin", PackageRole::Other, kMemberCount},
        {"Attachments_002/", PackageRole::Folder, kMemberCount},
    };
    for (size_t i = 0; i < std::size(roles); ++i) {
        const PackageMemberData& member = contents.members[i];
        EXPECT_EQ(member.name, QString::fromUtf8(roles[i].name));
        EXPECT_EQ(member.role, roles[i].role) << roles[i].name;
        EXPECT_EQ(member.document, roles[i].document) << roles[i].name;
        EXPECT_TRUE(member.read) << roles[i].name;
    }
    EXPECT_EQ(contents.Find(QStringLiteral("Attachments_001/scan.bin"))->bytes, kScan);
    EXPECT_EQ(contents.Find(kMemberInfo), nullptr);

    ASSERT_TRUE(contents.documentsLoaded);
    ASSERT_NE(contents.form, nullptr);
    EXPECT_FALSE(contents.serverForm);
    EXPECT_NE(contents.form->GetExtraXML(), nullptr);
    ASSERT_NE(contents.form->GetFormData(), nullptr);
    EXPECT_EQ(contents.form->GetFormData()->GetInstanceCount(), 1);
    const PackageFormSummary summary = DescribePackageForm(contents);
    EXPECT_EQ(summary.schema, QStringLiteral("form-2.1.xsd"));
    EXPECT_FALSE(summary.title.isEmpty());
    EXPECT_EQ(summary.pages.size(), size_t(contents.form->GetPageCount()));

    // Only the members, when the documents are not wanted.
    CPackageContents membersOnly;
    ASSERT_EQ(Open(package, membersOnly, false), PackageOpenResult::Ok);
    EXPECT_EQ(membersOnly.form, nullptr);
    EXPECT_EQ(membersOnly.members.size(), 8u);
}

// A record's values are described in the order of the primary dataset's
// elements, then the names the form does not know in their own order,
// whatever order the data document gives them in.
TEST_F(PackageReader, DescribedRecordsListTheFormsElementsFirst)
{
    const struct {
        const char* elements; // the record's element ids, in the data's order
        QStringList expected;
    } cases[] = {
        {"urgent days employeeId", {"employeeId", "days", "urgent"}},
        {"zeta signDate alpha employeeName", {"employeeName", "signDate", "alpha", "zeta"}},
        {"Zeta zeta", {"Zeta", "zeta"}},
        {"", {}},
    };
    QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                      "<xml-data xmlns=\"http://schemas.orvane.example/pxt/xml-data-1.0.xsd\">"
                      "<form>leave-request</form>";
    int number = 0;
    for (const auto& c : cases) {
        data += "<instance><datarow><key>K" + QByteArray::number(++number) + "</key>";
        for (const QByteArray& id : QByteArray(c.elements).split(' ')) {
            if (!id.isEmpty()) {
                data += "<element id=\"" + id + "\">v-" + id + "</element>";
            }
        }
        data += "</datarow></instance>";
    }
    data += "</xml-data>";
    const QString package = Pack(QStringLiteral("p.pxtp"),
        {
            {QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))},
            {QStringLiteral("form-package.xml"), Sample(QStringLiteral("leave-request/form-package.xml"))},
            {QStringLiteral("defaultData.xml"), data},
        });
    CPackageContents contents;
    ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok);
    const PackageFormSummary summary = DescribePackageForm(contents);
    ASSERT_EQ(summary.instances.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        QStringList names;
        for (const auto& [name, value] : summary.instances[i].values) {
            names.append(name);
            EXPECT_EQ(value, QStringLiteral("v-") + name);
        }
        EXPECT_EQ(names, cases[i].expected) << cases[i].elements;
    }
}

// The data document is read a record at a time and charged by what its
// records hold, not by its bytes as a tree: a data document of 5,000
// instances, past 1 MiB, loads under a budget of 1 MiB for a document, and
// is refused past 1 MiB held by the records, leaving the form open with its
// one empty instance and saying why (the setting named); the same package
// under the default budgets loads.
TEST_F(PackageReader, DataDocumentIsChargedByWhatItsRecordsHold)
{
    const QByteArray sample = Sample(QStringLiteral("leave-request/defaultData.xml"));
    const qsizetype from = sample.indexOf("<instance>");
    const qsizetype to = sample.indexOf("</instance>") + qsizetype(sizeof("</instance>") - 1);
    ASSERT_GT(from, 0);
    QByteArray data = sample.left(from);
    for (int i = 0; i < 5000; ++i) {
        data += sample.mid(from, to - from);
    }
    data += sample.mid(to);
    ASSERT_GT(data.size(), 1 << 20);
    const QString package = Pack(QStringLiteral("p.pxtp"),
        {
            {QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))},
            {QStringLiteral("defaultData.xml"), data},
        });

    const struct {
        const char* setting;
        bool loads;
        const char* reason;
    } cases[] = {
        {"Package/MaxDocumentMiB", true, nullptr},
        {"Package/MaxDataMiB", false, "more than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        host.settings.clear();
        host.settings[QString::fromLatin1(c.setting)] = 1;
        CPackageContents contents;
        ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok);
        ASSERT_NE(contents.form, nullptr);
        EXPECT_EQ(contents.documentsLoaded, c.loads);
        EXPECT_EQ(contents.form->GetFormData()->GetInstanceCount(), c.loads ? 5000 : 0);
        EXPECT_EQ(contents.account->Held(CDocumentAccount::Line::Data), contents.dataCharge.Amount());
        if (c.loads) {
            EXPECT_GT(contents.dataCharge.Amount(), 5000u * 1000u);
            continue;
        }
        EXPECT_EQ(contents.dataCharge.Amount(), 0u);
        ASSERT_EQ(contents.errors.size(), 1u);
        EXPECT_EQ(contents.errors.front().member, QStringLiteral("defaultData.xml"));
        EXPECT_EQ(contents.errors.front().document, PackageDocumentKind::Data);
        EXPECT_TRUE(contents.errors.front().message.contains(QString::fromLatin1(c.setting)))
            << contents.errors.front().message.toStdString();
        EXPECT_TRUE(xml.GetLastError().contains(QString::fromLatin1(c.reason))) << xml.GetLastError().toStdString();
    }

    host.settings.clear();
    CPackageContents loaded;
    ASSERT_EQ(Open(package, loaded), PackageOpenResult::Ok);
    EXPECT_TRUE(loaded.documentsLoaded);
    EXPECT_EQ(loaded.form->GetFormData()->GetInstanceCount(), 5000);
}

// A data document whose records are refused (past the data's budget, or
// not well-formed) is not kept inflated: its bytes are let go of before
// the refusal is told, and the member stays in its package, where it is
// read again when it is used and copied as it is stored when the package
// is written. The form, read at hand, stays at hand.
TEST_F(PackageReader, RefusedDataDocumentStaysInItsPackage)
{
    const QByteArray sample = Sample(QStringLiteral("leave-request/defaultData.xml"));
    const qsizetype from = sample.indexOf("<instance>");
    const qsizetype to = sample.indexOf("</instance>") + qsizetype(sizeof("</instance>") - 1);
    ASSERT_GT(from, 0);
    const QByteArray records = sample.left(from) + sample.mid(from, to - from).repeated(5000);
    const QByteArray formBytes = Sample(QStringLiteral("leave-request/form.pxt"));
    const struct {
        const char* what;
        QByteArray data;
        int dataMiB; // 0: the default budget
    } cases[] = {
        {"past the data's budget", records + sample.mid(to), 1},
        {"not well-formed", records + "<instance>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.settings.clear();
        if (c.dataMiB > 0) {
            host.settings[QStringLiteral("Package/MaxDataMiB")] = c.dataMiB;
        }
        const QString package = Pack(QStringLiteral("refused.pxtp"),
            {{QStringLiteral("form.pxt"), formBytes}, {QStringLiteral("defaultData.xml"), c.data}});
        CPackageContents contents;
        // While the refusal is told: what is inflated is the form alone.
        std::vector<std::pair<qsizetype, std::uint64_t>> whenTold;
        host.sink.m_answerBy = [&](const UserMessage&) -> std::optional<MessageAnswer> {
            const PackageMemberData* member = contents.Find(kMemberData);
            whenTold.emplace_back(member ? member->bytes.size() : -1, contents.source->InflatedBytes());
            return std::nullopt;
        };
        const auto restore = qScopeGuard([this] { host.sink.m_answerBy = {}; });
        host.messages.clear();
        ASSERT_EQ(OpenLazily(package, contents), PackageOpenResult::Ok);
        host.sink.m_answerBy = {};
        ASSERT_NE(contents.form, nullptr);
        EXPECT_FALSE(contents.documentsLoaded);
        EXPECT_EQ(contents.form->GetFormData()->GetInstanceCount(), 0);
        ASSERT_EQ(host.messages.size(), 1u);
        ASSERT_EQ(whenTold.size(), 1u);
        EXPECT_EQ(whenTold[0].first, 0);
        EXPECT_EQ(whenTold[0].second, std::uint64_t(formBytes.size()));

        const PackageMemberData* data = contents.Find(kMemberData);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->bytes.isEmpty());
        EXPECT_TRUE(data->read);
        EXPECT_EQ(data->source, contents.source);
        EXPECT_EQ(contents.Find(kMemberForm)->bytes, formBytes);
        EXPECT_EQ(contents.source->InflatedBytes(), std::uint64_t(formBytes.size()));
        EXPECT_LT(contents.AllocatedBytes(), std::uint64_t(c.data.size()));
        // The member is what the package holds, read from it again.
        EXPECT_EQ(ReadPackageMember(*data), std::optional<QByteArray>(c.data));
        // Written, it is copied as it is stored.
        const QString saved = Path(QStringLiteral("saved.pxtp"));
        ASSERT_TRUE(WritePackage(saved, contents.members, {}, host));
        EXPECT_EQ(StoredMembers(saved).at(QStringLiteral("defaultData.xml")),
            StoredMembers(package).at(QStringLiteral("defaultData.xml")));
        CPackageContents again;
        ASSERT_EQ(Open(saved, again, false), PackageOpenResult::Ok);
        ASSERT_NE(again.Find(kMemberData), nullptr);
        EXPECT_EQ(again.Find(kMemberData)->bytes, c.data);
    }
}

// An element holding more child elements than an element may have where the
// form is checked against its schema is refused before the check, naming
// it and its line: the check keeps what it matched of an element's content
// until the element ends, without a turn of the window. As many as may be
// load. The form is read once: what its root names is known from that
// reading, so that the refused opening pauses about as often as one parse
// of the form does (a pause comes every 256 steps, each node a step).
TEST_F(PackageReader, AFormElementOfTooManyChildrenIsRefusedBeforeItsCheck)
{
    const QByteArray sample = Sample(QStringLiteral("leave-request/form.pxt"));
    const qsizetype at = sample.indexOf("<location ", sample.indexOf("<segment id=\"p1body\""));
    ASSERT_GT(at, 0);
    const long line = long(sample.left(at).count('\n')) + 1;
    const std::uint64_t most = pxml::SchemaCache::kMaxValidatedChildren;
    // The pauses of a piece of work that pauses at every reading of its clock.
    const auto pausesOf = [](const std::function<void()>& work) {
        int pauses = 0;
        const pclock::WorkScope scope(std::chrono::hours(1));
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&pauses] {
            ++pauses;
            return true;
        });
        work();
        return pauses;
    };
    for (const std::uint64_t children : {most, most + 1}) {
        SCOPED_TRACE(children);
        const QByteArray form = sample.left(at) + "<extra>" + QByteArray("<x/>").repeated(qsizetype(children))
            + "</extra>" + sample.mid(at);
        const QString package = Pack(QStringLiteral("p.pxtp"), {{QStringLiteral("form.pxt"), form}});
        CPackageContents contents;
        const int opening = pausesOf([&] { ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok); });
        EXPECT_EQ(contents.documentsLoaded, children == most);
        if (children == most) {
            continue;
        }
        ASSERT_EQ(contents.errors.size(), 1u);
        EXPECT_EQ(contents.errors.front().document, PackageDocumentKind::Form);
        const QString reason
            = FormatString(IDS_XML_REASON_CROWDED_ELEMENT, {QStringLiteral("extra"), QString::number(most)});
        EXPECT_TRUE(contents.errors.front().message.contains(reason)) << contents.errors.front().message.toStdString();
        const std::optional<XmlParseFault> fault = xml.LastFault();
        EXPECT_EQ(fault.has_value() ? fault->line : 0, line);
        EXPECT_EQ(contents.formNamespace, QString::fromLatin1(pxtns::kForm21));
        pxml::NodeBudget budget(std::numeric_limits<std::uint64_t>::max());
        const int parse
            = pausesOf([&] { pxml::Document::LoadXml(std::string_view(form.data(), form.size()), nullptr, &budget); });
        EXPECT_GT(opening, parse);
        EXPECT_LT(opening * 2, parse * 3) << "the form was read more than once";
    }
}

// The package documents take their nodes from one account, each once; the
// data document, read a record at a time, holds its root's nodes once it is
// read (its records are charged by what they hold). Beside the form, a
// budget without room for the data's root refuses the data document (the
// form opens with its one empty instance and the reason names the setting)
// and it holds nothing, as is the form itself under a budget smaller than
// it; a budget that holds both loads both. A layout checked for the package tool takes from what
// the documents left, and gives it back.
TEST_F(PackageReader, DocumentsShareOneNodeBudget)
{
    const QByteArray form = Sample(QStringLiteral("leave-request/form.pxt"));
    const QByteArray data = Sample(QStringLiteral("leave-request/defaultData.xml"));
    const QByteArray layout = Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"));
    const QString package = Pack(QStringLiteral("p.pxtp"),
        {
            {QStringLiteral("form.pxt"), form},
            {QStringLiteral("defaultData.xml"), data},
            {QStringLiteral("layouts/leave_p1_body.oxa"), layout},
        });
    const auto nodesOf = [](const QByteArray& bytes) {
        pxml::NodeBudget budget(1u << 30);
        return pxml::Document::CountNodes(std::string_view(bytes.constData(), size_t(bytes.size())), budget);
    };
    const std::uint64_t formNodes = nodesOf(form);
    const std::uint64_t dataNodes = nodesOf(QByteArray("<xml-data xmlns=\"") + pxtns::kData + "\"/>");
    const std::uint64_t layoutNodes = nodesOf(layout);
    ASSERT_GT(formNodes, dataNodes);

    CPackageContents both;
    ASSERT_EQ(Open(package, both), PackageOpenResult::Ok);
    ASSERT_TRUE(both.documentsLoaded);
    ASSERT_NE(both.account, nullptr);
    const std::uint64_t held = both.account->Held(CDocumentAccount::Line::Nodes);
    EXPECT_EQ(held, formNodes + dataNodes);
    EXPECT_EQ(both.dataCharge.Amount(), both.account->Held(CDocumentAccount::Line::Data));
    EXPECT_GT(both.dataCharge.Amount(), 0u);

    const struct {
        std::uint64_t limit;
        bool form;
        bool data;
        bool layout; // the package tool's check of the layout
    } cases[] = {
        {held + layoutNodes, true, true, true},
        {held + layoutNodes - 1, true, true, false},
        // A refused document holds nothing: beside the form alone the
        // layout does not fit, beside nothing it does.
        {held - 1, true, false, false},
        {formNodes - 1, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        host.settings[QStringLiteral("Package/MaxDocumentNodes")] = QString::number(c.limit);
        CPackageContents contents;
        ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok);
        EXPECT_EQ(contents.form != nullptr, c.form);
        EXPECT_EQ(contents.documentsLoaded, c.form && c.data);
        if (c.form) {
            EXPECT_EQ(contents.form->GetFormData()->GetInstanceCount(), c.data ? 1 : 0);
        }
        if (!c.data) {
            ASSERT_FALSE(contents.errors.empty());
            EXPECT_EQ(contents.errors.back().document, c.form ? PackageDocumentKind::Data : PackageDocumentKind::Form);
            EXPECT_TRUE(xml.GetLastError().contains(QStringLiteral("Package/MaxDocumentNodes")))
                << xml.GetLastError().toStdString();
        }
        const std::uint64_t documents = contents.account->Held(CDocumentAccount::Line::Nodes);
        EXPECT_EQ(documents, (c.form ? formNodes : 0) + (c.data ? dataNodes : 0));
        const PackageMemberData* member = contents.Find(QStringLiteral("layouts/leave_p1_body.oxa"));
        ASSERT_NE(member, nullptr);
        for (int round = 0; round < 2; ++round) {
            const PackageMemberCheck check = CheckPackageMember(contents, *member, xml);
            EXPECT_EQ(check.ok, c.layout) << check.detail.toStdString();
            EXPECT_EQ(contents.account->Held(CDocumentAccount::Line::Nodes), documents);
        }
    }
}

// The form-server road: the info document for a form of mode 1, the layout
// member that the package description names for one of mode 2; a protected
// package asks for its password once.
TEST_F(PackageReader, FormServerPackagesLoadTheirInfoAndLayoutMembers)
{
    const QString layoutForm = Pack(QStringLiteral("server.pxtp"),
        {
            {QStringLiteral("form.pxt"), Sample(QStringLiteral("vehicle-registration/form.pxt"))},
            {QStringLiteral("form-package.xml"), Sample(QStringLiteral("vehicle-registration/form-package.xml"))},
            {QStringLiteral("defaultData.xml"), Sample(QStringLiteral("vehicle-registration/defaultData.xml"))},
            {QStringLiteral("registration.layout"), Sample(QStringLiteral("vehicle-registration/registration.layout"))},
        });
    CPackageContents server;
    ASSERT_EQ(Open(layoutForm, server), PackageOpenResult::Ok);
    EXPECT_TRUE(server.documentsLoaded);
    EXPECT_TRUE(server.serverForm);
    EXPECT_EQ(server.mode, 2);
    EXPECT_EQ(server.layoutMember, QStringLiteral("registration.layout"));
    EXPECT_EQ(server.Find(QStringLiteral("registration.layout"))->role, PackageRole::Other);
    ASSERT_NE(server.form, nullptr);
    EXPECT_GT(server.form->GetPageCount(), 0);
    EXPECT_EQ(host.serverForm, 1);

    const QString infoForm = Pack(QStringLiteral("protected.pxtp"),
        {
            {QStringLiteral("form.pxt"), Sample(QStringLiteral("membership-protected/form.pxt"))},
            {QStringLiteral("info.xml"), Sample(QStringLiteral("membership-protected/info.xml"))},
            {QStringLiteral("defaultData.xml"), Sample(QStringLiteral("membership-protected/defaultData.xml"))},
        },
        QStringLiteral("sample-pass"));
    host.passwords = {QStringLiteral("sample-pass")};
    CPackageContents info;
    ASSERT_EQ(Open(infoForm, info), PackageOpenResult::Ok);
    EXPECT_EQ(host.passwordRequests.size(), 1u);
    EXPECT_EQ(info.state, 2);
    EXPECT_EQ(info.userKey, QStringLiteral("sample-pass"));
    EXPECT_TRUE(info.documentsLoaded);
    EXPECT_TRUE(info.serverForm);
    EXPECT_EQ(info.mode, 1);
    EXPECT_FALSE(info.form->GetTitle().isEmpty());

    // Without its info document the form-server form does not load whole,
    // and the reader says which document failed.
    const QString noInfo = Pack(QStringLiteral("noinfo.pxtp"),
        {{QStringLiteral("form.pxt"), Sample(QStringLiteral("membership-protected/form.pxt"))}});
    CPackageContents missing;
    ASSERT_EQ(Open(noInfo, missing), PackageOpenResult::Ok);
    EXPECT_FALSE(missing.documentsLoaded);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].member, QStringLiteral("info.xml"));
    EXPECT_EQ(missing.errors[0].what, QStringLiteral("load"));
}

// A member whose data are damaged is reported, never dropped: the other
// members are read, and a save writes the damaged one back exactly as it
// was stored, as the independent reader confirms.
TEST_F(PackageReader, DamagedMemberIsReportedAndASaveKeepsItsStoredBytes)
{
    for (const char* kind : {"crc", "deflate", "size"}) {
        SCOPED_TRACE(kind);
        const QString damagedName = QStringLiteral("Attachments_001/scan.pdf");
        const QString package
            = PackDamaged(QStringLiteral("damaged-%1.pxtp").arg(QLatin1String(kind)), QLatin1String(kind), damagedName,
                {
                    {QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))},
                    {damagedName, kScan},
                    {QStringLiteral("notes.txt"), "after the damaged one"},
                });
        CPackageContents contents;
        ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok);
        ASSERT_EQ(contents.members.size(), 3u);
        const PackageMemberData& damaged = contents.members[1];
        EXPECT_EQ(damaged.name, damagedName);
        EXPECT_FALSE(damaged.read);
        EXPECT_TRUE(damaged.bytes.isEmpty());
        EXPECT_FALSE(damaged.storedEntry.isEmpty());
        ASSERT_EQ(contents.errors.size(), 1u);
        EXPECT_EQ(contents.errors[0].member, damagedName);
        EXPECT_EQ(contents.errors[0].what, QStringLiteral("read"));
        EXPECT_FALSE(contents.errors[0].message.isEmpty());
        EXPECT_TRUE(contents.members[2].read);
        EXPECT_EQ(contents.members[2].bytes, QByteArray("after the damaged one"));
        EXPECT_TRUE(contents.documentsLoaded);
        EXPECT_TRUE(contents.LostMembers().isEmpty());

        const QString saved = Path(QStringLiteral("saved-%1.pxtp").arg(QLatin1String(kind)));
        ASSERT_TRUE(WritePackage(saved, contents.members, {}, host));
        const auto before = StoredMembers(package);
        const auto after = StoredMembers(saved);
        ASSERT_EQ(after.count(damagedName), 1u);
        EXPECT_EQ(after.at(damagedName), before.at(damagedName));

        CPackageContents again;
        ASSERT_EQ(Open(saved, again), PackageOpenResult::Ok);
        ASSERT_EQ(again.members.size(), 3u);
        EXPECT_FALSE(again.members[1].read);
        EXPECT_EQ(again.members[2].bytes, QByteArray("after the damaged one"));
        EXPECT_EQ(again.Find(kMemberForm)->bytes, Sample(QStringLiteral("leave-request/form.pxt")));
    }
}

// When not even the stored bytes of a member can be reached, a save is
// refused with a message before anything is written: the old file stays
// whole and nothing is left beside it.
TEST_F(PackageReader, SaveIsRefusedWhenAMemberWouldBeLost)
{
    const QString lostName = QStringLiteral("Attachments_001/scan.pdf");
    const QString package = PackDamaged(QStringLiteral("lost.pxtp"), QStringLiteral("local"), lostName,
        {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))}, {lostName, kScan}});
    CPackageContents contents;
    ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok);
    ASSERT_EQ(contents.members.size(), 2u);
    EXPECT_FALSE(contents.members[1].read);
    EXPECT_TRUE(contents.members[1].storedEntry.isEmpty());
    ASSERT_EQ(contents.errors.size(), 1u);
    EXPECT_TRUE(contents.errors[0].message.contains(QStringLiteral("stored bytes")))
        << contents.errors[0].message.toStdString();
    EXPECT_EQ(contents.LostMembers(), QStringList {lostName});

    const QString target = Path(QStringLiteral("target.pxtp"));
    WriteAll(target, "the package that was there");
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(WritePackage(target, contents.members, {}, host));
    EXPECT_TRUE(host.Saw(IDS_PACKAGE_MEMBER_LOST));
    EXPECT_EQ(ReadAll(target), QByteArray("the package that was there"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

// Files packed from a folder are read in pieces as the package is written
// and encrypted on their way out: the package has the very bytes of one made
// whole in memory (the zip library's own archive, encrypted in one pass), with
// and without a user key, and the independent reader unpacks the files.
// Pieces: an incompressible file larger than the output's pieces (its local
// header is changed after it went out), a deflated one, a stored tiny one
// and an empty one.
TEST_F(PackageReader, FilesArePackedAsTheyAreRead)
{
    std::mt19937 random(7);
    QByteArray noise(300000, '\0');
    for (char& byte : noise) {
        byte = char(random());
    }
    QByteArray text;
    for (int i = 0; text.size() < 200000; ++i) {
        text.append(QByteArray::number(i * 37 % 1001) + " Mitglied\n");
    }
    const MemberList files {
        {QStringLiteral("a/tiny.txt"), "abc"},
        {QStringLiteral("empty"), {}},
        {QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))},
        {QStringLiteral("noise.bin"), noise},
        {QStringLiteral("register.xml"), text},
    };
    const QString folder = Path(QStringLiteral("folder/"));
    for (const auto& [name, bytes] : files) {
        WriteAll(folder + name, bytes);
    }
    const QByteArray builtInKey = pxtcrypt::KeyBytes(CEncryptor(host).GetBuiltInKey());
    for (const QString& user : {QString(), QStringLiteral("pa55word")}) {
        SCOPED_TRACE(user.toStdString());
        std::vector<PackageMemberData> whole;
        std::vector<PackageMemberData> described;
        QString error;
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(DescribeMemberFile(folder + name, name, described.emplace_back(), error))
                << error.toStdString();
            EXPECT_TRUE(described.back().bytes.isEmpty());
            EXPECT_EQ(described.back().size, std::uint32_t(bytes.size()));
            // The same member with its bytes at hand.
            PackageMemberData& held = whole.emplace_back(described.back());
            held.file.clear();
            held.SetBytes(bytes);
        }
        CZipMemFile zip;
        QString failed;
        ASSERT_TRUE(WriteZipArchive(whole, zip, failed, error)) << error.toStdString();
        const QString inMemory = Path(QStringLiteral("whole.pxtp"));
        ASSERT_TRUE(SaveZipAsPackage(inMemory, std::span(zip.GetData(), std::size_t(zip.GetLength())), builtInKey,
            pxtcrypt::KeyBytes(user), error));

        const QString streamed = Path(QStringLiteral("streamed.pxtp"));
        ASSERT_TRUE(WritePackage(streamed, described, user, host));
        EXPECT_EQ(ReadAll(streamed), ReadAll(inMemory));

        const QString out = Path(QStringLiteral("out-%1").arg(user.isEmpty() ? u'u' : u'p'));
        const OracleResult unpacked = RunOracle(
            {QStringLiteral("unpack"), streamed, kBuiltInKey, user.isEmpty() ? QStringLiteral("-") : user, out});
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err.toStdString();
        for (const auto& [name, bytes] : files) {
            EXPECT_EQ(ReadAll(out + u'/' + name), bytes) << name.toStdString();
        }
    }
}

// A file that cannot be read when its turn comes, after others went into
// the package, fails the save: the package that was there stays whole and
// nothing is left beside it.
TEST_F(PackageReader, FileGoneWhilePackingKeepsTheOldPackage)
{
    const QString folder = Path(QStringLiteral("folder/"));
    QByteArray big;
    for (int i = 0; big.size() < 400000; ++i) {
        big.append(char(std::uint64_t(i) * 7919 % 251));
    }
    WriteAll(folder + QStringLiteral("a.bin"), big);
    WriteAll(folder + QStringLiteral("b.txt"), "gone before its turn");
    std::vector<PackageMemberData> members;
    QString error;
    for (const QString& name : {QStringLiteral("a.bin"), QStringLiteral("b.txt")}) {
        ASSERT_TRUE(DescribeMemberFile(folder + name, name, members.emplace_back(), error));
    }
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("b.txt")));
    const QString target = Path(QStringLiteral("target.pxtp"));
    WriteAll(target, "the package that was there");
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(WritePackage(target, members, {}, host));
    // The member is named as a member of the package.
    ASSERT_TRUE(host.Saw(IDS_PACKAGE_MEMBER_NOT_WRITTEN));
    EXPECT_TRUE(host.messages.back().text.startsWith(QStringLiteral("The member 'b.txt' could not be written")))
        << host.messages.back().text.toStdString();
    EXPECT_EQ(ReadAll(target), QByteArray("the package that was there"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}

// A colon inside a name is an ordinary character: the member opens, is
// saved again under its name and reads back.
TEST_F(PackageReader, ColonNamesSurviveOpenAndSave)
{
    const QString name = QStringLiteral("Besprechung 10:30.txt");
    const QString package = Pack(QStringLiteral("colon.pxtp"),
        {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))}, {name, "Protokoll"}});
    CPackageContents contents;
    ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok);
    const PackageMemberData* member = contents.Find(name);
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->read);
    EXPECT_TRUE(member->safeName);

    const QString saved = Path(QStringLiteral("saved.pxtp"));
    ASSERT_TRUE(WritePackage(saved, contents.members, QStringLiteral("pa55word"), host));
    const OracleResult unpacked = RunOracle(
        {QStringLiteral("unpack"), saved, kBuiltInKey, QStringLiteral("pa55word"), Path(QStringLiteral("out"))});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err.toStdString();
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out/")) + name), QByteArray("Protokoll"));
}

TEST_F(PackageReader, PackagesThatDoNotOpenSayWhy)
{
    const QString good = Pack(QStringLiteral("good.pxtp"),
        {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))}}, QStringLiteral("right"));
    const QByteArray bytes = ReadAll(good);
    WriteAll(Path(QStringLiteral("cut.pxtp")), bytes.left(bytes.size() - 3));
    // Cut at a cipher block, with the password and with the built-in key
    // alone: the key is right, so the package is damaged, whatever the
    // password would say.
    WriteAll(Path(QStringLiteral("blocks.pxtp")), bytes.left(bytes.size() - 64));
    const QString open = Pack(
        QStringLiteral("open.pxtp"), {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))}});
    WriteAll(Path(QStringLiteral("openblocks.pxtp")), ReadAll(open).left(ReadAll(open).size() - 80));
    WriteAll(Path(QStringLiteral("short.pxtp")), bytes.left(pxtcrypt::kHeaderLength - 1));
    WriteAll(Path(QStringLiteral("header.pxtp")), bytes.left(pxtcrypt::kHeaderLength));
    WriteAll(Path(QStringLiteral("plain.zip")), "PK\x05\x06" + QByteArray(18, '\0'));
    // A whole, well-padded payload that is no zip archive.
    WriteAll(Path(QStringLiteral("nozip.pxtp")),
        pxtcrypt::EncryptPackage("these bytes are no archive", pxtcrypt::KeyBytes(kBuiltInKey), {}));
    QDir().mkpath(Path(QStringLiteral("folder.pxtp")));
    {
        // Larger than any package is read: refused by its size alone.
        QFile huge(Path(QStringLiteral("huge.pxtp")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(pxtcrypt::kMaxPackageBytes + 1));
    }
    const struct {
        const char* file;
        std::deque<QString> passwords;
        PackageOpenResult result;
    } cases[] = {
        {"good.pxtp", {QStringLiteral("right")}, PackageOpenResult::Ok},
        {"good.pxtp", {}, PackageOpenResult::PasswordMissing},
        {"good.pxtp", {QStringLiteral("wrong")}, PackageOpenResult::WrongPassword},
        {"cut.pxtp", {QStringLiteral("right")}, PackageOpenResult::Damaged},
        {"blocks.pxtp", {QStringLiteral("right")}, PackageOpenResult::Damaged},
        {"blocks.pxtp", {QStringLiteral("wrong")}, PackageOpenResult::WrongPassword},
        {"openblocks.pxtp", {}, PackageOpenResult::Damaged},
        {"short.pxtp", {}, PackageOpenResult::NotAPackage},
        {"header.pxtp", {QStringLiteral("right")}, PackageOpenResult::Damaged},
        {"plain.zip", {}, PackageOpenResult::NotAPackage},
        {"nozip.pxtp", {}, PackageOpenResult::NotAnArchive},
        {"missing.pxtp", {}, PackageOpenResult::CannotRead},
        {"folder.pxtp", {}, PackageOpenResult::CannotRead},
        {"huge.pxtp", {}, PackageOpenResult::TooLarge},
    };
    for (const auto& c : cases) {
        host.passwords = c.passwords;
        CPackageContents contents;
        EXPECT_EQ(Open(Path(QString::fromLatin1(c.file)), contents), c.result) << c.file;
        if (c.result != PackageOpenResult::Ok) {
            EXPECT_FALSE(PackageOpenResultText(c.result).isEmpty());
            EXPECT_TRUE(contents.members.empty()) << c.file;
        }
    }
    EXPECT_EQ(ReadAll(good), bytes);
}

// A wrong password is told as one, whatever its last block decrypts to (a
// padding that looks whole comes about one time in thirty-two).
TEST_F(PackageReader, EveryWrongPasswordIsToldAsOne)
{
    const QString good = Pack(QStringLiteral("good.pxtp"),
        {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))}}, QStringLiteral("right"));
    int other = 0;
    for (int i = 0; i < 300; ++i) {
        host.passwords = {QStringLiteral("wrong%1").arg(i)};
        CPackageContents contents;
        const PackageOpenResult result = Open(good, contents);
        other += result != PackageOpenResult::WrongPassword ? 1 : 0;
        EXPECT_TRUE(contents.members.empty());
    }
    EXPECT_EQ(other, 0);
}

QByteArray RandomBytes(qsizetype size)
{
    std::mt19937 random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        c = char(random());
    }
    return bytes;
}

// Opening a package inflates its documents only: an attachment is neither
// inflated nor even decrypted until it is used, then read whole with its
// CRC checked; a save copies members that were never used exactly as they
// were stored.
TEST_F(PackageReader, AttachmentsAreReadOnlyWhenUsed)
{
    const QByteArray big = RandomBytes(3 << 20);
    const QString package = Pack(QStringLiteral("lazy.pxtp"),
        {
            {QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))},
            {QStringLiteral("defaultData.xml"), Sample(QStringLiteral("leave-request/defaultData.xml"))},
            {QStringLiteral("Attachments_001/scan.bin"), big},
            {QStringLiteral("notes.txt"), "read later"},
        });
    const qint64 fileSize = QFileInfo(package).size();
    CPackageContents contents;
    ASSERT_EQ(OpenLazily(package, contents), PackageOpenResult::Ok);
    ASSERT_TRUE(contents.documentsLoaded);
    ASSERT_NE(contents.source, nullptr);
    const PackageMemberData* scan = contents.Find(QStringLiteral("Attachments_001/scan.bin"));
    ASSERT_NE(scan, nullptr);
    EXPECT_TRUE(scan->read);
    EXPECT_TRUE(scan->bytes.isEmpty());
    // The documents only: far less than the attachment, inflated or not.
    const std::uint64_t documents = std::uint64_t(Sample(QStringLiteral("leave-request/form.pxt")).size()
        + Sample(QStringLiteral("leave-request/defaultData.xml")).size());
    EXPECT_EQ(contents.source->InflatedBytes(), documents);
    // The end record's search, the directory and the documents: a small
    // part of the package.
    EXPECT_LT(contents.source->DecryptedBytes(), std::uint64_t(fileSize) / 20);
    EXPECT_LT(contents.AllocatedBytes(), std::uint64_t(fileSize) + documents + 65536);

    EXPECT_EQ(scan->Bytes(), big);
    EXPECT_EQ(contents.source->InflatedBytes(), documents + std::uint64_t(big.size()));
    EXPECT_EQ(scan->source, nullptr);

    // Saved with notes.txt never read: its entry is copied as it is stored.
    const QString saved = Path(QStringLiteral("saved.pxtp"));
    ASSERT_TRUE(WritePackage(saved, contents.members, {}, host));
    EXPECT_EQ(
        StoredMembers(saved).at(QStringLiteral("notes.txt")), StoredMembers(package).at(QStringLiteral("notes.txt")));
    CPackageContents again;
    ASSERT_EQ(Open(saved, again), PackageOpenResult::Ok);
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(again.Find(QStringLiteral("notes.txt"))->bytes, QByteArray("read later"));
    EXPECT_EQ(again.Find(QStringLiteral("Attachments_001/scan.bin"))->bytes, big);

    // With a user password: both passes undone block by block.
    const QString protectedPackage = Pack(QStringLiteral("protected.pxtp"),
        {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))},
            {QStringLiteral("scan.bin"), big}},
        QStringLiteral("pa55word"));
    host.passwords = {QStringLiteral("pa55word")};
    CPackageContents locked;
    ASSERT_EQ(OpenLazily(protectedPackage, locked), PackageOpenResult::Ok);
    EXPECT_TRUE(locked.documentsLoaded);
    EXPECT_LT(locked.source->DecryptedBytes(), std::uint64_t(big.size()) / 20);
    EXPECT_EQ(locked.Find(QStringLiteral("scan.bin"))->Bytes(), big);
}

// A damaged attachment opened lazily fails when it is used, with its
// reason; the package still saves it as it was stored.
TEST_F(PackageReader, DamagedAttachmentFailsWhenUsedAndIsSavedAsStored)
{
    const QString damagedName = QStringLiteral("Attachments_001/scan.pdf");
    const QString package = PackDamaged(QStringLiteral("damaged.pxtp"), QStringLiteral("crc"), damagedName,
        {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))}, {damagedName, kScan}});
    CPackageContents contents;
    ASSERT_EQ(OpenLazily(package, contents), PackageOpenResult::Ok);
    const PackageMemberData* damaged = contents.Find(damagedName);
    ASSERT_NE(damaged, nullptr);
    EXPECT_TRUE(damaged->read);
    EXPECT_FALSE(damaged->Load());
    EXPECT_FALSE(damaged->read);
    EXPECT_FALSE(damaged->error.isEmpty());
    EXPECT_TRUE(damaged->Bytes().isEmpty());
    EXPECT_FALSE(CheckPackageMember(contents, *damaged, xml).ok);
    EXPECT_TRUE(contents.LostMembers().isEmpty());

    const QString saved = Path(QStringLiteral("saved.pxtp"));
    ASSERT_TRUE(WritePackage(saved, contents.members, {}, host));
    EXPECT_EQ(StoredMembers(saved).at(damagedName), StoredMembers(package).at(damagedName));
}

// An open package is read from its file where it is used. A file changed on
// disk after it was opened (cut short, or written over in place) is not read
// further: a member used then fails with the reason, and so does its check.
// A file replaced by a new one (as a save replaces it) leaves the opened one
// readable.
TEST_F(PackageReader, PackageFileChangedWhileOpenIsNotReadFurther)
{
    // Incompressible, so that the scan is read from the file when it is used.
    QByteArray scanBytes(200000, Qt::Uninitialized);
    std::mt19937 random(3);
    for (char& byte : scanBytes) {
        byte = char(random());
    }
    const MemberList members {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))},
        {QStringLiteral("Attachments_001/scan.pdf"), scanBytes}};
    const struct {
        const char* change;
        bool readable;
    } cases[] = {{"cut", false}, {"written over", false}, {"replaced", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const QString package = Pack(QStringLiteral("changing.pxtp"), members);
        CPackageContents contents;
        ASSERT_EQ(OpenLazily(package, contents), PackageOpenResult::Ok);
        const QByteArray bytes = ReadAll(package);
        const QDateTime modified = QFileInfo(package).lastModified();
        if (c.change == std::string("cut")) {
            ASSERT_TRUE(QFile::resize(package, bytes.size() / 2));
        } else if (c.change == std::string("written over")) {
            QByteArray other = bytes;
            std::reverse(other.begin() + pxtcrypt::kHeaderLength, other.end());
            QFile file(package);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_EQ(file.write(other), other.size());
            ASSERT_TRUE(file.flush());
            // Another time of change, whatever the clock's steps.
            ASSERT_TRUE(file.setFileTime(modified.addSecs(10), QFileDevice::FileModificationTime));
        } else {
            ASSERT_TRUE(QFile::remove(package));
            WriteAll(package, QByteArray(bytes.size(), 'x'));
        }
        const PackageMemberData* scan = contents.Find(QStringLiteral("Attachments_001/scan.pdf"));
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(CheckPackageMember(contents, *scan, xml).ok, c.readable);
        EXPECT_EQ(scan->Load(), c.readable);
        if (c.readable) {
            EXPECT_EQ(scan->bytes, scanBytes);
        } else {
            EXPECT_TRUE(scan->error.contains(QStringLiteral("changed on disk"))) << scan->error.toStdString();
        }
        ASSERT_TRUE(QFile::remove(package));
    }
}

// Checking the members of a package (the package tool's verify) reads each
// one where it lies and keeps none of them: a member larger than the check's
// buffer is read through in pieces, its CRC computed as they go by. What the
// package takes stays what its opening took.
TEST_F(PackageReader, CheckingMembersKeepsNoneOfThem)
{
    constexpr std::uint32_t kMember = 3 * CPackageSource::kCheckWhole;
    const QString package = Path(QStringLiteral("zeros.pxtp"));
    WriteAll(package, pxtcrypt::EncryptPackage(ZeroMembersZip(3, kMember), pxtcrypt::KeyBytes(kBuiltInKey), {}));
    CPackageContents contents;
    ASSERT_EQ(OpenLazily(package, contents), PackageOpenResult::Ok);
    ASSERT_EQ(contents.members.size(), 4u);
    const std::uint64_t atOpen = contents.AllocatedBytes();
    for (const PackageMemberData& member : contents.members) {
        if (member.role == PackageRole::Other) {
            EXPECT_TRUE(CheckPackageMember(contents, member, xml).ok) << member.name.toStdString();
            EXPECT_TRUE(member.bytes.isEmpty());
        }
    }
    EXPECT_EQ(contents.AllocatedBytes(), atOpen);
    EXPECT_GT(contents.source->CheckBufferPeak(), 0u);
    EXPECT_LE(contents.source->CheckBufferPeak(), std::uint64_t(CPackageSource::kCheckPiece));

    // Damage is found both ways: in a member checked whole and in one read
    // through in pieces.
    const QByteArray large = [] {
        QByteArray bytes;
        for (std::uint32_t i = 0; i < CPackageSource::kCheckWhole + 4096; ++i) {
            bytes.append(char(i * 7 % 253));
        }
        return bytes;
    }();
    for (const char* kind : {"crc", "deflate", "size"}) {
        for (const QByteArray* bytes : {&kScan, &large}) {
            SCOPED_TRACE(std::string(kind) + (bytes == &large ? " large" : " small"));
            const QString damagedName = QStringLiteral("Attachments_001/scan.pdf");
            const QString damaged = PackDamaged(QStringLiteral("checked.pxtp"), QLatin1String(kind), damagedName,
                {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))}, {damagedName, *bytes},
                    {QStringLiteral("notes.txt"), "after the damaged one"}});
            CPackageContents opened;
            ASSERT_EQ(OpenLazily(damaged, opened), PackageOpenResult::Ok);
            const PackageMemberCheck check = CheckPackageMember(opened, opened.members[1], xml);
            EXPECT_FALSE(check.ok);
            EXPECT_FALSE(check.detail.isEmpty());
            EXPECT_TRUE(CheckPackageMember(opened, opened.members[2], xml).ok);
            EXPECT_EQ(opened.source->InflatedBytes(), std::uint64_t(opened.Find(kMemberForm)->bytes.size()));
        }
    }
}

// A package of a few hundred kilobytes whose members inflate to 1000 MiB
// of zeros opens within the memory budget: its members are read only when
// used, each within the member cap, and a package whose members would take
// more than the package cap is refused with the reason.
TEST_F(PackageReader, ZeroMembersStayWithinTheMemoryBudget)
{
    constexpr std::uint32_t kMember = 250u << 20;
    const QString package = Path(QStringLiteral("zeros.pxtp"));
    WriteAll(package, pxtcrypt::EncryptPackage(ZeroMembersZip(4, kMember), pxtcrypt::KeyBytes(kBuiltInKey), {}));
    ASSERT_LT(QFileInfo(package).size(), 2 << 20);

    CPackageContents contents;
    ASSERT_EQ(OpenLazily(package, contents), PackageOpenResult::Ok);
    ASSERT_EQ(contents.members.size(), 5u);
    EXPECT_TRUE(contents.errors.empty());
    EXPECT_LT(contents.AllocatedBytes(), std::uint64_t(4) << 20);

    // One member used: it alone is inflated, checked against its CRC.
    const PackageMemberData& first = contents.members[1];
    ASSERT_TRUE(first.Load()) << first.error.toStdString();
    EXPECT_EQ(first.bytes.size(), qsizetype(kMember));
    EXPECT_EQ(first.bytes.count('\0'), qsizetype(kMember));
    EXPECT_LT(contents.AllocatedBytes(), std::uint64_t(kMember) + (std::uint64_t(4) << 20));
    contents.members[1].bytes.clear();

    // The member cap of the settings.
    host.settings[QStringLiteral("Package/MaxMemberMiB")] = 100;
    CPackageContents capped;
    ASSERT_EQ(OpenLazily(package, capped), PackageOpenResult::Ok);
    EXPECT_FALSE(capped.members[2].Load());
    EXPECT_TRUE(capped.members[2].error.contains(QStringLiteral("larger than")))
        << capped.members[2].error.toStdString();
    EXPECT_LT(capped.AllocatedBytes(), std::uint64_t(4) << 20);

    // The package cap, against the sizes the directory states.
    host.settings[QStringLiteral("Package/MaxPackageMiB")] = 512;
    CPackageContents refused;
    QString detail;
    EXPECT_EQ(OpenLazily(package, refused, &detail), PackageOpenResult::PastBudget);
    EXPECT_TRUE(detail.contains(QStringLiteral("512 MiB"))) << detail.toStdString();
    EXPECT_TRUE(PackageOpenResultText(PackageOpenResult::PastBudget).contains(QStringLiteral("Package/MaxPackageMiB")));
    EXPECT_TRUE(refused.members.empty());
}

// What killed saves left beside a package (the atomic writer's
// temporaries) goes at its next open and at its next save, once it is older
// than a minute; other files stay.
TEST_F(PackageReader, OpenAndSaveRemoveStaleTemporaries)
{
    const QString package = Pack(
        QStringLiteral("p.pxtp"), {{QStringLiteral("form.pxt"), Sample(QStringLiteral("leave-request/form.pxt"))}});
    const auto leave = [&](const QString& suffix, bool old) {
        const QString path = package + suffix;
        WriteAll(path, "a killed save's bytes");
        if (old) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(QDateTime::currentDateTime().addSecs(-300), QFileDevice::FileModificationTime));
        }
    };
    leave(QStringLiteral(".k1LL3d"), true);
    leave(QStringLiteral(".Young1"), false);
    leave(QStringLiteral(".backup"), true);
    CPackageContents contents;
    ASSERT_EQ(Open(package, contents), PackageOpenResult::Ok);
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral(".k1LL3d")));
    EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral(".Young1")));
    EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral(".backup")));

    leave(QStringLiteral(".Ag41n2"), true);
    ASSERT_TRUE(WritePackage(package, contents.members, {}, host));
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral(".Ag41n2")));
    EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral(".Young1")));
}

TEST_F(PackageReader, LayoutDocumentsAreToldByTheirContent)
{
    QByteArray binary("KvDF");
    binary.append(QByteArray(60, '\0'));
    const struct {
        const char* what;
        QByteArray bytes;
        LayoutDocumentKind kind;
    } cases[] = {
        {"binary container", binary, LayoutDocumentKind::Binary},
        {"layout XML", Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa")), LayoutDocumentKind::Xml},
        {"magic alone", "KvDF", LayoutDocumentKind::NotALayout},
        {"junk", "\x01\x02 not a layout at all", LayoutDocumentKind::NotALayout},
        {"other XML", "<form/>", LayoutDocumentKind::NotALayout},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdentifyLayoutDocument(c.bytes, xml), c.kind) << c.what;
    }
    EXPECT_TRUE(host.messages.empty());
}

// Clean UTF-8 reaches the parser as the very bytes it came in; only what
// must change is copied.
TEST(XmlBytes, CleanTextIsHandedOverWithoutACopy)
{
    std::string storage;
    const std::string clean = "\xEF\xBB\xBF<a>J\xC3\xBCrgen</a>";
    const std::string_view view = CleanXmlBytes(clean, storage);
    EXPECT_EQ(view, "<a>J\xC3\xBCrgen</a>");
    EXPECT_EQ(view.data(), clean.data() + 3);
    EXPECT_TRUE(storage.empty());

    EXPECT_EQ(CleanXmlBytes("<a>x\x01y\x1Fz\tw</a>", storage), "<a>xyz\tw</a>");
    // A byte that is no UTF-8 becomes U+FFFD, as the text would have shown.
    EXPECT_EQ(CleanXmlBytes("<a>\xFC</a>", storage), "<a>\xEF\xBF\xBD</a>");
}

// The text is handed over as it is exactly when it is valid UTF-8 without a
// control character XML forbids, wherever the odd bytes stand.
TEST(XmlBytes, WhatNeedsNoChangeIsFoundAtAnyPlace)
{
    const std::string pieces[]
        = {"\x01", "\x0B", "\x1F", "\t", "\n", "\r", "\x08", "\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
            "\xEF\xBF\xBD", "\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"};
    for (const std::string& piece : pieces) {
        for (size_t at = 0; at <= 17; ++at) {
            std::string text = "<a>" + std::string(at, 'x') + piece + std::string(20 - at, 'y') + "</a>";
            for (const std::string& tail : {std::string(), piece}) {
                text += tail;
                const bool clean = ptext::IsValidUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
                    const auto u = static_cast<unsigned char>(c);
                    return u <= 0x07 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F);
                });
                std::string storage;
                EXPECT_EQ(CleanXmlBytes(text, storage).data() == text.data(), clean) << at << " " << text;
            }
        }
    }
}

} // namespace
