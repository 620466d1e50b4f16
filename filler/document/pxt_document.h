// The document of one open form package.
//
// The shell's document template makes it with the program's host, connects
// the form view (an IPXTView) and calls OnOpenDocument with the package's
// path. Opening reads the package through OpenPackage, the one road that the
// package tool takes as well: the file is read, decrypted and unpacked in
// memory, and every member keeps the role the container gives it. The form,
// its package description and its data document come from the package
// documents; the layout documents, attachments and other members stay in
// memory. Decrypted bytes never touch the disk.
//
// Each document has a private temporary folder (mode 0700) of its own,
// removed with everything in it when the document goes; the working folder
// is the package's base name inside it. Members are keyed by the working
// folder followed by their name with "/" between folders; nothing is written
// under these keys.
//
// Two flags drive saving. The document's modified flag (CDocument) is set
// while the edit instance holds changes that are not in the data document
// yet (the view sets it as the user types); the package-modified flag is set
// while the data document in memory is newer than the package file. Saving
// itself is an action over the document (CPackageSaver): every save builds
// a new archive in memory, encrypts it there and replaces the file through
// the atomic writer, so that a failed or interrupted save leaves the old
// file whole.
//
// The document owns the scripts of its form (CDocumentScripts, one global
// of the process's script engine): they run after the package opened, after
// every committed change (OnDataChanged) and around the record commands; the
// controls whose values the scripts changed are refreshed through the view.
//
// Commands arrive through the command table (CCmdTarget), whose rows the
// document's actions bring (CDocumentActions: saving, the package password,
// export and import of data files, the record menu, mail, upload...); the
// view's navigator handles the page, zoom and
// form language commands, and the view shows what it chose. The document
// never asks its view to show a page, apply a zoom or load a layout: it
// tells it that data, the record shown or the form language changed.
// Every command first lets the view commit the value being typed
// (LeaveActiveControl).
#pragma once

#include "filler/document/document_host.h"
#include "filler/document/package_layouts.h"
#include "filler/document/package_reader.h"
#include "filler/document/record_state.h"
#include "filler/document/settings_table.h"
#include "filler/docview/document.h"
#include "filler/model/form_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CDocumentActions;
class CDocumentScripts;
class CForm;
class CPackageDataMember;
class CPage;
class IFormNavigator;
class CPrintJob;
class CRecordTelling;
class IPXTView;
class QTemporaryDir;

class CPXTDocument : public CDocument, public IFormDataOwner {
public:
    // What the saver's SaveModifiedData asks for (CPackageSaver).
    enum SaveMode { kSaveWithoutAsking = 0, kSaveForNavigation = 1, kSaveForUpload = 2 };
    // Encryption states of the package and of data files: none, the built-in
    // key, the user's key as well.
    enum Encryption { kEncryptionNone = 0, kEncryptionBuiltIn = 1, kEncryptionUserKey = 2 };

    // The address the message about a form that cannot be loaded names.
    static constexpr char kDownloadAddress[] = "https://www.orvane.example/paxtile/download";

    explicit CPXTDocument(IPackageDocumentHost& host);
    ~CPXTDocument() override;

    // --- Opening ---------------------------------------------------------

    // Opens the package at path and tells the view that its form opened
    // (IPXTView::OnFormOpened: the view shows its first visible page).
    // False, after the user was told why (or after a cancelled password
    // question), when it cannot be shown; the template then destroys the
    // document. The file itself is never changed or moved.
    bool OnOpenDocument(const QString& path) override;
    void OnChangedViewList() override;

    // --- Closing and the package's changes --------------------------------

    // Before the document's window closes: the edit instance's changes and
    // then the package's; false keeps the document open.
    bool SaveModified() override;
    // Closes the document; when the package holds changes that are not
    // written, asks first, and a save that fails keeps the document open
    // (while its view is there).
    void OnCloseDocument() override;
    void CloseForm() { OnCloseDocument(); }
    // The process ends right after this document (a termination signal):
    // its private folder still goes with it, but the memory of its form and
    // records is left to the process's end, which gives it back at once
    // instead of object by object (half a second for a form of 50,000
    // fields).
    void LeaveMemoryToProcessEnd() { m_leaveMemoryToProcessEnd = true; }

