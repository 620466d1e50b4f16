#include "filler/document/pxt_document_test_fixture.h"

#include "filler/document/actions/attachments_action.h"
#include "filler/document/actions/document_actions.h"
#include "filler/document/package_crypt.h"
#include "platform/clock/work_clock.h"
#include "testing/peak_memory.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <string_view>

namespace {

using namespace tesstest;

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
        {"loan-register.pxtp", "", "reader"},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.package);
        const QString path = CopySamplePackage(QString::fromLatin1(sample.package));
        ASSERT_FALSE(path.isEmpty());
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
            open->document->Actions().Saver().OnSave();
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

// A form that names what its package does not hold (a layout document, an
// element) opens, and the frame is told once, by member and line.
TEST_F(PXTDocument, WhatTheFormNamesButLacksIsToldOnceAtOpen)
{
    QByteArray form = LeaveForm(false);
    form.replace("<overlay>layouts/leave_p1_head.oxa</overlay>", "<overlay>layouts/missing.oxa</overlay>");
    form.replace("<binding dataset=\"leave\" element=\"substitute\"/>", "<binding dataset=\"leave\" element=\"sub\"/>");
    form.replace("<calculation>", "<calculaton>");
    form.replace("</calculation>", "</calculaton>");
    QDir().mkpath(Path({}));
    const QString package = m_maker.Pack(Path(QStringLiteral("faults.pxtp")), LeaveMembers(form));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    // Told to the frame, which logs it: no box holds the page.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    ASSERT_EQ(host.formFindings.size(), 1u);
    EXPECT_EQ(host.formFindings[0].first, package);
    const QStringList lines = host.formFindings[0].second;
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("calculaton"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("layouts/missing.oxa"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("'sub'"))) << lines[2].toStdString();
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("form.pxt, line "))) << line.toStdString();
    }
}

// Only what the form does otherwise than written is told at the open: a
// calculation that gives no value on some paths does as written (verify
// advises its author), and the guide's suggestion is no finding at all.
TEST_F(PXTDocument, WhatTheFormDoesAsWrittenIsNotToldAtOpen)
{
    const QByteArray calculation = "<expression>=$entitlement - $days</expression>";
    const struct {
        const char* what;
        QByteArray expression;
        size_t told; // findings told to the frame
    } cases[] = {
        {"a path without a value", "<expression>if ($days &gt; 5) { return 1; }</expression>", 0},
        {"a suggestion", "<expression>if ($remaining._empty == 1) { this.value = 7; }</expression>", 0},
        {"a number's suggestion that replaces a typed 0",
            "<expression>if ($remaining.empty) { this.value = 7; }</expression>", 1},
    };
    QDir().mkpath(Path({}));
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray form = LeaveForm(false);
        ASSERT_TRUE(form.contains(calculation));
        form.replace(calculation, c.expression);
        const QString package
            = m_maker.Pack(Path(QStringLiteral("as-written%1.pxtp").arg(count++)), LeaveMembers(form));
        host.formFindings.clear();
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        if (c.told == 0) {
            EXPECT_TRUE(host.formFindings.empty()) << host.formFindings[0].second.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(host.formFindings.size(), 1u);
            EXPECT_EQ(size_t(host.formFindings[0].second.size()), c.told);
        }
    }
}

// A member that cannot be read (its data damaged) is named when it is used
// (an attachment when it is shown) and written back exactly as it was
// stored; an unreadable data document is reported as the package opens, the
// package opens with the defaults, and no save writes over its records.
TEST_F(PXTDocument, DamagedMembersAreNamedAndKept)
{
    const QString damaged = QStringLiteral("Attachments_001/scan.pdf");
    MemberList members = LeaveMembers(LeaveForm(true, "<param name=\"attAllowed\">true</param>\n"));
    members.push_back({damaged, RandomBytes(20000, 4)});
    members.push_back({QStringLiteral("notes.txt"), "after the damaged one"});
    QDir().mkpath(Path({}));
    const QString package
        = m_maker.PackDamaged(Path(QStringLiteral("damaged.pxtp")), QStringLiteral("crc"), damaged, members);
    const auto before = StoredMembers(package);
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        // An attachment is read when it is used: its damage shows then,
        // once, and it stays in the package as it was stored.
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(open->document->GetAttachmentCount(), 1);
        open->document->Actions().Attachments().OnAttachments();
        open->document->Actions().Attachments().OnAttachments();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_PACKAGE_MEMBERS_DAMAGED);
        EXPECT_EQ(host.messages[0].arguments, QStringList {damaged});
        EXPECT_EQ(open->document->GetAttachmentCount(), 1);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
        open->document->Actions().Saver().OnSave();
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    const auto after = StoredMembers(package);
    ASSERT_EQ(after.count(damaged), 1u);
    EXPECT_EQ(after.at(damaged), before.at(damaged));
    EXPECT_EQ(after.size(), before.size());

    host.messages.clear();
    const QString dataDamaged = m_maker.PackDamaged(Path(QStringLiteral("data.pxtp")), QStringLiteral("crc"),
        QStringLiteral("defaultData.xml"), LeaveMembers(LeaveForm(false)));
    const auto dataBefore = StoredMembers(dataDamaged);
    auto open = Open(dataDamaged);
    ASSERT_TRUE(open->opened);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].stringId, IDS_COULD_NOT_CREATE_MEMORY_FILE);
    EXPECT_EQ(host.messages[1].stringId, IDS_DATA_NOT_READ_READ_ONLY);
    EXPECT_EQ(open->Value(QStringLiteral("department")), QStringLiteral("Sales"));
    // The records the damaged member holds were not read: no save writes
    // the typed record in their place, and the member stays as stored.
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
    EXPECT_FALSE(open->document->Actions().Saver().WritePackage());
    EXPECT_EQ(StoredMembers(dataDamaged), dataBefore);
}

