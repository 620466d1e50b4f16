#include "filler/document/pxt_document_test_fixture.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/instance_search.h"
#include "filler/document/actions/mail_action.h"
#include "filler/document/actions/upload_action.h"
#include "filler/document/encryptor.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_reader.h"
#include "filler/document/package_source.h"
#include "platform/clock/work_clock.h"

#include <QCryptographicHash>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace tesstest;

// Substitutes of 2,000,000 letters each ("aaa...", "bbb...", ...): the
// save of their records gives the window its turns.
QStringList LargeSubstitutes(int count = 12)
{
    QStringList substitutes;
    for (int i = 0; i < count; ++i) {
        substitutes.append(QString(2000000, QChar(u'a' + i % 26)));
    }
    return substitutes;
}

// What the program would refuse to read back is never saved: a data
// document whose records hold more than the data may (many empty instances)
// or past the bytes of one member (one long value) is refused with one
// message, and the package on disk stays as it was, with its values on the
// next open. Within the budgets, the same package saves and reads back.
TEST_F(PXTDocument, SaveNeverWritesWhatCannotBeReadBack)
{
    const QString package = Pack(QStringLiteral("register.pxtp"), LeaveMembers());
    const QByteArray original = ReadAll(package);
    const QString longValue(3 << 19, u'x'); // 1.5 Mi characters
    const struct {
        const char* what;
        const char* setting;
        long long value;
        int instances; // added empty
        const QString* typed;
    } cases[] = {
        {"instances past what the data hold", "Package/MaxDataMiB", 1, 5000, nullptr},
        {"a value past the bytes", "Package/MaxMemberMiB", 1, 0, &longValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto change = [&](COpenDocument& open) {
            CFormData* data = open->GetFormData();
            for (int i = 0; i < c.instances; ++i) {
                data->AddInstance(std::make_unique<CInstance>(open->GetForm()));
            }
            open.view->Type(QStringLiteral("substitute"), c.typed ? *c.typed : QStringLiteral("Bea"));
            open->SetPackageModified(true);
            open->Actions().Saver().OnSave();
        };
        host.settings[QString::fromLatin1(c.setting)] = c.value;
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            host.messages.clear();
            change(*open);
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].stringId, IDS_SAVE_NOT_READABLE);
            EXPECT_TRUE(host.messages[0].arguments.contains(QString::fromLatin1(c.setting)));
            EXPECT_TRUE(open->document->IsPackageModified());
        }
        EXPECT_EQ(ReadAll(package), original);
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), 1);
        }
        host.settings.remove(QString::fromLatin1(c.setting));
    }
    // Within the budgets the same changes are saved and read back.
    const QString copy = Pack(QStringLiteral("register2.pxtp"), LeaveMembers());
    {
        auto open = Open(copy);
        ASSERT_TRUE(open->opened);
        for (int i = 0; i < 2000; ++i) {
            open->document->GetFormData()->AddInstance(std::make_unique<CInstance>(open->document->GetForm()));
        }
        open->document->SetPackageModified(true);
        host.messages.clear();
        open->document->Actions().Saver().OnSave();
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    auto again = Open(copy);
    ASSERT_TRUE(again->opened);
    EXPECT_EQ(again->document->GetFormData()->GetInstanceCount(), 2001);
}

// A package whose records were not read when it opened (past the data's
// budget, or a data document that is not well-formed) opens without them,
// and the person is told that it cannot be saved. No road writes it: the
// save commands are off, a save asked for all the same (the package's own
// "save changes", a copy to mail) is refused and told, closing asks
// nothing, and the file keeps its records byte for byte. Opened within the
// budget, every record is there.
TEST_F(PXTDocument, APackageWhoseRecordsWereNotReadIsNeverSavedOverThem)
{
    QStringList substitutes;
    for (int i = 0; i < 600; ++i) {
        substitutes.append(QStringLiteral("S%1").arg(i));
    }
    QByteArray damaged = LeaveData(substitutes);
    damaged.replace("</xml-data>", "<instance>");
    const struct {
        const char* what;
        QByteArray data;
        long long dataMiB; // 0: the default budget
    } cases[] = {
        {"records past the data's budget", LeaveData(substitutes), 1},
        {"a data document that is not well-formed", damaged, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = Pack(QStringLiteral("unread-%1.pxtp").arg(c.dataMiB),
            LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), c.data));
        const QByteArray original = ReadAll(package);
        if (c.dataMiB > 0) {
            host.settings[QStringLiteral("Package/MaxDataMiB")] = c.dataMiB;
        }
        host.messages.clear();
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            EXPECT_TRUE(host.Saw(IDS_DATA_NOT_READ_READ_ONLY));
            EXPECT_LE(open->document->GetFormData()->GetInstanceCount(), 1);
            EXPECT_FALSE(open->document->IsActionPermitted(QStringLiteral("save")));
            EXPECT_FALSE(open->State(ID_FILE_SAVE).IsEnabled());
            EXPECT_FALSE(open->State(ID_FILE_SAVE_AS).IsEnabled());
            // Nor are its bytes held inflated: the member stays in the
            // package, where the form's other documents were inflated from.
            const std::shared_ptr<const CPackageSource> source = open->document->GetPackageSource();
            ASSERT_NE(source, nullptr);
            EXPECT_LT(source->InflatedBytes(), std::uint64_t(c.data.size()));

            open->view->Type(QStringLiteral("employeeId"), QStringLiteral("B20001"));
            open->view->Type(QStringLiteral("substitute"), QStringLiteral("Typed"));
            open->Run(ID_FILE_SAVE);
            open->Run(ID_RECORD_SAVE);
            CPackageSaver& saver = open->document->Actions().Saver();
            saver.SaveData();
            open->document->SetPackageModified(true);
            host.messages.clear();
            EXPECT_FALSE(saver.WritePackage());
            EXPECT_TRUE(host.Saw(IDS_DATA_NOT_READ_NOT_SAVED));
            host.messages.clear();
            EXPECT_FALSE(saver.WritePackageCopy(Path(QStringLiteral("copy.pxtp"))));
            EXPECT_TRUE(host.Saw(IDS_DATA_NOT_READ_NOT_SAVED));
            EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("copy.pxtp"))));
            host.messages.clear();
            EXPECT_TRUE(saver.SavePackageChanges());
            EXPECT_FALSE(host.Saw(IDS_SAVE_FORM_CHANGES));
        }
        EXPECT_EQ(ReadAll(package), original);
        host.settings.remove(QStringLiteral("Package/MaxDataMiB"));
        if (c.dataMiB > 0) {
            auto again = Open(package);
            ASSERT_TRUE(again->opened);
            EXPECT_FALSE(host.Saw(IDS_DATA_NOT_READ_READ_ONLY));
            EXPECT_EQ(again->document->GetFormData()->GetInstanceCount(), 600);
            EXPECT_TRUE(again->document->IsActionPermitted(QStringLiteral("save")));
        }
    }
}

// A register grows by use: a record in which a value is committed is saved
// with every value it holds (here 350 more). Under a data budget scaled down
// to a few MiB, a register of 600 records opens, takes commits on 60 of
// them, saves and reopens with every value, charged what the save's check
// measured; under a budget the grown register would pass it opens, the
// commit past the budget is refused with the typed value kept, and the
// package on disk stays as it was.
TEST_F(PXTDocument, RegisterGrowsByUseSavesAndReopens)
{
    QStringList substitutes;
    for (int i = 0; i < 600; ++i) {
        substitutes.append(QStringLiteral("S%1").arg(i));
    }
    const struct {
        long long mib;
        bool saves;
    } cases[] = {{8, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mib);
        const QString package = Pack(QStringLiteral("register-%1.pxtp").arg(c.mib),
            LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes)));
        const QByteArray original = ReadAll(package);
        host.settings[QStringLiteral("Package/MaxDataMiB")] = c.mib;
        std::uint64_t opened = 0;
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            ASSERT_EQ(open->document->GetFormData()->GetInstanceCount(), 600);
            opened = open->document->Layouts().Account().Held(CDocumentAccount::Line::Data);
            EXPECT_GT(opened, 600u * 1000u);
            // A commit the data could not be read back with is refused and
            // keeps the record's typed value.
            int refusedAt = -1;
            for (int record = 0; record < 60 && refusedAt < 0; ++record) {
                ASSERT_TRUE(open->document->SelectInstance(1 + record * 10, false));
                CInstance* edit = open->document->GetCurrentInstance();
                for (int value = 0; value < 350; ++value) {
                    edit->SetValue(QStringLiteral("calc%1").arg(value), QString::number(record * 1000 + value));
                }
                open->view->Type(QStringLiteral("substitute"), QStringLiteral("T%1").arg(record));
                host.messages.clear();
                open->document->Actions().Saver().OnSaveRecord();
                if (open->document->IsModified()) {
                    refusedAt = record;
                    EXPECT_TRUE(host.Saw(IDS_SAVE_NOT_READABLE));
                    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("T%1").arg(record));
                }
            }
            EXPECT_EQ(refusedAt < 0, c.saves) << refusedAt;
            if (c.saves) {
                host.messages.clear();
                open->document->Actions().Saver().OnSave();
                EXPECT_TRUE(host.messages.empty());
                EXPECT_FALSE(open->document->IsPackageModified());
            }
        }
        if (!c.saves) {
            EXPECT_EQ(ReadAll(package), original);
            continue;
        }
        auto again = Open(package);
        ASSERT_TRUE(again->opened);
        CFormData* data = again->document->GetFormData();
        ASSERT_EQ(data->GetInstanceCount(), 600);
        for (int record = 0; record < 60; ++record) {
            const CDataRow& row = data->GetInstanceAt(1 + record * 10)->GetDataRow();
            EXPECT_EQ(row.GetValue(QStringLiteral("substitute")), QStringLiteral("T%1").arg(record));
            EXPECT_EQ(row.GetValue(QStringLiteral("calc349")), QString::number(record * 1000 + 349));
        }
        const std::uint64_t held = again->document->Layouts().Account().Held(CDocumentAccount::Line::Data);
        EXPECT_GT(held, opened + 60u * 350u * 80u);
        EXPECT_LE(held, std::uint64_t(c.mib) << 20);
        host.settings.remove(QStringLiteral("Package/MaxDataMiB"));
    }
}

