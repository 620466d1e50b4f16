#include "filler/document/pxt_document_test_fixture.h"

#include "filler/document/package_crypt.h"
#include "filler/docview/docview_host.h"
#include "filler/script/document_scripts.h"

#include <QDir>

namespace {

using namespace tesstest;

// The leave request's records, one per substitute, with days off given in
// turn (the data of LeaveData give each 10).
QByteArray LeaveDataWithDays(const QStringList& substitutes, const QList<int>& days)
{
    QByteArray data = LeaveData(substitutes);
    const QByteArray given = "<element id=\"days\">10</element>";
    qsizetype at = 0;
    for (const int day : days) {
        at = data.indexOf(given, at);
        const QByteArray replaced = "<element id=\"days\">" + QByteArray::number(day) + "</element>";
        data.replace(at, given.size(), replaced);
        at += replaced.size();
    }
    return data;
}

// A register's substitutes: many records, or a few of long values (each
// `length` letters, a letter of its own).
QStringList Substitutes(int count)
{
    QStringList substitutes;
    for (int i = 0; i < count; ++i) {
        substitutes.append(QStringLiteral("Vertretung %1").arg(i));
    }
    return substitutes;
}
QStringList LongValues(int count, int length)
{
    QStringList values;
    for (int i = 0; i < count; ++i) {
        values.append(QString(length, QChar(u'a' + i)));
    }
    return values;
}

// The person cancels the export at its first turn as the records are
// calculated (the view kept from painting meanwhile), or as they are
// written; `cancelled` tells that the turn came.
void CancelAtFirstTurnOf(CTestHost& host, bool calculating, COpenDocument& open, bool& cancelled)
{
    host.onExportTurn = [&host, calculating, &open, &cancelled] {
        const QStringList& calls = open.view->calls;
        const bool locked = calls.lastIndexOf(QStringLiteral("Lock")) > calls.lastIndexOf(QStringLiteral("Unlock"));
        if (!cancelled && locked == calculating) {
            cancelled = true;
            host.cancelExportAt = host.exportTurns;
        }
    };
}

// The values of an element in the instances of a data document, in order
// ("" where an instance holds none).
QStringList InstanceValues(const QByteArray& data, const QString& element)
{
    QStringList values;
    const QString text = QString::fromUtf8(data);
    const QString tag = QStringLiteral("<element id=\"%1\">").arg(element);
    qsizetype at = text.indexOf(QStringLiteral("<instance>"));
    while (at >= 0) {
        const qsizetype end = text.indexOf(QStringLiteral("</instance>"), at);
        const QString instance = text.mid(at, end - at);
        const qsizetype value = instance.indexOf(tag);
        values.append(value < 0 ? QString() : instance.mid(value + tag.size()).section(u'<', 0, 0));
        at = text.indexOf(QStringLiteral("<instance>"), end);
    }
    return values;
}

// An export writes every record as Print All prints it: the records never
// shown hold their calculated values too (remaining = 30 - days), each its
// own, and the record shown is shown again as it was, unchanged.
TEST_F(PXTDocument, AnExportCalculatesEveryRecordAsPrintAllDoes)
{
    const QString package = Pack(QStringLiteral("calculated.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions),
            LeaveDataWithDays({QStringLiteral("Ana"), QStringLiteral("Ben"), QStringLiteral("Cleo")}, {10, 4, 7})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, false}};
    open->document->Actions().DataFile().ExportData();
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    const QByteArray written = ReadAll(exported);
    EXPECT_EQ(InstanceValues(written, QStringLiteral("days")), QStringList({"10", "4", "7"}));
    EXPECT_EQ(InstanceValues(written, QStringLiteral("remaining")), QStringList({"-10", "-4", "-7"}));
    EXPECT_EQ(InstanceValues(written, QStringLiteral("substitute")), QStringList({"Ana", "Ben", "Cleo"}));
    // The first record is shown again, as it was.
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Ana"));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-10"));
    EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("Ana"));
    EXPECT_FALSE(open->document->IsModified());
}