    // Whether the data document in memory is newer than the package file. A
    // new change asks again when the user answered No to saving the earlier
    // ones (DropPackageChanges).
    void SetPackageModified(bool modified)
    {
        m_packageModified = modified;
        m_packageChangesDropped = m_packageChangesDropped && !modified;
    }
    bool IsPackageModified() const { return m_packageModified; }
    void DropPackageChanges() { m_packageChangesDropped = true; }
    bool ArePackageChangesDropped() const { return m_packageChangesDropped; }
    // The members in the order a package is written.
    bool CollectPackageMembers(std::vector<PackageMemberData>& members);
    // The package's data member kept in step with the data document: each
    // record saved is checked to read back, the member follows at the next
    // write of the package.
    CPackageDataMember& DataMember() { return *m_dataMember; }
    // Where the package is written from now on (save as).
    void SetPackagePath(const QString& path) { m_packagePath = path; }

    // --- Instances -------------------------------------------------------

    // Makes instance `number` (1-based) current; with ask, after the save
    // question, which may cancel. False when the user cancelled (the
    // current instance stays).
    bool SelectInstance(int number, bool ask);
    // The edit instance back to the form's defaults and script defaults,
    // without attachments; the marks of the fields not shown go with the
    // values they were judged on.
    void ResetEditInstance();
    // The data document's current instance copied into the edit instance,
    // which shows that record from now on (none without one); the marks of
    // the fields not shown go, as above.
    void CopyCurrentIntoEditInstance();
    // The edit instance took other values whole (another record, or the
    // record read again): the marks of the fields the view does not show
    // go, before anything reads them (the scripts take a refused value as
    // empty, a save is refused for one). The view judges the fields it
    // shows as they take the values.
    void ForgetMarksOfFieldsNotShown();
    // The record of the data document that the edit instance shows; null
    // when it shows none, or its record went.
    CInstance* GetShownRecord() const;
    // The record shown is read again from the register after a command
    // removed, dropped or replaced it: the edit instance shows the current
    // record (the form's defaults when there is none), neither modified nor
    // new. With show, it is calculated as every record shown is and the bars
    // and the view are told (the person is told by the command that ends
    // there); without, that waits for ShowRecordReadAgain, or for the
    // command that goes on to show a record of its own.
    void ReadShownRecordAgain(bool show);
    // Shows the record read again without being shown, if any.
    void ShowRecordReadAgain();
    // The record shown, when it is new (never kept), leaves the register
    // with its attachments, and the record shown is read again (shown or
    // not, as above). False, and nothing changes, when it is not new.
    bool DropNewRecord(bool show);
    void CopyIntoCurrentInstance(const CInstance& instance);
    void SaveInstanceCopy();
    void RestoreInstanceCopy();
    int GetAttachmentCount() const;
    // The instance's attachments, read from the package where they are not
    // at hand yet; those that cannot be read are named once (they stay as
    // they are stored).
    const QMap<QString, QByteArray>& ReadAttachments(const CInstance& instance);
    // The record shown is new and was never saved.
    bool IsNewInstance() const { return m_newInstance; }
    void SetNewInstance(bool isNew) { m_newInstance = isNew; }

    // --- Languages -------------------------------------------------------

    // The form language (FormLanguage): the variant of the layout documents
    // that the layouts' FileName names. Opening chooses it, and every layout
    // lookup outside a switch finds it again; setting another one tells
    // the view (IPXTView::OnFormLanguageChanged), whose lookups keep it.
    void SetFormLanguage(int language);

    // --- The record state the frame's bars observe ------------------------

    // The record state, published after every change of the current
    // instance, the count or the current instance's attachments; the view
    // and the person are told when another record is shown.
    CRecordTelling& RecordTelling() { return *m_recordTelling; }

    // --- Scripts ---------------------------------------------------------

