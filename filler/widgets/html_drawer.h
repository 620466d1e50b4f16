// The markup drawer of the tooltips: a small HTML-like language (tags in
// angle brackets, named entities, named, numeric and system colours, style
// rules that tags refer to by name, tables) laid out in two passes on a
// device context: a measuring pass that records the metrics of every line
// and the grid of every table, and a drawing pass that places lines, runs,
// images, rules and tables inside a rectangle using them.
//
// The drawer never wraps lines: a line ends at a "br" tag (a line feed of
// the text becomes one) or at the end of a text part.
//
// Everything markup can ask for is bounded so that hostile text ends
// quickly and within memory: font and object sizes 1 to 4,096 pixels, the
// repeat counts of "br" and "t" up to 100, table spans 1 to 1,000, tables
// of at most kMaxTableCells cells nested at most kMaxTableDepth deep, and at
// most kMaxStyleDepth open style tags.
//
// The pictures one text draws are bounded by a budget of pixels (the drawn
// size of every image, twice for one that casts a shadow): the measuring
// pass takes the images in order while they fit, and leaves out the rest in
// both passes, as images that cannot be loaded; the owner is told once per
// text that something was left out.
//
// Links open only through the link opener the owner installs; message links
// have no receiver. Images come only from the loaders the owner installs
// (the program's resources, its package or its data folder); a bitmap
// "handle" written in the markup is never used.
#pragma once