// A data member larger than a member may be read is told as such, once,
// with the budgets that bound it (a member's, which refused it, and the
// data's), before the note that the records were not read; the form opens
// without them.
TEST_F(PXTDocument, ADataMemberLargerThanAMemberMayBeIsToldWithItsBudgets)
{
    QStringList substitutes;
    for (int i = 0; i < 6000; ++i) {
        substitutes.append(QStringLiteral("Substitute %1").arg(i));
    }
    const QByteArray data = LeaveData(substitutes);
    ASSERT_GT(data.size(), 1 << 20);
    ASSERT_LE(data.size(), 3 << 20);
    const QString package
        = Pack(QStringLiteral("large-data.pxtp"), LeaveMembers(LeaveForm(false), Description(kAllPermissions), data));
    host.settings[QStringLiteral("Package/MaxMemberMiB")] = 1;
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].stringId, IDS_DATA_MEMBER_TOO_LARGE);
    EXPECT_EQ(host.messages[0].arguments,
        (QStringList {QStringLiteral("defaultData.xml"), QString::number((data.size() + (1 << 20) - 1) >> 20),
            QStringLiteral("1"), QStringLiteral("Package/MaxMemberMiB"), QStringLiteral("512"),
            QStringLiteral("Package/MaxDataMiB")}));
    EXPECT_EQ(host.messages[1].stringId, IDS_DATA_NOT_READ_READ_ONLY);
    EXPECT_EQ(open->Value(QStringLiteral("department")), QStringLiteral("Sales"));
}

// A form past the budget of the package's documents is refused with the
// budget's own message only: no newer program would open it, so the person
// is not told to install one.
TEST_F(PXTDocument, FormPastTheNodeBudgetIsNoOldProgramsFault)
{
    const QString package = Pack(QStringLiteral("budget.pxtp"), LeaveMembers());
    host.settings[QStringLiteral("Package/MaxDocumentNodes")] = 50;
    auto open = Open(package);
    EXPECT_FALSE(open->opened);
    ASSERT_FALSE(host.messages.empty());
    for (const auto& message : host.messages) {
        EXPECT_NE(message.stringId, IDS_FORM_PACKAGE_CANNOT_BE_OPENED) << message.text.toStdString();
    }
    host.settings.remove(QStringLiteral("Package/MaxDocumentNodes"));
}

// Reading a package takes at most the CPU time its setting gives: a register
// that reads within the default is refused, and said so, under a limit of a
// millisecond.
TEST_F(PXTDocument, ReadingTakesTheTimeItsSettingGives)
{
    QStringList substitutes;
    for (int i = 0; i < 2000; ++i) {
        substitutes.append(QStringLiteral("S%1").arg(i));
    }
    const QString package = Pack(QStringLiteral("register.pxtp"),
        LeaveMembers(LeaveForm(), Description(kAllPermissions), LeaveData(substitutes)));
    for (const char* limit : {"", "1", "60000"}) {
        host.messages.clear();
        host.settings[QStringLiteral("Work/MaxOpenMs")] = QString::fromLatin1(limit);
        auto open = Open(package);
        const bool refused = std::string_view(limit) == "1";
        EXPECT_EQ(open->opened, !refused) << limit;
        EXPECT_EQ(host.Saw(IDS_OPEN_PAST_WORK_LIMIT), refused) << limit;
    }
    host.settings.remove(QStringLiteral("Work/MaxOpenMs"));
}

// The opening's limit grows with what the reading decrypts and inflates:
// 12 MiB that no document names (they do not deflate) buy it nothing, while
// a register's records do. The limit is the one the reading reports.
TEST_F(PXTDocument, BytesNothingReadsBuyTheReadingNoTime)
{
    static QStringList s_lines;
    s_lines.clear();
    const QtMessageHandler before
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
              if (text.startsWith(QLatin1String("reading")) && text.contains(QLatin1String("took"))) {
                  s_lines.append(text);
              }
          });
    QLoggingCategory::setFilterRules(QStringLiteral("tessilo.work.info=true"));
    const auto restore = qScopeGuard([before] {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(before);
    });
    // The limit the reading of the package had, in ms (-1: not told).
    const auto limitOf = [&](const QString& package) {
        s_lines.clear();
        auto open = Open(package);
        EXPECT_TRUE(open->opened) << package.toStdString();
        return s_lines.size() == 1 ? s_lines.front().section(u' ', -1).toLongLong() : -1;
    };
    MemberList padded = LeaveMembers();
    padded.push_back({QStringLiteral("padding.bin"), RandomBytes(12 << 20, 21)});
    QStringList substitutes;
    for (int i = 0; i < 20000; ++i) {
        substitutes.append(
            QStringLiteral("S%1 %2").arg(i).arg(QString::fromLatin1(RandomBytes(24, unsigned(i)).toHex())));
    }
    const long long plain = limitOf(Pack(QStringLiteral("plain.pxtp"), LeaveMembers()));
    EXPECT_GT(plain, 0);
    EXPECT_EQ(limitOf(Pack(QStringLiteral("padded.pxtp"), padded)), plain);
    EXPECT_GT(limitOf(Pack(QStringLiteral("register.pxtp"),
                  LeaveMembers(LeaveForm(), Description(kAllPermissions), LeaveData(substitutes)))),
        plain);
}

