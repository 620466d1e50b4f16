// Each record of the vehicle register keeps its identity through the record
// commands: a record the clerk drops or discards never lands on another, a
// refused keep leaves the clerk on the record, attachments, keys and the
// marks of invalid fields follow their record, and an import says what it
// replaces. The saved files are read by the independent reader.
#include "filler/document/actions/attachments_action.h"
#include "filler/document/pxt_document_register_test_support.h"
#include "filler/document/pxt_document_test_fixture.h"

#include <functional>
#include <map>

namespace {

using namespace tesstest;

class Register : public PXTDocument {
protected:
    // Answers each question by its text's id; others with their first
    // button.
    void Answer(std::map<int, MessageAnswer> answers)
    {
        host.sink.m_answerBy = [answers](const UserMessage& message) -> std::optional<MessageAnswer> {
            const auto it = answers.find(message.stringId);
            if (it != answers.end()) {
                return it->second;
            }
            return std::nullopt;
        };
    }

    // The register a package file holds, as the independent reader unpacks
    // it.
    SavedRegister Unpacked(const QString& package)
    {
        const QString out = dir.filePath(QStringLiteral("unpacked-%1").arg(++m_unpacks));
        const OracleResult unpacked
            = RunOracle({QStringLiteral("unpack"), package, kOracleBuiltInKey, QStringLiteral("-"), out});
        if (unpacked.exitCode != 0) {
            return {{}, unpacked.err};
        }
        std::map<QString, QByteArray> files = FilesBelow(out);
        return ParseRegister(files[QStringLiteral("defaultData.xml")], files);
    }

    // Whether the last save the frame was told of wrote the package.
    bool LastSaveWritten() const { return !host.saveReports.empty() && host.saveReports.back().second; }

    static std::string Shown(COpenDocument& open, const char* element)
    {
        return open.Value(QString::fromLatin1(element)).toStdString();
    }

    // Types into the field of the element and leaves it.
    static void Type(COpenDocument& open, const char* element, const QString& value)
    {
        open.view->Type(QString::fromLatin1(element), value);
        open->LeaveActiveControl();
    }