// A save of a register of large records (twelve values of 2,000,000
// letters) gives the window its turns from its steps (serialising the
// records, reading them back, deflating the member) and tells its end once;
// what is saved reads back whole. The window was held for the whole save.
TEST_F(PXTDocument, ASaveOfLargeRecordsGivesTheWindowItsTurns)
{
    // A turn at every step of the clock: the save meets its turns however
    // fast the machine.
    host.savingTurn = std::chrono::milliseconds::zero();
    // Enough that even a fast machine spends several turns' time on it.
    const int count = 36;
    const QStringList substitutes = LargeSubstitutes(count);
    const QString package = Pack(QStringLiteral("large-records.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes)));
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        // What a turn sees: the document as it was, whole.
        int seen = 0;
        host.onSavingTurn = [&] { seen = open->document->GetFormData()->GetInstanceCount(); };
        host.messages.clear();
        open->document->Actions().Saver().OnSave();
        host.onSavingTurn = nullptr;
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(open->document->IsPackageModified());
        EXPECT_GE(host.savingTurns, 2);
        EXPECT_EQ(seen, count);
        EXPECT_EQ(host.savingsEnded, 1);
    }
    auto again = Open(package);
    ASSERT_TRUE(again->opened);
    CFormData* data = again->document->GetFormData();
    ASSERT_EQ(data->GetInstanceCount(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(data->GetInstanceAt(1 + i)->GetDataRow().GetValue(QStringLiteral("substitute")), substitutes[i]);
    }
}

// A save puts an attachment's bytes into the package piece by piece, each
// piece a step of the save, whether they go across as they were stored (an
// attachment never read) or are deflated anew (one the record read): the
// window gets its turns all through them, one at least for each megabyte.
// The package reads back with the attachment whole.
TEST_F(PXTDocument, AnAttachmentsBytesGiveTheSaveItsTurns)
{
    // A turn at every step of the clock: the save meets its turns however
    // fast the machine.
    host.savingTurn = std::chrono::milliseconds::zero();
    constexpr int kMiB = 1 << 20;
    const QByteArray scan = RandomBytes(8 * kMiB, 11);
    const QString attachment = QStringLiteral("Attachments_001/scan.bin");
    // The turns of a save after a typed value; `read`: the record's
    // attachments are read before it.
    const auto turnsOfSave = [&](const QString& name, bool attached, bool read) {
        MemberList members = LeaveMembers(
            LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData({QStringLiteral("Ana")}));
        if (attached) {
            members.push_back({attachment, scan});
        }
        const QString package = Pack(name, members);
        auto open = Open(package);
        EXPECT_TRUE(open->opened);
        if (read) {
            EXPECT_EQ(open->document->ReadAttachments(*open->document->GetShownRecord()).size(), 1);
        }
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
        host.messages.clear();
        host.savingTurns = 0;
        open->document->Actions().Saver().OnSave();
        EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        EXPECT_FALSE(open->document->IsPackageModified());
        return std::pair {host.savingTurns, package};
    };
    const int without = turnsOfSave(QStringLiteral("plain.pxtp"), false, false).first;
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "as stored");
        const auto [turns, package] = turnsOfSave(QStringLiteral("attached-%1.pxtp").arg(int(read)), true, read);
        EXPECT_GE(turns - without, scan.size() / kMiB) << turns << " turns, " << without << " without it";
        auto again = Open(package);
        ASSERT_TRUE(again->opened);
        EXPECT_EQ(again->Value(QStringLiteral("substitute")), QStringLiteral("Bea"));
        EXPECT_EQ(again->document->GetAttachmentCount(), 1);
        const QMap<QString, QByteArray>& kept = again->document->ReadAttachments(*again->document->GetShownRecord());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(kept.first() == scan);
    }
    // Abandoned within the attachment's bytes (the program ends), the save
    // stops there: no turn follows, and the package keeps its bytes.
    MemberList members = LeaveMembers(
        LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData({QStringLiteral("Ana")}));
    members.push_back({attachment, scan});
    const QString package = Pack(QStringLiteral("abandoned-attached.pxtp"), members);
    const QByteArray original = ReadAll(package);
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
    host.savingTurns = 0;
    host.abandonSavingAt = without + 2;
    open->document->Actions().Saver().OnSave();
    host.abandonSavingAt = 0;
    EXPECT_EQ(host.savingTurns, without + 2);
    EXPECT_EQ(ReadAll(package), original);
}

// A record's value longer than the XML parser's own limit of a text (ten
// million characters) is read whole, with every record after it, and a
// save writes the register whole: the parser's early end was taken as the
// end of the data (the value cut, the records after it dropped), and the
// save wrote the register so.
TEST_F(PXTDocument, AValuePastTheParsersTextLimitIsReadAndSavedWhole)
{
    const QStringList substitutes {QString(10001000, QChar(u'a')), QStringLiteral("Bea"), QStringLiteral("Cem")};
    const QString package = Pack(QStringLiteral("long-value.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes)));
    // Each record's substitute, a long one as its length and its letters.
    const auto valuesOf = [](CFormData& data) {
        QStringList values;
        for (int i = 1; i <= data.GetInstanceCount(); ++i) {
            const QString value = data.GetInstanceAt(i)->GetDataRow().GetValue(QStringLiteral("substitute"));
            values.append(value.size() < 100
                    ? value
                    : QStringLiteral("%1 letters, %2 a").arg(value.size()).arg(value.count(u'a')));
        }
        return values;
    };
    const QStringList read {QStringLiteral("10001000 letters, 10001000 a"), substitutes[1], substitutes[2]};
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        EXPECT_EQ(valuesOf(*open->document->GetFormData()), read);
        ASSERT_TRUE(open->document->SelectInstance(3, false));
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cem Y"));
        host.messages.clear();
        open->document->Actions().Saver().OnSave();
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    auto again = Open(package);
    ASSERT_TRUE(again->opened);
    EXPECT_EQ(valuesOf(*again->document->GetFormData()), (QStringList {read[0], read[1], QStringLiteral("Cem Y")}));
}

// While a save runs no command reaches the document: the save's turns run
// the window's events, and a command taken there (a screen reader's action
// on a button, a timer) would change the register under the writing. In the
// first turn each command is refused and reported disabled; the save ends
// with the register whole, and the command is taken again after it.
TEST_F(PXTDocument, NoCommandRunsInASavesTurn)
{
    // A turn at every step of the clock: the save meets its turns however
    // fast the machine.
    host.savingTurn = std::chrono::milliseconds::zero();
    const QStringList substitutes = LargeSubstitutes();
    const QString package = Pack(QStringLiteral("turns.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes)));
    const int commands[] = {ID_RECORD_DELETE, ID_RECORD_COPY, ID_RECORD_NEW, ID_RECORD_NEXT, ID_FILE_SAVE};
    for (const int command : commands) {
        SCOPED_TRACE(command);
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            ASSERT_TRUE(open->State(command).IsEnabled());
            int turns = 0;
            bool taken = false;
            bool enabled = false;
            host.onSavingTurn = [&] {
                if (++turns == 1) {
                    enabled = open->State(command).IsEnabled();
                    taken = open->Run(command);
                }
            };
            host.messages.clear();
            open->document->Actions().Saver().OnSave();
            host.onSavingTurn = nullptr;
            ASSERT_GE(turns, 1);
            EXPECT_FALSE(taken);
            EXPECT_FALSE(enabled);
            EXPECT_TRUE(host.messages.empty());
            EXPECT_FALSE(open->document->IsPackageModified());
            EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), 12);
            EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 1);
            // After the save the command is taken again.
            EXPECT_TRUE(open->State(command).IsEnabled());
        }
        auto again = Open(package);
        ASSERT_TRUE(again->opened);
        const CFormData* data = again->document->GetFormData();
        ASSERT_EQ(data->GetInstanceCount(), 12);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(data->GetInstanceAt(1 + i)->GetDataRow().GetValue(QStringLiteral("substitute")), substitutes[i]);
        }
    }
}