// A long read gives the window its turn now and then, and the person can
// cancel it: the package is then not opened, and nothing is said. A short
// read gives no turn at all.
TEST_F(PXTDocument, ALongReadGivesTheWindowItsTurnAndCanBeCancelled)
{
    QStringList substitutes;
    for (int i = 0; i < 20000; ++i) {
        substitutes.append(QStringLiteral("S%1").arg(i));
    }
    const QString large = Pack(
        QStringLiteral("large.pxtp"), LeaveMembers(LeaveForm(), Description(kAllPermissions), LeaveData(substitutes)));
    const QString small = Pack(QStringLiteral("small.pxtp"), LeaveMembers());
    {
        const auto start = pclock::ThreadCpuTime();
        auto open = Open(small);
        const auto spent = pclock::ThreadCpuTime() - start;
        EXPECT_TRUE(open->opened);
        // Turns come every 100 ms of the read's CPU time: a read shorter
        // than that gives none (a sanitized build on a busy machine may
        // take longer over the small package).
        if (spent < std::chrono::milliseconds(100)) {
            EXPECT_EQ(host.readingTurns, 0);
        }
    }
    {
        auto open = Open(large);
        EXPECT_TRUE(open->opened);
        EXPECT_GE(host.readingTurns, 1);
        EXPECT_EQ(host.readingsEnded, 2);
    }
    host.readingTurns = 0;
    host.cancelReadingAt = 1;
    host.messages.clear();
    auto open = Open(large);
    EXPECT_FALSE(open->opened);
    EXPECT_EQ(host.readingTurns, 1);
    EXPECT_TRUE(host.messages.empty());
    host.cancelReadingAt = 0;

    // A Cancel that came after the last turn (a close that ended a box
    // standing in the reading's place) stops the opening as well, without
    // a word: the window it would speak from is closing.
    host.cancelReadingAtEnd = true;
    auto cancelled = Open(small);
    EXPECT_FALSE(cancelled->opened);
    EXPECT_TRUE(host.messages.empty());
    host.cancelReadingAtEnd = false;
}

// The layouts handed to the rendering library take their nodes from what the
// package documents left of the account, each while its charge is held:
// past it a layout is not handed on, and the document says so the first
// time; a layout let go gives its nodes back, so that the next fits, in
// whatever order they come. A binary layout is held to the bytes of one
// document.
TEST_F(PXTDocument, LayoutsHoldTheirNodesWhileTheyAreHeld)
{
    QByteArray boxes = "<?xml version=\"1.0\"?><s-oxa version=\"1.06.002\"><page id=\"p\" size=\"210,160,mm\">";
    for (int i = 0; i < 5000; ++i) {
        boxes += "<box position=\"10,10,mm\" size=\"1,1,mm\"/>";
    }
    boxes += "</page></s-oxa>";
    MemberList members = LeaveMembers();
    members.push_back({QStringLiteral("layouts/big1.oxa"), boxes});
    members.push_back({QStringLiteral("layouts/big2.oxa"), boxes});
    members.push_back({QStringLiteral("layouts/binary.oxa"), "KvDF" + QByteArray((1 << 20) + 64, '\0')});
    const QString package = Pack(QStringLiteral("layouts.pxtp"), members);
    // The documents take about a thousand nodes, a layout of boxes about 25,000.
    host.settings[QStringLiteral("Package/MaxDocumentNodes")] = 40000;
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    EXPECT_TRUE(host.messages.empty());
    CDocumentAccount& account = open->document->Layouts().Account();
    const std::uint64_t documents = account.Held(CDocumentAccount::Line::Nodes);
    EXPECT_GT(documents, 500u);
    const auto load = [&](const char* name, CAccountCharge& charge) {
        return open->document->Layouts().ToLoad(open->document->MemberKey(QLatin1String(name)), charge) != nullptr;
    };
    CAccountCharge head;
    CAccountCharge big1;
    CAccountCharge big2;
    EXPECT_TRUE(load("layouts/leave_p1_head.oxa", head));
    EXPECT_TRUE(load("layouts/big1.oxa", big1));
    EXPECT_GT(big1.Amount(), 25000u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(load("layouts/big2.oxa", big2));
    EXPECT_EQ(account.Held(CDocumentAccount::Line::Nodes), documents + head.Amount() + big1.Amount());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_LAYOUT_PAST_BUDGET);
    EXPECT_EQ(host.messages[0].arguments,
        (QStringList {QStringLiteral("layouts/big2.oxa"), QStringLiteral("Package/MaxDocumentMiB"),
            QStringLiteral("Package/MaxDocumentNodes")}));
    // The first let go, the second fits; the first, asked for again, does
    // not while the second is held, and nothing more is said.
    big1.Reset();
    EXPECT_EQ(account.Held(CDocumentAccount::Line::Nodes), documents + head.Amount());
    EXPECT_TRUE(load("layouts/big2.oxa", big2));
    EXPECT_FALSE(load("layouts/big1.oxa", big1));
    EXPECT_TRUE(load("layouts/leave_p1_head.oxa", head));
    CAccountCharge binary;
    EXPECT_TRUE(load("layouts/binary.oxa", binary));
    EXPECT_EQ(host.messages.size(), 1u);
    big2.Reset();
    head.Reset();
    EXPECT_EQ(account.Held(CDocumentAccount::Line::Nodes), documents);

    host.settings.remove(QStringLiteral("Package/MaxDocumentNodes"));
    host.settings[QStringLiteral("Package/MaxDocumentMiB")] = 1;
    auto again = Open(package);
    ASSERT_TRUE(again->opened);
    CAccountCharge charge;
    EXPECT_FALSE(
        again->document->Layouts().ToLoad(again->document->MemberKey(QStringLiteral("layouts/binary.oxa")), charge));
    EXPECT_TRUE(
        again->document->Layouts().ToLoad(again->document->MemberKey(QStringLiteral("layouts/big2.oxa")), charge));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].arguments.front(), QStringLiteral("layouts/binary.oxa"));
}