// An export calculates each record once: the records not shown as it
// asks them, the record shown as it shows it again at the end, which the
// writing of the file does not calculate once more (the window would wait
// for both in one turn). The form's calculation counts its runs by the
// record's substitute; the file and the record shown are as before.
TEST_F(PXTDocument, AnExportCalculatesTheRecordShownOnceAtItsEnd)
{
    const QByteArray counting = "<script id=\"init:count\"><body>var runs = {};</body></script>\n";
    QByteArray form = LeaveForm(false, kMultiInstance, counting);
    const QByteArray calculation = "<expression>=$entitlement - $days</expression>";
    ASSERT_TRUE(form.contains(calculation));
    form.replace(calculation,
        "<expression>runs[$substitute] = (runs[$substitute] || 0) + 1; return $entitlement - $days;</expression>");
    const QString package = Pack(QStringLiteral("counted.pxtp"),
        LeaveMembers(form, Description(kAllPermissions),
            LeaveDataWithDays({QStringLiteral("Ana"), QStringLiteral("Ben"), QStringLiteral("Cleo")}, {10, 4, 7})));
    const struct {
        int shown;
        QString typed; // the substitute typed into the record shown and not left ("": none)
        QStringList substitutes; // written, in order
        QString shownSubstitute;
        QString shownRemaining;
    } cases[] = {
        {1, QString(), {"Ana", "Ben", "Cleo"}, QStringLiteral("Ana"), QStringLiteral("-10")},
        {2, QStringLiteral("Ada"), {"Ana", "Ada", "Cleo"}, QStringLiteral("Ada"), QStringLiteral("-4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        ASSERT_TRUE(open->document->SelectInstance(c.shown, false));
        if (!c.typed.isEmpty()) {
            open->view->Type(QStringLiteral("substitute"), c.typed);
        }
        const auto runs = [&open](const QString& substitute) {
            return open->document->GetScriptProcessor()
                .RunScriptText(QString(), QStringLiteral("String(runs['%1'] || 0)").arg(substitute), 1)
                .toInt();
        };
        QHash<QString, int> before;
        for (const QString& substitute : c.substitutes) {
            before.insert(substitute, runs(substitute));
        }
        const QString exported = Path(QStringLiteral("export.xml"));
        host.fileAnswers = {{exported, false}};
        open->document->Actions().DataFile().ExportData();
        EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        for (const QString& substitute : c.substitutes) {
            EXPECT_EQ(runs(substitute) - before.value(substitute), 1) << substitute.toStdString();
        }
        const QByteArray written = ReadAll(exported);
        EXPECT_EQ(InstanceValues(written, QStringLiteral("substitute")), c.substitutes);
        EXPECT_EQ(InstanceValues(written, QStringLiteral("remaining")), QStringList({"-10", "-4", "-7"}));
        EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), c.shown);
        EXPECT_EQ(open->Value(QStringLiteral("substitute")), c.shownSubstitute);
        EXPECT_EQ(open->Value(QStringLiteral("remaining")), c.shownRemaining);
        EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), c.shownSubstitute);
        EXPECT_EQ(open->view->shownValues.value(QStringLiteral("remaining")), c.shownRemaining);
        EXPECT_FALSE(open->document->IsModified());
    }
}