// The search window stays open through a save and its button is no
// command: a search asked for in a save's turn is refused, so that no
// record is shown or committed under the writing; after the save the same
// search finds its record.
TEST_F(PXTDocument, NoSearchRunsInASavesTurn)
{
    // A turn at every step of the clock: the save meets its turns however
    // fast the machine.
    host.savingTurn = std::chrono::milliseconds::zero();
    // Records enough for a few turns on a fast machine too.
    const QString package = Pack(QStringLiteral("search-turns.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(LargeSubstitutes(36))));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    const QString text = QStringLiteral("ccc");
    int turns = 0;
    bool found = true;
    host.onSavingTurn = [&] {
        if (++turns == 1) {
            found = open->document->Actions().Search().SearchInstances(text);
        }
    };
    open->view->navigator.focusRequests.clear();
    open->document->Actions().Saver().OnSave();
    host.onSavingTurn = nullptr;
    ASSERT_GE(turns, 1);
    EXPECT_FALSE(found);
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 1);
    EXPECT_TRUE(open->view->navigator.focusRequests.isEmpty());
    EXPECT_FALSE(open->document->IsModified());
    EXPECT_FALSE(open->document->IsPackageModified());
    // After the save the search is taken again.
    EXPECT_TRUE(open->document->Actions().Search().SearchInstances(text));
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 3);
}

// A save abandoned at a turn (the program ends on a signal) stops there and
// writes nothing: the package keeps its bytes, no temporary file stays
// beside it, and the register in memory is as it was, so that a save after
// it writes every record whole.
TEST_F(PXTDocument, ASaveAbandonedAtATurnLeavesThePackageAsItWas)
{
    // A turn at every step of the clock: the save meets its turns however
    // fast the machine.
    host.savingTurn = std::chrono::milliseconds::zero();
    QStringList substitutes;
    for (int i = 0; i < 12; ++i) {
        substitutes.append(QString(2000000, QChar(u'a' + i)));
    }
    const QString package = Pack(QStringLiteral("abandoned.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes)));
    const QByteArray original = ReadAll(package);
    const QStringList filesBefore = QDir(Path({})).entryList(QDir::Files | QDir::Hidden);
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Typed"));
        const int turnsBefore = host.savingTurns;
        host.abandonSavingAt = turnsBefore + 1;
        open->document->Actions().Saver().OnSave();
        host.abandonSavingAt = 0;
        EXPECT_EQ(host.savingTurns, turnsBefore + 1); // no turn after it
        EXPECT_EQ(ReadAll(package), original);
        EXPECT_EQ(QDir(Path({})).entryList(QDir::Files | QDir::Hidden), filesBefore);
        EXPECT_TRUE(open->document->IsPackageModified() || open->document->IsModified());
        // Not abandoned, the next save writes the register whole.
        host.messages.clear();
        open->document->Actions().Saver().OnSave();
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    auto again = Open(package);
    ASSERT_TRUE(again->opened);
    const CFormData* data = again->document->GetFormData();
    ASSERT_EQ(data->GetInstanceCount(), 12);
    EXPECT_EQ(data->GetInstanceAt(1)->GetDataRow().GetValue(QStringLiteral("substitute")), QStringLiteral("Typed"));
    for (int i = 1; i < 12; ++i) {
        EXPECT_EQ(data->GetInstanceAt(1 + i)->GetDataRow().GetValue(QStringLiteral("substitute")), substitutes[i]);
    }
}

// Ending on a signal commits nothing: once the changes are discarded for
// the end, closing leaves the field being typed in alone (its commit would
// run the form's checks and lay its help texts out again) and asks nothing.
TEST_F(PXTDocument, ClosingAfterTheEndsDiscardLeavesTheFieldAlone)
{
    const QString package = Pack(QStringLiteral("ending.pxtp"), LeaveMembers());
    const QByteArray original = ReadAll(package);
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Typed"));
    open->document->DiscardChangesForEnd();
    open->view->calls.clear();
    host.messages.clear();
    EXPECT_TRUE(open->document->SaveModified());
    open->document->OnCloseDocument();
    EXPECT_FALSE(open->view->calls.contains(QStringLiteral("LeaveActiveControl")))
        << open->view->calls.join(u' ').toStdString();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ReadAll(package), original);
}

// Saving a record costs what that record costs, however many the register
// holds: a change saved on a move to another record writes and checks the
// record alone, and the package save (which may cost the whole register once)
// writes every record saved since. The thread's CPU time of the cheapest of
// a few saves is compared between a register of 20 records and one of 3,000
// (writing and reading back the whole register made the large one cost some
// fifty times as much).
TEST_F(PXTDocument, SavingARecordCostsWhatThatRecordCosts)
{
    std::chrono::nanoseconds cheapest[2] {};
    const int sizes[2] = {20, 3000};
    for (int which = 0; which < 2; ++which) {
        const int records = sizes[which];
        SCOPED_TRACE(records);
        QStringList substitutes;
        for (int i = 0; i < records; ++i) {
            substitutes.append(QStringLiteral("S%1").arg(i));
        }
        const QString package = Pack(QStringLiteral("costs-%1.pxtp").arg(records),
            LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes)));
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            cheapest[which] = std::chrono::hours(1);
            for (int save = 0; save < 5; ++save) {
                ASSERT_TRUE(open->document->SelectInstance(1 + save * (records / 5), false));
                open->view->Type(QStringLiteral("substitute"), QStringLiteral("T%1").arg(save));
                host.messages.clear();
                const auto start = pclock::ThreadCpuTime();
                open->document->Actions().Saver().OnSaveRecord();
                cheapest[which] = std::min(cheapest[which], pclock::ThreadCpuTime() - start);
                EXPECT_TRUE(host.messages.empty());
                EXPECT_FALSE(open->document->IsModified());
            }
            EXPECT_TRUE(open->document->IsPackageModified());
            open->document->Actions().Saver().OnSave();
            EXPECT_FALSE(open->document->IsPackageModified());
        }
        // Every record saved is in the package, and the others as they were.
        auto again = Open(package);
        ASSERT_TRUE(again->opened);
        CFormData* data = again->document->GetFormData();
        ASSERT_EQ(data->GetInstanceCount(), records);
        for (int save = 0; save < 5; ++save) {
            const int number = 1 + save * (records / 5);
            EXPECT_EQ(data->GetInstanceAt(number)->GetDataRow().GetValues().value(QStringLiteral("substitute")),
                QStringLiteral("T%1").arg(save));
            EXPECT_EQ(data->GetInstanceAt(number + 1)->GetDataRow().GetValues().value(QStringLiteral("substitute")),
                QStringLiteral("S%1").arg(number));
        }
    }
    EXPECT_LT(cheapest[1], 4 * cheapest[0] + std::chrono::milliseconds(5 * pclock::kBuildSlowdown))
        << "20 records: " << cheapest[0].count() / 1000 << " us, 3000: " << cheapest[1].count() / 1000 << " us";
}

