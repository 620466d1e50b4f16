// Fakes of the form view's services for its tests and benchmarks: the main
// frame and a document over a form and an instance the caller owns.
#pragma once

#include "filler/document/pxt_view_interface.h"
#include "filler/model/page.h"
#include "filler/script/script_host.h"
#include "filler/view/view_host.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What the output's progress windows were told; a window answers that it
// was cancelled once it has been told cancelAfter texts (0: never).
struct CFakeProgressLog {
    int shown = 0;
    int ended = 0;
    QStringList texts;
    int cancelAfter = 0;
    bool cancelled = false; // its Cancel was pressed
    std::function<void()> onText;
};

class CFakeOutputProgress final : public IOutputProgress {
public:
    explicit CFakeOutputProgress(CFakeProgressLog& log)
        : m_log(log)
    {
        ++m_log.shown;
    }
    ~CFakeOutputProgress() override { ++m_log.ended; }
    void SetText(const QString& text) override
    {
        m_log.texts.append(text);
        if (m_log.onText) {
            m_log.onText();
        }
    }
    bool WasCancelled() override
    {
        return m_log.cancelled || (m_log.cancelAfter > 0 && m_log.texts.size() >= m_log.cancelAfter);
    }

private:
    CFakeProgressLog& m_log;
};

class CFakeViewFrame final : public IViewFrame {
public:
    pgdi::COLORREF GetWorkspaceColour() override { return workspace; }
    int GetHighlightFields() override { return highlightFields; }
    int GetHighlightMandatory() override { return highlightMandatory; }
    int GetBorderHover() override { return 1; }
    int GetShowErrorsInWindow() override { return errorsInWindow; }
    pgdi::COLORREF GetMandatoryFieldColour() override { return mandatoryColour; }
    pgdi::COLORREF GetHighlightFieldColour() override { return highlightColour; }
    pgdi::COLORREF GetErrorConditionColour() override { return errorColour; }
    pgdi::COLORREF GetBorderHoverColour() override { return 4238689; }
    void SpeakText(const QString& text, const QString& locale) override
    {
        spoken.append(text);
        spokenLocales.append(locale);
    }
    QString GetUserLanguage() override { return userLanguage; }
    void ReportScriptProblem(const ScriptProblem& problem) override { problems.push_back(problem); }
    std::vector<ScriptProblem> problems;
    QString userLanguage;
    HelpTextBudget GetHelpTextBudget() override { return helpBudget; }
    void ReportLeftOut(const QString& text) override { leftOut.append(text); }
    void ReportPrinted(const QString& title) override { printed.append(title); }
    void ReportPrintCancelled(const QString& title) override { printCancelled.append(title); }
    void ReportImagesSaved(const QString& first, int count) override { imagesSaved.emplace_back(first, count); }
    void ReportPrintProgress(int number, int count, bool records) override
    {
        printProgress.push_back({number, count, records});
        if (onPrintProgress) {
            onPrintProgress(number);
        }
    }
    void ReportPagesShown(const std::vector<PageShownChange>& changes) override
    {
        // "+number/count title" for a page shown, "-title" for one hidden.
        QStringList told;
        for (const PageShownChange& change : changes) {
            told.append(change.shown
                    ? QStringLiteral("+%1/%2 %3").arg(change.number).arg(change.count).arg(change.title)
                    : QStringLiteral("-") + change.title);
        }
        pagesShown.append(told.join(u'|'));
    }
    struct PrintProgress {
        int number;
        int count;
        bool records;
        bool operator==(const PrintProgress&) const = default;
    };
    HelpTextBudget helpBudget;
    QStringList leftOut;
    QStringList printed;
    QStringList printCancelled;
    std::vector<std::pair<QString, int>> imagesSaved;
    std::vector<PrintProgress> printProgress;
    std::function<void(int number)> onPrintProgress; // as each sheet is told
    QStringList pagesShown; // one entry for each report

    pgdi::COLORREF workspace = pgdi::RGB(171, 171, 171);
    int highlightFields = 0;
    int highlightMandatory = 0;
    int errorsInWindow = 0;
    pgdi::COLORREF mandatoryColour = pgdi::RGB(255, 0, 255);
    pgdi::COLORREF highlightColour = 0xD2FFFF;
    pgdi::COLORREF errorColour = 255;
    QStringList spoken;
    QStringList spokenLocales;