// The records calculated for an export set the modified flag and put it
// back: the window's caption is told nothing of it, however many records.
TEST_F(PXTDocument, AnExportTellsTheCaptionNothingOfTheRecordsCalculated)
{
    QStringList substitutes;
    for (int i = 0; i < 50; ++i) {
        substitutes.append(QStringLiteral("Vertretung %1").arg(i));
    }
    const QString package = Pack(QStringLiteral("quiet.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes)));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    struct CCaption final : IDocViewHost {
        void AddToRecentFileList(const QString&) override { }
        void DocumentChanged(CDocument&) override { ++changes; }
        void CloseDocument(CDocument&) override { }
        int changes = 0;
    } caption;
    open->document->SetHost(&caption);
    const int loads = open->view->valueLoads;
    host.fileAnswers = {{Path(QStringLiteral("export.xml")), false}};
    open->document->Actions().DataFile().ExportData();
    open->document->SetHost(nullptr);
    EXPECT_GE(open->view->valueLoads - loads, 50); // every record was shown to its calculations
    EXPECT_EQ(caption.changes, 0);
    EXPECT_EQ(InstanceValues(ReadAll(Path(QStringLiteral("export.xml"))), QStringLiteral("substitute")), substitutes);
}

// A refused export (a mandatory field emptied, the form's save rule)
// writes no file and changes nothing: answering No to keeping the record's
// changes leaves the register as the file holds it, and closing asks
// nothing.
TEST_F(PXTDocument, ARefusedExportChangesNothing)
{
    const QString package = Pack(QStringLiteral("refused.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("Ana"), QStringLiteral("Ben")})));
    const QByteArray original = ReadAll(package);
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    ASSERT_FALSE(open->document->IsPackageModified());
    open->view->Type(QStringLiteral("employeeName"), QString());
    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, false}};
    open->document->Actions().DataFile().ExportData();
    EXPECT_TRUE(host.Saw(IDS_SAVE_ERRORS));
    EXPECT_FALSE(QFileInfo::exists(exported));
    EXPECT_FALSE(open->document->IsPackageModified());
    EXPECT_TRUE(host.dataReports.isEmpty()) << host.dataReports.join(u'|').toStdString();
    // The next record, the changes not kept.
    host.messages.clear();
    host.sink.m_answers = {MessageAnswer::No};
    ASSERT_TRUE(open->Run(ID_RECORD_NEXT));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_SAVE_CURRENT_INSTANCE);
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 2);
    host.messages.clear();
    open->document->OnCloseDocument();
    EXPECT_TRUE(open->document->IsClosing());
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    EXPECT_EQ(ReadAll(package), original);
}

// An export abandoned at a turn (the person's Cancel, a close, the program
// ending on a signal) writes nothing, whether the turn came as the records
// were calculated (a register of many records) or as they were written (a
// register of long values): the file that was there keeps its bytes and no
// temporary file stays beside it, plain or encrypted. Not abandoned, the
// export writes every record. The turns come at every reading of the clock,
// however fast the machine.
TEST_F(PXTDocument, AnExportAbandonedAtATurnLeavesTheFileThatWasThere)
{
    host.dataFileTurn = std::chrono::milliseconds::zero();
    const QStringList many = Substitutes(6000);
    const QStringList longValues = LongValues(12, 4000000);
    const QString exported = Path(QStringLiteral("export.xml"));
    const QByteArray before = "<the export of yesterday/>";
    const struct {
        const char* what;
        const QStringList& substitutes;
        bool calculating; // the phase whose first turn abandons the export
    } cases[] = {{"calculating", many, true}, {"writing", longValues, false}};
    for (const auto& c : cases) {
        const QString package = Pack(QStringLiteral("abandoned.pxtp"),
            LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(c.substitutes)));
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        for (const bool encrypted : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (encrypted ? ", encrypted" : ", plain"));
            WriteAll(exported, before);
            const QStringList filesBefore = QDir(Path({})).entryList(QDir::Files | QDir::Hidden);
            host.messages.clear();
            host.dataReports.clear();
            host.fileAnswers = {{exported, encrypted}};
            host.passwords = {QStringLiteral("Daten1"), QStringLiteral("Daten1")};
            // The records are calculated while the view is kept from
            // painting, and written after.
            open->view->calls.clear();
            host.exportTurns = 0;
            const int ended = host.exportsEnded;
            bool abandoned = false;
            CancelAtFirstTurnOf(host, c.calculating, *open, abandoned);
            open->document->Actions().DataFile().ExportData();
            host.onExportTurn = nullptr;
            EXPECT_TRUE(abandoned);
            EXPECT_EQ(host.exportTurns, host.cancelExportAt); // no turn after it
            EXPECT_EQ(host.exportsEnded, ended + 1);
            host.cancelExportAt = 0;
            EXPECT_EQ(ReadAll(exported), before);
            EXPECT_EQ(QDir(Path({})).entryList(QDir::Files | QDir::Hidden), filesBefore);
            EXPECT_EQ(host.dataReports, QStringList({"export cancelled export.xml"}));
            EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        }
        host.fileAnswers = {{exported, false}};
        open->document->Actions().DataFile().ExportData();
        EXPECT_EQ(InstanceValues(ReadAll(exported), QStringLiteral("substitute")), c.substitutes);
    }
}

