// The layout documents of an open package, the form language they are drawn
// in, and the account of what the document holds.
//
// Opening hands over the layout members (TakeLayouts) and, once the form is
// loaded, lets the layouts choose the form language (ChooseFormLanguage):
// the package's default locale chooses among a reference's variants
// ("_en", "_de", "_nl", "_fr"), else the language so far stays, else the
// reference's first variant. Every lookup of a layout outside a language
// switch finds the variants again, so a page turned to after a switch shows
// the default locale's variant where it has one.
//
// A layout document the view is about to hand to the rendering library is
// charged to the account (ToLoad): its nodes for as long as the view
// holds the charge. Past the account, and for a layout that is not
// well-formed, the person is told once.
#pragma once

#include "filler/document/document_account.h"
#include "filler/document/package_reader.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CForm;
class IPackageDocumentHost;

class CPackageLayouts {
public:
    explicit CPackageLayouts(IPackageDocumentHost& host);

    // The layout members of the package (in the package's order), under the
    // working folder that member keys start with.
    void TakeLayouts(std::vector<PackageMemberData> layouts, const QString& workFolder);
    const std::vector<PackageMemberData>& Members() const { return m_layouts; }

    // The key under which a layout reference (a member path) is found: ".oxa"
    // as its extension, and the suffix of the form language before it.
    // Outside a language switch it first notes which variants the reference
    // has, and the package's default locale may choose the language again,
    // until the person chose one (SwitchFormLanguage).
    QString FileName(const QString& path);
    // The layout document of a key; null when the package has none readable.
    // Read from the package when it is first asked for.
    const QByteArray* FindMember(const QString& key) const;
    // FindMember's bytes, charged to the account in `charge`, which the view
    // holds for as long as it holds the layout. Null past the account (said
    // once for the document).
    const QByteArray* ToLoad(const QString& key, CAccountCharge& charge);

    // The account of what the document holds (made on first use, the same
    // object for the document's life: the view holds it).
    CDocumentAccount& Account();
    // Takes over what opening charged; a document refused by the account was
    // told as it was refused, so a layout past it is not told again.
    void AdoptOpeningAccount(CDocumentAccount& opening);

    // The form language (FormLanguage) and its locale name: that of the
    // variant shown, else the package's default locale.
    int FormLanguage() const { return m_formLanguage; }
    QString FormLocale() const;
    // Whether the layout document looked up last has a variant in language.
    bool HasVariant(int language) const;
    // The form language of the layout documents of every page of form, with
    // the default locale of its package description.
    void ChooseFormLanguage(const CForm& form);
    // Sets another language and lays the pages out again in it: while
    // layOutAgain runs, lookups keep the language chosen, whatever the
    // default locale would choose. Nothing happens for the language shown.
    void SwitchFormLanguage(int language, const std::function<void()>& layOutAgain);

private:
    // Notes the variants of the layout document of a member name and
    // answers the form language to show it in.
    int DetectVariants(const QString& name, int language);
    // The layout member of a key (compared by MemberNameKey), not read yet.
    const PackageMemberData* FindEntry(const QString& key) const;

    IPackageDocumentHost& m_host;
    QString m_workFolder;
    QString m_defaultLocale;
    std::vector<PackageMemberData> m_layouts;
    // The positions in m_layouts of each layout key (by MemberNameKey): a
    // lookup does not build every member's key again.
    QHash<QString, std::vector<int>> m_keys;
    // Whether any layout's name ends in a language variant's suffix.
    bool m_variantLayouts = false;
    std::shared_ptr<CDocumentAccount> m_account;
    bool m_budgetReported = false;
    // The layouts whose faults the person was told of.
    QHash<QString, bool> m_toldBroken;

    int m_formLanguage = 0; // FormLanguage
    std::array<bool, 4> m_variants {}; // "_en", "_de", "_nl", "_fr"
    bool m_languageSwitch = false;
    // The person chose the language (SwitchFormLanguage): it stays until
    // the document closes or the person chooses another.
    bool m_chosenByPerson = false;
};
