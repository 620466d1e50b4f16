// OxaDriver: the visitor through which a layout document is prepared,
// drawn or walked.
//
// The document never draws anything itself. OxaDocument::Render hands the
// driver the document's name, link base and resource tables, prepares the
// document with it (elements announce their resources through the Resolve
// operations, which bind references to the tables) and walks the page:
// every page, fragment, element and text item calls exactly one driver
// operation for itself. The driver decides what that means: the drawing
// drivers of the rendering back end turn the calls into device output, the
// resource map renumbers references, the recording driver writes a line per
// call.
//
// The call protocol every driver may rely on:
//   Render(driver, index):
//     SetDocumentName, SetLinkBase, the five Set...Table calls;
//     Prepare (the tables again; fonts and colours of the tables resolved
//       unless keepResources; then every element of the requested pages);
//     BeginDocument (unless noPageBrackets);
//     index -1 and RendersAllPages: every page, fragment and bookmark child
//       in order; otherwise the page at the index (0 for -1), when it exists;
//     EndDocument (unless noPageBrackets).
//   a page: SetPageSize and BeginPage (unless noPageBrackets; the page's
//     grid table is the current one meanwhile), the page as a fragment,
//     EndPage.
//   a fragment: Translate(x, y), BeginFragment, each child (nested
//     fragments rendered, graphics rendered over their repetition grid,
//     links, bookmarks and languages through OnLink, OnBookmark,
//     OnLanguage), EndFragment, Translate(-x, -y).
//   a graphic: for each cell of its grid, column by column: Translate to the
//     cell, its Draw operation (groups: BeginGroup, the children, EndGroup;
//     labels: BeginLabel, the text items when BeginLabel answered true or
//     labelChildrenOnDemand is clear, EndLabel), Translate back, then
//     IsRepetitionStopped (true skips the element's remaining cells).
//   the walk's bound: every repetition cell and every text item or mark
//     drawn takes a step (a drawing driver's cell one more for every block
//     of device pixels it covers, its clip path one for every rectangle of
//     the clips it combines), and every cell of a path or
//     polygon takes its points, from the budget of the document being drawn
//     (its limits of elements and path points; kOxaMaxWalkSteps where no
//     document's budget is current); a grid or item for which too few are
//     left is not drawn (one line logged, the budget told), so that grids
//     inside grids and overlays inside overlays cannot multiply into endless
//     work.
//
// Lengths crossing this interface are points (1/72 inch), angles degrees.
// The driver owns none of the tables; the document outlives every driver
// that draws it, and a driver lives for one call.
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"

#include <cstdint>

class OxaOutStream;
class OxaTypeManager;
class OxaDocument;
class OxaResourceRef;
class OxaImageRef;
class OxaResourceTable;
class OxaTypeResourceTable;
class OxaFontTable;
class OxaColorTable;
class OxaImageDataTable;
class OxaOverlayTable;
class OxaPropertyTable;
class OxaGridTable;
class OxaGraphic;
class OxaLabel;
class OxaGroup;
class OxaLanguage;
class OxaBookmark;
class OxaLink;
class OxaOverlayRef;
class OxaTextWidths;
class OxaFixedSpace;
class OxaHyphen;
class OxaBackColorref;
class OxaColorref;
class OxaFontref;
class OxaBaseline;
class OxaLinebreak;
class OxaParagraph;
class OxaCharacters;
class OxaClipPath;
class OxaBarcode;
class OxaPath;
class OxaPolygon;
class OxaImage;
class OxaOval;
class OxaBox;
class OxaLine;
class OxaSurfaceDriver;
class OxaGDIDriver;
class OxaGDIWindowDriver;
class OxaResourceMap;
class OxaRecordingDriver;

// Modes and options that the traversal reads; all clear after construction.
struct OxaDriverOptions {
    // The prepare pass descends into nested fragments but prepares no
    // elements.
    bool prepareFragmentsOnly = false;
    // Options of the paragraph formatter.
    bool wrapText = false;
    // A label's children are visited only when BeginLabel answered true.
    bool labelChildrenOnDemand = false;
    // No document brackets, no SetPageSize and no page brackets.
    bool noPageBrackets = false;
    int32_t verticalAlignment = 0;
    bool fitToFrame = false;
    // The prepare pass does not prepare overlay documents.
    bool skipOverlays = false;
    // The prepare pass does not load linked overlays that are not loaded
    // yet (the resource map sets it while it merges documents).
    bool noOverlayLoading = false;
    // The prepare pass does not resolve the fonts and colours of the tables.
    bool keepResources = false;
    // A label applies its widths items to its characters when prepared.
    bool applyTextWidths = false;
};

// The steps, and the path points, one driver takes in its life (one walk)
// when no document's budget is current: repetition cells and text items
// drawn.
inline constexpr int64_t kOxaMaxWalkSteps = 5000000;