// The values of every record of the register, in order.
QList<QHash<QString, QString>> RegisterValues(const CPXTDocument& document)
{
    QList<QHash<QString, QString>> values;
    const CFormData* data = document.GetFormData();
    for (int number = 1; data && number <= data->GetInstanceCount(); ++number) {
        values.append(data->GetInstanceAt(number)->GetDataRow().GetValues());
    }
    return values;
}

// An export cancelled at a turn, as the records were calculated or as they
// were written, leaves everything as it was before it: the records (none
// kept with the change typed, none made, none holding values their
// calculations gave on the way), the record shown with the change the
// person typed and did not keep, the record and package flags; the person
// is told that it was cancelled. So No to keeping the record's change at
// the close drops it, and no question about the form's changes follows
// (nothing was kept): the package file stays as it was. A new record typed
// into stays new and is not kept.
TEST_F(PXTDocument, ACancelledExportLeavesTheRecordsAndTheChangeTypedAsTheyWere)
{
    host.dataFileTurn = std::chrono::milliseconds::zero();
    const QStringList many = Substitutes(300);
    const QStringList longValues = LongValues(3, 3000000);
    const struct {
        const char* what;
        const QStringList& substitutes;
        bool newRecord; // typed into a new record, else into the first
        bool calculating; // the phase whose first turn cancels the export
    } cases[] = {
        {"a record's change, cancelled as the records are calculated", many, false, true},
        {"a record's change, cancelled as they are written", longValues, false, false},
        {"a new record, cancelled as the records are calculated", many, true, true},
    };
    const QString exported = Path(QStringLiteral("export.xml"));
    const QByteArray before = "<the export of yesterday/>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = Pack(QStringLiteral("cancelled.pxtp"),
            LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions),
                LeaveDataWithDays(c.substitutes, {4, 7})));
        const QByteArray original = ReadAll(package);
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        const QList<QHash<QString, QString>> opened = RegisterValues(*open->document);
        if (c.newRecord) {
            ASSERT_TRUE(open->Run(ID_RECORD_NEW));
        }
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Abgelehnt"));
        // Left, as the export leaves it: the record shown holds it now.
        open->document->LeaveActiveControl();
        const QHash<QString, QString> typed = open->document->GetCurrentInstance()->GetDataRow().GetValues();
        const QList<QHash<QString, QString>> records = RegisterValues(*open->document);
        ASSERT_TRUE(open->document->IsModified());
        ASSERT_FALSE(open->document->IsPackageModified());
        const bool isNew = open->document->IsNewInstance();
        ASSERT_EQ(isNew, c.newRecord);
        WriteAll(exported, before);
        host.messages.clear();
        host.dataReports.clear();
        host.fileAnswers = {{exported, false}};
        bool cancelled = false;
        CancelAtFirstTurnOf(host, c.calculating, *open, cancelled);
        open->view->calls.clear();
        host.exportTurns = 0;
        open->document->Actions().DataFile().ExportData();
        host.onExportTurn = nullptr;
        host.cancelExportAt = 0;
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(ReadAll(exported), before);
        EXPECT_EQ(host.dataReports, QStringList({"export cancelled export.xml"}));
        EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        // Everything as it was before the export.
        EXPECT_TRUE(RegisterValues(*open->document) == records);
        EXPECT_TRUE(open->document->GetCurrentInstance()->GetDataRow().GetValues() == typed);
        EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("Abgelehnt"));
        EXPECT_TRUE(open->document->IsModified());
        EXPECT_FALSE(open->document->IsPackageModified());
        EXPECT_EQ(open->document->IsNewInstance(), isNew);
        // No to keeping the record's change on the way to another record:
        // the change goes, and the register is as the file holds it.
        host.messages.clear();
        host.sink.m_answers = {MessageAnswer::No};
        ASSERT_TRUE(open->document->SelectInstance(2, true));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_SAVE_CURRENT_INSTANCE);
        const QList<QHash<QString, QString>> now = RegisterValues(*open->document);
        ASSERT_EQ(now.size(), opened.size());
        EXPECT_TRUE(now[0] == opened[0]);
        // Closing asks nothing more (no change of the form was kept), and
        // the package stays as it was.
        host.messages.clear();
        open->document->OnCloseDocument();
        EXPECT_TRUE(open->document->IsClosing());
        EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
        EXPECT_EQ(ReadAll(package), original);
    }
}