    static std::vector<Vehicle> Declarations(int count)
    {
        std::vector<Vehicle> vehicles;
        for (int i = 1; i <= count; ++i) {
            const QString number = QStringLiteral("26NL00001000%1").arg(i, 2, 10, QLatin1Char('0'));
            vehicles.push_back(
                {number, QStringLiteral("Declaration %1").arg(i), QStringLiteral("Agent %1").arg(i), {}, {}});
        }
        return vehicles;
    }

private:
    int m_unpacks = 0;
};

const QString kDroppedVin = QStringLiteral("WVWZZZ1JZXW000099");

// A record the clerk drops never lands on another: whichever road drops it,
// the package saved afterwards holds the three vehicles, record 1 with the
// change kept before, each under its own key.
TEST_F(Register, ADroppedRecordIsNeverSavedOverAnother)
{
    const auto typeDropped = [](COpenDocument& open) {
        Type(open, "vin", kDroppedVin);
        Type(open, "make", QStringLiteral("Dropped"));
        Type(open, "ownerName", QStringLiteral("Nobody Keeps"));
    };
    const struct {
        const char* road;
        std::function<void(COpenDocument&)> run;
        QString typedAfter; // the owner typed into the record shown afterwards and saved
    } roads[] = {
        {"a new record typed, Nein, Ja at the close",
            [&](COpenDocument& open) {
                open.Run(ID_RECORD_NEW);
                typeDropped(open);
                Answer({{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::No}, {IDS_SAVE_FORM_CHANGES, MessageAnswer::Yes}});
                EXPECT_TRUE(open->SaveModified());
            },
            {}},
        {"a copy with its key typed, Nein, Ja at the close",
            [&](COpenDocument& open) {
                open.Run(ID_RECORD_COPY);
                Type(open, "vin", kDroppedVin);
                Answer({{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::No}, {IDS_SAVE_FORM_CHANGES, MessageAnswer::Yes}});
                EXPECT_TRUE(open->SaveModified());
            },
            {}},
        {"a new record left empty, Nein to keeping it, Ja at the close",
            [&](COpenDocument& open) {
                open.Run(ID_RECORD_NEW);
                Answer({{IDS_SAVE_EMPTY_INSTANCE, MessageAnswer::No}, {IDS_SAVE_FORM_CHANGES, MessageAnswer::Yes}});
                EXPECT_TRUE(open->SaveModified());
            },
            {}},
        {"a new record left empty, Nein, Abbrechen at the close, then typed and saved",
            [&](COpenDocument& open) {
                open.Run(ID_RECORD_NEW);
                Answer({{IDS_SAVE_EMPTY_INSTANCE, MessageAnswer::No}, {IDS_SAVE_FORM_CHANGES, MessageAnswer::Cancel}});
                EXPECT_FALSE(open->SaveModified());
            },
            QStringLiteral("Typed After")},
        {"a new record typed, Nein, Abbrechen at the close, Ctrl+S",
            [&](COpenDocument& open) {
                open.Run(ID_RECORD_NEW);
                typeDropped(open);
                Answer(
                    {{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::No}, {IDS_SAVE_FORM_CHANGES, MessageAnswer::Cancel}});
                EXPECT_FALSE(open->SaveModified());
                open->Actions().Saver().OnSave();
            },
            {}},
        {"a new record typed, Nein to an import whose file dialog is cancelled, Ctrl+S",
            [&](COpenDocument& open) {
                open.Run(ID_RECORD_NEW);
                typeDropped(open);
                Answer({{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::No}});
                open->Actions().DataFile().ImportData();
                open->Actions().Saver().OnSave();
            },
            {}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        host.sink.m_answerBy = nullptr;
        const QString package = Pack(QStringLiteral("three.pxtp"), VehicleMembers(ThreeVehicles()));
        std::vector<Vehicle> expected = ThreeVehicles();
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            // Record 1's make changed and kept.
            Type(*open, "make", QStringLiteral("Kept Change"));
            Answer({{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::Yes}});
            open->Run(ID_RECORD_NEXT);
            expected[0].make = QStringLiteral("Kept Change");
            road.run(*open);
            // The record shown is one the register holds, and the bar says so.
            const CFormData& data = *open->document->GetFormData();
            EXPECT_EQ(data.GetInstanceCount(), 3);
            EXPECT_EQ(open->bars.Last().count, 3);
            EXPECT_EQ(open->bars.Last().index, data.GetCurrentInstanceIndex());
            const int shown = data.GetCurrentInstanceIndex();
            ASSERT_GE(shown, 1);
            EXPECT_EQ(Shown(*open, "vin"), expected[size_t(shown - 1)].vin.toStdString());
            EXPECT_EQ(Shown(*open, "make"), expected[size_t(shown - 1)].make.toStdString());
            if (!road.typedAfter.isEmpty()) {
                Type(*open, "ownerName", road.typedAfter);
                open->document->Actions().Saver().OnSave();
                expected[size_t(shown - 1)].owner = road.typedAfter;
            }
        }
        const SavedRegister saved = Unpacked(package);
        ASSERT_EQ(saved.error, QString());
        ASSERT_EQ(saved.vehicles.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(saved.vehicles[i], expected[i]) << i;
            EXPECT_EQ(saved.vehicles[i].key.toStdString(), expected[i].vin.toStdString()) << i;
        }
    }
}

// Discarding a new record drops it: the register holds what it held, the
// record shown is one of them, and nothing blocks the saves that follow.
TEST_F(Register, DiscardingANewRecordDropsIt)
{
    for (const int command : {ID_RECORD_NEW, ID_RECORD_COPY}) {
        SCOPED_TRACE(command);
        host.sink.m_answerBy = nullptr;
        const QString package = Pack(QStringLiteral("three.pxtp"), VehicleMembers(ThreeVehicles()));
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            open->Run(ID_RECORD_LAST);
            open->Run(command);
            Type(*open, "ownerName", QStringLiteral("Discarded"));
            ASSERT_EQ(open->document->GetFormData()->GetInstanceCount(), 4);
            Answer({{IDS_DISCARD_CHANGES, MessageAnswer::Yes}});
            ASSERT_TRUE(open->Run(ID_RECORD_DISCARD_CHANGES));
            const CFormData& data = *open->document->GetFormData();
            EXPECT_EQ(data.GetInstanceCount(), 3);
            EXPECT_FALSE(open->document->IsNewInstance());
            EXPECT_FALSE(open->document->IsModified());
            EXPECT_EQ(open->bars.Last().count, 3);
            EXPECT_EQ(
                Shown(*open, "vin"), ThreeVehicles()[size_t(data.GetCurrentInstanceIndex() - 1)].vin.toStdString());

            host.messages.clear();
            open->document->Actions().Saver().OnSave();
            EXPECT_TRUE(LastSaveWritten());
            EXPECT_FALSE(host.Saw(IDS_SAVE_ERRORS));
            EXPECT_TRUE(open->document->SaveModified());
            EXPECT_FALSE(host.Saw(IDS_SAVE_EMPTY_INSTANCE));
        }
        const SavedRegister saved = Unpacked(package);
        ASSERT_EQ(saved.error, QString());
        EXPECT_EQ(saved.vehicles, ThreeVehicles());
    }
}