class OxaDriver {
public:
    OxaDriver() = default;
    OxaDriver(const OxaDriver&) = delete;
    OxaDriver& operator=(const OxaDriver&) = delete;
    // Deletes the font manager when the driver made it.
    virtual ~OxaDriver();

    // --- kinds -----------------------------------------------------------------
    virtual OxaSurfaceDriver* AsSurfaceDriver() { return nullptr; }
    virtual OxaGDIDriver* AsGDIDriver() { return nullptr; }
    virtual OxaGDIWindowDriver* AsGDIWindowDriver() { return nullptr; }
    virtual OxaResourceMap* AsResourceMap() { return nullptr; }
    virtual OxaRecordingDriver* AsRecordingDriver() { return nullptr; }

    OxaDriverOptions& Options() { return m_options; }
    const OxaDriverOptions& Options() const { return m_options; }

    // --- the document and its tables ---------------------------------------------
    // The name of the document being drawn (its file, empty for a stream).
    virtual void SetDocumentName(const OxaWString& name) { m_documentName = name; }
    const OxaWString& GetDocumentName() const { return m_documentName; }
    // The folder against which the document's linked files are resolved
    // (its file's folder, or the link base of a stream).
    virtual void SetLinkBase(const OxaWString& folder) { m_linkBase = folder; }
    const OxaWString& GetLinkBase() const { return m_linkBase; }
    // Resolves a file name taken from the document against the link base
    // (OxaSearchFile); true, with the full path in `name`, when found.
    bool SearchLinkedFile(OxaWString& name) const;

    virtual void SetOutput(OxaOutStream* output) { m_output = output; }
    virtual void SetTypeResourceTable(OxaTypeResourceTable* table) { m_typeResourceTable = table; }
    virtual void SetFontTable(OxaFontTable* table) { m_fontTable = table; }
    virtual void SetColorTable(OxaColorTable* table) { m_colorTable = table; }
    virtual void SetImageDataTable(OxaImageDataTable* table) { m_imageDataTable = table; }
    virtual void SetOverlayTable(OxaOverlayTable* table) { m_overlayTable = table; }
    virtual void SetPropertyTable(OxaPropertyTable* table) { m_propertyTable = table; }
    // Copies the document's type-resource, font, colour, image-data,
    // overlay and property tables.
    virtual void TakeTables(OxaDocument* document);

    OxaOutStream* GetOutput() const { return m_output; }
    OxaTypeResourceTable* GetTypeResourceTable() const { return m_typeResourceTable; }
    OxaFontTable* GetFontTable() const { return m_fontTable; }
    OxaColorTable* GetColorTable() const { return m_colorTable; }
    OxaImageDataTable* GetImageDataTable() const { return m_imageDataTable; }
    OxaOverlayTable* GetOverlayTable() const { return m_overlayTable; }
    OxaPropertyTable* GetPropertyTable() const { return m_propertyTable; }
    // The grid table of the page being drawn (set by the page walk).
    OxaGridTable* GetCurrentGridTable() const { return m_currentGridTable; }
    void SetCurrentGridTable(OxaGridTable* table) { m_currentGridTable = table; }

    // Deletes the current font manager when the driver made it, then uses
    // the given one without owning it.
    virtual void SetTypeManager(OxaTypeManager* manager);
    // The driver's font manager: the one it has; else the application's
    // shared one; else a new one of its own, enumerated. Null when none can
    // be had.
    virtual OxaTypeManager* GetTypeManager();
    bool OwnsTypeManager() const { return m_ownsTypeManager; }

    // --- page and origin -----------------------------------------------------------
    virtual void SetPageSize(const OxaUnit& width, const OxaUnit& height);
    const OxaUnit& GetPageWidth() const { return m_pageWidth; }
    const OxaUnit& GetPageHeight() const { return m_pageHeight; }
    // Translate(x - originX, y - originY).
    virtual void MoveOriginTo(double x, double y);
    // Moves the origin; every repetition cell translates there and back.
    virtual void Translate(double dx, double dy);
    double GetOriginX() const { return m_originX.value; }
    double GetOriginY() const { return m_originY.value; }
    // Units per inch of the driver's output.
    virtual double GetResolution() const { return 72.0; }

    // The page being drawn: its 1-based number among the document's pages
    // (0 before the first is set) and whether it is the last one. The
    // document's render walk sets it before each page.
    void SetPageNumber(int32_t number, bool last)
    {
        m_pageNumber = number;
        m_lastPage = last;
    }
    int32_t GetPageNumber() const { return m_pageNumber; }
    bool IsLastPage() const { return m_lastPage; }

