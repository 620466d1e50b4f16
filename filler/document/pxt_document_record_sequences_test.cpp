// Random sequences of record commands on the vehicle register, each step
// checked against a small model of the register: what the clerk kept, what
// each answer to a question means, which field is marked invalid, and what
// the package file holds, read back after every save and every close. A failing sequence is printed with
// its seed, shrunk to the steps it still fails with.
#include "filler/document/actions/attachments_action.h"
#include "filler/document/actions/instance_search.h"
#include "filler/document/pxt_document_register_test_support.h"
#include "filler/document/pxt_document_test_fixture.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tesstest;

// --- The steps ---------------------------------------------------------------

enum class Kind {
    TypeVin, // a: 0 a VIN of its own, 1 another record's, 2 empty
    TypeMake, // a: the make's number (the searches look for them)
    TypeOwner, // a: 0 a name, 1 empty
    TypePower, // a: 0 a power the field takes, 1 one it marks invalid, 2 empty
    Move, // a: first, previous, next, last
    EnterNumber, // a: the number typed into the record box
    New,
    Copy,
    Delete,
    Discard,
    Save,
    Close,
    Import, // a: 0 done, 1 the file dialog cancelled, 2 the replacing refused
    Attach, // a: the file's number
    Detach, // a: which of the record's files
    Search, // a: the make's number looked for; again: F3
};

// The answers a step gives, each to its own question.
struct Answers {
    MessageAnswer keep = MessageAnswer::Yes; // "save the current instance?"
    MessageAnswer keepEmpty = MessageAnswer::Yes; // "save this empty instance?"
    MessageAnswer confirm = MessageAnswer::Yes; // delete, discard, replace by an import
    MessageAnswer form = MessageAnswer::Yes; // "save the changes done to the form?"
};

struct Step {
    Kind kind = Kind::Save;
    int a = 0;
    int serial = 0; // what makes the step's own values its own
    Answers answers;
};

const char* AnswerName(MessageAnswer answer)
{
    return answer == MessageAnswer::Yes ? "Ja" : answer == MessageAnswer::No ? "Nein" : "Abbrechen";
}

std::string Describe(const Step& step)
{
    static const char* moves[] = {"first", "previous", "next", "last"};
    std::string text;
    switch (step.kind) {
    case Kind::TypeVin:
        text = "type VIN " + std::string(step.a == 0 ? "of its own" : step.a == 1 ? "of another record" : "empty");
        break;
    case Kind::TypeMake:
        text = "type make Mk" + std::to_string(step.a);
        break;
    case Kind::TypeOwner:
        text = step.a == 0 ? "type owner" : "type owner empty";
        break;
    case Kind::TypePower:
        text = step.a == 0 ? "type power" : step.a == 1 ? "type power invalid" : "type power empty";
        break;
    case Kind::Move:
        text = std::string("move ") + moves[step.a];
        break;
    case Kind::EnterNumber:
        text = "record box " + std::to_string(step.a);
        break;
    case Kind::New:
        text = "New";
        break;
    case Kind::Copy:
        text = "Copy";
        break;
    case Kind::Delete:
        text = std::string("Delete, ") + AnswerName(step.answers.confirm);
        break;
    case Kind::Discard:
        text = std::string("Discard, ") + AnswerName(step.answers.confirm);
        break;
    case Kind::Save:
        text = "Save";
        break;
    case Kind::Close:
        text = std::string("Close, form question ") + AnswerName(step.answers.form);
        break;
    case Kind::Import:
        text = step.a == 0 ? "Import" : step.a == 1 ? "Import, dialog cancelled" : "Import, replacing refused";
        break;
    case Kind::Attach:
        text = "attach f" + std::to_string(step.a) + ".txt";
        break;
    case Kind::Detach:
        text = "detach attachment " + std::to_string(step.a);
        break;
    case Kind::Search:
        text = "search Mk" + std::to_string(step.a);
        break;
    }
    return text + " (keep " + AnswerName(step.answers.keep) + ", empty " + AnswerName(step.answers.keepEmpty) + ")";
}

// --- The model ---------------------------------------------------------------

