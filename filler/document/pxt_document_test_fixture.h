// The package document's tests share this fixture: the leave request
// package, varied, and a test case that opens packages with a recording
// view in a temporary folder of its own.
#pragma once

#include "filler/document/actions/data_file_action.h"
#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/actions/record_commands.h"
#include "filler/document/oracle.h"
#include "filler/document/package_test_support.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_document_test_support.h"
#include "filler/document/record_telling.h"
#include "filler/document/test_host.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "testing/sample_copy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <random>

namespace tesstest {

inline const QString kSamplePackages = QStringLiteral(TESS_BINARY_DIR "/samples/");
inline const QString kSchemas = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");

// --- Fixtures: the leave request, varied --------------------------------

// The leave request's form; without its save rule (denySaveOnError) unless
// asked for, with further info parameters and pages.
inline QByteArray LeaveForm(
    bool denySaveOnError = true, const QByteArray& infoParams = {}, const QByteArray& pages = {})
{
    QByteArray form = Sample(QStringLiteral("leave-request/form.pxt"));
    if (!denySaveOnError) {
        form.replace("<param name=\"denySaveOnError\">true</param>", "");
    }
    form.replace("  </info>", infoParams + "  </info>");
    form.replace("</form>", pages + "</form>");
    return form;
}

inline const QByteArray kMultiInstance = "<param name=\"multiInstanceMode\">true</param>\n";

// A page with one segment and a layout document.
inline QByteArray ExtraPage(const QByteArray& id)
{
    return "<page id=\"" + id + "\" title=\"" + id
        + "\" type=\"fixed\" width=\"210\" height=\"297\" default-unit=\"mm\">"
          "<segment id=\""
        + id + "s\" height=\"40\" type=\"body\"><overlay>layouts/leave_p1_body.oxa</overlay></segment></page>\n";
}

// The package description with the given permissions and default locale.
inline QByteArray Description(const QStringList& permissions, const QString& locale = QStringLiteral("en_EN"))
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

inline const QStringList kAllPermissions
    = {QStringLiteral("save"), QStringLiteral("saveXML"), QStringLiteral("loadXML")};

// A data document of the leave request with one instance for each
// substitute, every mandatory field filled.
inline QByteArray LeaveData(const QStringList& substitutes)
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
inline MemberList LeaveMembers(const QByteArray& form = LeaveForm(),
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

inline QByteArray RandomBytes(int size, unsigned seed)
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
inline std::map<QString, QByteArray> FilesBelow(const QString& folder)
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
        , bars(document->RecordTelling().GetRecordStateSource())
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
    // Runs the command as the menu does; false when nobody handles it.
    bool Run(int id) const { return CCommandRoute {view.get(), document.get()}.Execute(id); }
    QString Value(const QString& element) const
    {
        return document->GetCurrentInstance()->GetDataRow().GetValues().value(element);
    }

    std::unique_ptr<CPXTDocument> document;
    std::unique_ptr<CRecordingView> view;
    CRecordBars bars; // what the frame's Record and Actions bars were told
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
    // A writable copy of the sample package in the test's package folder;
    // empty when it could not be made.
    QString CopySamplePackage(const QString& name) const
    {
        QDir().mkpath(Path({}));
        return tesstest::CopySample(kSamplePackages, name, Path({}));
    }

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

} // namespace tesstest