// Ja to keeping an empty record that the form's rules refuse leaves the
// clerk on the record, as a refused record save does: neither a move nor a
// close goes on, and no save writes the record without its mandatory
// fields.
TEST_F(Register, ARefusedKeepStaysOnTheRecord)
{
    const QString package = Pack(QStringLiteral("three.pxtp"), VehicleMembers(ThreeVehicles()));
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        open->Run(ID_RECORD_NEW);
        Answer({{IDS_SAVE_EMPTY_INSTANCE, MessageAnswer::Yes}, {IDS_SAVE_FORM_CHANGES, MessageAnswer::Yes}});
        const CFormData& data = *open->document->GetFormData();
        const struct {
            const char* what;
            std::function<bool()> run; // whether it went on
        } tries[] = {
            {"previous record", [&] { return open->Run(ID_RECORD_PREVIOUS) && data.GetCurrentInstanceIndex() != 4; }},
            {"close", [&] { return open->document->SaveModified(); }},
            {"Ctrl+S",
                [&] {
                    open->document->Actions().Saver().OnSave();
                    return LastSaveWritten();
                }},
        };
        for (const auto& attempt : tries) {
            SCOPED_TRACE(attempt.what);
            host.messages.clear();
            EXPECT_FALSE(attempt.run());
            EXPECT_TRUE(host.Saw(IDS_SAVE_ERRORS));
            EXPECT_EQ(data.GetInstanceCount(), 4);
            EXPECT_EQ(data.GetCurrentInstanceIndex(), 4);
            EXPECT_EQ(open->bars.Last().index, 4);
            EXPECT_TRUE(open->document->IsNewInstance());
        }
        // Nein drops it, and the register is saved as it was.
        Answer({{IDS_SAVE_EMPTY_INSTANCE, MessageAnswer::No}, {IDS_SAVE_FORM_CHANGES, MessageAnswer::Yes}});
        EXPECT_TRUE(open->document->SaveModified());
    }
    const SavedRegister saved = Unpacked(package);
    ASSERT_EQ(saved.error, QString());
    EXPECT_EQ(saved.vehicles, ThreeVehicles());
}