// The register as the clerk sees it: the records it holds (a new record
// last, as the register holds it before it is kept), the record shown and
// the values it shows, and the package file.
struct Model {
    std::vector<Vehicle> kept;
    std::vector<Vehicle> file;
    int shown = 0;
    Vehicle edit; // the values shown (its files unused)
    bool isNew = false;
    bool modified = false;
    bool packageModified = false;
    bool changesDropped = false; // No to the form's question, nothing changed since
    QString lastSearch;
    bool lastFound = false;
    // The power field marked invalid: the marks are the record shown's, and
    // go when another record is shown or the record is read again.
    bool powerMarked = false;
    // What the attachments dialog changed in the record shown is one of
    // its changes: the files it had and the package's flags before, until
    // the record is kept (or goes).
    struct Attached {
        int record = 0;
        QMap<QString, QByteArray> files;
        bool packageModified = false;
        bool changesDropped = false;
    };
    std::optional<Attached> attached;

    int Count() const { return int(kept.size()); }

    // The record's changes dropped: what the dialog changed goes too.
    void DropAttached()
    {
        if (attached && attached->record == shown) {
            kept[size_t(shown)].files = attached->files;
            packageModified = attached->packageModified;
            changesDropped = attached->changesDropped;
        }
        attached.reset();
    }

    void ReadShown()
    {
        edit = kept[size_t(shown)];
        modified = false;
        isNew = false;
        powerMarked = false;
    }
    void PackageChanged()
    {
        packageModified = true;
        changesDropped = false;
    }
    // The record shown, new, goes; the register makes the next current
    // (the first, the new one being last).
    void Drop()
    {
        DropAttached();
        kept.erase(kept.begin() + shown);
        shown = shown < Count() ? shown : 0;
        ReadShown();
    }
    // Whether the form's rules and the keys let the values shown be kept:
    // VIN and owner are mandatory, no field may be marked invalid, and a VIN
    // the record takes now may not be another record's key.
    bool Keepable() const
    {
        if (edit.vin.isEmpty() || edit.owner.isEmpty() || powerMarked) {
            return false;
        }
        if (edit.vin == kept[size_t(shown)].vin) {
            return true;
        }
        for (int i = 0; i < Count(); ++i) {
            if (i != shown && kept[size_t(i)].vin == edit.vin) {
                return false;
            }
        }
        return true;
    }
    bool Commit()
    {
        if (!Keepable()) {
            return false;
        }
        Vehicle& record = kept[size_t(shown)];
        record.vin = edit.vin;
        record.make = edit.make;
        record.owner = edit.owner;
        record.power = edit.power;
        isNew = false;
        modified = false;
        PackageChanged();
        attached.reset();
        return true;
    }
    // The save question before a command that leaves the record shown.
    MessageAnswer AskKeep(const Answers& answers)
    {
        MessageAnswer result = MessageAnswer::Yes;
        if (modified) {
            result = answers.keep;
            if (result == MessageAnswer::Cancel) {
                return result;
            }
            if (result == MessageAnswer::Yes) {
                if (!Commit()) {
                    return MessageAnswer::Cancel;
                }
            } else if (isNew) {
                Drop();
            } else {
                DropAttached();
                ReadShown();
            }
            modified = false;
            isNew = false;
        }
        if (isNew) {
            if (answers.keepEmpty == MessageAnswer::No) {
                Drop();
                return result;
            }
            if (!Commit()) {
                return MessageAnswer::Cancel;
            }
        }
        return result;
    }
    // A move to the record at index `target`, after the question; the new
    // record shown, when the question dropped it, leaves the one shown then.
    // False when the question cancelled it.
    bool SelectAfterQuestion(int target, const Answers& answers)
    {
        const int countBefore = Count();
        const int from = shown;
        if (AskKeep(answers) == MessageAnswer::Cancel) {
            return false;
        }
        if (!(Count() < countBefore && target == from)) {
            shown = target;
        }
        ReadShown();
        return true;
    }
    bool SaveShown()
    {
        const Vehicle& record = kept[size_t(shown)];
        if (isNew || !edit.SameValues(record)) {
            if (!Commit()) {
                return false;
            }
        }
        file = kept;
        modified = false;
        isNew = false;
        packageModified = false;
        attached.reset();
        return true;
    }
};

