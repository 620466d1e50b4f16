// Layout documents of page segments: the holder of one Quarvel document
// (CKelvarOxaModule) and the view's loader that fills it from a package
// member and gives it to its segment (COverlayManager).
//
// A segment owns its current holder (CSegment::SetOverlayData) and drops the
// previous one when it gets a new one; a holder releases its document when
// it goes. Every Quarvel call goes through a table of functions, the real
// exports unless a test installs its own.
#pragma once

#include "filler/document/document_account.h"
#include "filler/model/page.h"

#include "quarvel/oxa.h"

#include <QByteArray>

class CPXTView;

// The Quarvel exports the view calls.
struct OxaFunctions {
    OXA_DOCUMENT (*create)(void) = nullptr;
    int (*release)(OXA_DOCUMENT) = nullptr;
    int (*loadFromStream)(OXA_DOCUMENT, IStream*) = nullptr;
    int (*isLoaded)(OXA_DOCUMENT) = nullptr;
    int (*setScale)(OXA_DOCUMENT, double) = nullptr;
    // The window's draw, which answers 3 while a picture is converted in
    // the background; and the draw of output (print, images), which waits.
    int (*draw)(OXA_DOCUMENT, HDC, int, int) = nullptr;
    int (*print)(OXA_DOCUMENT, HDC, int, int, double, double) = nullptr;
    // How many background conversions have ended (null: not known, and a
    // waiting page is drawn again at every turn of the canvas's timer).
    int (*conversionsEnded)(void) = nullptr;
    // Whether a background conversion runs now (null: not known).
    int (*conversionRunning)(void) = nullptr;

    // The library's own exports.
    static const OxaFunctions& Exports();
};

class CKelvarOxaModule final : public CSegment::COverlayData {
public:
    // Creates the library document (null when the library cannot).
    explicit CKelvarOxaModule(const OxaFunctions& oxa = OxaFunctions::Exports());
    // Releases the library document.
    ~CKelvarOxaModule() override;
    CKelvarOxaModule(const CKelvarOxaModule&) = delete;
    CKelvarOxaModule& operator=(const CKelvarOxaModule&) = delete;

    int SetScale(double scale);
    // Loads the document from the stream; the holder counts as loaded
    // afterwards whatever the library answered.
    int LoadFromStream(IStream* stream);

    // Keeps the charge of what the document holds until the holder goes.
    void HoldCharge(CAccountCharge charge) { m_charge = std::move(charge); }

    OXA_DOCUMENT GetHandle() const { return m_handle; }
    bool IsLoadedFlag() const { return m_loaded != 0; }
    const OxaFunctions& Functions() const { return m_oxa; }
    // A handle whose content the library reports loaded.
    bool CanDraw() const;

private:
    const OxaFunctions& m_oxa;
    OXA_DOCUMENT m_handle = nullptr;
    int m_loaded = 0;
    // Declared last: given back once the document is released.
    CAccountCharge m_charge;
};

class COverlayManager {
public:
    explicit COverlayManager(CPXTView& view);
    virtual ~COverlayManager();

    // Loads the member (null: none, the segment then gets an empty holder)
    // into a new holder, which keeps the member's charge, and gives it to the
    // segment; nonzero on success. On failure the segment keeps the holder it
    // had and the charge is given back.
    int LoadOverlay(const QByteArray* file, CSegment& segment, CAccountCharge charge = {});
    // The holders of the view's own list; segments own theirs.
    void RemoveAll();

private:
    CPXTView& m_view;
};