// An attachment added by the dialog is one of the record's changes: No to
// keeping the record, Discard Changes and a dropped copy drop it with the
// others, the package's flag goes back to what it was (a close asks nothing
// about the form), and the package saved afterwards lacks it; Yes keeps it.
TEST_F(Register, AnAttachmentGoesWithTheRecordsDroppedChanges)
{
    const QByteArray receipt = "receipt of the first declaration";
    const struct {
        const char* road;
        bool copy; // added to a copy of record 1 whose key is typed
        std::function<void(COpenDocument&)> drop;
        bool kept; // the attachment is kept with the record
    } roads[] = {
        {"Ctrl+Right, Nein", false,
            [&](COpenDocument& open) {
                Answer({{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::No}});
                open.Run(ID_RECORD_NEXT);
            },
            false},
        {"Discard Changes, Ja", false,
            [&](COpenDocument& open) {
                Answer({{IDS_DISCARD_CHANGES, MessageAnswer::Yes}});
                open.Run(ID_RECORD_DISCARD_CHANGES);
            },
            false},
        {"a copy, Ctrl+Up, Nein", true,
            [&](COpenDocument& open) {
                Answer({{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::No}});
                open.Run(ID_RECORD_FIRST);
            },
            false},
        {"Ctrl+Right, Ja", false,
            [&](COpenDocument& open) {
                Answer({{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::Yes}});
                open.Run(ID_RECORD_NEXT);
            },
            true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        host.sink.m_answerBy = nullptr;
        const QString package = Pack(QStringLiteral("three.pxtp"), VehicleMembers(ThreeVehicles()));
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            if (road.copy) {
                open->Run(ID_RECORD_COPY);
                Type(*open, "vin", kDroppedVin);
            }
            host.attachmentsAnswer.reset();
            open->document->Actions().Attachments().OnAttachments();
            QMap<QString, QByteArray> answer = host.attachmentsShown;
            answer.insert(host.attachmentFolder + QStringLiteral("/beleg1.txt"), receipt);
            host.attachmentsAnswer = answer;
            open->document->Actions().Attachments().OnAttachments();
            host.attachmentsAnswer.reset();
            ASSERT_TRUE(open->document->IsModified());
            road.drop(*open);
            EXPECT_FALSE(open->document->IsModified());
            EXPECT_EQ(open->document->IsPackageModified(), road.kept);
            const CFormData& data = *open->document->GetFormData();
            ASSERT_EQ(data.GetInstanceCount(), 3);
            for (int i = 1; i <= data.GetInstanceCount(); ++i) {
                EXPECT_EQ(data.GetInstanceAt(i)->HasAttachments(), road.kept && i == 1) << i;
            }
            open->document->Actions().Saver().OnSave();
            ASSERT_TRUE(LastSaveWritten());
        }
        std::vector<Vehicle> expected = ThreeVehicles();
        if (road.kept) {
            expected[0].files = {{QStringLiteral("beleg1.txt"), receipt}};
        }
        const SavedRegister saved = Unpacked(package);
        ASSERT_EQ(saved.error, QString());
        EXPECT_EQ(saved.vehicles, expected);
    }
}