// --- The runner --------------------------------------------------------------

class RecordSequences : public PXTDocument {
protected:
    RecordSequences()
    {
        base = ReadAll(Pack(QStringLiteral("base.pxtp"), VehicleMembers(ThreeVehicles())));
        importFile = dir.filePath(QStringLiteral("two.xml"));
        WriteAll(importFile, VehicleData(importVehicles));
        host.sink.m_answerBy = [this](const UserMessage& message) -> std::optional<MessageAnswer> {
            switch (message.stringId) {
            case IDS_SAVE_CURRENT_INSTANCE:
                return answers.keep;
            case IDS_SAVE_EMPTY_INSTANCE:
                return answers.keepEmpty;
            case IDS_DELETE_INSTANCE:
            case IDS_DISCARD_CHANGES:
            case IDS_IMPORT_REPLACES_RECORDS:
                return answers.confirm;
            case IDS_SAVE_FORM_CHANGES:
                return answers.form;
            default:
                return message.buttons == MessageButtons::Ok ? std::optional(MessageAnswer::Ok) : std::nullopt;
            }
        };
    }

    // The sequence run from the three vehicles: the first way the program
    // and the model part, or nothing.
    std::optional<std::string> Run(const std::vector<Step>& steps)
    {
        const QString path = Path(QStringLiteral("register.pxtp"));
        QFile::remove(path);
        WriteAll(path, base);
        Model model;
        model.kept = model.file = ThreeVehicles();
        model.edit = model.kept[0];
        auto open = Open(path);
        if (!open->opened) {
            return "the register does not open";
        }
        Judge(*open);
        for (size_t i = 0; i < steps.size(); ++i) {
            if (!Applies(steps[i], model)) {
                continue;
            }
            const std::optional<std::string> parted = Do(steps[i], model, open, path);
            const std::string where = "after step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): ";
            if (parted) {
                return where + *parted;
            }
            if (const std::optional<std::string> differs = Compare(model, *open)) {
                return where + *differs;
            }
        }
        return std::nullopt;
    }

    // Whether the step can be taken (its command enabled) as the model
    // stands.
    static bool Applies(const Step& step, const Model& model)
    {
        switch (step.kind) {
        case Kind::Move:
            return step.a < 2 ? model.shown > 0 : model.shown < model.Count() - 1;
        case Kind::Copy:
            return !model.isNew;
        case Kind::Delete:
            // The register keeps a record: one without any is another road.
            return model.Count() > 1;
        case Kind::Discard:
            return model.modified;
        case Kind::Detach:
            return !model.kept[size_t(model.shown)].files.isEmpty();
        default:
            return true;
        }
    }