// Commands done where no window shows it say what they did: a record
// saved, the register exported (the file's name and how many records), a
// data file imported (how many records, and the record shown).
TEST_F(PXTDocument, TheRecordsCommandsSayWhatTheyDid)
{
    const QString package = Pack(QStringLiteral("told.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("Ana"), QStringLiteral("Ben")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Ada"));
    open->document->Actions().Saver().OnSaveRecord();
    EXPECT_EQ(host.dataReports, QStringList({"record saved"}));
    host.dataReports.clear();
    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, false}};
    open->document->Actions().DataFile().ExportData();
    EXPECT_EQ(host.dataReports, QStringList({"exported export.xml 2"}));
    host.dataReports.clear();
    host.fileAnswers = {{exported, false}};
    open->document->Actions().DataFile().ImportData();
    EXPECT_TRUE(host.Saw(IDS_IMPORT_REPLACES_RECORDS));
    EXPECT_EQ(host.dataReports, QStringList({"imported 2 1"}));
    host.messages.clear();
    // Cancelled, nothing is said.
    host.dataReports.clear();
    open->document->Actions().DataFile().ImportData();
    open->document->Actions().DataFile().ExportData();
    EXPECT_TRUE(host.dataReports.isEmpty()) << host.dataReports.join(u'|').toStdString();
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
}

// A question whose Yes replaces or deletes the person's records opens with
// the keyboard on No; the others on their first button.
TEST_F(PXTDocument, QuestionsThatLoseRecordsOpenOnNo)
{
    const QString package = Pack(QStringLiteral("asked.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("Ana"), QStringLiteral("Ben")})));
    const QString exported = Path(QStringLiteral("export.xml"));
    const struct {
        const char* what;
        std::function<void(COpenDocument&)> run;
        int stringId;
        std::optional<MessageAnswer> opensOn;
    } cases[] = {
        {"import",
            [&](COpenDocument& open) {
                host.fileAnswers = {{exported, false}};
                open.document->Actions().DataFile().ImportData();
            },
            IDS_IMPORT_REPLACES_RECORDS, MessageAnswer::No},
        {"delete", [](COpenDocument& open) { open.Run(ID_RECORD_DELETE); }, IDS_DELETE_INSTANCE, MessageAnswer::No},
        {"clear", [](COpenDocument& open) { open.Run(ID_RECORD_CLEAR); }, IDS_CLEAR_INSTANCE, MessageAnswer::No},
        {"discard",
            [](COpenDocument& open) {
                open.view->Type(QStringLiteral("substitute"), QStringLiteral("Ada"));
                open.Run(ID_RECORD_DISCARD_CHANGES);
            },
            IDS_DISCARD_CHANGES, MessageAnswer::No},
        {"keep the record's changes",
            [](COpenDocument& open) {
                open.view->Type(QStringLiteral("substitute"), QStringLiteral("Ada"));
                open.Run(ID_RECORD_NEXT);
            },
            IDS_SAVE_CURRENT_INSTANCE, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        host.fileAnswers = {{exported, false}};
        open->document->Actions().DataFile().ExportData();
        host.messages.clear();
        host.sink.m_answers = {MessageAnswer::No};
        c.run(*open);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages[0].stringId, c.stringId);
        EXPECT_EQ(host.messages[0].defaultAnswer, c.opensOn);
        // No kept every record.
        EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), 2);
    }
}

} // namespace