    std::unique_ptr<IOutputProgress> BeginOutputProgress(const QString&) override
    {
        return std::make_unique<CFakeOutputProgress>(progress);
    }
    CFakeProgressLog progress;
};

// A document of a form and an instance the test owns, with its form
// language.
class CFakeViewDocument final : public IViewDocument, public IFormLanguages {
public:
    CForm* GetForm() override { return form; }
    CInstance* GetCurrentInstance() override { return instance; }
    QString GetWorkFolder() override { return QStringLiteral("/work/"); }
    QString GetLayoutFileName(const QString& path) override { return path; }
    const QByteArray* FindLayoutMember(const QString& key) override
    {
        auto it = layouts.constFind(key);
        return it == layouts.cend() ? nullptr : &it.value();
    }
    std::optional<QByteArray> FindPackageFile(const QString& key) override
    {
        // A copy of the caller's own, as the package reads a member anew.
        ++membersRead;
        auto it = files.constFind(key);
        return it == files.cend() ? std::nullopt
                                  : std::optional<QByteArray>(QByteArray(it.value().constData(), it.value().size()));
    }
    bool HasPackageFile(const QString& key) override
    {
        longestKeyAsked = std::max(longestKeyAsked, key.size());
        return files.contains(key);
    }
    std::optional<QByteArray> PackageFileIdentity(const QString& key) override
    {
        // Told without a read: the bytes as they stand in the map (a
        // member replaced there is another).
        auto it = files.constFind(key);
        return it == files.cend() ? std::nullopt : std::optional<QByteArray>(it.value());
    }
    bool StreamPackageFile(
        const QString& key, const std::function<bool(QByteArrayView piece, qint64 size)>& take) override
    {
        // The pieces counted as they are handed on.
        int pieces = 0;
        return IControlDocument::StreamPackageFile(key, [&](QByteArrayView piece, qint64 size) {
            ++piecesTaken;
            if (++pieces == stopWorkAtPiece) {
                pclock::StopWork();
            }
            return take(piece, size);
        });
    }
    qint64 PictureMemberExtraBytes() override { return pictureMemberExtra; }
    qint64 MaxPicturePixels() override { return maxPicturePixels; }
    CDocumentAccount* Account() override { return account.get(); }
    int MaxControls() override { return maxControls; }
    std::chrono::milliseconds PageWorkLimit() override { return pageWorkLimit; }
    bool IsPrinting() override { return printing; }
    void SetModifiedFlag(bool flag) override { modified = flag; }
    bool IsModified() override { return modified; }

    // IFormLanguages: setting another language writes it down and tells
    // `view`, as the package document does.
    int GetFormLanguage() const override { return formLanguage; }
    void SetFormLanguage(int language) override
    {
        if (language != formLanguage) {
            formLanguage = language;
            shownLanguages.push_back(language);
            if (view) {
                view->OnFormLanguageChanged();
            }
        }
    }
    bool HasLanguageVariant(int language) const override { return languageVariants.contains(language); }
    QString GetFormLocale() const override { return formLocale; }

    CForm* form = nullptr;
    CInstance* instance = nullptr;
    int maxControls = 5000;
    std::chrono::milliseconds pageWorkLimit = pclock::kDefaultWorkLimit;
    // Null: the view keeps an account of its own.
    std::shared_ptr<CDocumentAccount> account;
    QHash<QString, QByteArray> layouts;
    QHash<QString, QByteArray> files;
    // The members read (FindPackageFile).
    int membersRead = 0;
    // The pieces of members handed on (StreamPackageFile).
    int piecesTaken = 0;
    // Above zero: as this piece of a member is handed on, the work at hand
    // ends (pclock::StopWork), as when its clock runs out while the member
    // is inflated.
    int stopWorkAtPiece = 0;
    // The longest key asked about (HasPackageFile).
    qsizetype longestKeyAsked = 0;
    qint64 pictureMemberExtra = qint64(settings::kPictureMemberExtraMiB.number) << 20;
    qint64 maxPicturePixels = settings::kMaxPicturePixels.number;
    bool printing = false;
    bool modified = false;
    IPXTView* view = nullptr;
    int formLanguage = kFormLanguageNone;
    QString formLocale;
    QSet<int> languageVariants;
    std::vector<int> shownLanguages;
};

// The PNG bytes of a picture of one colour, for a fake package member.
inline QByteArray PngOfColour(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
