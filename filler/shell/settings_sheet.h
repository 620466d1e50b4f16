// The settings sheet of Tools > Settings: the upload page (the proxy
// through which packages are uploaded) and the colour page (the four colours
// the view marks fields with), each read from and written to the shell's
// settings. OK applies every page and closes; Apply applies the modified
// pages; Cancel writes nothing, and the next sheet reads the settings again.
#pragma once

#include "filler/document/colour.h"
#include "filler/shell/prop_sheet.h"
#include "filler/shell/settings.h"

#include <QDialog>
#include <QPushButton>

#include <functional>
#include <optional>

class IMessageSink;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTabWidget;

// A page of the sheet: it knows whether it was changed since it was last
// applied, and writes its values on Apply.
class CConfigPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    bool IsModified() const { return m_modified; }
    void SetModified(bool modified = true);
    // Checks and writes the page's values; false keeps the sheet open.
    virtual bool OnApply() = 0;
    virtual void Retranslate() = 0;

signals:
    void modifiedChanged(bool modified);

private:
    bool m_modified = false;
};

// The upload page: "Connect through proxy", the server name (up to 255
// characters, blanks trimmed) and the port (1 to 65535).
class CConfigUpload : public CConfigPage {
    Q_OBJECT

public:
    static constexpr int kMaxServerLength = 255;
    static constexpr int kMaxPort = 65535;

    CConfigUpload(CShellSettings& settings, IMessageSink& messages, QWidget* parent = nullptr);

    // Reads the stored values into the controls.
    void LoadSettings();
    bool OnApply() override;
    void Retranslate() override;

    bool GetUseProxy() const { return m_upload.useProxy; }
    QString GetProxyServer() const { return m_upload.proxyServer; }
    int GetProxyPort() const { return m_upload.proxyPort; }

    QCheckBox* GetProxyCheck() const { return m_useProxy; }
    QLineEdit* GetServerEdit() const { return m_server; }
    QLineEdit* GetPortEdit() const { return m_port; }

private:
    // The labels and boxes follow the check box; the page counts as changed.
    void OnProxyCheck();
    // The labels and boxes are enabled exactly while the check box is ticked.
    void EnableProxyControls();

    CShellSettings& m_settings;
    IMessageSink& m_messages;
    UploadSettings m_upload;
    QCheckBox* m_useProxy = nullptr;
    QLabel* m_serverLabel = nullptr;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
};

// A button that shows a colour and lets the user choose another one: the
// colour fills its interior inside a push-button frame; a disabled box lays
// a checkerboard of the button face over it; with the keyboard focus it
// shows the focus rectangle.
class CColorBox : public QPushButton {
    Q_OBJECT

public:
    // Asks the user for a colour, starting from the current one; nothing
    // when the user cancels. The program's asks through QColorDialog.
    using Chooser = std::function<std::optional<QColor>(const QColor& current, QWidget* parent)>;

    explicit CColorBox(QWidget* parent = nullptr);

    void SetColour(COLORREF colour);
    void SetColourAndOwner(CConfigPage* owner, COLORREF colour);
    COLORREF GetColour() const { return m_colour; }
    void SetClickable(bool clickable) { m_clickable = clickable; }

    // Asks for a colour; true when the user chose another one, which marks
    // the owner page modified. The same colour again changes nothing.
    bool ChooseColour();

    // The chooser of every colour box (null restores the colour dialog).
    static void SetChooser(Chooser chooser);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_colour = 0;
    bool m_clickable = true;
    CConfigPage* m_owner = nullptr;
};

// The colour page: mandatory fields, highlighted field, fields in error and
// the hovered border.
class CColorSettings : public CConfigPage {
    Q_OBJECT

public:
    CColorSettings(CShellSettings& settings, QWidget* parent = nullptr);

    void LoadColours();
    bool OnApply() override;
    void Retranslate() override;

    HighlightColours GetColours() const;
    CColorBox* GetBox(int index) const { return m_boxes[index]; }

    // Runs after the colours were written (the frame redraws the view).
    std::function<void()> onApplied;

private:
    CShellSettings& m_settings;
    QLabel* m_labels[4] = {};
    CColorBox* m_boxes[4] = {};
};

// The sheet: the upload page, then the colour page, the first one shown;
// the title bar carries the What's This button.
class CConfigurationDlg : public CPropSheetEx {
    Q_OBJECT

public:
    CConfigurationDlg(CShellSettings& settings, IMessageSink& messages, QWidget* parent = nullptr);

    CConfigUpload& GetUploadPage() { return *m_upload; }
    CColorSettings& GetColourPage() { return *m_colours; }
    QPushButton* GetApplyButton() const;

    // Applies the modified pages; false when a page refused (it is shown).
    bool Apply();

    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    void UpdateApplyButton();

    CConfigUpload* m_upload = nullptr;
    CColorSettings* m_colours = nullptr;
};