    std::optional<std::string> Do(
        const Step& step, Model& model, std::unique_ptr<COpenDocument>& open, const QString& path)
    {
        answers = step.answers;
        CPXTDocument& document = *open->document;
        CCommandRoute route {open->view.get(), open->document.get()};
        const auto type = [&](const QString& element, const QString& value) {
            open->view->Type(element, value);
            document.LeaveActiveControl();
            model.modified = true;
        };
        switch (step.kind) {
        case Kind::TypeVin: {
            const QString vin = step.a == 0 ? QStringLiteral("WVWZZZ1JZXW9%1").arg(step.serial, 5, 10, QLatin1Char('0'))
                : step.a == 1               ? model.kept[size_t(step.serial % model.Count())].vin
                                            : QString();
            type(QStringLiteral("vin"), vin);
            model.edit.vin = vin;
            break;
        }
        case Kind::TypeMake:
            type(QStringLiteral("make"), QStringLiteral("Mk%1").arg(step.a));
            model.edit.make = QStringLiteral("Mk%1").arg(step.a);
            break;
        case Kind::TypeOwner: {
            const QString owner = step.a == 0 ? QStringLiteral("Owner %1").arg(step.serial) : QString();
            type(QStringLiteral("ownerName"), owner);
            model.edit.owner = owner;
            break;
        }
        case Kind::TypePower: {
            const QString power = step.a == 0 ? QString::number(50 + step.serial)
                : step.a == 1                 ? QStringLiteral("1%1").arg(step.serial, 4, 10, QLatin1Char('0'))
                                              : QString();
            type(QStringLiteral("power"), power);
            model.edit.power = power;
            model.powerMarked = step.a == 1;
            break;
        }
        case Kind::Move: {
            static const int ids[] = {ID_RECORD_FIRST, ID_RECORD_PREVIOUS, ID_RECORD_NEXT, ID_RECORD_LAST};
            if (!route.State(ids[step.a]).IsEnabled()) {
                return std::string("the move is not offered");
            }
            route.Execute(ids[step.a]);
            const int from = model.shown;
            const int countBefore = model.Count();
            if (model.AskKeep(step.answers) == MessageAnswer::Cancel) {
                break;
            }
            const int last = model.Count() - 1;
            if (model.Count() < countBefore && (step.a == 1 || step.a == 2)) {
                // The new record went: the move starts where it stood.
                model.shown = std::clamp(step.a == 1 ? from - 1 : from, 0, last);
            } else {
                model.shown = step.a == 0 ? 0
                    : step.a == 1         ? std::max(model.shown - 1, 0)
                    : step.a == 2         ? std::min(model.shown + 1, last)
                                          : last;
            }
            model.ReadShown();
            break;
        }
        case Kind::EnterNumber: {
            const int target = std::clamp(step.a, 1, model.Count());
            document.RecordTelling().GetRecordStateSource().EnterNumber(step.a);
            if (target != model.shown + 1) {
                model.SelectAfterQuestion(target - 1, step.answers);
            }
            break;
        }
        case Kind::New:
            if (!route.State(ID_RECORD_NEW).IsEnabled()) {
                return std::string("New is not offered");
            }
            route.Execute(ID_RECORD_NEW);
            if (model.AskKeep(step.answers) != MessageAnswer::Cancel) {
                model.kept.push_back(Vehicle {});
                model.shown = model.Count() - 1;
                model.ReadShown();
                model.isNew = true;
            }
            break;
        case Kind::Copy:
            if (!route.State(ID_RECORD_COPY).IsEnabled()) {
                return std::string("Copy is not offered");
            }
            route.Execute(ID_RECORD_COPY);
            if (model.AskKeep(step.answers) != MessageAnswer::Cancel) {
                // The copy takes the values, not the key nor the
                // attachments, and waits for its key.
                Vehicle copy {QString(), model.edit.make, model.edit.owner, {}, {}, model.edit.power};
                model.kept.push_back(copy);
                model.shown = model.Count() - 1;
                model.ReadShown();
                model.isNew = true;
                model.modified = true;
            }
            break;
        case Kind::Delete:
            route.Execute(ID_RECORD_DELETE);
            if (step.answers.confirm == MessageAnswer::Yes) {
                // A new record the register never kept goes as a discard
                // does: the package is changed only by a kept one going.
                const bool kept = !model.isNew;
                if (model.isNew) {
                    model.DropAttached();
                }
                model.attached.reset();
                model.kept.erase(model.kept.begin() + model.shown);
                model.shown = model.shown < model.Count() ? model.shown : 0;
                model.ReadShown();
                if (kept) {
                    model.PackageChanged();
                }
            }
            break;
        case Kind::Discard:
            if (!route.State(ID_RECORD_DISCARD_CHANGES).IsEnabled()) {
                return std::string("Discard is not offered");
            }
            route.Execute(ID_RECORD_DISCARD_CHANGES);
            if (step.answers.confirm == MessageAnswer::Yes) {
                if (model.isNew) {
                    model.Drop();
                } else {
                    model.DropAttached();
                    model.ReadShown();
                }
            }
            break;
        case Kind::Save: {
            document.Actions().Saver().OnSave();
            const bool saved = model.SaveShown();
            if (host.saveReports.empty() || host.saveReports.back().second != saved) {
                return std::string(saved ? "the save failed" : "a save the model refuses succeeded");
            }
            return CompareFile(model, path);
        }
        case Kind::Close: {
            const bool closes = [&] {
                if (model.AskKeep(step.answers) == MessageAnswer::Cancel) {
                    return false;
                }
                if (!model.packageModified || model.changesDropped) {
                    return true;
                }
                if (step.answers.form == MessageAnswer::Cancel) {
                    return false;
                }
                if (step.answers.form == MessageAnswer::Yes) {
                    model.file = model.kept;
                    model.packageModified = false;
                } else {
                    model.changesDropped = true;
                }
                return true;
            }();
            const bool closed = document.SaveModified();
            if (closed != closes) {
                return std::string(closes ? "the close was refused" : "the close went through");
            }
            if (!closed) {
                break;
            }
            document.OnCloseDocument();
            open.reset();
            if (std::optional<std::string> differs = CompareFile(model, path)) {
                return differs;
            }
            // Opened again: the register is what the file holds.
            open = Open(path);
            if (!open->opened) {
                return std::string("the register does not open again");
            }
            Judge(*open);
            model = Model {model.file, model.file, 0, model.file[0], false, false, false, false, {}, false, false, {}};
            break;
        }
        case Kind::Import: {
            if (step.a != 1) {
                host.fileAnswers.push_back({importFile, false});
            }
            Answers importing = step.answers;
            importing.confirm = step.a == 2 ? MessageAnswer::No : MessageAnswer::Yes;
            answers = importing;
            document.Actions().DataFile().ImportData();
            host.fileAnswers.clear();
            if (model.AskKeep(step.answers) == MessageAnswer::Cancel || step.a != 0) {
                break;
            }
            model.kept = importVehicles;
            model.attached.reset();
            model.shown = 0;
            model.ReadShown();
            model.PackageChanged();
            break;
        }
        case Kind::Attach:
        case Kind::Detach: {
            // The dialog is opened once to learn what it shows and where,
            // then answered.
            CAttachmentsAction& attachments = document.Actions().Attachments();
            host.attachmentsAnswer.reset();
            attachments.OnAttachments();
            QMap<QString, QByteArray> answer = host.attachmentsShown;
            Vehicle& record = model.kept[size_t(model.shown)];
            if (model.attached && model.attached->record != model.shown) {
                model.attached.reset();
            }
            if (!model.attached) {
                model.attached
                    = Model::Attached {model.shown, record.files, model.packageModified, model.changesDropped};
            }
            if (step.kind == Kind::Attach) {
                const QString name = QStringLiteral("f%1.txt").arg(step.a);
                const QByteArray bytes = QByteArray("file ") + QByteArray::number(step.serial);
                answer.insert(host.attachmentFolder + u'/' + name, bytes);
                record.files.insert(name, bytes);
            } else {
                const QString name = record.files.keys().at(step.a % record.files.size());
                answer.remove(host.attachmentFolder + u'/' + name);
                record.files.remove(name);
            }
            host.attachmentsAnswer = answer;
            attachments.OnAttachments();
            host.attachmentsAnswer.reset();
            model.modified = true;
            model.PackageChanged();
            break;
        }
        case Kind::Search: {
            const QString text = QStringLiteral("Mk%1").arg(step.a);
            document.Actions().Search().SearchInstances(text);
            const bool again = model.lastFound && text == model.lastSearch;
            const int count = model.Count();
            const int first = again ? (model.shown + 1) % count : 0;
            model.lastSearch = text;
            model.lastFound = false;
            for (int k = 0; k < count; ++k) {
                const int index = (first + k) % count;
                const Vehicle& record = model.kept[size_t(index)];
                if (record.vin.contains(text) || record.make.contains(text) || record.owner.contains(text)) {
                    model.lastFound = model.SelectAfterQuestion(index, answers);
                    break;
                }
            }
            break;
        }
        }
        return std::nullopt;
    }