// An attachment stays with its record when records before it are deleted:
// the saved package names it by the record's position at the save, and the
// package read again pairs it with its own record. Whether it was stored in
// the package or added by the dialog, before or after the deletions.
TEST_F(Register, AnAttachmentFollowsItsRecord)
{
    const QByteArray packingList = "packing list of the third declaration";
    const struct {
        const char* what;
        bool stored; // in the package as it opens, else added by the dialog
        bool addFirst; // added before the deletions
        std::vector<int> deletes; // positions deleted, one after the other
    } cases[] = {
        {"stored, record 1 deleted", true, true, {1}},
        {"added, then records 1 and 1 again deleted", false, true, {1, 1}},
        {"added after record 1 was deleted", false, false, {1}},
        {"stored, a record after it deleted", true, true, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vehicle> vehicles = Declarations(30);
        if (c.stored) {
            vehicles[2].files.insert(QStringLiteral("packinglist.txt"), packingList);
        }
        const QString package = Pack(QStringLiteral("thirty.pxtp"), VehicleMembers(vehicles));
        const QString third = vehicles[2].vin;
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            const auto attach = [&] {
                const CFormData& data = *open->document->GetFormData();
                int position = 1;
                while (position < data.GetInstanceCount()
                    && data.GetInstanceAt(position)->GetDataRow().GetValue(QStringLiteral("vin")) != third) {
                    ++position;
                }
                ASSERT_TRUE(open->document->SelectInstance(position, true));
                ASSERT_EQ(Shown(*open, "vin"), third.toStdString());
                host.attachmentsAnswer.reset();
                open->document->Actions().Attachments().OnAttachments();
                QMap<QString, QByteArray> answer = host.attachmentsShown;
                answer.insert(host.attachmentFolder + QStringLiteral("/packinglist.txt"), packingList);
                host.attachmentsAnswer = answer;
                open->document->Actions().Attachments().OnAttachments();
                host.attachmentsAnswer.reset();
            };
            if (!c.stored && c.addFirst) {
                attach();
            }
            for (const int position : c.deletes) {
                ASSERT_TRUE(open->document->SelectInstance(position, true));
                Answer({{IDS_DELETE_INSTANCE, MessageAnswer::Yes}});
                open->Run(ID_RECORD_DELETE);
            }
            if (!c.stored && !c.addFirst) {
                attach();
            }
            open->document->Actions().Saver().OnSave();
            ASSERT_TRUE(LastSaveWritten());
        }
        std::vector<Vehicle> expected = vehicles;
        expected[2].files = {{QStringLiteral("packinglist.txt"), packingList}};
        for (const int position : c.deletes) {
            expected.erase(expected.begin() + (position - 1));
        }
        const SavedRegister saved = Unpacked(package);
        ASSERT_EQ(saved.error, QString());
        EXPECT_EQ(saved.vehicles, expected);
        // Read again by the program, the declaration has its document.
        auto again = Open(package);
        ASSERT_TRUE(again->opened);
        for (int i = 1; i <= again->document->GetFormData()->GetInstanceCount(); ++i) {
            const CInstance& record = *again->document->GetFormData()->GetInstanceAt(i);
            EXPECT_EQ(record.GetAttachmentPaths().size(), record.GetDataRow().GetValue(QStringLiteral("vin")) == third)
                << i;
        }
    }
}

// An import that replaces the register's records says how many and asks
// first: Nein keeps them all, Ja replaces them.
TEST_F(Register, AnImportSaysWhatItReplacesAndAsksFirst)
{
    const QString package = Pack(QStringLiteral("thirty.pxtp"), VehicleMembers(Declarations(30)));
    const QString file = dir.filePath(QStringLiteral("two.xml"));
    std::vector<Vehicle> two = ThreeVehicles();
    two.pop_back();
    WriteAll(file, VehicleData(two));
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
            host.messages.clear();
            host.fileAnswers = {{file, false}};
            Answer({{IDS_IMPORT_REPLACES_RECORDS, answer}});
            open->document->Actions().DataFile().ImportData();
            const auto asked = std::find_if(host.messages.begin(), host.messages.end(),
                [](const UserMessage& m) { return m.stringId == IDS_IMPORT_REPLACES_RECORDS; });
            ASSERT_NE(asked, host.messages.end());
            EXPECT_EQ(asked->arguments, QStringList {QStringLiteral("30")});
            EXPECT_EQ(asked->buttons, MessageButtons::YesNo);
            EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), answer == MessageAnswer::Yes ? 2 : 30);
            EXPECT_EQ(open->document->IsPackageModified(), answer == MessageAnswer::Yes);
        }
        open->document->Actions().Saver().OnSave();
    }
    const SavedRegister saved = Unpacked(package);
    ASSERT_EQ(saved.error, QString());
    EXPECT_EQ(saved.vehicles, two);
}