// The program reads the documents and layouts of a package as it opens and
// an attachment only when it is used (counted by what the package has
// inflated); every save writes each member back, those never used copied as
// they are stored, also a second save over the same file.
TEST_F(PXTDocument, AttachmentsAreReadOnlyWhenUsedAndEverySaveKeepsThem)
{
    const QByteArray scan = RandomBytes(4 << 20, 11);
    MemberList members = LeaveMembers();
    members.push_back({QStringLiteral("Attachments_001/scan.bin"), scan});
    members.push_back({QStringLiteral("notes.bin"), RandomBytes(2 << 20, 12)});
    members.push_back({QStringLiteral("Signed/Image_1.png"), RandomBytes(3000, 13)});
    const QString package = Pack(QStringLiteral("lazy.pxtp"), members);
    const auto storedBefore = StoredMembers(package);
    const QString before = dir.filePath(QStringLiteral("before"));
    ASSERT_EQ(
        RunOracle({QStringLiteral("unpack"), package, kOracleBuiltInKey, QStringLiteral("-"), before}).exitCode, 0);
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        EXPECT_GT(open->view->layoutsLoaded, 0);
        const std::shared_ptr<const CPackageSource> source = open->document->GetPackageSource();
        ASSERT_NE(source, nullptr);
        const std::uint64_t atOpen = source->InflatedBytes();
        EXPECT_LT(atOpen, std::uint64_t(scan.size()) / 8);
        EXPECT_LT(source->DecryptedBytes(), std::uint64_t(QFileInfo(package).size()) / 8);
        // Counted, not read.
        EXPECT_EQ(open->document->GetAttachmentCount(), 1);
        EXPECT_EQ(source->InflatedBytes(), atOpen);

        // Used: that attachment alone is read.
        const CInstance* instance = open->document->GetFormData()->GetCurrentInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetAttachments().value(
                      open->document->GetWorkFolder() + QStringLiteral("Attachments_001/scan.bin")),
            scan);
        EXPECT_EQ(source->InflatedBytes(), atOpen + std::uint64_t(scan.size()));

        for (const QString& value : {QStringLiteral("Bea"), QStringLiteral("Cleo")}) {
            open->view->Type(QStringLiteral("substitute"), value);
            open->document->Actions().Saver().OnSave();
            EXPECT_FALSE(open->document->IsPackageModified());
            EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), value);
        }
        // Neither save read the members never used.
        EXPECT_EQ(source->InflatedBytes(), atOpen + std::uint64_t(scan.size()));
    }
    const auto storedAfter = StoredMembers(package);
    EXPECT_EQ(storedAfter.at(QStringLiteral("notes.bin")), storedBefore.at(QStringLiteral("notes.bin")));
    EXPECT_EQ(storedAfter.size(), storedBefore.size());
    const QString after = dir.filePath(QStringLiteral("after"));
    ASSERT_EQ(
        RunOracle({QStringLiteral("unpack"), package, kOracleBuiltInKey, QStringLiteral("-"), after}).exitCode, 0);
    auto beforeFiles = FilesBelow(before);
    auto afterFiles = FilesBelow(after);
    ASSERT_EQ(beforeFiles.erase(QStringLiteral("defaultData.xml")), 1u);
    ASSERT_EQ(afterFiles.erase(QStringLiteral("defaultData.xml")), 1u);
    EXPECT_TRUE(beforeFiles == afterFiles);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
}