    // The view judges the power typed: four digits at most.
    static void Judge(COpenDocument& open)
    {
        open.view->judge
            = [](const QString& element, const QString& value) { return element != u"power" || value.size() <= 4; };
    }

    // The register in memory, the record shown and the marks of its fields,
    // as the model has them.
    static std::optional<std::string> Compare(const Model& model, COpenDocument& open)
    {
        CPXTDocument& document = *open.document;
        const CFormData* data = document.GetFormData();
        const auto text = [](const Vehicle& v) {
            QString files;
            for (auto it = v.files.cbegin(); it != v.files.cend(); ++it) {
                files += u' ' + it.key();
            }
            return (v.vin + u'/' + v.make + u'/' + v.owner + u'/' + v.power + QStringLiteral(" [") + files
                + QStringLiteral(" ]"))
                .toStdString();
        };
        const auto values = [](const CInstance& instance) {
            const CDataRow& row = instance.GetDataRow();
            return Vehicle {row.GetValue(QStringLiteral("vin")), row.GetValue(QStringLiteral("make")),
                row.GetValue(QStringLiteral("ownerName")), {}, {}, row.GetValue(QStringLiteral("power"))};
        };
        if (data->GetInstanceCount() != model.Count()) {
            return "the register holds " + std::to_string(data->GetInstanceCount()) + " records, not "
                + std::to_string(model.Count());
        }
        for (int i = 0; i < model.Count(); ++i) {
            const CInstance& record = *data->GetInstanceAt(i + 1);
            Vehicle held = values(record);
            for (auto it = record.GetAttachments().cbegin(); it != record.GetAttachments().cend(); ++it) {
                held.files.insert(it.key().section(u'/', -1), it.value());
            }
            if (!(held == model.kept[size_t(i)])) {
                return "record " + std::to_string(i + 1) + " is " + text(held) + ", not " + text(model.kept[size_t(i)]);
            }
        }
        if (data->GetCurrentInstanceIndex() != model.shown + 1) {
            return "record " + std::to_string(data->GetCurrentInstanceIndex()) + " is current, not "
                + std::to_string(model.shown + 1);
        }
        const RecordState bar = open.bars.Last();
        if (bar.index != model.shown + 1 || bar.count != model.Count()) {
            return "the bar says " + std::to_string(bar.index) + " of " + std::to_string(bar.count);
        }
        const Vehicle shown = values(*document.GetCurrentInstance());
        if (!shown.SameValues(model.edit)) {
            return "the record shown is " + text(shown) + ", not " + text(model.edit);
        }
        if (document.GetForm()->Walks().MakeRefusedElementsList()().contains(QStringLiteral("power"))
            != model.powerMarked) {
            return std::string(model.powerMarked ? "the power is not marked" : "the power is marked");
        }
        if (document.IsNewInstance() != model.isNew) {
            return std::string(model.isNew ? "the record shown is not new" : "the record shown is new");
        }
        if (document.IsModified() != model.modified) {
            return std::string(model.modified ? "the record shown is not modified" : "the record shown is modified");
        }
        return std::nullopt;
    }