// A key emptied from its field leaves the record: the file keeps no key for
// it, and the key is free for another record, which takes it at its save.
TEST_F(Register, AKeyEmptiedFromItsFieldLeavesTheRecord)
{
    // Here the VIN may be left empty.
    MemberList members = VehicleMembers(ThreeVehicles());
    const QByteArray mandatoryVin = "<binding path=\"/vehicle/@vin\"/>\n          <mandatory/>";
    for (auto& [name, bytes] : members) {
        if (name == QStringLiteral("registration.layout")) {
            ASSERT_TRUE(bytes.contains(mandatoryVin));
            bytes.replace(mandatoryVin, "<binding path=\"/vehicle/@vin\"/>");
        }
    }
    const QString package = Pack(QStringLiteral("three.pxtp"), members);
    const QString firstVin = ThreeVehicles()[0].vin;
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        ASSERT_TRUE(open->document->SelectInstance(1, true));
        Type(*open, "vin", QString());
        open->document->Actions().Saver().OnSave();
        EXPECT_TRUE(LastSaveWritten());
        ASSERT_TRUE(open->document->SelectInstance(2, true));
        Type(*open, "vin", firstVin);
        host.messages.clear();
        open->document->Actions().Saver().OnSave();
        EXPECT_TRUE(LastSaveWritten());
        EXPECT_FALSE(host.Saw(IDS_KEY_HELD_BY_RECORD));
    }
    const SavedRegister saved = Unpacked(package);
    ASSERT_EQ(saved.error, QString());
    ASSERT_EQ(saved.vehicles.size(), 3u);
    const QString expected[][2]
        = {{QString(), QString()}, {firstVin, firstVin}, {ThreeVehicles()[2].vin, ThreeVehicles()[2].vin}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(saved.vehicles[i].vin.toStdString(), expected[i][0].toStdString()) << i;
        EXPECT_EQ(saved.vehicles[i].key.toStdString(), expected[i][1].toStdString()) << i;
    }
}

// A record's key follows its key field, and a key another record already
// holds is refused at the record's save, naming that record.
TEST_F(Register, AKeyFollowsItsFieldAndIsARecordsOwn)
{
    const QString changed = QStringLiteral("WVWZZZ1JZXW000777");
    const struct {
        const char* what;
        int record; // the record whose VIN is typed
        bool fresh; // a new record (New) rather than a kept one
        QString vin;
        int holder; // the record that holds it already (0: none)
    } cases[] = {
        {"a VIN of its own", 1, false, changed, 0},
        {"record 2's VIN on record 1", 1, false, ThreeVehicles()[1].vin, 2},
        {"record 3's VIN on a new record", 0, true, ThreeVehicles()[2].vin, 3},
        {"its own VIN typed again", 2, false, ThreeVehicles()[1].vin, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.sink.m_answerBy = nullptr;
        const QString package = Pack(QStringLiteral("three.pxtp"), VehicleMembers(ThreeVehicles()));
        std::vector<Vehicle> expected = ThreeVehicles();
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            if (c.fresh) {
                open->Run(ID_RECORD_NEW);
                Type(*open, "ownerName", QStringLiteral("New Owner"));
            } else {
                ASSERT_TRUE(open->document->SelectInstance(c.record, true));
            }
            Type(*open, "vin", c.vin);
            host.messages.clear();
            open->document->Actions().Saver().OnSave();
            const bool saved = LastSaveWritten();
            EXPECT_EQ(saved, c.holder == 0);
            const auto told = std::find_if(host.messages.begin(), host.messages.end(),
                [](const UserMessage& m) { return m.stringId == IDS_KEY_HELD_BY_RECORD; });
            if (c.holder != 0) {
                ASSERT_NE(told, host.messages.end());
                EXPECT_EQ(told->arguments, (QStringList {c.vin, QString::number(c.holder)}));
                EXPECT_TRUE(open->document->IsModified());
            } else {
                EXPECT_EQ(told, host.messages.end());
                expected[size_t(c.record - 1)].vin = c.vin;
            }
        }
        const SavedRegister saved = Unpacked(package);
        ASSERT_EQ(saved.error, QString());
        ASSERT_EQ(saved.vehicles.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(saved.vehicles[i].vin.toStdString(), expected[i].vin.toStdString()) << i;
            EXPECT_EQ(saved.vehicles[i].key.toStdString(), expected[i].vin.toStdString()) << i;
        }
    }
}