// A picture member is read from the package each time it is asked for and
// held only by whoever asks for it: asking for photo after photo (as a
// register shows its records) keeps nothing in the members nor in what the
// package counts as inflated, and each photo is its own, also one first
// asked for after a save over the same file. A damaged photo reads as
// nothing and is written back as it was stored.
TEST_F(PXTDocument, PictureMembersAreReadWhenAskedForAndNotKept)
{
    MemberList members = LeaveMembers();
    std::vector<QByteArray> photos;
    for (int i = 0; i < 12; ++i) {
        photos.push_back(RandomBytes(50000, 100 + i));
        members.push_back({QStringLiteral("photos/P%1.jpg").arg(i), photos.back()});
    }
    const QString damaged = QStringLiteral("photos/bad.jpg");
    members.push_back({damaged, RandomBytes(20000, 99)});
    QDir().mkpath(Path({}));
    const QString package
        = m_maker.PackDamaged(Path(QStringLiteral("photos.pxtp")), QStringLiteral("crc"), damaged, members);
    const auto storedBefore = StoredMembers(package);
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    const std::shared_ptr<const CPackageSource> source = open->document->GetPackageSource();
    ASSERT_NE(source, nullptr);
    const std::uint64_t atOpen = source->InflatedBytes();
    const auto ask = [&](int i) {
        SCOPED_TRACE(i);
        const auto photo
            = open->document->FindPackageFile(open->document->MemberKey(QStringLiteral("photos/P%1.jpg").arg(i)));
        ASSERT_TRUE(photo);
        EXPECT_EQ(*photo, photos[size_t(i)]);
    };
    const auto heldByMembers = [&] {
        qsizetype held = 0;
        for (const PackageMemberData& member : open->document->GetPackageFiles()) {
            held += member.bytes.size();
        }
        return held;
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 6; ++i) {
            ask(i);
        }
    }
    EXPECT_EQ(source->InflatedBytes(), atOpen);
    EXPECT_EQ(heldByMembers(), 0);
    // Streamed, a photo comes piece by piece with the size its package
    // states, and nothing is kept either; the damaged one ends false.
    const auto stream = [&](const QString& name, QByteArray& streamed, qint64& stated) {
        return open->document->StreamPackageFile(
            open->document->MemberKey(name), [&](QByteArrayView piece, qint64 size) {
                streamed += piece;
                stated = size;
                return true;
            });
    };
    QByteArray streamed;
    qint64 stated = -1;
    EXPECT_TRUE(stream(QStringLiteral("photos/P7.jpg"), streamed, stated));
    EXPECT_EQ(streamed, photos[7]);
    EXPECT_EQ(stated, photos[7].size());
    EXPECT_EQ(source->InflatedBytes(), atOpen);
    EXPECT_EQ(heldByMembers(), 0);
    EXPECT_FALSE(stream(damaged, streamed, stated));

    EXPECT_FALSE(open->document->FindPackageFile(open->document->MemberKey(damaged)));
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
    open->document->Actions().Saver().OnSave();
    EXPECT_FALSE(open->document->IsPackageModified());
    for (int i = 0; i < 12; ++i) {
        ask(i);
    }
    EXPECT_EQ(source->InflatedBytes(), atOpen);
    EXPECT_EQ(heldByMembers(), 0);
    const auto storedAfter = StoredMembers(package);
    EXPECT_EQ(storedAfter.at(damaged), storedBefore.at(damaged));
    EXPECT_EQ(storedAfter.at(QStringLiteral("photos/P11.jpg")), storedBefore.at(QStringLiteral("photos/P11.jpg")));
    EXPECT_EQ(storedAfter.size(), storedBefore.size());
}