// A save that is refused keeps the typed work: the document stays modified,
// so that closing it asks (or tries the save again) as it does before any
// save, and the window stays open with the value until the person decides.
TEST_F(PXTDocument, RefusedSaveKeepsTheDocumentModified)
{
    for (const bool multiInstance : {false, true}) {
        SCOPED_TRACE(multiInstance ? "multi-instance" : "single instance");
        const QString package
            = Pack(multiInstance ? QStringLiteral("refused-multi.pxtp") : QStringLiteral("refused.pxtp"),
                LeaveMembers(LeaveForm(false, multiInstance ? kMultiInstance : QByteArray())));
        const QByteArray original = ReadAll(package);
        host.settings[QStringLiteral("Package/MaxDataMiB")] = 1;
        auto opened = Open(package);
        ASSERT_TRUE(opened->opened);
        COpenDocument& open = *opened;
        CFormData* data = open->GetFormData();
        for (int i = 0; i < 5000; ++i) {
            data->AddInstance(std::make_unique<CInstance>(open->GetForm()));
        }
        open.view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
        ASSERT_TRUE(open->IsModified());
        host.messages.clear();
        open->Actions().Saver().OnSave();
        ASSERT_TRUE(host.Saw(IDS_SAVE_NOT_READABLE));
        EXPECT_TRUE(open->IsModified());
        EXPECT_EQ(open.Value(QStringLiteral("substitute")), QStringLiteral("Bea"));
        // Closing (the frame asks the document first) asks before anything
        // goes, or tries the save again; Cancel keeps the window.
        host.messages.clear();
        host.sink.m_answers = {MessageAnswer::Cancel};
        EXPECT_FALSE(open->SaveModified());
        EXPECT_FALSE(host.messages.empty());
        EXPECT_TRUE(open->IsModified());
        EXPECT_EQ(open.Value(QStringLiteral("substitute")), QStringLiteral("Bea"));
        host.settings.remove(QStringLiteral("Package/MaxDataMiB"));
        EXPECT_EQ(ReadAll(package), original);
    }
}