    // The package file, read back, against what the model saved.
    std::optional<std::string> CompareFile(const Model& model, const QString& path)
    {
        const SavedRegister saved = ReadSavedRegister(path, host);
        if (!saved.error.isEmpty()) {
            return saved.error.toStdString();
        }
        if (saved.vehicles.size() != model.file.size()) {
            return "the file holds " + std::to_string(saved.vehicles.size()) + " records, not "
                + std::to_string(model.file.size());
        }
        for (size_t i = 0; i < saved.vehicles.size(); ++i) {
            const Vehicle& held = saved.vehicles[i];
            const Vehicle& want = model.file[i];
            if (!(held == want) || held.key != want.vin) {
                return "the file's record " + std::to_string(i + 1) + " is " + held.vin.toStdString() + "/"
                    + held.make.toStdString() + "/" + held.owner.toStdString() + "/" + held.power.toStdString()
                    + " key " + held.key.toStdString() + " with " + std::to_string(held.files.size())
                    + " attachments, not " + want.vin.toStdString() + "/" + want.make.toStdString() + "/"
                    + want.owner.toStdString() + " with " + std::to_string(want.files.size());
            }
        }
        return std::nullopt;
    }

    static std::vector<Step> RandomSteps(std::mt19937& random)
    {
        // Weighted: typing and moves most, the rarer commands less.
        static const std::pair<Kind, int> weights[] = {{Kind::TypeVin, 6}, {Kind::TypeMake, 3}, {Kind::TypeOwner, 4},
            {Kind::TypePower, 3}, {Kind::Move, 8}, {Kind::EnterNumber, 2}, {Kind::New, 5}, {Kind::Copy, 4},
            {Kind::Delete, 3}, {Kind::Discard, 3}, {Kind::Save, 5}, {Kind::Close, 3}, {Kind::Import, 2},
            {Kind::Attach, 3}, {Kind::Detach, 2}, {Kind::Search, 3}};
        int total = 0;
        for (const auto& weight : weights) {
            total += weight.second;
        }
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        const auto answer3 = [&] {
            const int n = pick(5);
            return n < 2 ? MessageAnswer::Yes : n < 4 ? MessageAnswer::No : MessageAnswer::Cancel;
        };
        const auto answer2 = [&] { return pick(2) == 0 ? MessageAnswer::Yes : MessageAnswer::No; };
        std::vector<Step> steps(size_t(8 + pick(18)));
        int serial = 0;
        for (Step& step : steps) {
            int roll = pick(total);
            for (const auto& weight : weights) {
                if (roll < weight.second) {
                    step.kind = weight.first;
                    break;
                }
                roll -= weight.second;
            }
            step.serial = ++serial;
            step.a = step.kind == Kind::TypeVin  ? pick(3)
                : step.kind == Kind::Move        ? pick(4)
                : step.kind == Kind::EnterNumber ? pick(6)
                : step.kind == Kind::Import      ? pick(3)
                : step.kind == Kind::TypeOwner   ? (pick(4) == 0 ? 1 : 0)
                                                 : pick(3);
            step.answers = {answer3(), answer2(), answer2(), answer3()};
        }
        return steps;
    }

