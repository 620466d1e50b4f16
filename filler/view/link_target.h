// The command runner of buttons and links: a target text is a command URL
// that drives the document, a web or mail address opened by the desktop,
// or the name of a package member opened with the program the desktop
// registers for its type.
//
// Safe forms: addresses leave the program only as http or https (the
// prefixes are compared case-sensitively) or mailto with the fields to,
// cc, subject and body; file: URLs and names that leave the package are
// refused with a message naming them. A package member is written into the
// document's private folder without execute bits and opened only when its
// type, judged from name and content, is a document or picture type (never
// an HTML page or an SVG picture, in which a browser would run scripts); a
// member is found by its whole name, without regard to case.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class IMessageSink;
class QUrl;

// What the commands of buttons and links ask of the package document.
class ICommandDocument {
public:
    virtual ~ICommandDocument() = default;
    virtual void SetPackageModified(bool modified) = 0;
    virtual void CloseForm() = 0;
    virtual void ExportDataXml() = 0;
    virtual void SendByMail() = 0;
    virtual void PrintForm() = 0;
    virtual void ShowPage(const QString& id) = 0;
    virtual void FocusControlByPath(const QString& path) = 0;
    virtual void SaveChangesToPackage() = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void ZoomToWidth() = 0;
    virtual void ZoomToHeight() = 0;
    virtual void SetZoom(double factor) = 0;
    // Runs the form's script "run:" + name with the event (wrapped as a
    // function by the script processor); its string value, or nothing when
    // the form has no such script.
    virtual std::optional<QString> RunButtonScript(const QString& name, const QString& event) = 0;
    // Full keys of the package's other members (the working folder first).
    virtual QStringList PackageFileKeys() = 0;
    virtual std::optional<QByteArray> FindPackageFile(const QString& key) = 0;
    virtual QString GetWorkFolder() = 0;
    // The document's private folder (mode 0700), created on first use;
    // empty when it cannot be made.
    virtual QString PrivateFolder() = 0;
};

// The key of the package member whose name below the working folder is
// `name`, with either separator and without regard to case (its whole name,
// never a part of it); empty when there is none or the name could leave the
// package.
QString FindPackageMemberKey(ICommandDocument& document, const QString& name);

class CLinkTarget {
public:
    CLinkTarget() = default;
    CLinkTarget(QString text, ICommandDocument* document, const QMap<QString, QString>* params, IMessageSink* messages)
        : m_text(std::move(text))
        , m_document(document)
        , m_params(params)
        , m_messages(messages)
    {
    }

    const QString& GetText() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    // Opens the target: 33 when the desktop took an address or a file
    // (QDesktopServices::openUrl), 0 for everything else (commands,
    // refusals, nothing found).
    int Open();

    // The value after the first `key` in the text: the longest run of the
    // allowed characters.
    static QString InlineValue(const QString& text, const QString& key, const QString& allowed);

private:
    QString Parameter(const QString& name) const;
    int OpenAddress(const QString& text);
    int OpenMail(const QString& text);
    int OpenPackageFile(const QString& text);
    void Dispatch(const QString& text);
    void Refuse(const QString& target);

    QString m_text;
    ICommandDocument* m_document = nullptr;
    const QMap<QString, QString>* m_params = nullptr;
    IMessageSink* m_messages = nullptr;
};