// An import of a file without records leaves nothing of the record shown
// before it: the record shown then is a record of its own, not kept yet,
// and what is typed into it and saved is that record alone.
TEST_F(Register, AnImportWithoutRecordsKeepsNothingOfTheRecordShownBefore)
{
    const QString package = Pack(QStringLiteral("three.pxtp"), VehicleMembers(ThreeVehicles()));
    const QString file = dir.filePath(QStringLiteral("none.xml"));
    WriteAll(file, VehicleData({}));
    const Vehicle typed {QStringLiteral("WVWZZZ1JZXW000500"), QString(), QStringLiteral("Only Owner"), {}, {}};
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        host.fileAnswers = {{file, false}};
        Answer({{IDS_IMPORT_REPLACES_RECORDS, MessageAnswer::Yes}});
        open->document->Actions().DataFile().ImportData();
        ASSERT_EQ(open->document->GetFormData()->GetInstanceCount(), 0);
        for (const char* element : {"vin", "make", "ownerName"}) {
            EXPECT_EQ(Shown(*open, element), "") << element;
        }
        Type(*open, "vin", typed.vin);
        Type(*open, "ownerName", typed.owner);
        open->document->Actions().Saver().OnSave();
        ASSERT_TRUE(LastSaveWritten());
        EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), 1);
    }
    const SavedRegister saved = Unpacked(package);
    ASSERT_EQ(saved.error, QString());
    EXPECT_EQ(saved.vehicles, std::vector<Vehicle> {typed});
}