    // --- brackets ----------------------------------------------------------------
    virtual void BeginDocument() { }
    virtual void EndDocument() { }
    virtual void BeginPage() { }
    virtual void EndPage() { }
    virtual void BeginFragment() { }
    virtual void EndFragment() { }
    // The answer of BeginLabel decides, with labelChildrenOnDemand, whether
    // the label's children are visited; the other answers are not used.
    virtual bool BeginLabel(OxaLabel* label);
    virtual bool BeginGroup(OxaGroup* group);
    virtual bool EndLabel(OxaLabel* label);
    virtual bool EndGroup(OxaGroup* group);

    // --- visits (answers: handled; not used by the traversal) --------------------
    virtual bool OnLanguage(OxaLanguage* language);
    virtual bool OnBookmark(OxaBookmark* bookmark);
    virtual bool OnLink(OxaLink* link);
    // True makes the reference skip its overlay.
    virtual bool OnOverlayRef(OxaOverlayRef* reference);
    virtual bool OnTextWidths(OxaTextWidths* widths);
    virtual bool OnFixedSpace(OxaFixedSpace* space);
    virtual bool OnHyphen(OxaHyphen* hyphen);
    virtual bool OnBackColorref(OxaBackColorref* reference);
    virtual bool OnColorref(OxaColorref* reference);
    virtual bool OnFontref(OxaFontref* reference);
    virtual bool OnBaseline(OxaBaseline* baseline);
    virtual bool OnLinebreak(OxaLinebreak* linebreak);
    virtual bool OnParagraph(OxaParagraph* paragraph);
    // Also for variables.
    virtual bool OnCharacters(OxaCharacters* characters);
    virtual bool DrawClipPath(OxaClipPath* clipPath);
    virtual bool DrawBarcode(OxaBarcode* barcode);
    virtual bool DrawPath(OxaPath* path);
    virtual bool DrawPolygon(OxaPolygon* polygon);
    virtual bool DrawImage(OxaImage* image);
    virtual bool DrawOval(OxaOval* oval);
    virtual bool DrawBox(OxaBox* box);
    virtual bool DrawLine(OxaLine* line);

    // Writes the text (length below 0: up to its terminating zero) to the
    // output; false without text or output, else the output's good state.
    virtual bool WriteOutput(const char* text, int64_t length);
    // Asked after every repetition cell; true skips the element's other
    // cells.
    virtual bool IsRepetitionStopped();
    // Takes `steps` of the walk's steps; false, taking none and logging the
    // first time, when fewer are left.
    bool TakeWalkSteps(int64_t steps);
    // Takes the points of paths and polygons about to be drawn, the same way.
    bool TakePathPoints(int64_t points);
    // The walk steps one cell of the graphic takes: one here; a drawing
    // driver adds what the device area the cell covers costs it.
    virtual int64_t GetCellSteps(OxaGraphic& graphic);
    // True when a request for page -1 draws every page.
    virtual bool RendersAllPages();

    // --- resolving references while the document is prepared ---------------------
    // An overlay reference: true when the driver holds an overlay table.
    virtual bool ResolveOverlayRef(OxaResourceRef* reference);
    // An image's image data: false without an image-data table; otherwise,
    // when the id is 0 or names no entry, the id becomes that of the linked
    // entry for the image's file (found or added). True.
    virtual bool ResolveImageRef(OxaImageRef* reference);
    // A colour reference (also a back colour): false without a colour table;
    // an id other than 0 points the reference to the table's colour of that
    // id (null when absent); id 0 with an inline colour finds or adds the
    // equal colour, binds the reference to it and lets it parse its values.
    virtual bool ResolveColorRef(OxaResourceRef* reference);
    // A font reference: the same with the font table; an inline font first
    // resolves its typeface with this driver.
    virtual bool ResolveFontRef(OxaResourceRef* reference);

protected:
    // The colour and font rule on a table; an inline font is resolved before
    // the lookup, a table's colour after the binding.
    bool ResolveInTable(OxaResourceRef* reference, OxaResourceTable* table, bool resolveInline);

    OxaDriverOptions m_options;

private:
    int64_t m_walkSteps = 0;
    int64_t m_pathPoints = 0;
    bool m_walkStepsLogged = false;
    bool m_pathPointsLogged = false;
    OxaWString m_documentName;
    OxaWString m_linkBase;
    OxaOutStream* m_output = nullptr;
    OxaTypeResourceTable* m_typeResourceTable = nullptr;
    OxaFontTable* m_fontTable = nullptr;
    OxaColorTable* m_colorTable = nullptr;
    OxaImageDataTable* m_imageDataTable = nullptr;
    OxaOverlayTable* m_overlayTable = nullptr;
    OxaGridTable* m_currentGridTable = nullptr;
    OxaPropertyTable* m_propertyTable = nullptr;
    OxaTypeManager* m_typeManager = nullptr;
    bool m_ownsTypeManager = false;
    OxaUnit m_pageWidth;
    OxaUnit m_pageHeight;
    OxaUnit m_originX;
    OxaUnit m_originY;
    int32_t m_pageNumber = 0;
    bool m_lastPage = false;
};