    // The steps the failure still shows with, each left out where it can be.
    std::vector<Step> Shrink(std::vector<Step> steps)
    {
        for (bool shrunk = true; shrunk;) {
            shrunk = false;
            for (size_t i = steps.size(); i-- > 0;) {
                std::vector<Step> fewer = steps;
                fewer.erase(fewer.begin() + std::ptrdiff_t(i));
                if (Run(fewer)) {
                    steps = std::move(fewer);
                    shrunk = true;
                }
            }
        }
        return steps;
    }

    QByteArray base;
    QString importFile;
    const std::vector<Vehicle> importVehicles {
        {QStringLiteral("WVWZZZ1JZXW100001"), QStringLiteral("Mk3 Plover"), QStringLiteral("Imported One"), {}, {}},
        {QStringLiteral("WVWZZZ1JZXW100002"), QStringLiteral("Mk1 Tern"), QStringLiteral("Imported Two"), {}, {}}};
    Answers answers;
};

// The sequences and their number: TESS_RECORD_SEQUENCES and
// TESS_RECORD_SEED choose others (a failing seed is printed). They are run
// in fifths, each a test of its own, so that they run side by side.
class RecordSequenceFifth : public RecordSequences, public testing::WithParamInterface<int> { };

TEST_P(RecordSequenceFifth, RandomRecordCommandsKeepWhatTheClerkKept)
{
    const int count = qEnvironmentVariableIsSet("TESS_RECORD_SEQUENCES")
        ? qEnvironmentVariableIntValue("TESS_RECORD_SEQUENCES")
        : 250;
    const unsigned firstSeed = qEnvironmentVariableIsSet("TESS_RECORD_SEED")
        ? unsigned(qEnvironmentVariableIntValue("TESS_RECORD_SEED"))
        : 1;
    const int fifth = GetParam();
    for (int n = count * fifth / 5; n < count * (fifth + 1) / 5; ++n) {
        const unsigned seed = firstSeed + unsigned(n);
        std::mt19937 random(seed);
        const std::vector<Step> steps = RandomSteps(random);
        if (const std::optional<std::string> failure = Run(steps)) {
            const std::vector<Step> shrunk = Shrink(steps);
            std::string listing;
            for (size_t i = 0; i < shrunk.size(); ++i) {
                listing += "  " + std::to_string(i + 1) + ". " + Describe(shrunk[i]) + "\n";
            }
            FAIL() << "seed " << seed << ": " << *failure << "\nshrunk to " << shrunk.size() << " of " << steps.size()
                   << " steps, failing " << Run(shrunk).value_or("(no longer)") << ":\n"
                   << listing;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fifths, RecordSequenceFifth, testing::Range(0, 5));

} // namespace