// The marks of a record's fields are the record's: a field marked invalid
// on a page not shown no longer counts once another record is shown, or
// the record is read again, by whichever road. Nothing refuses the record
// shown for it (its save, the scripts' refused values).
TEST_F(Register, MarksOfFieldsNotShownGoWithTheRecordShown)
{
    const struct {
        const char* road;
        std::function<void(COpenDocument&)> run;
    } roads[] = {
        {"next record, Nein", [](COpenDocument& open) { open.Run(ID_RECORD_NEXT); }},
        {"the record box, Nein", [](COpenDocument& open) { open->SelectInstance(3, true); }},
        {"New, Nein", [](COpenDocument& open) { open.Run(ID_RECORD_NEW); }},
        {"Delete", [](COpenDocument& open) { open.Run(ID_RECORD_DELETE); }},
        {"Discard", [](COpenDocument& open) { open.Run(ID_RECORD_DISCARD_CHANGES); }},
        {"Clear", [](COpenDocument& open) { open.Run(ID_RECORD_CLEAR); }},
        {"import, Nein",
            [this](COpenDocument& open) {
                const QString file = dir.filePath(QStringLiteral("two.xml"));
                WriteAll(file, VehicleData({ThreeVehicles()[0], ThreeVehicles()[1]}));
                host.fileAnswers = {{file, false}};
                open->Actions().DataFile().ImportData();
            }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        host.sink.m_answerBy = nullptr;
        const QString package = Pack(QStringLiteral("three.pxtp"), VehicleMembers(ThreeVehicles()));
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        // Four digits at most: the field marks five as invalid.
        open->view->judge
            = [](const QString& element, const QString& value) { return element != u"power" || value.size() <= 4; };
        const CForm& form = *open->document->GetForm();
        const auto refused = form.Walks().MakeRefusedElementsList();
        Type(*open, "power", QStringLiteral("12345"));
        QString lines;
        ASSERT_FALSE(form.CheckFieldFormats(open->document->GetCurrentInstance(), lines));
        ASSERT_EQ(refused(), QSet<QString> {QStringLiteral("power")});
        Answer({{IDS_SAVE_CURRENT_INSTANCE, MessageAnswer::No}, {IDS_DELETE_INSTANCE, MessageAnswer::Yes},
            {IDS_DISCARD_CHANGES, MessageAnswer::Yes}, {IDS_CLEAR_INSTANCE, MessageAnswer::Yes},
            {IDS_IMPORT_REPLACES_RECORDS, MessageAnswer::Yes}});
        road.run(*open);
        EXPECT_EQ(refused(), QSet<QString> {});
        lines.clear();
        EXPECT_TRUE(form.CheckFieldFormats(open->document->GetCurrentInstance(), lines)) << lines.toStdString();
        // A change to the record shown is kept without a word.
        if (!open->document->IsNewInstance() && !open->Value(QStringLiteral("vin")).isEmpty()) {
            Type(*open, "ownerName", QStringLiteral("Changed Owner"));
            host.messages.clear();
            open->document->Actions().Saver().OnSave();
            EXPECT_TRUE(LastSaveWritten());
            EXPECT_FALSE(host.Saw(IDS_SAVE_ERRORS));
        }
    }
}

// An attachment kept under the folder of the record's earlier position is
// moved into its folder now before the dialog shows it; one of the same
// name there already (in any case) stays, and the moved one is kept beside
// it under a numbered name: the dialog shows both, the saved package holds
// both with their own bytes.
TEST_F(Register, AnAttachmentMovedIntoItsRecordsFolderNeverReplacesAnother)
{
    const QByteArray stored = "stored with the third declaration";
    const QByteArray there = "kept in the record's folder now";
    const struct {
        const char* what;
        QString thereName; // the file in the record's folder now
        QString movedName; // where the moved one is kept
    } cases[] = {
        {"the same name", QStringLiteral("packinglist.txt"), QStringLiteral("packinglist (2).txt")},
        {"the same name in another case", QStringLiteral("PackingList.TXT"), QStringLiteral("packinglist (2).txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.sink.m_answerBy = nullptr;
        std::vector<Vehicle> vehicles = ThreeVehicles();
        vehicles[2].files.insert(QStringLiteral("packinglist.txt"), stored);
        const QString package = Pack(QStringLiteral("three.pxtp"), VehicleMembers(vehicles));
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            Answer({{IDS_DELETE_INSTANCE, MessageAnswer::Yes}});
            open->Run(ID_RECORD_DELETE);
            // The third vehicle, second now, holds its file under its
            // earlier folder, and another of that name under its folder now.
            ASSERT_TRUE(open->document->SelectInstance(2, true));
            CInstance& record = *open->document->GetFormData()->GetInstanceAt(2);
            ASSERT_EQ(record.GetDataRow().GetValue(QStringLiteral("vin")), vehicles[2].vin);
            const QString work = open->document->GetWorkFolder();
            ASSERT_EQ(
                record.GetAttachmentPaths(), QStringList {work + QStringLiteral("Attachments_003/packinglist.txt")});
            record.SetAttachment(work + QStringLiteral("Attachments_002/") + c.thereName, there);

            host.attachmentsAnswer.reset();
            open->document->Actions().Attachments().OnAttachments();
            const QString folder = host.attachmentFolder + u'/';
            EXPECT_EQ(host.attachmentFolder, work + QStringLiteral("Attachments_002"));
            const QMap<QString, QByteArray> shown {{folder + c.thereName, there}, {folder + c.movedName, stored}};
            EXPECT_EQ(host.attachmentsShown, shown);
            // Kept as shown.
            host.attachmentsAnswer = host.attachmentsShown;
            open->document->Actions().Attachments().OnAttachments();
            host.attachmentsAnswer.reset();
            open->document->Actions().Saver().OnSave();
            ASSERT_TRUE(LastSaveWritten());
        }
        std::vector<Vehicle> expected = vehicles;
        expected.erase(expected.begin());
        expected[1].files = {{c.thereName, there}, {c.movedName, stored}};
        const SavedRegister saved = Unpacked(package);
        ASSERT_EQ(saved.error, QString());
        EXPECT_EQ(saved.vehicles, expected);
    }
}

} // namespace