// A package of a few hundred kilobytes whose four attachments inflate to
// 1000 MiB of zeros opens in the program within a few megabytes, and saves
// without reading them.
TEST_F(PXTDocument, ZeroMembersPackageOpensWithinTheMemoryBudget)
{
    const QString package = Path(QStringLiteral("zeros.pxtp"));
    WriteAll(package,
        pxtcrypt::EncryptPackage(
            ZeroMembersZip(4, 250u << 20, "Attachments_001/"), pxtcrypt::KeyBytes(kOracleBuiltInKey), {}));
    ASSERT_LT(QFileInfo(package).size(), 2 << 20);
    const auto storedBefore = StoredMembers(package);
    auto open = Open(package);
    ASSERT_TRUE(open->opened) << (host.messages.empty() ? "" : host.messages.back().text.toStdString());
    const std::shared_ptr<const CPackageSource> source = open->document->GetPackageSource();
    ASSERT_NE(source, nullptr);
    EXPECT_LT(source->PayloadBytes() + source->InflatedBytes(), std::uint64_t(4) << 20);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
    open->document->Actions().Saver().OnSave();
    EXPECT_FALSE(open->document->IsPackageModified());
    EXPECT_LT(source->PayloadBytes() + source->InflatedBytes(), std::uint64_t(4) << 20);
    const auto storedAfter = StoredMembers(package);
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("Attachments_001/zeros%1.bin").arg(i);
        ASSERT_EQ(storedAfter.count(name), 1u) << name.toStdString();
        EXPECT_EQ(storedAfter.at(name), storedBefore.at(name));
    }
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
    open->document->Actions().Saver().OnSave();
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
        open->document->Actions().Saver().OnSave();
        EXPECT_TRUE(host.Saw(IDS_UNSAFE_MEMBER_NAME));
        EXPECT_TRUE(open->document->IsPackageModified());
        EXPECT_EQ(ReadAll(package), saved);
        first->RemoveAttachment(key);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Tmp() + QStringLiteral("/evil.txt")));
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
    printJob.push_back(
        {QStringLiteral("default.pjd"), "CloseApp=true\r\nPageBegin\r\nPageNumber=1\r\nCopies=2\r\nPageEnd\r\n"});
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
        // A mistyped password is asked again, and the second try opens it.
        {QStringLiteral("good.pxtp"), {QStringLiteral("falsch"), QStringLiteral("richtig")},
            IDS_DECOMPRESSION_OR_PASSWORD_FAILED, true},
        {QStringLiteral("good.pxtp"), {}, 0, false},
        {QStringLiteral("cut.pxtp"), {QStringLiteral("richtig")}, IDS_PACKAGE_DAMAGED, false},
        {QStringLiteral("plain.pxtp"), {}, IDS_UNABLE_TO_DECRYPT, false},
        {QStringLiteral("nozip.pxtp"), {}, IDS_DECOMPRESSION_OR_PASSWORD_FAILED, false},
        {QStringLiteral("missing.pxtp"), {}, IDS_FILE_CANNOT_BE_OPENED, false},
        {QStringLiteral("noform.pxtp"), {}, IDS_FORM_NOT_FOUND, false},
        {QStringLiteral("badform.pxtp"), {}, IDS_XML_MEMBER_NOT_WELL_FORMED, false},
        // A package never prints itself: its own print job keeps it shut,
        // and the person is told so, not of an unexpected error.
        {QStringLiteral("printjob.pxtp"), {}, IDS_PACKAGE_OWN_PRINT_JOB, false},
        {QStringLiteral("noinfo.pxtp"), {}, IDS_FORM_INFO_MISSING, false},
        {QStringLiteral("baddata.pxtp"), {}, IDS_XML_MEMBER_NOT_WELL_FORMED, true},
        {QStringLiteral("baddescription.pxtp"), {}, IDS_XML_MEMBER_NOT_WELL_FORMED, true},
        {QStringLiteral("good.pxtp"), {QStringLiteral("richtig")}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QByteArray bytes = ReadAll(Path(c.file));
        host.messages.clear();
        host.passwords = c.passwords;
        auto open = Open(Path(c.file));
        EXPECT_EQ(open->opened, c.opens);
        // Every password given was asked for.
        EXPECT_TRUE(host.passwords.empty());
        if (c.message == 0) {
            EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        } else {
            ASSERT_FALSE(host.messages.empty());
            EXPECT_EQ(host.messages.front().stringId, c.message) << host.messages.front().text.toStdString();
            // A data document that is not well-formed leaves the package
            // unsaved, and the person is told so after the fault.
            if (c.file == u"baddata.pxtp") {
                ASSERT_EQ(host.messages.size(), 2u);
                EXPECT_EQ(host.messages.back().stringId, IDS_DATA_NOT_READ_READ_ONLY);
                host.messages.pop_back();
            }
            // A document that is not well-formed is told once, by its
            // member and place, without advice to install another version.
            if (c.message == IDS_XML_MEMBER_NOT_WELL_FORMED) {
                EXPECT_EQ(host.messages.size(), 1u);
                const QString member = c.file == u"badform.pxtp" ? QStringLiteral("'form.pxt'")
                    : c.file == u"baddata.pxtp"                  ? QStringLiteral("'defaultData.xml'")
                                                                 : QStringLiteral("'form-package.xml'");
                EXPECT_TRUE(host.messages.back().text.contains(
                    member + QStringLiteral(" is not well-formed XML: line 1, column ")))
                    << host.messages.back().text.toStdString();
            }
        }
        EXPECT_TRUE(host.printJobs.empty());
        open.reset();
        EXPECT_TRUE(host.printJobs.empty());
        EXPECT_EQ(ReadAll(Path(c.file)), bytes);
    }
    // The refused print job took the application's pending jobs with it.
    EXPECT_EQ(host.printJobsForgotten, 1);
    // A package whose members would take more memory than a package may is
    // told so, naming the budget and its setting: the file itself is small.
    {
        MemberList big = LeaveMembers();
        big.push_back({QStringLiteral("zeros.bin"), QByteArray(3 << 20, '\0')});
        const QString package = Pack(QStringLiteral("big.pxtp"), big);
        const QByteArray bytes = ReadAll(package);
        host.settings[QStringLiteral("Package/MaxPackageMiB")] = 2;
        host.messages.clear();
        EXPECT_FALSE(Open(package)->opened);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_PACKAGE_MEMBERS_PAST_BUDGET);
        EXPECT_EQ(host.messages[0].arguments.mid(1),
            QStringList({QStringLiteral("2"), QStringLiteral("Package/MaxPackageMiB")}));
        EXPECT_EQ(ReadAll(package), bytes);
        host.settings.remove(QStringLiteral("Package/MaxPackageMiB"));
    }
    // A job given from outside goes with the package that did not open: the
    // next package does not take it by mistake.
    host.messages.clear();
    host.externalPrintJobPath = Path(QStringLiteral("outside.pjd"));
    WriteAll(host.externalPrintJobPath, "CloseForm=true\n");
    EXPECT_FALSE(Open(Path(QStringLiteral("printjob.pxtp")))->opened);
    EXPECT_TRUE(host.externalPrintJobPath.isEmpty());
    EXPECT_TRUE(host.printJobs.empty());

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