// Every record a record save keeps is one the package save can write: a
// copy and a new record count whole against what the records may hold
// (Package/MaxDataMiB), so that the record save past it is refused, and the
// package save then writes every record kept.
TEST_F(PXTDocument, RecordSavesCountEveryRecordTheyAdd)
{
    QByteArray form = LeaveForm(false, kMultiInstance);
    form.replace("<key>employeeId</key>", ""); // a copy is kept at once
    const QString big(40000, u'x');
    const struct {
        const char* what;
        std::function<void(COpenDocument&)> add;
    } roads[] = {
        {"copy", [](COpenDocument& open) { open.Run(ID_RECORD_COPY); }},
        {"new",
            [&big](COpenDocument& open) {
                open.Run(ID_RECORD_NEW);
                open.view->Type(QStringLiteral("substitute"), big);
                open.Run(ID_RECORD_SAVE);
            }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        const QString package = Pack(QStringLiteral("budget-%1.pxtp").arg(QString::fromUtf8(road.what)),
            LeaveMembers(form, Description(kAllPermissions), LeaveData({QStringLiteral("Ana")})));
        host.settings[QStringLiteral("Package/MaxDataMiB")] = 1;
        int kept = 1;
        {
            auto opened = Open(package);
            ASSERT_TRUE(opened->opened);
            COpenDocument& open = *opened;
            open.view->Type(QStringLiteral("substitute"), big);
            open.Run(ID_RECORD_SAVE);
            host.messages.clear();
            for (int i = 0; i < 60 && !host.Saw(IDS_SAVE_NOT_READABLE); ++i) {
                road.add(open);
                kept += host.Saw(IDS_SAVE_NOT_READABLE) ? 0 : 1;
            }
            ASSERT_TRUE(host.Saw(IDS_SAVE_NOT_READABLE)) << kept << " records kept";
            // The record refused is not kept; every record kept is written.
            host.sink.m_answers = {MessageAnswer::No};
            open.Run(ID_RECORD_FIRST);
            ASSERT_EQ(open->GetFormData()->GetInstanceCount(), kept);
            host.messages.clear();
            open->Actions().Saver().OnSave();
            EXPECT_FALSE(host.Saw(IDS_SAVE_NOT_READABLE));
            EXPECT_FALSE(open->IsPackageModified());
        }
        host.settings.remove(QStringLiteral("Package/MaxDataMiB"));
        auto again = Open(package);
        ASSERT_TRUE(again->opened);
        EXPECT_EQ(again->document->GetFormData()->GetInstanceCount(), kept);
    }
}

// A copy gets a key of its own: the key elements it took along are emptied
// and the person is asked for one, as for a new record (the key's field has
// the keyboard, and keeping the copy without it is refused where the field
// is mandatory). Whichever record is shown, the package save decides alike,
// and the file holds each key once.
TEST_F(PXTDocument, ACopyGetsAKeyOfItsOwn)
{
    const QString package = CopySamplePackage(QStringLiteral("vehicle-registration.pxtp"));
    auto opened = Open(package);
    ASSERT_TRUE(opened->opened);
    COpenDocument& open = *opened;
    const CFormData& data = *open->GetFormData();
    open.view->navigator.focusRequests.clear();
    ASSERT_TRUE(open.Run(ID_RECORD_COPY));
    ASSERT_EQ(data.GetInstanceCount(), 3);
    ASSERT_EQ(data.GetCurrentInstanceIndex(), 3);
    EXPECT_EQ(open.Value(QStringLiteral("vin")), QString());
    EXPECT_EQ(open.Value(QStringLiteral("make")), QStringLiteral("Orvane Motors Kestrel"));
    EXPECT_TRUE(open->IsNewInstance());
    EXPECT_TRUE(open->IsModified());
    EXPECT_EQ(open.view->navigator.focusRequests, QStringList {QStringLiteral("path //@vin")});

    // Kept without a key: refused, and the copy stays shown.
    host.messages.clear();
    host.sink.m_answers = {MessageAnswer::Yes, MessageAnswer::Ok};
    open.Run(ID_RECORD_FIRST);
    EXPECT_TRUE(host.Saw(IDS_SAVE_ERRORS));
    EXPECT_EQ(data.GetCurrentInstanceIndex(), 3);
    open.view->Type(QStringLiteral("vin"), QStringLiteral("WVWZZZ1JZXW000002"));
    ASSERT_TRUE(open.Run(ID_RECORD_SAVE));
    EXPECT_FALSE(open->IsModified());
    EXPECT_FALSE(open->IsNewInstance());

    // Record 2 came without its mandatory VIN: shown or not, the package
    // saves the same.
    for (const int shown : {2, 3}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(open->SelectInstance(shown, true));
        host.messages.clear();
        open->Actions().Saver().OnSave();
        EXPECT_TRUE(host.messages.empty());
        EXPECT_FALSE(open->IsPackageModified());
    }
    const OracleResult read = RunOracle(
        {QStringLiteral("member"), kOracleBuiltInKey, QStringLiteral("-"), QStringLiteral("defaultData.xml"), package});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QString written = QString::fromUtf8(QByteArray::fromHex(read.out.mid(3).toLatin1()));
    EXPECT_EQ(written.count(QStringLiteral("<key>WVWZZZ1JZXW000001</key>")), 1) << written.toStdString();
    EXPECT_EQ(written.count(QStringLiteral("<key>WVWZZZ1JZXW000002</key>")), 1) << written.toStdString();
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
        EXPECT_EQ(open->Layouts().Members().size(), 2u);
    };
    {
        auto open = Open(package);
        expectMembers(*open, QStringLiteral("Ana"));
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
        open->document->Actions().Saver().OnSave();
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
        open->document->Actions().Saver().OnSave();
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
        open->document->Actions().Saver().OnSave();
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
            open->document->Actions().Records().OnNewRecord();
            ASSERT_TRUE(open->document->IsNewInstance());
            ASSERT_EQ(open->document->GetFormData()->GetInstanceCount(), 3);
        }
        if (c.modified) {
            open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
            open->document->LeaveActiveControl();
        }
        host.messages.clear();
        host.sink.m_answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(open->document->Actions().Saver().SaveModifiedData(c.mode), c.result);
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
        open->document->Actions().Saver().OnSaveRecord();
        EXPECT_TRUE(open->document->IsPackageModified());
        EXPECT_FALSE(open->document->IsModified());
        host.fileAnswers = {{Path(QStringLiteral("export.xml")), false}};
        open->document->Actions().DataFile().ExportData();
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
        open->document->Actions().Saver().OnSaveRecord();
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
    open->document->Actions().Saver().OnSaveRecord();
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

// A form of a single record whose check refuses its values can be left:
// closing asks before anything is written (Yes, No, Cancel); Yes shows the
// refusal and the document stays, No closes and leaves the file as it was,
// Cancel stays. A valid form's Yes writes record and package at one
// question.
TEST_F(SaveQuestions, ClosingAFormThatFailsItsCheckAsksFirst)
{
    const QString package = Pack(QStringLiteral("refused.pxtp"),
        LeaveMembers(LeaveForm(true), Description(kAllPermissions), LeaveData({QStringLiteral("Ana")})));
    const QByteArray original = ReadAll(package);
    const struct {
        const char* what;
        const char* name; // typed into the mandatory employee name
        MessageAnswer answer;
        bool closes;
        std::vector<int> asked;
    } cases[] = {
        {"refused, No", "", MessageAnswer::No, true, {IDS_SAVE_FORM_CHANGES}},
        {"refused, Yes", "", MessageAnswer::Yes, false, {IDS_SAVE_FORM_CHANGES, IDS_SAVE_ERRORS}},
        {"refused, Cancel", "", MessageAnswer::Cancel, false, {IDS_SAVE_FORM_CHANGES}},
        {"valid, Yes", "Cleo Bauer", MessageAnswer::Yes, true, {IDS_SAVE_FORM_CHANGES}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(package, original);
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        open->view->Type(QStringLiteral("employeeName"), QString::fromUtf8(c.name));
        host.messages.clear();
        host.sink.m_answers = {c.answer};
        const bool closes = open->document->SaveModified();
        EXPECT_EQ(closes, c.closes);
        std::vector<int> asked;
        for (const UserMessage& message : host.messages) {
            asked.push_back(message.stringId);
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(host.messages.front().buttons, MessageButtons::YesNoCancel);
        if (closes) {
            host.messages.clear();
            open->document->OnCloseDocument();
            EXPECT_TRUE(open->document->IsClosing());
            EXPECT_TRUE(host.messages.empty()); // asked once
        } else {
            EXPECT_TRUE(open->document->IsModified()); // the changes stay to be mended
        }
        if (c.answer == MessageAnswer::Yes && c.closes) {
            EXPECT_EQ(OracleValue(package, QStringLiteral("employeeName")), QStringLiteral("Cleo Bauer"));
        } else {
            EXPECT_EQ(ReadAll(package), original);
        }
    }
}

// Every road that saves tells a refusal of the form's save rule once, after
// the save's work has ended: no save runs, no command is held back and no
// message is held when its box comes up (a box within the work ran the
// window's events, which painted the view and gave the save its turns in the
// middle of it). What was typed stays, and the package file is as it was.
TEST_F(SaveQuestions, ARefusalIsToldAfterTheSavesWork)
{
    using A = MessageAnswer;
    const struct {
        const char* what;
        bool multi;
        std::vector<A> answers;
        std::function<void(COpenDocument&)> act;
    } roads[] = {
        {"save", false, {}, [](COpenDocument& open) { open->Actions().Saver().OnSave(); }},
        {"record save", true, {}, [](COpenDocument& open) { open->Actions().Saver().OnSaveRecord(); }},
        {"record move, Yes", true, {A::Yes}, [](COpenDocument& open) { ASSERT_TRUE(open.Run(ID_RECORD_NEXT)); }},
        {"new record, Yes", true, {A::Yes}, [](COpenDocument& open) { ASSERT_TRUE(open.Run(ID_RECORD_NEW)); }},
        {"close, Yes", false, {A::Yes}, [](COpenDocument& open) { EXPECT_FALSE(open->SaveModified()); }},
        {"close of the register, Yes", true, {A::Yes}, [](COpenDocument& open) { EXPECT_FALSE(open->SaveModified()); }},
        {"save as", false, {},
            [this](COpenDocument& open) {
                host.fileAnswers = {{Path(QStringLiteral("refused-copy.pxtp")), false}};
                open->Actions().Saver().OnSaveAs();
            }},
        {"mail", false, {}, [](COpenDocument& open) { open->Actions().Mail().WritePackageAndMail(); }},
        {"upload", false, {}, [](COpenDocument& open) { open->Actions().Upload().OnSaveAndUpload(); }},
        {"export", false, {},
            [this](COpenDocument& open) {
                host.fileAnswers = {{Path(QStringLiteral("refused-export.xml")), false}};
                open->Actions().DataFile().ExportData();
            }},
    };
    host.uploadRoot = dir.filePath(QStringLiteral("uploads"));
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        const QString name = road.multi ? QStringLiteral("refused-multi.pxtp") : QStringLiteral("refused.pxtp");
        const QString package = QFileInfo::exists(Path(name))
            ? Path(name)
            : Pack(name,
                LeaveMembers(LeaveForm(true, road.multi ? kMultiInstance : QByteArray()), Description(kAllPermissions),
                    LeaveData({QStringLiteral("Ana"), QStringLiteral("Ben")})));
        const QByteArray original = ReadAll(package);
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        // The mandatory name emptied: the form's rule refuses the record.
        open->view->Type(QStringLiteral("employeeName"), QString());
        open->document->LeaveActiveControl();
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
        host.messages.clear();
        host.savingsEnded = 0;
        host.exportsEnded = 0;
        struct Told {
            bool saving;
            bool commandsHeld;
            bool messagesHeld;
        };
        std::vector<Told> told;
        host.sink.m_answerBy = [&](const UserMessage& message) -> std::optional<A> {
            if (message.stringId == IDS_SAVE_ERRORS) {
                told.push_back(
                    {host.savingsEnded == 0 && host.exportsEnded == 0, CCommandHold::Active(), CMessageHold::Active()});
            }
            return std::nullopt;
        };
        host.sink.m_answers.assign(road.answers.begin(), road.answers.end());
        road.act(*open);
        host.sink.m_answerBy = nullptr;
        ASSERT_EQ(told.size(), 1u);
        EXPECT_FALSE(told[0].saving);
        EXPECT_FALSE(told[0].commandsHeld);
        EXPECT_FALSE(told[0].messagesHeld);
        EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Cleo"));
        EXPECT_TRUE(open->document->IsModified());
        EXPECT_EQ(ReadAll(package), original);
        EXPECT_TRUE(host.uploadCopies.empty());
    }
}

// The question whether to save a read-only file under another name comes
// before the save begins, not from within its work.
TEST_F(SaveQuestions, TheReadOnlyQuestionComesBeforeTheSave)
{
    auto open = OpenLeave(false, true);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
    const QString package = open->document->GetPathName();
    ASSERT_TRUE(QFile::setPermissions(package, QFileDevice::ReadOwner));
    const QByteArray before = ReadAll(package);
    std::vector<bool> inSave;
    host.sink.m_answerBy = [&](const UserMessage& message) -> std::optional<MessageAnswer> {
        inSave.push_back(CCommandHold::Active() || CMessageHold::Active());
        return message.stringId == IDS_FILE_READ_ONLY_SAVE_AS ? std::optional(MessageAnswer::No) : std::nullopt;
    };
    open->document->Actions().Saver().OnSave();
    host.sink.m_answerBy = nullptr;
    EXPECT_EQ(inSave, std::vector<bool> {false});
    EXPECT_TRUE(host.Saw(IDS_FILE_READ_ONLY_SAVE_AS));
    EXPECT_EQ(ReadAll(package), before);
    QFile::setPermissions(package, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A new record that the register never kept leaves the package file
// lacking nothing when it goes, whichever way it goes (Delete, Discard
// Changes, No to the empty record's question): closing then asks nothing.
// A change kept before it is still asked for, and deleting a record the
// register kept asks too.
TEST_F(SaveQuestions, ANewRecordThatGoesLeavesNothingToAskAtClose)
{
    using A = MessageAnswer;
    const struct {
        const char* what;
        bool keepFirst; // record 1's change saved into the register first
        bool typeIntoNew;
        int command; // then ID_RECORD_NEW ... this
        std::vector<A> answers;
        bool deleteKept; // the record shown is a kept one, not new
        std::vector<int> askedAtClose;
    } cases[] = {
        {"new, delete", false, false, ID_RECORD_DELETE, {A::Yes}, false, {}},
        {"new, typed into, delete", false, true, ID_RECORD_DELETE, {A::Yes}, false, {}},
        {"new, discard", false, true, ID_RECORD_DISCARD_CHANGES, {A::Yes}, false, {}},
        {"new, No to the empty record", false, false, ID_RECORD_PREVIOUS, {A::No}, false, {}},
        {"a kept change, then new, delete", true, false, ID_RECORD_DELETE, {A::Yes}, false, {IDS_SAVE_FORM_CHANGES}},
        {"a kept record deleted", false, false, ID_RECORD_DELETE, {A::Yes}, true, {IDS_SAVE_FORM_CHANGES}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto open = OpenLeave(true, true);
        if (c.keepFirst) {
            open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
            open->document->Actions().Saver().OnSaveRecord();
            ASSERT_TRUE(open->document->IsPackageModified());
        }
        if (!c.deleteKept) {
            ASSERT_TRUE(open->Run(ID_RECORD_NEW));
            ASSERT_EQ(open->document->GetFormData()->GetInstanceCount(), 3);
            if (c.typeIntoNew) {
                open->view->Type(QStringLiteral("substitute"), QStringLiteral("Dora"));
            }
        }
        host.sink.m_answers.assign(c.answers.begin(), c.answers.end());
        ASSERT_TRUE(open->Run(c.command));
        EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), c.deleteKept ? 1 : 2);
        EXPECT_FALSE(open->document->IsNewInstance());
        host.messages.clear();
        host.sink.m_answers = {A::No};
        EXPECT_TRUE(open->document->SaveModified());
        std::vector<int> asked;
        for (const UserMessage& message : host.messages) {
            asked.push_back(message.stringId);
        }
        EXPECT_EQ(asked, c.askedAtClose);
    }
}

// A No to saving the package's changes covers those changes only: one made
// after it (new attachments mark the package so) is asked for again.
TEST_F(SaveQuestions, AChangeAfterANoIsAskedForAgain)
{
    auto open = OpenLeave(false, true);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
    open->document->Actions().Saver().OnSaveRecord();
    host.messages.clear();
    host.sink.m_answers = {MessageAnswer::No};
    EXPECT_TRUE(open->document->SaveModified());
    ASSERT_EQ(host.messages.size(), 1u);
    host.messages.clear();
    EXPECT_TRUE(open->document->SaveModified()); // the same changes: no question
    EXPECT_TRUE(host.messages.empty());
    open->document->SetPackageModified(true);
    host.sink.m_answers = {MessageAnswer::No};
    EXPECT_TRUE(open->document->SaveModified());
    EXPECT_TRUE(host.Saw(IDS_SAVE_FORM_CHANGES));
}

// A close asks about every change the file lacks, after a refused save as
// before one: on the vehicle register, record 1's change is kept in the
// register and record 2 (no VIN, which is mandatory) is changed. No to the
// record's question drops record 2's change, so that the form's save does
// not carry (and is not refused for) what the clerk chose not to keep.
TEST_F(SaveQuestions, ACloseAfterARefusedSaveStillAsks)
{
    using A = MessageAnswer;
    const struct {
        const char* what;
        bool refusedSave; // Ctrl+S first (refused for the VIN)
        std::vector<A> firstClose; // (-: no first close)
        std::vector<A> close;
        std::vector<int> asked; // at the last close
        bool keptMake; // the file holds record 1's change
    } cases[] = {
        {"No to the record, Yes to the form", false, {}, {A::No, A::Yes},
            {IDS_SAVE_CURRENT_INSTANCE, IDS_SAVE_FORM_CHANGES}, true},
        {"a refused Yes to the record, then No and Yes", false, {A::Yes, A::Ok}, {A::No, A::Yes},
            {IDS_SAVE_CURRENT_INSTANCE, IDS_SAVE_FORM_CHANGES}, true},
        {"a refused Yes to the record, then No and No", false, {A::Yes, A::Ok}, {A::No, A::No},
            {IDS_SAVE_CURRENT_INSTANCE, IDS_SAVE_FORM_CHANGES}, false},
        {"a refused package save, then No and Yes", true, {}, {A::No, A::Yes},
            {IDS_SAVE_CURRENT_INSTANCE, IDS_SAVE_FORM_CHANGES}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Path(QStringLiteral("vehicle-registration.pxtp")));
        const QString package = CopySamplePackage(QStringLiteral("vehicle-registration.pxtp"));
        const QByteArray original = ReadAll(package);
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        open->view->Type(QStringLiteral("make"), QStringLiteral("Kestrel II"));
        host.sink.m_answers = {A::Yes};
        ASSERT_TRUE(open->Run(ID_RECORD_NEXT));
        ASSERT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 2);
        open->view->Type(QStringLiteral("plate"), QStringLiteral("OC-ZZ 9"));
        if (c.refusedSave) {
            host.messages.clear();
            open->document->Actions().Saver().OnSave();
            ASSERT_TRUE(host.Saw(IDS_SAVE_ERRORS));
        }
        if (!c.firstClose.empty()) {
            host.messages.clear();
            host.sink.m_answers.assign(c.firstClose.begin(), c.firstClose.end());
            ASSERT_FALSE(open->document->SaveModified());
            ASSERT_TRUE(host.Saw(IDS_SAVE_ERRORS));
            EXPECT_EQ(ReadAll(package), original);
        }
        host.messages.clear();
        host.sink.m_answers.assign(c.close.begin(), c.close.end());
        ASSERT_TRUE(open->document->SaveModified());
        open->document->OnCloseDocument();
        EXPECT_TRUE(open->document->IsClosing());
        std::vector<int> asked;
        for (const UserMessage& message : host.messages) {
            asked.push_back(message.stringId);
        }
        EXPECT_EQ(asked, c.asked);
        if (!c.keptMake) {
            EXPECT_EQ(ReadAll(package), original);
            continue;
        }
        // Record 1 holds its change, record 2 what it held.
        const OracleResult read = RunOracle({QStringLiteral("member"), kOracleBuiltInKey, QStringLiteral("-"),
            QStringLiteral("defaultData.xml"), package});
        ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
        const QString data = QString::fromUtf8(QByteArray::fromHex(read.out.mid(3).toLatin1()));
        EXPECT_TRUE(data.contains(QStringLiteral(">Kestrel II<"))) << data.toStdString();
        EXPECT_TRUE(data.contains(QStringLiteral(">OC-XY 77<"))) << data.toStdString();
        EXPECT_FALSE(data.contains(QStringLiteral("OC-ZZ 9"))) << data.toStdString();
    }
}

// A record whose changes were dropped is shown again as the register holds
// it, calculated as every record shown is: after No to the record's
// question and Cancel at the form's, and after Discard Changes, the record's
// calculated field shows its value again (the register holds none). A new
// record dropped so leaves the record the register makes current shown,
// not its own values.
TEST_F(SaveQuestions, ARecordShownAgainAfterItsChangesWentIsCalculated)
{
    using A = MessageAnswer;
    const struct {
        const char* what;
        std::vector<A> answers;
        bool close; // else Discard Changes
        bool newRecord; // the changes are those of a new record
    } cases[] = {
        {"No to the record, Cancel at the form", {A::No, A::Cancel}, true, false},
        {"Discard Changes", {A::Yes}, false, false},
        {"a new record, No to it, Cancel at the form", {A::No, A::Cancel}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto open = OpenLeave(true, true);
        // A record kept: the package has a change to ask about.
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cem"));
        host.sink.m_answers = {A::Yes};
        ASSERT_TRUE(open->Run(ID_RECORD_NEXT));
        const QString calculated = open->Value(QStringLiteral("remaining"));
        ASSERT_FALSE(calculated.isEmpty());
        if (c.newRecord) {
            ASSERT_TRUE(open->Run(ID_RECORD_NEW));
        }
        open->view->Type(QStringLiteral("days"), QStringLiteral("4"));
        open->document->LeaveActiveControl();
        open->document->OnDataChanged();
        ASSERT_NE(open->Value(QStringLiteral("remaining")), calculated);
        host.sink.m_answers.assign(c.answers.begin(), c.answers.end());
        if (c.close) {
            EXPECT_FALSE(open->document->SaveModified());
        } else {
            ASSERT_TRUE(open->Run(ID_RECORD_DISCARD_CHANGES));
        }
        // The new record went: the register makes the first record current.
        const int shown = c.newRecord ? 1 : 2;
        EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), shown);
        EXPECT_EQ(open->bars.Last().index, shown);
        if (c.newRecord) {
            ASSERT_FALSE(host.recordReports.empty());
            EXPECT_EQ(host.recordReports.back(), std::make_pair(1, 2));
        }
        EXPECT_EQ(
            open->Value(QStringLiteral("substitute")), c.newRecord ? QStringLiteral("Cem") : QStringLiteral("Ben"));
        EXPECT_EQ(open->Value(QStringLiteral("days")), QStringLiteral("10"));
        EXPECT_EQ(open->Value(QStringLiteral("remaining")), calculated);
        EXPECT_FALSE(open->document->IsModified());
    }
}

// Imported data replace the data document, not the package: closing asks
// for them as for any other change not yet in the package; No leaves the
// package as it was and Yes writes the imported values.
TEST_F(SaveQuestions, ImportedDataAreAskedForAtClose)
{
    const QString exported = Path(QStringLiteral("import.xml"));
    {
        auto source = OpenLeave(false, true);
        source->view->Type(QStringLiteral("substitute"), QStringLiteral("Importiert"));
        host.fileAnswers = {{exported, false}};
        source->document->Actions().DataFile().ExportData();
        host.sink.m_answers = {MessageAnswer::No};
        source->document->OnCloseDocument();
        ASSERT_TRUE(source->document->IsClosing());
    }
    const QString package = Path(QStringLiteral("leave-0-1.pxtp"));
    const QByteArray original = ReadAll(package);
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        SCOPED_TRACE(answer == MessageAnswer::No ? "No" : "Yes");
        auto open = OpenLeave(false, true);
        host.fileAnswers = {{exported, false}};
        open->document->Actions().DataFile().ImportData();
        EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Importiert"));
        host.messages.clear();
        host.sink.m_answers = {answer};
        open->document->OnCloseDocument();
        EXPECT_TRUE(open->document->IsClosing());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_SAVE_FORM_CHANGES);
        if (answer == MessageAnswer::No) {
            EXPECT_EQ(ReadAll(package), original);
        } else {
            EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Importiert"));
        }
    }
}

