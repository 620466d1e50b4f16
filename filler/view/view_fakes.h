// Fakes of the form view's services for its tests and benchmarks: the main
// frame and a document over a form and an instance the caller owns.
#pragma once

#include "filler/view/view_host.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

class CFakeViewFrame final : public IViewFrame {
public:
    pgdi::COLORREF GetWorkspaceColour() override { return workspace; }
    int GetHighlightFields() override { return highlightFields; }
    int GetHighlightMandatory() override { return highlightMandatory; }
    int GetBorderHover() override { return 1; }
    int GetShowErrorsInWindow() override { return 0; }
    pgdi::COLORREF GetMandatoryFieldColour() override { return mandatoryColour; }
    pgdi::COLORREF GetHighlightFieldColour() override { return highlightColour; }
    pgdi::COLORREF GetErrorConditionColour() override { return errorColour; }
    pgdi::COLORREF GetBorderHoverColour() override { return 4238689; }
    CPage* GetSelectedPage() override { return selectedPage; }
    void SpeakText(const QString& text) override { spoken.append(text); }

    pgdi::COLORREF workspace = pgdi::RGB(171, 171, 171);
    int highlightFields = 0;
    int highlightMandatory = 0;
    pgdi::COLORREF mandatoryColour = pgdi::RGB(255, 0, 255);
    pgdi::COLORREF highlightColour = 0xD2FFFF;
    pgdi::COLORREF errorColour = 255;
    CPage* selectedPage = nullptr;
    QStringList spoken;
};

// A document of a form and an instance the test owns.
class CFakeViewDocument final : public IViewDocument {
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
    const QByteArray* FindPackageFile(const QString& key) override
    {
        auto it = files.constFind(key);
        return it == files.cend() ? nullptr : &it.value();
    }
    bool IsPrinting() override { return printing; }
    void SetModifiedFlag(bool) override { }

    CForm* form = nullptr;
    CInstance* instance = nullptr;
    QHash<QString, QByteArray> layouts;
    QHash<QString, QByteArray> files;
    bool printing = false;
};