// The leave request's data document, its substitute's value given as the
// XML it is written as.
QByteArray LeaveDataWithSubstitute(const QByteArray& xml)
{
    QByteArray data = LeaveData({QStringLiteral("@@")});
    data.replace("@@", xml);
    return data;
}

// A name longer than any honest name is refused as the parser refuses one,
// wherever it stands (here empty elements inside a value, which the
// record's own check would refuse by name), and no message carries more of
// a stranger's text than a person reads: a name the parser takes, refused
// by the record's check, is cut in the message that names it.
TEST_F(PXTDocument, NamesPastAnyNameAreRefusedAndNoMessageQuotesThemWhole)
{
    const struct {
        const char* what;
        int letters;
        int message;
        int reason;
    } cases[] = {
        {"past any name", 200000, IDS_XML_MEMBER_NOT_WELL_FORMED, IDS_XML_REASON_TOO_LONG},
        {"as long as the parser takes", 50000, IDS_XML_MEMBER_NOT_VALID, IDS_XML_REASON_SCHEMA_ELEMENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray elements;
        for (int i = 0; i < 20; ++i) {
            elements += "<" + QByteArray(c.letters, char('a' + i)) + "/>";
        }
        const QString package = Pack(QStringLiteral("names.pxtp"),
            LeaveMembers(LeaveForm(), Description(kAllPermissions), LeaveDataWithSubstitute("Ana" + elements)));
        host.messages.clear();
        auto open = Open(package);
        // The package opens without its records, and says so.
        EXPECT_TRUE(open->opened);
        ASSERT_EQ(host.messages.size(), 2u);
        EXPECT_EQ(host.messages[0].stringId, c.message) << host.messages[0].text.toStdString();
        EXPECT_EQ(host.messages[1].stringId, IDS_DATA_NOT_READ_READ_ONLY);
        const QString reason = LoadString(c.reason);
        EXPECT_TRUE(host.messages[0].text.contains(reason.left(reason.indexOf(u'%'))))
            << host.messages[0].text.toStdString();
        for (const UserMessage& message : host.messages) {
            EXPECT_LT(message.text.size(), 3 * kMostArgumentCharacters);
        }
        EXPECT_NE(open->Value(QStringLiteral("substitute")), QStringLiteral("Ana"));
    }
}

// A register whose records the data's budget refuses opens without them,
// and what its reading took goes back to the system: the program holds
// no more than before it, not the records it read up to the bound.
TEST_F(PXTDocument, ARegisterRefusedPastTheDataBudgetLeavesNothingHeld)
{
    host.settings[QStringLiteral("Package/MaxDataMiB")] = 48;
    const auto restore = qScopeGuard([this] { host.settings.remove(QStringLiteral("Package/MaxDataMiB")); });
    // 30,000 records of some 3.5 KiB each: past 48 MiB about halfway.
    QStringList substitutes;
    for (int i = 0; i < 30000; ++i) {
        substitutes.append(QStringLiteral("Vertretung %1").arg(i));
    }
    const QString refused = Pack(QStringLiteral("refused-register.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes)));
    substitutes.clear();
    host.messages.clear();
    const std::int64_t residentBefore = tesstest::ResidentMemoryBytes();
    auto open = Open(refused);
    EXPECT_TRUE(open->opened);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].stringId, IDS_XML_MEMBER_REFUSED) << host.messages[0].text.toStdString();
    EXPECT_EQ(host.messages[1].stringId, IDS_DATA_NOT_READ_READ_ONLY);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps what is freed resident for a while (its
    // quarantine): what stays tells nothing of the reading there.
    constexpr bool kResidentTells = false;
#else
    constexpr bool kResidentTells = true;
#endif
    if (kResidentTells && residentBefore > 0) {
        // The package's bytes and the form: never the 48 MiB of records.
        EXPECT_LT(tesstest::ResidentMemoryBytes() - residentBefore, std::int64_t(16) << 20);
    }
}

// A value is charged to the records' memory as it is read: the text the
// tree holds and the characters it becomes, beside the bytes of the
// document it is read from. A value longer than what the records may hold
// is refused where its reading reaches the bound, with the setting named,
// before it is whole and long before it is made the record's; the memory
// the reading took at its height stays near the bytes of the package's
// data. A value that fits is read whole.
TEST_F(PXTDocument, AValuePastWhatTheRecordsMayHoldIsRefusedAsItIsRead)
{
    host.settings[QStringLiteral("Package/MaxDataMiB")] = 16;
    const auto restore = qScopeGuard([this] { host.settings.remove(QStringLiteral("Package/MaxDataMiB")); });
    // 8 MB in lines of a thousand letters: with the document's own bytes,
    // three bytes each past 16 MiB.
    QByteArray line(999, 'v');
    line += '\n';
    const QByteArray longValue = line.repeated(8000);
    const QString refused = Pack(QStringLiteral("long-value.pxtp"),
        LeaveMembers(LeaveForm(), Description(kAllPermissions), LeaveDataWithSubstitute(longValue)));
    host.messages.clear();
    const bool peakKnown = tesstest::RestartPeakMemory();
    const std::int64_t peakBefore = tesstest::PeakMemoryBytes();
    {
        auto open = Open(refused);
        EXPECT_TRUE(open->opened);
        ASSERT_EQ(host.messages.size(), 2u);
        const UserMessage& message = host.messages[0];
        EXPECT_EQ(message.stringId, IDS_XML_MEMBER_REFUSED) << message.text.toStdString();
        EXPECT_TRUE(message.text.contains(QStringLiteral("Package/MaxDataMiB"))) << message.text.toStdString();
        // The record starts on line 3; the bound is met some 2,930 lines
        // into the value: the document's 8 MB and the three bytes a letter
        // read holds reach 16 MiB there.
        ASSERT_EQ(message.arguments.size(), 3);
        const long line = message.arguments[1].toLong();
        EXPECT_GT(line, 2500);
        EXPECT_LT(line, 3500);
        EXPECT_EQ(host.messages[1].stringId, IDS_DATA_NOT_READ_READ_ONLY);
    }
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps what is freed resident for a while (its
    // quarantine): the peak tells nothing of the reading there.
    constexpr bool kPeakTells = false;
#else
    constexpr bool kPeakTells = true;
#endif
    if (kPeakTells && peakKnown && peakBefore > 0) {
        // The data's 8 MB, and what was read of the value: never the 32 MB
        // of the data with the value read and made.
        EXPECT_LT(tesstest::PeakMemoryBytes() - peakBefore, std::int64_t(32) << 20);
    }
    // Three megabytes of a value fit within the same bound.
    const QByteArray fitting(3 << 20, 'w');
    const QString fits = Pack(QStringLiteral("fitting-value.pxtp"),
        LeaveMembers(LeaveForm(), Description(kAllPermissions), LeaveDataWithSubstitute(fitting)));
    host.messages.clear();
    auto open = Open(fits);
    EXPECT_TRUE(open->opened);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QString::fromLatin1(fitting));
}

// The path budget: the temporary folder's length plus one and twice the
// name's length stay within 209 characters. The private folder the document
// makes in it is not counted (counting it refused names the budget holds).
TEST_F(PXTDocument, NamesTooLongForTheWorkingFolderAreRefused)
{
    auto probe = Open(Pack(QStringLiteral("probe.pxtp"), LeaveMembers()));
    ASSERT_TRUE(probe->opened);
    ASSERT_GT(probe->document->GetPrivateFolder().size(), QDir::tempPath().size());
    probe.reset();
    const qsizetype folder = QDir::tempPath().size() + 1;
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

// A document let go at the process's end (a termination signal) still takes
// its private folder with it, with or without a record being edited.
TEST_F(PXTDocument, ADocumentLeftToTheProcessEndStillRemovesItsFolder)
{
    const QString package = Pack(QStringLiteral("end.pxtp"), LeaveMembers());
    for (const bool typed : {false, true}) {
        QString folder;
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            if (typed) {
                open->view->Type(QStringLiteral("days"), QStringLiteral("7"));
                open->document->LeaveActiveControl();
            }
            folder = open->document->GetPrivateFolder();
            ASSERT_TRUE(QFileInfo::exists(folder));
            open->document->LeaveMemoryToProcessEnd();
        }
        EXPECT_FALSE(QFileInfo::exists(folder)) << typed;
    }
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
    open->document->Actions().Saver().OnSave();
    noPlainText("save");
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute"), QStringLiteral("geheim")), marker);

    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, true}};
    host.passwords = {QStringLiteral("Daten1"), QStringLiteral("Daten1")};
    open->document->Actions().DataFile().ExportData();
    ASSERT_TRUE(QFileInfo::exists(exported));
    noPlainText("export");

    open->view->Type(QStringLiteral("substitute"), QStringLiteral("overwritten"));
    open->document->Actions().Saver().OnSaveRecord();
    // The password's Cancel: nothing is read, and the person hears that the
    // import was cancelled.
    host.fileAnswers = {{exported, false}};
    host.passwords = {};
    host.dataReports.clear();
    open->document->Actions().DataFile().ImportData();
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("overwritten"));
    EXPECT_EQ(host.dataReports, QStringList {QStringLiteral("import cancelled export.xml")});
    host.fileAnswers = {{exported, false}};
    host.passwords = {QStringLiteral("Daten1")};
    open->document->Actions().DataFile().ImportData();
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), marker);
    noPlainText("import");

    host.sink.m_answers = {MessageAnswer::No};
    open->document->OnCloseDocument();
    EXPECT_TRUE(host.Saw(IDS_SAVE_FORM_CHANGES));
    open.reset();
    noPlainText("close");
}

} // namespace