// Save As and an import that the person cancels, or that reads nothing,
// leave what was typed a change of the record shown, as it was: the
// register holds what it held, Discard Changes still takes the change back,
// and the package file and its name stay as they were. (A register's own
// question about the record shown, asked first by an import, is answered
// elsewhere.)
TEST_F(SaveQuestions, SaveAsAndImportThatWriteOrReadNothingKeepNoRecord)
{
    const QString copy = Path(QStringLiteral("copy.pxtp"));
    const QString imported = Path(QStringLiteral("import.xml"));
    const QString broken = Path(QStringLiteral("broken.xml"));
    WriteAll(imported, LeaveData({QStringLiteral("Importiert")}));
    WriteAll(broken, "<instances><instance>");
    const struct {
        const char* what;
        bool multi;
        int command;
        std::deque<FileDialogAnswer> files;
        std::deque<MessageAnswer> answers;
    } cases[] = {
        {"save as, the file dialog cancelled", false, ID_FILE_SAVE_AS, {}, {}},
        {"save as of a register, the file dialog cancelled", true, ID_FILE_SAVE_AS, {}, {}},
        {"save as, the new password cancelled", false, ID_FILE_SAVE_AS, {{copy, true}}, {}},
        {"import, the file dialog cancelled", false, ID_IMPORT_DATA, {}, {}},
        {"import, the replacing refused", false, ID_IMPORT_DATA, {{imported, false}}, {MessageAnswer::No}},
        {"import of a broken file", false, ID_IMPORT_DATA, {{broken, false}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto open = OpenLeave(c.multi, true);
        const QString package = open->document->GetPackagePath();
        const QByteArray original = ReadAll(package);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
        host.fileAnswers = c.files;
        host.sink.m_answers = c.answers;
        host.passwords.clear();
        ASSERT_TRUE(open->Run(c.command));
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(open->document->GetPackagePath(), package);
        EXPECT_EQ(open->document->GetFormData()->GetInstanceAt(1)->GetDataRow().GetValue(QStringLiteral("substitute")),
            QStringLiteral("Ana"));
        EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Cleo"));
        EXPECT_TRUE(open->document->IsModified());
        EXPECT_FALSE(open->document->IsPackageModified());
        EXPECT_TRUE(open->State(ID_RECORD_DISCARD_CHANGES).IsEnabled());
        EXPECT_EQ(ReadAll(package), original);
    }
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
    open->document->Actions().Saver().SaveAs();
    EXPECT_TRUE(host.Saw(IDS_PASSWORDS_NOT_IDENTICAL));
    EXPECT_FALSE(QFileInfo::exists(mismatch));
    EXPECT_EQ(open->document->GetPackagePath(), package);
    EXPECT_FALSE(open->document->Actions().Saver().HasUserKey());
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
    open->document->Actions().Saver().SaveAs();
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
    open->Run(ID_REMOVE_PASSWORD);
    EXPECT_FALSE(open->State(ID_REMOVE_PASSWORD).IsEnabled());
    open->document->Actions().Saver().OnSave();
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(protectedCopy)), 1);
    EXPECT_EQ(OracleValue(protectedCopy, QStringLiteral("substitute")), QStringLiteral("Cleo"));

    // A password outside code page 1252 would protect nothing.
    host.messages.clear();
    host.passwords = {QStringLiteral("пароль"), QStringLiteral("пароль")};
    open->Run(ID_ENCODE_PACKAGE);
    EXPECT_TRUE(host.Saw(IDS_PASSWORD_OUTSIDE_CODE_PAGE));
    EXPECT_FALSE(open->document->Actions().Saver().HasUserKey());
    host.passwords = {QStringLiteral("Neu-42"), QStringLiteral("Neu-42")};
    open->Run(ID_ENCODE_PACKAGE);
    EXPECT_TRUE(open->document->Actions().Saver().HasUserKey());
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
    open->document->Actions().Saver().SaveAs();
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
    open->document->Actions().Saver().OnSave();
    ASSERT_TRUE(host.Saw(IDS_FILE_READ_ONLY_SAVE_AS));
    EXPECT_EQ(host.messages.back().arguments, QStringList {QDir::toNativeSeparators(copy)});
    EXPECT_EQ(ReadAll(copy), before);
    EXPECT_TRUE(open->document->IsModified() || open->document->IsPackageModified());

    // Yes: Save As, where unticking the option writes without the password.
    const QString other = Path(QStringLiteral("other.pxtp"));
    host.sink.m_answers = {MessageAnswer::Yes};
    host.fileAnswers = {{other, false}};
    open->document->Actions().Saver().OnSave();
    EXPECT_EQ(ReadAll(copy), before);
    EXPECT_EQ(open->document->GetPathName(), other);
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(other)), 1);
    EXPECT_EQ(OracleValue(other, QStringLiteral("substitute")), QStringLiteral("Dora"));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Save and Save As tell the frame how they ended, so that the person hears