    // The document's scripts over the form and the edit instance; each
    // operation does nothing before a form is loaded.
    CDocumentScripts& GetScriptProcessor() { return *m_scripts; }
    // The time the calculations of a commit may take (its piece of work).
    std::chrono::milliseconds GetScriptWorkLimit() const { return settings::ScriptWorkLimit(m_host); }
    void PushDataToScript();
    // A button's script: the values are kept as saved values, pushed, the
    // script runs, the values are pulled (the views observe the values that
    // change); then the data scripts (OnDataChanged) and the view's
    // conditions and pages follow. The script's string value.
    QString RunScript(const QString& text);
    // The instance just shown (opened, selected or imported) as opening
    // shows it: its calculations run, then the conditions and the pages'
    // visibility follow its values, and the record the register holds for
    // it keeps the values its calculations gave (KeepCalculatedValues).
    void RecalculateShownInstance();
    void RunInitScript();
    // Elements with a script default get their value.
    void ApplyScriptDefaults();
    // After a committed change of a value: the values are kept as saved
    // values, pushed, the data scripts run and the values are pulled (the
    // views observe the values that change); the view evaluates its
    // conditions.
    // The modified flag stays as it was.
    void OnDataChanged();

    // --- Document actions ------------------------------------------------

    // The actions a person starts (saving, data files, records, mail,
    // upload, print permission, search, attachments), each a class over this
    // document; their commands are rows of the document's command table.
    CDocumentActions& Actions() { return *m_actions; }
    // Whether the package description, when there is one, permits the
    // action ("save", "saveXML", ...).
    bool IsActionPermitted(const QString& action) const;
    // The print command runs (the display then counts 96 dots per inch).
    void SetPrinting(bool printing) { m_printing = printing; }
    bool IsPrinting() const override { return m_printing; }

    // --- The model and the members ---------------------------------------

    CForm* GetForm() const { return m_form.get(); }
    CFormData* GetFormData() const;
    // The form view among the document's views; null when there is none.
    IPXTView* GetView() const;
    // Lets the view commit the value being typed (nothing once the changes
    // were discarded for the program's end).
    void LeaveActiveControl();
    // Whether the view holds typing LeaveActiveControl would commit.
    bool HasTypingToCommit() const;
    // The program ends on a signal and has said what is lost: the typing is
    // let go uncommitted and the changes are discarded, so that the close
    // commits, asks and saves nothing, and no check or calculation of the
    // form runs on the way out (nor is the field left, whose help texts the
    // view would lay out again).
    void DiscardChangesForEnd();
    // The edit instance: the working copy of the current instance that the
    // view shows and changes; made (empty) when there is none.
    CInstance* GetCurrentInstance();
    bool HasEditInstance() const { return m_editInstance != nullptr; }

    // The path of the package file.
    const QString& GetPackagePath() const { return m_packagePath; }
    // The working folder, ending with "/"; empty before opening.
    QString GetWorkFolder() const { return m_workFolder; }
    // The private temporary folder; empty before opening.
    QString GetPrivateFolder() const;
    // The key of a member name: the working folder followed by the name with
    // "/" between folders.
    QString MemberKey(const QString& name) const;

    // The layout documents, the form language they are drawn in, and the
    // account of what the document holds (its package documents, the
    // layouts and help texts its view shows).
    CPackageLayouts& Layouts() { return *m_layouts; }
    const CPackageLayouts& Layouts() const { return *m_layouts; }
    // The bytes of the other member (GetPackageFiles) of a key, compared by
    // MemberNameKey, as the caller's own (ReadPackageMember: a member still
    // in the package is read anew and not kept); nothing when none is
    // readable.
    std::optional<QByteArray> FindPackageFile(const QString& key) const;
    // The same member handed to `take` piece by piece as it is read
    // (StreamPackageMember: inflated as it goes, nothing kept), with the size
    // its package states for it. False when none is readable, its data do
    // not check out (it is then no longer readable, as after a failed
    // FindPackageFile) or `take` ended the read with its false.
    bool StreamPackageFile(
        const QString& key, const std::function<bool(QByteArrayView piece, qint64 size)>& take) const;
    // Members that are neither package documents, layout documents,
    // attachments of an instance nor signed: kept and written back.
    const std::vector<PackageMemberData>& GetPackageFiles() const { return m_others; }
    const std::vector<PackageMemberData>& GetSignedFiles() const { return m_signedFiles; }
    const std::vector<PackageMemberData>& GetSignatureImages() const { return m_signatureImages; }
    // The package the members not read yet stay in; null once none does.
    std::shared_ptr<const CPackageSource> GetPackageSource() const { return m_packageSource.lock(); }