#include "filler/widgets/draw_manager.h"
#include "platform/gdi/device_context.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CPPHtmlDrawer {
public:
    static constexpr int kMaxObjectSize = 4096;
    static constexpr int kMaxRepeat = 100;
    static constexpr int kMaxSpan = 1000;
    static constexpr int kMaxTableCells = 100000;
    static constexpr int kMaxTableDepth = 16;
    static constexpr int kMaxStyleDepth = 256;
    static constexpr int kTabSize = 32;
    // The picture pixels one text draws unless the owner sets another budget.
    static constexpr std::int64_t kDefaultPicturePixels = std::int64_t(4) << 20;
    // Message number with which the tooltip registers for hover changes.
    static constexpr int kHoverMessage = 1125;

    struct RunStyle {
        std::u16string name;
        int size = 16;
        int weight = 400;
        bool italic = false;
        bool underline = false;
        bool strikeout = false;
        bool overline = false;
        std::u16string face = u"Verdana";
        pgdi::COLORREF textColor = 0;
        pgdi::COLORREF bkColor = 0xFFFFFF;
        pgdi::COLORREF borderLight = 0;
        pgdi::COLORREF borderDark = 0;
        pgdi::COLORREF fillMid = 0xFFFFFF;
        pgdi::COLORREF fillEnd = 0xFFFFFF;
        int bkMode = 1; // 1 transparent, 2 opaque
        int fillStyle = -1;
        std::u16string bkImage;
        int hAlign = 0; // 0 left, 1 centre, 2 right, 3 justify
        int vAlign = 3; // 0 top, 1 middle, 2 bottom, 3 baseline
        int borderStyle = 0;
        int borderWidth = 0;
        int width = 0;
        int height = 0;
        int transform = 0; // 0 none, 1 upper, 2 lower, 3 capitalise
        int cellPadding = 2;
        int cellSpacing = 0;
        int linkKind = 0; // 0 none, 1 href, 2 msg
        std::u16string linkTarget;
        int linkNumber = -1; // the number of the "a" tag around the text
    };

    struct LineMetrics {
        int width = 0;
        int height = 0;
        int descent = 0;
        int rulePercent = 0;
        int align = 0;
    };

    struct LinkArea {
        pgdi::RECT box;
        int kind = 0;
        int number = -1;
        std::u16string target;
    };

    struct ImageAnimation {
        int frame = 0;
        int count = 0;
        int tick = 0;
        int speed = 0;
    };

    struct CellRecord {
        int colSpan = 0;
        int rowSpan = 0;
        int contentWidth = 0;
        int contentHeight = 0;
        int neededWidth = 0;
        int neededHeight = 0;
        bool fixed = false;
    };

    struct TableGrid {
        int rows = 0;
        int columns = 0;
        std::vector<CellRecord> cells;
        std::vector<int> columnWidths;
        std::vector<int> rowHeights;
        std::vector<char> fixedColumns;
        // Null outside the grid.
        CellRecord* At(int row, int column);
    };

    using BitmapLoader = std::function<HBITMAPIMAGE(const std::u16string& file, int resourceId)>;
    using IconLoader = std::function<HICONIMAGE(const std::u16string& file, int resourceId, int width, int height)>;
    using StringLoader = std::function<std::u16string(int resourceId)>;
    using LinkOpener = std::function<void(const std::u16string& target)>;

    CPPHtmlDrawer();
    virtual ~CPPHtmlDrawer();
    CPPHtmlDrawer(const CPPHtmlDrawer&) = delete;
    CPPHtmlDrawer& operator=(const CPPHtmlDrawer&) = delete;

    // Measures the text; size is (width + 1, height + 1), (0, 0) for an
    // empty text and (1, 1) for a text that lays out to nothing.
    void Prepare(pgdi::DeviceContext& dc, std::u16string_view text, pgdi::SIZE& size);
    // Draws the prepared text; the rectangle's width is the width for
    // alignment, its top where the first line starts.
    void Draw(pgdi::DeviceContext& dc, const pgdi::RECT& rect);

    // Called with the new hovered link number (-2 for none).
    void SetHoverReceiver(std::function<void(int link)> receiver) { m_hoverReceiver = std::move(receiver); }
    // True when the point is over a link with a target (show the hand).
    bool TrackHover(pgdi::POINT point);
    void OnClick(pgdi::POINT point);
    int HitTestLink(pgdi::POINT point) const;
    int HoveredLink() const { return m_hoveredLink; }
    bool StepAnimations();

    void SetBitmapLoader(BitmapLoader loader) { m_bitmapLoader = std::move(loader); }
    void SetIconLoader(IconLoader loader) { m_iconLoader = std::move(loader); }
    void SetStringLoader(StringLoader loader) { m_stringLoader = std::move(loader); }
    void SetLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }
    // The pixels the images of one text may take (below 1: the default).
    void SetPictureBudget(std::int64_t pixels) { m_pictureBudget = pixels > 0 ? pixels : kDefaultPicturePixels; }
    std::int64_t PictureBudget() const { return m_pictureBudget; }
    // Called after a measuring pass that left images out for the budget.
    void SetLeftOutObserver(std::function<void()> observer) { m_leftOutObserver = std::move(observer); }
    // The images the last measuring pass left out for the budget.
    int ImagesLeftOut() const { return m_imagesLeftOut; }
    // Told every text run the drawing pass draws, with its position and style.
    using RunObserver = std::function<void(const std::u16string& text, pgdi::POINT at, const RunStyle& style)>;
    void SetRunObserver(RunObserver observer) { m_runObserver = std::move(observer); }

    CPPDrawManager& DrawManager() { return m_drawManager; }
    const std::vector<LinkArea>& LinkAreas() const { return m_links; }
    const std::vector<LineMetrics>& Lines() const { return m_lines; }
    const std::vector<TableGrid>& Grids() const { return m_grids; }

    // ---- the language (also used by the tests) --------------------------
    // Entities in ascending order of their texts, carriage returns dropped,
    // line feeds and tabs as "br" and "t" tags.
    static std::u16string ExpandEntities(std::u16string_view text);
    // The words a markup text shows, as a screen reader would say them:
    // entities expanded, tags dropped, a line, tab, rule or table cell
    // boundary one space, runs of spaces one, no space at either end.
    static std::u16string PlainText(std::u16string_view markup);
    // Sizes in pixels; units that depend on the font or resolution are
    // taken from the DC of the pass (96 dpi and the default metrics without
    // one). The result is bounded to 0 .. kMaxObjectSize.
    int ParseSize(std::u16string_view text, int current, bool fontSize) const;
    pgdi::COLORREF ParseColor(std::u16string_view text, pgdi::COLORREF current) const;
    static int ParseWeight(std::u16string_view text);
    int ParseFillStyle(std::u16string_view text, int current) const;
    // Applies the declarations of a rule ("key: value; ...").
    void ApplyDeclarations(RunStyle& style, std::u16string_view declarations) const;
    // Applies the rule of a selector, if there is one.
    void ApplyRule(RunStyle& style, std::u16string_view selector) const;
    void LoadStyleSheet(std::u16string_view sheet);
    const std::map<std::u16string, std::u16string>& StyleRules() const { return m_rules; }
    // Attributes in order of appearance.
    static std::vector<std::pair<std::u16string, std::u16string>> ParseAttributes(std::u16string_view text);
    // Table, row and cell attributes; returns (colspan, rowspan).
    std::pair<int, int> ApplyTableAttributes(RunStyle& style, std::u16string_view attributes, bool table) const;
    // The colour table (named and system colours).
    const std::map<std::u16string, pgdi::COLORREF>& Colours() const { return m_colours; }
    // Columns and rows of a table (row spans of earlier rows counted).
    void CountTable(std::u16string_view table, int& columns, int& rows) const;
    // Characters and tables the searches for tags have looked at since the
    // text was prepared (each table level once per pass, nested tables
    // skipped whole, a text part's "<" and ">" once).
    size_t ScanSteps() const { return m_scanSteps; }

