// The about box: the product's name, version and build, the product
// picture, the maker and two links whose address is their own text (a link
// without text stays plain).
#pragma once

#include <QDialog>

class CStaticLink;
class QLabel;

// The build number the version line names.
inline constexpr char kProductBuild[] = "124";
// The maker's web address, shown as a link.
inline constexpr char kMakerWebAddress[] = "https://www.orvane.example/";
// The online documentation that F1 and the Help menu open.
inline constexpr char kHelpAddress[] = "https://www.orvane.example/paxtile-rerori/help/";

// "Orvane Paxtile Rerori 3.7.3  Build 124": the name, the version and, after
// two blanks, the build.
QString AboutVersionLine();

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* GetVersionLabel() const { return m_version; }
    CStaticLink* GetWebLink() const { return m_webLink; }
    CStaticLink* GetExtraLink() const { return m_extraLink; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();

    QLabel* m_version = nullptr;
    QLabel* m_maker = nullptr;
    CStaticLink* m_webLink = nullptr;
    CStaticLink* m_extraLink = nullptr;
};