// it: the file written, or not written (refused); a Save As the person
// cancels tells nothing.
TEST_F(PXTDocument, SaveCommandsTellTheFrameHowTheyEnded)
{
    const QString package = Pack(QStringLiteral("plain.pxtp"), LeaveMembers());
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    const QString copy = Path(QStringLiteral("copy.pxtp"));
    using Report = std::pair<QString, bool>;
    const struct {
        const char* what;
        int command;
        std::deque<FileDialogAnswer> files;
        std::deque<MessageAnswer> answers;
        bool readOnly;
        std::vector<Report> reports;
    } steps[] = {
        {"save", ID_FILE_SAVE, {}, {}, false, {{package, true}}},
        {"save as, cancelled", ID_FILE_SAVE_AS, {}, {}, false, {}},
        {"save as", ID_FILE_SAVE_AS, {{copy, false}}, {}, false, {{copy, true}}},
        {"save of a read-only file, declined", ID_FILE_SAVE, {}, {MessageAnswer::No}, true, {{copy, false}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        open->view->Type(QStringLiteral("substitute"), QString::fromLatin1(step.what));
        if (step.readOnly) {
            ASSERT_TRUE(QFile::setPermissions(open->document->GetPathName(), QFileDevice::ReadOwner));
        }
        host.fileAnswers = step.files;
        host.sink.m_answers = step.answers;
        host.saveReports.clear();
        ASSERT_TRUE(open->Run(step.command));
        EXPECT_EQ(host.saveReports, step.reports);
    }
    EXPECT_EQ(OracleValue(copy, QStringLiteral("substitute")), QStringLiteral("save as"));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A Save As whose file cannot be written (a folder in the way) tells the
// name it tried, and leaves the package's file, name and encryption as
// they were: Save then writes the file the window names, with the key it
// had, not the name nor the password that failed.
TEST_F(PXTDocument, AFailedSaveAsLeavesTheFileTheWindowNames)
{
    const QString package = Pack(QStringLiteral("plain.pxtp"), LeaveMembers());
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
    const QString taken = Path(QStringLiteral("taken.pxtp"));
    ASSERT_TRUE(QDir().mkpath(taken));
    host.fileAnswers = {{taken, true}};
    host.passwords = {QStringLiteral("Geheim1"), QStringLiteral("Geheim1")};
    host.saveReports.clear();
    ASSERT_TRUE(open->Run(ID_FILE_SAVE_AS));
    EXPECT_TRUE(host.Saw(IDS_FILE_COULD_NOT_BE_SAVED));
    EXPECT_EQ(host.saveReports, (std::vector<std::pair<QString, bool>> {{taken, false}}));
    EXPECT_EQ(open->document->GetPackagePath(), package);
    EXPECT_EQ(open->document->GetPathName(), package);
    EXPECT_FALSE(open->document->Actions().Saver().HasUserKey());

    host.saveReports.clear();
    ASSERT_TRUE(open->Run(ID_FILE_SAVE));
    EXPECT_EQ(host.saveReports, (std::vector<std::pair<QString, bool>> {{package, true}}));
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(package)), 1);
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Cleo"));
    EXPECT_TRUE(QFileInfo(taken).isDir());
}

// Encode Form Package asks for the new password twice and refuses a
// mismatch.
TEST_F(PXTDocument, EncodePackageAsksForThePasswordTwice)
{
    auto open = Open(Pack(QStringLiteral("plain.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    host.passwordRequests.clear();
    host.passwords = {QStringLiteral("Neu-42"), QStringLiteral("Neu-43")};
    open->Run(ID_ENCODE_PACKAGE);
    EXPECT_EQ(host.passwordRequests.size(), 2u);
    EXPECT_TRUE(host.Saw(IDS_PASSWORDS_NOT_IDENTICAL));
    EXPECT_FALSE(open->document->Actions().Saver().HasUserKey());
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
    open->document->Actions().DataFile().ExportData();
    EXPECT_EQ(host.fileRequests.back().defaultExtension, QStringLiteral("xml"));
    open->document->Actions().DataFile().ExportData();
    EXPECT_EQ(pxtcrypt::ReadHeaderState(ReadAll(encrypted)), 2);
    EXPECT_EQ(ElementValue(ReadAll(plain), QStringLiteral("substitute")), QStringLiteral("Exportiert"));
    EXPECT_TRUE(ReadAll(plain).startsWith("\xEF\xBB\xBF<?xml"));
    EXPECT_EQ(open->document->Actions().DataFile().GetDataFilePath(), plain);
    // The export does not write the package: closing would ask.
    EXPECT_TRUE(open->document->IsPackageModified());

    auto other = Open(Pack(QStringLiteral("other.pxtp"), LeaveMembers()));
    ASSERT_TRUE(other->opened);
    host.messages.clear();
    host.passwordRequests.clear();
    host.fileAnswers = {{encrypted, false}};
    host.passwords = {QStringLiteral("falsch")};
    other->document->Actions().DataFile().ImportData();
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
    other->document->Actions().DataFile().ImportData();
    ASSERT_EQ(host.passwordRequests.size(), 2u);
    EXPECT_TRUE(host.passwordRequests[1].minimumLength);
    EXPECT_FALSE(host.fileRequests.back().save);
    EXPECT_EQ(host.fileRequests.back().title, QStringLiteral("Select data XML file"));
    EXPECT_EQ(other->Value(QStringLiteral("substitute")), QStringLiteral("Exportiert"));
    EXPECT_EQ(other->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("Exportiert"));
    EXPECT_EQ(other->document->Actions().DataFile().GetDataFileEncryption(), 2);
    // The imported instance reached the view as a whole.
    EXPECT_GT(other->view->valueLoads, 0);

    host.messages.clear();
    host.fileAnswers = {{Path(QStringLiteral("nowhere.xml")), false}};
    other->document->Actions().DataFile().ImportData();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_FILE_NOT_FOUND_ON_DISK);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
}

// The records of a data file are read as the parse goes: one broken far
// into the file (past what is read at once) leaves the data as they were.
TEST_F(PXTDocument, ImportBrokenFarIntoTheFileKeepsTheData)
{
    auto open = Open(Pack(QStringLiteral("leave.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Exportiert"));
    const QString plain = Path(QStringLiteral("plain.xml"));
    host.fileAnswers = {{plain, false}};
    open->document->Actions().DataFile().ExportData();
    const QByteArray exported = ReadAll(plain);
    const qsizetype from = exported.indexOf("<instance");
    const qsizetype to = exported.lastIndexOf("</instance>") + qsizetype(std::strlen("</instance>"));
    ASSERT_TRUE(from > 0 && to > from);
    QByteArray broken = exported.left(to);
    while (broken.size() < (qsizetype(2) << 20))
        broken += exported.mid(from, to - from);
    const QString path = Path(QStringLiteral("broken.xml"));
    WriteAll(path, broken); // the root is never closed

    auto other = Open(Pack(QStringLiteral("other.pxtp"), LeaveMembers()));
    ASSERT_TRUE(other->opened);
    const int before = other->document->GetFormData()->GetInstanceCount();
    host.messages.clear();
    host.fileAnswers = {{path, false}};
    other->document->Actions().DataFile().ImportData();
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().stringId, IDS_DATA_FILE_INVALID);
    EXPECT_EQ(other->document->GetFormData()->GetInstanceCount(), before);
    EXPECT_EQ(other->Value(QStringLiteral("substitute")), QStringLiteral("Ana"));
}

// An import's reading gives the window its turns as a package's reading
// does (it held the window for the whole reading), and a Cancel in a turn,
// or one that came after the last turn, stops it with the records as they
// were; the person is told that it was cancelled, as an export tells it.
TEST_F(PXTDocument, AnImportsReadingGivesTheWindowItsTurnsAndCanBeCancelled)
{
    auto open = Open(Pack(QStringLiteral("leave.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    const QString plain = Path(QStringLiteral("plain.xml"));
    host.fileAnswers = {{plain, false}};
    open->document->Actions().DataFile().ExportData();
    const QByteArray exported = ReadAll(plain);
    const qsizetype from = exported.indexOf("<instance");
    const qsizetype to = exported.lastIndexOf("</instance>") + qsizetype(std::strlen("</instance>"));
    ASSERT_TRUE(from > 0 && to > from);
    // A register of 30,000 records, as an export of one writes it.
    constexpr int kRecords = 30000;
    QByteArray large = exported.left(from);
    for (int i = 0; i < kRecords; ++i) {
        large += exported.mid(from, to - from);
    }
    large += exported.mid(to);
    const QString path = Path(QStringLiteral("large.xml"));
    WriteAll(path, large);

    auto other = Open(Pack(QStringLiteral("other.pxtp"), LeaveMembers()));
    ASSERT_TRUE(other->opened);
    const int before = other->document->GetFormData()->GetInstanceCount();
    const int ended = host.readingsEnded;
    host.readingTurns = 0;
    host.cancelReadingAt = 1;
    host.messages.clear();
    host.dataReports.clear();
    host.fileAnswers = {{path, false}};
    other->document->Actions().DataFile().ImportData();
    EXPECT_EQ(host.readingTurns, 1);
    EXPECT_EQ(host.readingsEnded, ended + 1);
    for (const auto& message : host.messages) {
        EXPECT_EQ(message.stringId, IDS_IMPORT_REPLACES_RECORDS);
    }
    EXPECT_EQ(other->document->GetFormData()->GetInstanceCount(), before);
    EXPECT_EQ(other->Value(QStringLiteral("substitute")), QStringLiteral("Ana"));
    EXPECT_EQ(host.dataReports, QStringList {QStringLiteral("import cancelled large.xml")});

    // A Cancel after the last turn: the file was read whole, and the
    // records still do not take its place.
    host.cancelReadingAt = 0;
    host.cancelReadingAtEnd = true;
    host.dataReports.clear();
    host.fileAnswers = {{path, false}};
    other->document->Actions().DataFile().ImportData();
    host.cancelReadingAtEnd = false;
    EXPECT_EQ(host.readingsEnded, ended + 2);
    EXPECT_EQ(other->document->GetFormData()->GetInstanceCount(), before);
    EXPECT_EQ(other->Value(QStringLiteral("substitute")), QStringLiteral("Ana"));
    EXPECT_EQ(host.dataReports, QStringList {QStringLiteral("import cancelled large.xml")});

    host.readingTurns = 0;
    host.messages.clear();
    host.dataReports.clear();
    host.fileAnswers = {{path, false}};
    other->document->Actions().DataFile().ImportData();
    EXPECT_GE(host.readingTurns, 2);
    EXPECT_EQ(host.readingsEnded, ended + 3);
    EXPECT_EQ(host.dataReports, QStringList {QStringLiteral("imported %1 1").arg(kRecords)});
    EXPECT_EQ(other->document->GetFormData()->GetInstanceCount(), kRecords);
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
    open->document->Actions().DataFile().ExportData();
    EXPECT_EQ(ElementValue(ReadAll(exported), QStringLiteral("substitute")), QStringLiteral("nur Export"));
    EXPECT_TRUE(open->State(ID_SAVE_DATA_FILE).IsEnabled());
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
        const QString path = CopySamplePackage(QString::fromLatin1(sample.package));
        ASSERT_FALSE(path.isEmpty());
        host.passwords = {QString::fromLatin1(sample.password)};
        auto open = Open(path);
        ASSERT_TRUE(open->opened);
        const QString element = QString::fromLatin1(sample.element);
        open->view->Type(element, QStringLiteral("hochgeladen"));
        const qsizetype before = host.uploadCopies.size();
        open->document->Actions().Upload().OnSaveAndUpload();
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