private:
    enum class TagKind {
        Bold,
        Italic,
        Underline,
        Strike,
        Font,
        Align,
        VAlign,
        Rule,
        Span,
        Link,
        Hr,
        Br,
        Tab,
        Bmp,
        Icon,
        Ilst,
        String,
    };
    struct TagInfo {
        TagKind kind;
        std::u16string styleName;
        int value = 0;
    };
    struct ImageParams;
    struct Piece {
        size_t begin;
        size_t end;
    };

    void IndexTables();
    size_t TableEnd(std::u16string_view text, size_t start) const;
    size_t FindAtLevel(std::u16string_view text, std::u16string_view name, size_t from, size_t end) const;
    std::vector<Piece> Pieces(
        std::u16string_view text, std::u16string_view name, size_t from, size_t end, size_t cap) const;

    pgdi::SIZE LayoutDocument(const pgdi::RECT& rect);
    pgdi::SIZE LayoutText(std::u16string_view text, const pgdi::RECT& rect);
    pgdi::SIZE LayoutTable(std::u16string_view table, const pgdi::RECT& rect);
    void LayoutRow(std::u16string_view row, const pgdi::RECT& inner, TableGrid& grid, int rowNumber);
    pgdi::SIZE LayoutCell(std::u16string_view cell, std::u16string_view cellTag, const pgdi::RECT& rect,
        CellRecord& record, int colSpan, int rowSpan);
    // Lays out text and nested tables in turn; returns the sizes.
    pgdi::SIZE LayoutParts(std::u16string_view text, pgdi::RECT rect, bool cell);
    void DrawTableBackground(pgdi::DeviceContext& dc, const pgdi::RECT& rect, std::u16string_view spec);

    void SelectRunFont();
    void BeginLine(const pgdi::RECT& rect);
    void EndLine(const pgdi::RECT& rect, int count);
    void PushStyle(const std::u16string& name);
    bool PopStyle(const std::u16string& name);
    void HandleTag(std::u16string_view tag, const pgdi::RECT& rect);
    void PlaceRun(std::u16string text, const pgdi::RECT& rect, bool plain);
    void PlaceImage(TagKind kind, std::u16string_view attributes, const pgdi::RECT& rect);
    int TextTop(int fontHeight, int ascent) const;
    int ImageTop(int height) const;
    void AddLink(const pgdi::RECT& box);

    std::vector<TableGrid> m_grids;
    int m_tableIndex = -1;
    int m_tableDepth = 0;
    std::function<void(int)> m_hoverReceiver;
    RunStyle m_style;
    LineMetrics m_line;
    CPPDrawManager m_drawManager;
    pgdi::DeviceContext* m_dc = nullptr;
    std::u16string m_text;
    // (start, end) of every table of m_text in order of their starts.
    std::vector<std::pair<size_t, size_t>> m_tableEnds;
    mutable size_t m_scanSteps = 0;
    bool m_measuring = true;
    int m_lineNumber = 0;
    int m_hoveredLink = -2;
    int m_linkCounter = -1;
    int m_animationCounter = -1;
    // The picture budget: pixels, what the measuring pass has left of it,
    // whether each image of the text fitted (by order), and the number of
    // the image being placed.
    std::int64_t m_pictureBudget = kDefaultPicturePixels;
    std::int64_t m_picturePixelsLeft = 0;
    std::vector<char> m_imageFits;
    int m_imageCounter = -1;
    int m_imagesLeftOut = 0;
    std::function<void()> m_leftOutObserver;
    // Image shadow.
    int m_shadowDx = 4;
    int m_shadowDy = 4;
    int m_shadowBlur = 7;
    pgdi::COLORREF m_shadowColour = 0x808080;
    pgdi::LOGFONT m_savedFont;
    pgdi::TEXTMETRIC m_metrics;
    std::vector<RunStyle> m_styleStack;
    std::vector<LineMetrics> m_lines;
    std::vector<LinkArea> m_links;
    std::vector<ImageAnimation> m_animations;
    // Pass state of the current text part.
    int m_x = 0;
    int m_y = 0;
    int m_lineLeft = 0;
    bool m_placed = false;
    int m_partWidth = 0;

    std::map<std::u16string, pgdi::COLORREF> m_colours;
    std::map<std::u16string, std::u16string> m_rules;
    std::map<std::u16string, TagInfo> m_tags;

    BitmapLoader m_bitmapLoader;
    IconLoader m_iconLoader;
    StringLoader m_stringLoader;
    LinkOpener m_linkOpener;
    RunObserver m_runObserver;
};