    // IFormDataOwner: shows instance `number` while the data document is
    // written, and lets the view evaluate its conditions.
    void SelectInstance(int number) override { SelectInstance(number, false); }
    void EvaluateConditions() override;
    QString GetScriptErrorText() const override;
    QString GetScriptErrorTextOf(
        const std::function<bool(const QString& elementId, const QString& message)>& of) const override;

private:
    // Opening.
    // Opens the package (OpenPackage's road), loads its documents into the
    // model, runs its scripts and has the view show the first visible page.
    bool OpenAndShowPackage(const QString& path);
    // Every view that observes data (IFormDataObserver) observes the data
    // document once there is one; views that left are let go.
    void ObserveDataWithViews();
    bool ReadPackage(const QString& path, CPackageContents& contents);
    void SortMembers(CPackageContents& contents);
    bool TakeDocuments(CPackageContents& contents);
    void MoveAttachmentsToInstance(int number);
    // The edit instance, a copy of `record` just calculated (shown or
    // printed), gives the record the values of its calculated elements: what
    // the person saw is what a save writes, whether or not the record is
    // saved itself. A new record is the person's to keep or not.
    void KeepCalculatedValues(CInstance* record);
    // The record shown, calculated, is what the person was shown
    // (CInstance::KeepAsShown): its values and the scripts' messages now.
    void KeepRecordAsShown();
    IPackageDocumentHost& m_host;
    std::unique_ptr<CRecordTelling> m_recordTelling;
    // The scripts refer to the form: the destructor lets them go first.
    std::unique_ptr<CDocumentScripts> m_scripts;

    std::unique_ptr<QTemporaryDir> m_privateFolder;
    // The print job read while opening, until the opening has succeeded.
    std::unique_ptr<CPrintJob> m_openedPrintJob;
    // The print-job description given from outside for this opening only.
    QString m_externalPrintJobPath;
    // The actions refer to the document and write into the private folder:
    // the destructor lets them go first.
    std::unique_ptr<CDocumentActions> m_actions;
    QString m_workFolder;
    QString m_packagePath;

    // The form owns the package description and the data document.
    std::unique_ptr<CForm> m_form;
    std::unique_ptr<CInstance> m_editInstance;
    std::unique_ptr<CInstance> m_savedInstanceCopy;
    // The views registered as observers of the data document.
    std::vector<std::pair<const CView*, IFormDataObserver*>> m_observingViews;

    // Members, in memory. The named members (last of each name), the form
    // server's layout member, layout documents, signed files and signature
    // images, and every other member (folders, members whose names would
    // leave the working folder, attachments no instance takes).
    std::array<std::optional<PackageMemberData>, kMemberCount> m_documents;
    std::optional<PackageMemberData> m_serverLayout;
    std::vector<PackageMemberData> m_others;
    std::vector<PackageMemberData> m_signedFiles;
    std::vector<PackageMemberData> m_signatureImages;
    // The package the unread members stay in (for what reading them costs).
    std::weak_ptr<const CPackageSource> m_packageSource;
    QSet<QString> m_reportedDamaged;
    // The layout documents and the account.
    std::unique_ptr<CPackageLayouts> m_layouts;
    // The data member and the charges of the package documents on the
    // account.
    std::unique_ptr<CPackageDataMember> m_dataMember;

    bool m_packageModified = false;
    bool m_printing = false;
    bool m_newInstance = false;
    // The record shown was read again and not shown yet.
    bool m_readAgainUnshown = false;
    bool m_leaveMemoryToProcessEnd = false;
    bool m_discardedForEnd = false;
    // The user answered No to saving the package's changes; a new change
    // asks again.
    bool m_packageChangesDropped = false;
};

// The other member (CPXTDocument::GetPackageFiles) of a key, compared by
// MemberNameKey, whose bytes can be had (at hand, or in the package unread);
// null when none. Nothing is read: a look whether a member is there.
const PackageMemberData* FindPackageMember(const CPXTDocument& document, const QString& key);
