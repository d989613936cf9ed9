// The user guide's typesetter: reads the guide's source text and the facts
// the unit wrote about itself (q57_guide_facts), lays the pages out once
// with Pango and draws them with cairo into two PDF files, one with dark
// pages and light text, one for print. Fonts are embedded (cairo subsets
// them), the contents page links to every chapter and section, and the
// PDF outline holds the same entries.
//
// Usage: q57_guidegen <guide.txt> <facts.tsv> <picture folder> <art folder> <dark.pdf> <print.pdf>
//
// The source: "# ", "## " and "### " start headings; lines run together
// into paragraphs until an empty line; "- " starts a bullet. In text, **bold**, _italic_ and `code`. Lines starting
// with "@" take their content from the facts:
//   @toc                      the contents
//   @panel [control ...]      the panel, or the part around the named controls
//   @charts                   the six routing charts
//   @control name ...         each control: its parameter and its help lines
//   @parameters               every parameter: name, ID, range, default
//   @menu                     the main menu's pages and rows with their help texts
//   @menuhelp prefix ...      the help texts of the menu rows whose keys start so
//   @keys                     the modifier keys
//   @strip                    the help strip's own lines
//   @cover                    the title page
//   @pagebreak                what follows starts a page (a chapter does
//                             only when less than half the page is left)

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
//==============================================================================
// Facts
std::vector<std::string> split (const std::string& line, char separator)
{
    // Empty fields between separators are kept, so positions stay true: "a", tab, tab, "b" gives
    // three fields. An empty line gives none.
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in (line);
    while (std::getline (in, field, separator))
        fields.push_back (field);
    // std::getline reports no empty field after a final separator, so it is added here. Menu rows
    // without a link end in just such a field.
    if (! line.empty() && line.back() == separator)
        fields.emplace_back();
    return fields;
}

struct Parameter
{
    // The order matches the fields of a "param" record, because read fills the struct by position.
    // low and high are the texts at the two ends of the range, fallback is the default's text, and
    // values is one string with " | " between the entries.
    std::string id, name, kind, low, high, fallback, values, control;
};

struct ControlFacts
{
    std::string parameterId;
    // Position and size on the panel in pixels of panel.png, used to cut out the part of the
    // picture around a control.
    double x = 0, y = 0, w = 0, h = 0;
    std::vector<std::string> lines;
};

struct Facts
{
    std::vector<Parameter> parameters;
    std::map<std::string, ControlFacts> controls;
    // Control names in the order of the facts file, which the map loses by sorting; main goes
    // through them to check that each one is described.
    std::vector<std::string> controlOrder;
    // These rows are stored whole, with the record's kind still at index 0, so their first real
    // field is row[1].
    std::vector<std::vector<std::string>> menuRows, menuTitles, menuHelp, keys;
    std::vector<std::string> strip;
    std::string keysFooter;

    // Fills the struct from the tab-separated records. Kinds it does not know are passed over, and
    // the result is false when the file cannot be opened or holds no parameter or no control.
    bool read (const std::string& path)
    {
        std::ifstream in (path);
        if (! in)
            return false;
        std::string line;
        while (std::getline (in, line))
        {
            const auto f = split (line, '\t');
            if (f.empty())
                continue;
            // A field missing at the end of a short record reads as an empty string instead of
            // running past the vector.
            const auto at = [&f] (size_t i) { return i < f.size() ? f[i] : std::string(); };
            if (f[0] == "param")
                parameters.push_back ({ at (1), at (2), at (3), at (4), at (5), at (6), at (7), at (8) });
            else if (f[0] == "control")
            {
                // Creates the entry on first mention. A "help" record does the same below, so the
                // two kinds may come in either order.
                auto& c = controls[at (1)];
                c.parameterId = at (2);
                c.x = std::atof (at (3).c_str());
                c.y = std::atof (at (4).c_str());
                c.w = std::atof (at (5).c_str());
                c.h = std::atof (at (6).c_str());
                controlOrder.push_back (at (1));
            }
            else if (f[0] == "help")
                controls[at (1)].lines.push_back (at (2));
            else if (f[0] == "menurow")
                menuRows.push_back (f);
            else if (f[0] == "menutitle")
                menuTitles.push_back (f);
            else if (f[0] == "menuhelp")
                menuHelp.push_back (f);
            else if (f[0] == "keys")
                keys.push_back (f);
            else if (f[0] == "keysfooter")
                keysFooter = at (1);
            else if (f[0] == "strip")
                strip.push_back (at (1));
        }
        return ! parameters.empty() && ! controls.empty();
    }

    // Returns a pointer into the vector, valid as long as parameters does not change, or null for
    // an unknown ID. A control without a parameter ends up with null in this way.
    const Parameter* parameter (const std::string& id) const
    {
        for (const auto& p : parameters)
            if (p.id == id)
                return &p;
        return nullptr;
    }
};

//==============================================================================
// Text
std::string escaped (const std::string& text)
{
    // Works byte by byte, which leaves UTF-8 intact: the three characters replaced are ASCII and
    // cannot occur inside a longer sequence.
    std::string out;
    for (char c : text)
    {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// **bold**, _italic_ (at word starts) and `code` into Pango markup.
std::string markup (const std::string& text, bool largerCode = true)
{
    std::string out;
    // Each flag tells whether its span is open, so the same mark opens and closes it.
    bool bold = false, italic = false, code = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '`')
        {
            // Inside code the star and underscore tests below are switched off, so an ID such as
            // vl_q57_algo_s keeps its underscores.
            out += code ? "</span>" : (largerCode ? "<span font_family='IBM 3270' size='larger'>" : "<span font_family='IBM 3270'>");
            code = ! code;
        }
        else if (! code && c == '*' && i + 1 < text.size() && text[i + 1] == '*')
        {
            out += bold ? "</b>" : "<b>";
            bold = ! bold;
            // Steps over the second star of the pair; it would otherwise be looked at again as a
            // character of its own.
            ++i;
        }
        else if (! code && c == '_' && (italic ? (i + 1 == text.size() || ! std::isalnum ((unsigned char) text[i + 1])) : (i == 0 || ! std::isalnum ((unsigned char) text[i - 1]))))
        {
            // An underscore opens italics where no letter or digit stands before it, and closes
            // them where none follows. So "_note_" turns italic while "a_b" keeps its underscore.
            out += italic ? "</i>" : "<i>";
            italic = ! italic;
        }
        else
            out += escaped (std::string (1, c));
    }
    // Pango needs balanced tags, so spans still open at the end are closed here. The order suits
    // text that opened bold first, then italic, then code.
    if (code)
        out += "</span>";
    if (italic)
        out += "</i>";
    if (bold)
        out += "</b>";
    return out;
}

//==============================================================================
// Looks
struct Rgb
{
    // Components from 0 to 1, as cairo takes them.
    double r, g, b;
};

struct Look
{
    // Decides whether render fills the page with the page colour, and which subject the PDF's
    // metadata gets.
    bool dark;
    Rgb page, text, muted, accent, box, rule;
};

const Look darkLook { true, { 0.075, 0.082, 0.094 }, { 0.90, 0.90, 0.87 }, { 0.66, 0.68, 0.70 }, { 0.98, 0.73, 0.33 }, { 0.13, 0.145, 0.165 }, { 0.30, 0.32, 0.35 } };
const Look printLook { false, { 1.0, 1.0, 1.0 }, { 0.07, 0.07, 0.08 }, { 0.36, 0.37, 0.40 }, { 0.62, 0.26, 0.02 }, { 0.935, 0.935, 0.925 }, { 0.72, 0.72, 0.74 } };

void setColour (cairo_t* cr, const Rgb& c) { cairo_set_source_rgb (cr, c.r, c.g, c.b); }

//==============================================================================
// Page geometry (points, A4)
constexpr double pageW = 595.276, pageH = 841.89;
constexpr double marginL = 64, marginR = 64, marginT = 64, marginB = 66;
// 595.276 - 64 - 64 = 467.276 points. Blocks measure their text against this width, and
// bodyBottom, 841.89 - 66 = 775.89, is where paginate ends a page.
constexpr double textW = pageW - marginL - marginR;
constexpr double bodyBottom = pageH - marginB;

const char* const bodyFont = "Inter 10";

//==============================================================================
// Blocks: measured once, drawn on each PDF.
enum class Colour
{
    text,
    muted,
    accent
};

struct Heading
{
    int level = 0;
    std::string title;
    // Page and y stay 0 until paginate sets them; the contents rows and the PDF outline read them
    // after that.
    int page = 0;
    double y = 0;
};

struct Block
{
    // Full height in points, paddings and rules included. It must agree with what draw paints,
    // since paginate places the next block by it alone.
    double height = 0;
    // Left out when the block is the first on its page.
    double spaceBefore = 0;
    bool newPage = false;
    // Makes paginate reserve room for the following block too, so that the two are not parted by a
    // page break.
    bool keepWithNext = false;
    // Draws at (x, y) on the current page.
    std::function<void (cairo_t*, const Look&, double y)> draw;
    // Index into Document::headings, or -1 for a block that is no heading.
    int headingIndex = -1;
    // Placement.
    int page = 0;
    double y = 0;
};

// Returns a new layout whose reference belongs to the caller; shared() takes it over. The text has
// to be valid Pango markup, so plain text goes through escaped() first.
PangoLayout* makeLayout (cairo_t* cr, const std::string& markupText, const char* font, double width,
                         PangoAlignment align = PANGO_ALIGN_LEFT, double lineSpacing = 1.25)
{
    PangoLayout* layout = pango_cairo_create_layout (cr);
    PangoFontDescription* desc = pango_font_description_from_string (font);
    pango_layout_set_font_description (layout, desc);
    pango_font_description_free (desc);
    // Pango counts in units of 1/PANGO_SCALE point, so widths are multiplied here and heights
    // divided again in layoutHeight.
    pango_layout_set_width (layout, (int) (width * PANGO_SCALE));
    pango_layout_set_wrap (layout, PANGO_WRAP_WORD);
    pango_layout_set_alignment (layout, align);
    pango_layout_set_line_spacing (layout, (float) lineSpacing);
    pango_layout_set_markup (layout, markupText.c_str(), -1);
    return layout;
}

double layoutHeight (PangoLayout* layout)
{
    int w = 0, h = 0;
    pango_layout_get_size (layout, &w, &h);
    return (double) h / PANGO_SCALE;
}

using LayoutPtr = std::shared_ptr<PangoLayout>;
// Hands the reference to a shared pointer. The draw functions hold copies of it, which keeps a
// layout alive for both PDFs.
LayoutPtr shared (PangoLayout* layout) { return LayoutPtr (layout, g_object_unref); }

// Blocks remember a role instead of a colour, and the role is looked up on drawing. That is how
// one measured block serves the dark and the light look.
const Rgb& pick (const Look& look, Colour c)
{
    return c == Colour::accent ? look.accent : (c == Colour::muted ? look.muted : look.text);
}

void showAt (cairo_t* cr, PangoLayout* layout, double x, double y)
{
    cairo_move_to (cr, x, y);
    // The layout was made on the measuring context; this adapts it to the context it is now drawn
    // on.
    pango_cairo_update_layout (cr, layout);
    pango_cairo_show_layout (cr, layout);
}

// Turns each element of the guide into blocks in reading order. Adding one measures it at once and
// stores a function that paints it later, so the blocks can be paginated once and drawn on several
// PDFs.
class Document
{
public:
    // The measuring context and the facts are kept by pointer and reference, so both must outlive
    // the document.
    Document (cairo_t* measure, const Facts& f, std::string pictures, std::string art)
        : cr (measure),
          facts (f),
          pictureDir (std::move (pictures)),
          artDir (std::move (art))
    {}

    std::vector<Block> blocks;
    std::vector<Heading> headings;
    // Empty as long as all is well. Methods set it and return without a result of their own; build
    // looks at it after each command and stops.
    std::string failure;

    void text (const std::string& source, const char* font = bodyFont, Colour colour = Colour::text,
               double indent = 0, double spaceBefore = 6, PangoAlignment align = PANGO_ALIGN_LEFT)
    {
        // The indent is taken off the width, so the right edge stays at the margin however far the
        // text is moved in.
        auto layout = shared (makeLayout (cr, markup (source), font, textW - indent, align));
        Block b;
        b.height = layoutHeight (layout.get());
        b.spaceBefore = spaceBefore;
        b.draw = [layout, colour, indent] (cairo_t* c, const Look& look, double y) {
            setColour (c, pick (look, colour));
            showAt (c, layout.get(), marginL + indent, y);
        };
        blocks.push_back (b);
    }

    void bullet (const std::string& source, double indent = 0)
    {
        // The text starts 14 points in, beyond the indent, and wrapped lines align under it. The
        // dot sits 8 points to the left of the text, level with its first line.
        const double inset = 14 + indent;
        auto layout = shared (makeLayout (cr, markup (source), bodyFont, textW - inset));
        Block b;
        b.height = layoutHeight (layout.get());
        b.spaceBefore = 3;
        b.draw = [layout, inset] (cairo_t* c, const Look& look, double y) {
            setColour (c, look.accent);
            cairo_arc (c, marginL + inset - 8, y + 7.4, 1.9, 0, 2 * M_PI);
            cairo_fill (c);
            setColour (c, look.text);
            showAt (c, layout.get(), marginL + inset, y);
        };
        blocks.push_back (b);
    }

    // Level has to be 1 to 3, because it selects the font; build limits deeper headings to 3.
    void heading (int level, const std::string& title)
    {
        static const char* const fonts[] = { "Inter Bold 22", "Inter Bold 14.5", "Inter Semi-Bold 11.5" };
        auto layout = shared (makeLayout (cr, escaped (title), fonts[level - 1], textW, PANGO_ALIGN_LEFT, 1.1));
        Block b;
        // The 10 extra points of a chapter heading make room for the rule, which is drawn 3 points
        // above the block's lower edge.
        b.height = layoutHeight (layout.get()) + (level == 1 ? 10 : 0);
        b.spaceBefore = level == 1 ? 30 : (level == 2 ? 18 : 12);
        b.newPage = level == 1;
        b.keepWithNext = true;
        b.headingIndex = (int) headings.size();
        // The entry is appended right after headingIndex took the old size, so the index points at
        // it.
        headings.push_back ({ level, title });
        // The height is copied into the function because b is a local variable.
        b.draw = [layout, level, h = b.height] (cairo_t* c, const Look& look, double y) {
            setColour (c, level == 3 ? look.text : look.accent);
            showAt (c, layout.get(), marginL, y);
            if (level == 1)
            {
                setColour (c, look.rule);
                cairo_set_line_width (c, 0.8);
                cairo_move_to (c, marginL, y + h - 3);
                cairo_line_to (c, marginL + textW, y + h - 3);
                cairo_stroke (c);
            }
        };
        blocks.push_back (b);
    }

    // A help line as the strip shows it: in a shaded box, in the strip's face.
    void helpLine (const std::string& line)
    {
        // Escaped without markup, so stars and underscores in a help line appear as they are. The
        // text begins 24 points in and is textW - 36 wide, which leaves 12 points free at the
        // right.
        auto layout = shared (makeLayout (cr, escaped (line), "Inter Italic 9.5", textW - 36));
        Block b;
        // 4 points of padding above the text and 4 below; the draw function starts the text at y +
        // 4 to match.
        b.height = layoutHeight (layout.get()) + 8;
        b.spaceBefore = 3;
        b.draw = [layout, h = b.height] (cairo_t* c, const Look& look, double y) {
            setColour (c, look.box);
            cairo_rectangle (c, marginL + 14, y, textW - 14, h);
            cairo_fill (c);
            setColour (c, look.accent);
            cairo_rectangle (c, marginL + 14, y, 2, h);
            cairo_fill (c);
            setColour (c, look.text);
            showAt (c, layout.get(), marginL + 24, y + 4);
        };
        blocks.push_back (b);
    }

    // Rows of cells; widths are fractions of the text width.
    void tableRow (const std::vector<std::string>& cells, const std::vector<double>& widths, bool header,
                   const char* font = "Inter 8.5")
    {
        // widths needs at least one entry per cell and should add up to 1. Each cell loses 6
        // points, 3 on either side, as space between the columns.
        std::vector<LayoutPtr> layouts;
        double height = 0;
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const std::string m = header ? "<b>" + markup (cells[i], false) + "</b>" : markup (cells[i], false);
            layouts.push_back (shared (makeLayout (cr, m, font, widths[i] * textW - 6, PANGO_ALIGN_LEFT, 1.15)));
            // An ID has no space to break at: it breaks between letters rather than run over.
            pango_layout_set_wrap (layouts.back().get(), PANGO_WRAP_WORD_CHAR);
            // The tallest cell sets the height of the row. It is measured after the wrap mode is
            // changed, because that can alter the number of lines.
            height = std::max (height, layoutHeight (layouts.back().get()));
        }
        Block b;
        b.height = height + 5;
        b.spaceBefore = header ? 8 : 0;
        // A header row is kept with the first row under it, so it does not end up alone at the
        // foot of a page.
        b.keepWithNext = header;
        b.draw = [layouts, widths, header, h = b.height] (cairo_t* c, const Look& look, double y) {
            if (header)
            {
                setColour (c, look.box);
                cairo_rectangle (c, marginL, y, textW, h);
                cairo_fill (c);
            }
            double x = marginL;
            for (size_t i = 0; i < layouts.size(); ++i)
            {
                setColour (c, header ? look.accent : (i == 0 ? look.text : look.text));
                showAt (c, layouts[i].get(), x + 3, y + 2.5);
                x += widths[i] * textW;
            }
            setColour (c, look.rule);
            cairo_set_line_width (c, 0.4);
            cairo_move_to (c, marginL, y + h);
            cairo_line_to (c, marginL + textW, y + h);
            cairo_stroke (c);
        };
        blocks.push_back (b);
    }

    // A part of a PNG picture (pixels), scaled to width points, with a thin frame.
    void picture (const std::string& file, double cx, double cy, double cw, double ch, double width,
                  const std::string& caption)
    {
        // On failure image() has already set the message, so nothing more is reported here.
        auto surface = image (file);
        if (surface == nullptr)
            return;
        // A crop without a size means the whole picture.
        if (cw <= 0 || ch <= 0)
        {
            cx = cy = 0;
            cw = cairo_image_surface_get_width (surface.get());
            ch = cairo_image_surface_get_height (surface.get());
        }
        // Points per pixel: a crop of 1000 x 300 pixels shown 400 points wide has scale 0.4 and is
        // 120 points high.
        const double scale = width / cw;
        Block b;
        b.height = ch * scale;
        b.spaceBefore = 10;
        const double x = marginL + (textW - width) / 2;
        b.draw = [surface, cx, cy, cw, ch, scale, x] (cairo_t* c, const Look& look, double y) {
            // The clip hides the picture outside the crop. Both clip and scale are undone before
            // the frame is stroked, so its line is 0.5 points wide at any scale.
            cairo_save (c);
            cairo_rectangle (c, x, y, cw * scale, ch * scale);
            cairo_clip (c);
            cairo_translate (c, x, y);
            cairo_scale (c, scale, scale);
            // The offset is in picture pixels, since the scale is already in force; it brings the
            // crop's corner to (x, y).
            cairo_set_source_surface (c, surface.get(), -cx, -cy);
            cairo_pattern_set_filter (cairo_get_source (c), CAIRO_FILTER_BEST);
            cairo_paint (c);
            cairo_restore (c);
            setColour (c, look.rule);
            cairo_set_line_width (c, 0.5);
            cairo_rectangle (c, x, y, cw * scale, ch * scale);
            cairo_stroke (c);
        };
        // The caption is a block of its own, so it needs this to stay on the same page.
        b.keepWithNext = ! caption.empty();
        blocks.push_back (b);
        if (! caption.empty())
            text (caption, "Inter Italic 8.5", Colour::muted, 0, 4, PANGO_ALIGN_CENTER);
    }

    // Several pictures side by side, each with its caption under it.
    void pictureRow (const std::vector<std::pair<std::string, std::string>>& items, double width)
    {
        std::vector<std::shared_ptr<cairo_surface_t>> surfaces;
        std::vector<LayoutPtr> captions;
        double height = 0, captionHeight = 0;
        // The free width is shared equally between the pictures and both margins: three pictures
        // of 146 points leave (467.276 - 438) / 4 = 7.3 points for each gap.
        const double gap = (textW - width * (double) items.size()) / (double) (items.size() + 1);
        for (const auto& [file, caption] : items)
        {
            auto s = image (file);
            // One unreadable picture drops the whole row, as no block has been added yet.
            if (s == nullptr)
                return;
            surfaces.push_back (s);
            // Room for the tallest picture, so that all captions of the row start at the same
            // height.
            height = std::max (height, width * cairo_image_surface_get_height (s.get())
                                           / cairo_image_surface_get_width (s.get()));
            captions.push_back (shared (makeLayout (cr, markup (caption), "Inter Semi-Bold 8.5", width, PANGO_ALIGN_CENTER)));
            captionHeight = std::max (captionHeight, layoutHeight (captions.back().get()));
        }
        Block b;
        b.height = height + 4 + captionHeight;
        b.spaceBefore = 10;
        b.draw = [surfaces, captions, width, gap, height] (cairo_t* c, const Look& look, double y) {
            double x = marginL + gap;
            for (size_t i = 0; i < surfaces.size(); ++i)
            {
                auto* s = surfaces[i].get();
                const double scale = width / cairo_image_surface_get_width (s);
                cairo_save (c);
                cairo_translate (c, x, y);
                cairo_scale (c, scale, scale);
                cairo_set_source_surface (c, s, 0, 0);
                cairo_pattern_set_filter (cairo_get_source (c), CAIRO_FILTER_BEST);
                cairo_paint (c);
                cairo_restore (c);
                setColour (c, look.text);
                showAt (c, captions[i].get(), x, y + height + 4);
                x += width + gap;
            }
        };
        blocks.push_back (b);
    }

    //==========================================================================
    void control (const std::string& name)
    {
        const auto found = facts.controls.find (name);
        if (found == facts.controls.end())
        {
            // Only records the failure; build notices it once all names of the @control command
            // have been handled.
            failure = "the guide names a control the panel does not have: " + name;
            return;
        }
        const auto& c = found->second;
        // Controls without a known parameter get just their help lines.
        if (const auto* p = facts.parameter (c.parameterId))
            parameterLine (*p);
        // Two parts of one control (the routing table and its chart) share their lines.
        if (c.lines != lastLines)
            for (const auto& line : c.lines)
                helpLine (line);
        // Compared with the control described just before, so parts that share their lines have to
        // follow each other in the source.
        lastLines = c.lines;
        describedControls.push_back (name);
    }

    // True for an empty text and also for one made of spaces and bars, as left by joining two
    // empty switch texts with " | ".
    static bool blank (const std::string& s) { return s.find_first_not_of (" |") == std::string::npos; }

    static std::string rangeOf (const Parameter& p)
    {
        if (p.kind == "continuous")
            return "from " + p.low + " to " + p.high;
        // A blank text at the low end marks a control without a named off state. An empty low and
        // a high of "On" give "on while pressed (On)".
        if (blank (p.low))
            return "on while pressed (" + p.high + ")";
        return p.values;
    }

    static std::string defaultOf (const Parameter& p)
    {
        return blank (p.fallback) ? std::string ("off") : p.fallback;
    }

    void parameterLine (const Parameter& p)
    {
        // The ID stands between backquotes so that markup() leaves its underscores alone.
        std::string line = "**" + p.name + "** `" + p.id + "`: " + rangeOf (p) + "; default " + defaultOf (p) + ".";
        text (line, bodyFont, Colour::muted, 14, 6);
    }

    void parameters()
    {
        // Fractions of the text width for the three columns: 0.23 + 0.31 + 0.46 = 1.
        const std::vector<double> widths { 0.23, 0.31, 0.46 };
        tableRow ({ "Parameter", "ID", "Range, values and default" }, widths, true);
        for (const auto& p : facts.parameters)
        {
            // A switch or choice without any text for its values would leave the cell empty, so it
            // says so in words. The others go through rangeOf.
            const std::string range = blank (p.values) && p.kind != "continuous" && blank (p.high) ? "no value text" : rangeOf (p);
            tableRow ({ p.name, "`" + p.id + "`", range + "; default **" + defaultOf (p) + "**" }, widths, false);
        }
    }

    void menu()
    {
        // Indexed by the page number in the menurow records, so the order has to follow the pages
        // as the unit builds them.
        static const char* const pageNames[] = { "The main menu", "Manuals", "MIDI", "Footswitch", "MIDI channel",
                                                 "Delay Bypass", "MIDI channel (more)" };
        const std::vector<double> widths { 0.34, 0.66 };
        // No page has this number, so the first row printed brings a header with it.
        int shown = -1;
        for (const auto& row : facts.menuRows)
        {
            const int page = std::atoi (row[1].c_str());
            if (page == 4 || page == 6)
                continue; // the channel pages: one row a channel, described in the text
            if (row.size() > 4 && row[4] == "0")
                continue; // the way back to the first page
            // The rows come grouped by page, and each change of page starts a new header.
            if (page != shown)
            {
                shown = page;
                tableRow ({ std::string (page >= 0 && page < 7 ? pageNames[page] : "Page"), "What its help line says" },
                          widths, true);
            }
            std::string label = row.size() > 2 ? row[2] : "";
            // A link field means that the row opens another page; the label then gets a small
            // arrow.
            if (row.size() > 4 && ! row[4].empty())
                label += " \xe2\x80\xba";
            tableRow ({ label, row.size() > 3 ? row[3] : "" }, widths, false);
        }
    }

    void menuHelp (const std::vector<std::string>& prefixes)
    {
        // Goes through the facts first and the prefixes second, so the rows keep the order of the
        // table whatever the order of the prefixes.
        for (const auto& row : facts.menuHelp)
            for (const auto& prefix : prefixes)
                if (row.size() > 2 && row[1].rfind (prefix, 0) == 0)
                {
                    bullet (row[2]);
                    // A key that starts with two of the prefixes is listed once.
                    break;
                }
    }

    void keys()
    {
        const std::vector<double> widths { 0.24, 0.22, 0.54 };
        std::string section;
        for (const auto& row : facts.keys)
        {
            // Row[4] is read below, so shorter records are passed over.
            if (row.size() < 5)
                continue;
            // Records of one section follow each other, so a changed title is enough to start a
            // new header.
            if (row[1] != section)
            {
                section = row[1];
                tableRow ({ section, "Where", "What it does" }, widths, true);
            }
            tableRow ({ row[2], row[3], row[4] }, widths, false);
        }
        if (! facts.keysFooter.empty())
            text (facts.keysFooter, bodyFont, Colour::muted, 0, 6);
    }

    void pageBreak()
    {
        // A block without height. Its headingIndex stays -1, which makes paginate break the page
        // wherever it stands, unless the page is still empty.
        Block b;
        b.newPage = true;
        // Render calls draw on every block, and calling an empty std::function throws, so there
        // has to be one that paints nothing.
        b.draw = [] (cairo_t*, const Look&, double) {};
        blocks.push_back (b);
    }

    void strip()
    {
        for (const auto& line : facts.strip)
            helpLine (line);
    }

    // The part of the panel picture around the named controls.
    void panel (const std::vector<std::string>& names, const std::string& caption)
    {
        const std::string file = pictureDir + "/panel.png";
        if (names.empty())
        {
            picture (file, 0, 0, 0, 0, textW, caption);
            return;
        }
        // Starts inside out, so the first control sets all four edges and the others can only
        // widen the box.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const auto& n : names)
        {
            const auto found = facts.controls.find (n);
            if (found == facts.controls.end())
            {
                failure = "the guide pictures a control the panel does not have: " + n;
                return;
            }
            const auto& c = found->second;
            x0 = std::min (x0, c.x);
            y0 = std::min (y0, c.y);
            x1 = std::max (x1, c.x + c.w);
            y1 = std::max (y1, c.y + c.h);
        }
        // Room for the legends printed beside the controls.
        const double padX = 90, padY = 30;
        // The padded box is held within 0..2284 across and 0..744 down, so a control near an edge
        // gets less padding on that side.
        x0 = std::max (0.0, x0 - padX);
        y0 = std::max (0.0, y0 - padY);
        x1 = std::min (2284.0, x1 + padX);
        y1 = std::min (744.0, y1 + padY);
        // At most the text width, and never more than 2.2 pixels to a point less.
        const double width = std::min (textW, (x1 - x0) / 2.2);
        // Controls from x = 500 to 1000 give a crop from 410 to 1090, 680 pixels wide, shown 680 /
        // 2.2 = 309 points wide. From about 1028 pixels on, the text width is the limit.
        picture (file, x0, y0, x1 - x0, y1 - y0, width, caption);
    }

    void charts()
    {
        // Paired by index with the choices of vl_q57_algo_s, so the order here has to follow the
        // order of that parameter.
        static const char* const files[] = { "Q57_LCD_rout1_CLASSIC.png", "Q57_LCD_rout2_REVERB.png",
                                             "Q57_LCD_rout3_PARALLEL.png", "Q57_LCD_rout4_SERIES.png",
                                             "Q57_LCD_rout5_PINGPONG.png", "Q57_LCD_rout6_CRISSX.png" };
        std::vector<std::string> names;
        for (const auto& p : facts.parameters)
            if (p.id == "vl_q57_algo_s")
                names = split (p.values, '|');
        // Splitting "A | B" at the bar leaves "A " and " B"; the spaces at both ends are cut off
        // here.
        for (auto& n : names)
            n = n.substr (n.find_first_not_of (' '), n.find_last_not_of (' ') - n.find_first_not_of (' ') + 1);
        // Also catches a missing parameter, which leaves the list empty. The loop below reads
        // names 0 to 5 without another check.
        if (names.size() != 6)
        {
            failure = "the routing names are not six";
            return;
        }
        for (int row = 0; row < 2; ++row)
        {
            std::vector<std::pair<std::string, std::string>> items;
            for (int i = 0; i < 3; ++i)
                items.push_back ({ artDir + "/" + files[row * 3 + i], names[(size_t) (row * 3 + i)] });
            pictureRow (items, 146);
        }
    }

    void cover()
    {
        Block b;
        auto title = shared (makeLayout (cr, "Q57 Skelmar", "Inter Bold 40", textW));
        auto subtitle = shared (makeLayout (cr, "Delay, looper and trigger sampler", "Inter 16", textW));
        auto kind = shared (makeLayout (cr, "User Guide", "Inter Semi-Bold 20", textW));
        auto maker = shared (makeLayout (cr, "Veltrane \xc2\xb7 VST3 for Linux", "Inter 11", textW));
        // Fixed rather than measured: the texts are placed at set distances from y, the last at y
        // + 182, and the rest is white space above the panel picture.
        b.height = 330;
        b.draw = [=] (cairo_t* c, const Look& look, double y) {
            setColour (c, look.accent);
            showAt (c, kind.get(), marginL, y + 60);
            setColour (c, look.text);
            showAt (c, title.get(), marginL, y + 92);
            showAt (c, subtitle.get(), marginL, y + 150);
            setColour (c, look.muted);
            showAt (c, maker.get(), marginL, y + 182);
            setColour (c, look.accent);
            cairo_rectangle (c, marginL, y + 40, 60, 4);
            cairo_fill (c);
        };
        blocks.push_back (b);
        panel ({}, "");
    }

    // The contents: one row per heading of levels 1 and 2, filled in with
    // page numbers once the pages are laid out.
    void toc()
    {
        // Notes only the place, because the headings that follow are not known yet; insertToc puts
        // the rows there.
        tocAt = blocks.size();
    }

    // To be called after build, when all headings exist, and before paginate, since the rows take
    // up space and push later pages back.
    void insertToc()
    {
        // The start value of tocAt: the source has no @toc.
        if (tocAt == (size_t) -1)
            return;
        std::vector<Block> rows;
        for (size_t i = 0; i < headings.size(); ++i)
        {
            // Leaves out the third level, and the heading of the contents page itself.
            if (headings[i].level > 2 || headings[i].title == "Contents")
                continue;
            const bool chapter = headings[i].level == 1;
            const double indent = chapter ? 0 : 16;
            auto layout = shared (makeLayout (cr, escaped (headings[i].title), chapter ? "Inter Semi-Bold 10.5" : "Inter 9.5",
                                              textW - indent - 40));
            Block b;
            b.height = layoutHeight (layout.get()) + (chapter ? 3 : 1);
            b.spaceBefore = chapter ? 7 : 1;
            // The pointer stays good because no heading is added after this point. paginate fills
            // in page and y behind it before anything is drawn.
            const Heading* target = &headings[i];
            b.draw = [layout, indent, chapter, target, h = b.height] (cairo_t* c, const Look& look, double y) {
                const std::string number = std::to_string (target->page);
                // Made while drawing, unlike the other layouts, because the number is not known
                // when the row is measured.
                auto page = shared (makeLayout (c, number, chapter ? "Inter Semi-Bold 10.5" : "Inter 9.5", 40,
                                                PANGO_ALIGN_RIGHT));
                char attributes[160];
                // The rectangle covers the full row, so title and number are both clickable. The
                // target lies 8 points above the heading, but not above the page: a heading at y =
                // 64 is shown from 56.
                std::snprintf (attributes, sizeof attributes, "rect=[%.2f %.2f %.2f %.2f] page=%d pos=[%.2f %.2f]",
                               marginL, y, textW, h, target->page, marginL, std::max (0.0, target->y - 8));
                cairo_tag_begin (c, CAIRO_TAG_LINK, attributes);
                setColour (c, chapter ? look.text : look.muted);
                showAt (c, layout.get(), marginL + indent, y);
                showAt (c, page.get(), marginL + textW - 40, y);
                cairo_tag_end (c, CAIRO_TAG_LINK);
            };
            rows.push_back (b);
        }
        // Later blocks move back, which does no harm: headings are tied to blocks by headingIndex,
        // not by a block's position.
        blocks.insert (blocks.begin() + (long) tocAt, rows.begin(), rows.end());
    }

    std::vector<std::string> describedControls;

private:
    std::vector<std::string> lastLines;

    // Keeps each picture after its first load, so the many crops of panel.png share one surface.
    std::shared_ptr<cairo_surface_t> image (const std::string& file)
    {
        const auto found = images.find (file);
        if (found != images.end())
            return found->second;
        cairo_surface_t* s = cairo_image_surface_create_from_png (file.c_str());
        // Cairo returns a surface in an error state, not null, when a file cannot be read; it
        // still has to be destroyed.
        if (cairo_surface_status (s) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy (s);
            failure = "cannot read the picture " + file;
            return nullptr;
        }
        // Owned jointly by the cache and the draw functions, and destroyed with the last of them.
        std::shared_ptr<cairo_surface_t> owned (s, cairo_surface_destroy);
        images[file] = owned;
        return owned;
    }

    cairo_t* cr;
    const Facts& facts;
    std::string pictureDir, artDir;
    std::map<std::string, std::shared_ptr<cairo_surface_t>> images;
    size_t tocAt = (size_t) -1;
};

//==============================================================================
// Reading the source
std::string trimmed (const std::string& s)
{
    const auto a = s.find_first_not_of (" \t");
    if (a == std::string::npos)
        return {};
    // A carriage return at the end goes too, so sources with Windows line ends read the same.
    return s.substr (a, s.find_last_not_of (" \t\r") - a + 1);
}

// Reads the source line by line and calls the document's methods in that order. It returns false
// with doc.failure set when the file cannot be read or a command fails.
bool build (Document& doc, const std::string& path)
{
    std::ifstream in (path);
    if (! in)
    {
        doc.failure = "cannot read " + path;
        return false;
    }
    std::string paragraph, bulletText, line;
    // At most one of the two texts is filled: a bullet starts after a flush, and later lines go to
    // whichever is open.
    const auto flush = [&] {
        if (! paragraph.empty())
            doc.text (paragraph);
        if (! bulletText.empty())
            doc.bullet (bulletText);
        paragraph.clear();
        bulletText.clear();
    };
    std::string caption;
    while (std::getline (in, line))
    {
        const auto t = trimmed (line);
        if (t.empty())
        {
            flush();
            continue;
        }
        // Lines starting so are notes in the source. They are skipped without a flush, so the
        // paragraph around them goes on.
        if (t.rfind ("//", 0) == 0)
            continue;
        if (t[0] == '#')
        {
            flush();
            // The number of leading # signs: "## Title" gives 2, and the rest of the line is the
            // title.
            const int level = (int) t.find_first_not_of ('#');
            doc.heading (std::min (level, 3), trimmed (t.substr ((size_t) level)));
            continue;
        }
        if (t[0] == '@')
        {
            // Text collected so far has to become a block before the command adds its own, or it
            // would appear after it.
            flush();
            std::istringstream words (t.substr (1));
            std::string command, word;
            words >> command;
            std::vector<std::string> args;
            std::string rest;
            while (words >> word)
                args.push_back (word);
            if (command == "caption")
            {
                // Skips the 8 characters of "@caption". The continue passes by the clear below, so
                // the caption survives until the next command.
                caption = trimmed (t.substr (8));
                continue;
            }
            if (command == "toc")
                doc.toc();
            else if (command == "cover")
                doc.cover();
            else if (command == "panel")
                doc.panel (args, caption);
            else if (command == "charts")
                doc.charts();
            else if (command == "control")
                for (const auto& a : args)
                    doc.control (a);
            else if (command == "parameters")
                doc.parameters();
            else if (command == "menu")
                doc.menu();
            else if (command == "menuhelp")
                doc.menuHelp (args);
            else if (command == "keys")
                doc.keys();
            else if (command == "strip")
                doc.strip();
            else if (command == "pagebreak")
                doc.pageBreak();
            else
                doc.failure = "unknown command @" + command;
            // Used or not, a caption lasts for one command; only @panel prints it.
            caption.clear();
            if (! doc.failure.empty())
                return false;
            continue;
        }
        if (t.rfind ("- ", 0) == 0)
        {
            flush();
            bulletText = t.substr (2);
            continue;
        }
        // Lines without a mark continue the open bullet if there is one, otherwise the paragraph,
        // joined with a single space.
        auto& target = bulletText.empty() ? paragraph : bulletText;
        target += (target.empty() ? "" : " ") + t;
    }
    // The last paragraph may end with the file instead of an empty line.
    flush();
    return doc.failure.empty();
}

// Pages: every block whole on one page; a heading stays with what follows.
int paginate (Document& doc)
{
    int page = 1;
    double y = marginT;
    // True while nothing with a height stands on the page. It drops the space before the first
    // block and prevents a break that would leave an empty page.
    bool fresh = true;
    auto& blocks = doc.blocks;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        auto& b = blocks[i];
        // The room this block needs. The loop below extends it along a chain of keepWithNext
        // blocks, such as heading, subheading and first paragraph, so the chain moves as a whole.
        double need = b.height + (fresh ? 0 : b.spaceBefore);
        // A heading takes the next block with it.
        for (size_t j = i; j + 1 < blocks.size() && blocks[j].keepWithNext; ++j)
            need += blocks[j + 1].spaceBefore + blocks[j + 1].height;
        // A chapter starts a page unless the page is still more than half empty.
        const bool chapterBreak = b.newPage && (b.headingIndex < 0 || y > marginT + 0.5 * (bodyBottom - marginT));
        // The middle of the body is at 64 + 0.5 x 711.89 = 419.9. A chapter reached at y = 300
        // stays on the page if it fits, while one at y = 500 starts a new page. A block taller
        // than a page is placed on a fresh one anyway, so the loop always moves on.
        if (! fresh && (chapterBreak || y + need > bodyBottom))
        {
            ++page;
            y = marginT;
            fresh = true;
        }
        if (! fresh)
            y += b.spaceBefore;
        b.page = page;
        b.y = y;
        y += b.height;
        // A block without height, such as a page break, leaves the page fresh; a chapter right
        // after it does not break again.
        fresh = fresh && b.height <= 0;
        if (b.headingIndex >= 0)
        {
            // Copied to the heading, where the contents rows and the outline look for it.
            doc.headings[(size_t) b.headingIndex].page = page;
            doc.headings[(size_t) b.headingIndex].y = b.y;
        }
    }
    return page;
}

// Draws the paginated blocks into one PDF. It leaves the document unchanged, so main can call it
// once per look.
bool render (Document& doc, int pages, const Look& look, const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create (path.c_str(), pageW, pageH);
    cairo_pdf_surface_set_metadata (surface, CAIRO_PDF_METADATA_TITLE, "Q57 Skelmar User Guide");
    cairo_pdf_surface_set_metadata (surface, CAIRO_PDF_METADATA_AUTHOR, "Veltrane");
    cairo_pdf_surface_set_metadata (surface, CAIRO_PDF_METADATA_SUBJECT,
                                    look.dark ? "English, dark pages" : "English, for print");
    cairo_t* cr = cairo_create (surface);

    // The outline: chapters and their sections.
    int chapter = CAIRO_PDF_OUTLINE_ROOT;
    for (const auto& h : doc.headings)
    {
        if (h.level > 2)
            continue;
        char attributes[96];
        std::snprintf (attributes, sizeof attributes, "page=%d pos=[%.2f %.2f]", h.page, marginL,
                       std::max (0.0, h.y - 8));
        // Sections hang under the latest chapter's entry; before the first chapter that is the
        // root. Chapters are shown open.
        const int id = cairo_pdf_surface_add_outline (surface, h.level == 1 ? CAIRO_PDF_OUTLINE_ROOT : chapter,
                                                      h.title.c_str(), attributes,
                                                      h.level == 1 ? CAIRO_PDF_OUTLINE_FLAG_OPEN : (cairo_pdf_outline_flags_t) 0);
        if (h.level == 1)
            chapter = id;
    }

    // Runs on across the pages without starting over, which works because paginate numbers the
    // blocks in rising order.
    size_t next = 0;
    std::string chapterTitle;
    for (int page = 1; page <= pages; ++page)
    {
        // The light look needs no fill, since an unpainted PDF page is white.
        if (look.dark)
        {
            setColour (cr, look.page);
            cairo_paint (cr);
        }
        // The header names the chapter the page starts in.
        std::string pageTitle = chapterTitle;
        for (bool first = true; next < doc.blocks.size() && doc.blocks[next].page == page; ++next)
        {
            const auto& b = doc.blocks[next];
            if (b.headingIndex >= 0 && doc.headings[(size_t) b.headingIndex].level == 1)
            {
                // Carried over to the next page. The current page's header takes it only when the
                // chapter heading is the first thing with a height on the page.
                chapterTitle = doc.headings[(size_t) b.headingIndex].title;
                if (first)
                    pageTitle = chapterTitle;
            }
            first = first && b.height <= 0;
            b.draw (cr, look, b.y);
        }
        // The title page goes without header and page number.
        if (page > 1)
        {
            auto header = shared (makeLayout (cr, "Q57 Skelmar User Guide", "Inter 8", textW / 2));
            auto section = shared (makeLayout (cr, escaped (pageTitle), "Inter 8", textW / 2, PANGO_ALIGN_RIGHT));
            auto number = shared (makeLayout (cr, std::to_string (page), "Inter 8.5", textW, PANGO_ALIGN_CENTER));
            setColour (cr, look.muted);
            showAt (cr, header.get(), marginL, 34);
            showAt (cr, section.get(), marginL + textW / 2, 34);
            showAt (cr, number.get(), marginL, pageH - 42);
            setColour (cr, look.rule);
            cairo_set_line_width (cr, 0.4);
            cairo_move_to (cr, marginL, 48);
            cairo_line_to (cr, marginL + textW, 48);
            cairo_stroke (cr);
        }
        // Finishes this page and starts the next one on the same surface.
        cairo_show_page (cr);
    }
    cairo_destroy (cr);
    // The end of the file is written here, so the status is asked for after it; a write error may
    // not show before.
    cairo_surface_finish (surface);
    const bool ok = cairo_surface_status (surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy (surface);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf (stderr, "usage: q57_guidegen <guide.txt> <facts.tsv> <picture folder> <art folder> <dark.pdf> <print.pdf>\n");
        return 2;
    }
    Facts facts;
    if (! facts.read (argv[2]))
    {
        std::fprintf (stderr, "q57_guidegen: cannot read the facts in %s\n", argv[2]);
        return 1;
    }

    // The pages are measured on a surface of their own; both files share the layout.
    cairo_surface_t* measureSurface = cairo_pdf_surface_create_for_stream (nullptr, nullptr, pageW, pageH);
    cairo_t* measure = cairo_create (measureSurface);
    int result = 0;
    {
        // The inner scope destroys the document, with its layouts and pictures, before the
        // measuring context is released.
        Document doc (measure, facts, argv[3], argv[4]);
        if (! build (doc, argv[1]))
        {
            std::fprintf (stderr, "q57_guidegen: %s\n", doc.failure.c_str());
            result = 1;
        }
        else
        {
            // Every control of the panel is described somewhere.
            for (const auto& name : facts.controlOrder)
                if (std::find (doc.describedControls.begin(), doc.describedControls.end(), name)
                    == doc.describedControls.end())
                {
                    // The loop goes on after a miss, so one run lists all controls left out. The
                    // result of 1 then keeps both PDFs from being written.
                    std::fprintf (stderr, "q57_guidegen: the guide does not describe the control %s\n", name.c_str());
                    result = 1;
                }
            // Contents first, then pagination: the numbers the rows print have to allow for the
            // pages the contents take up.
            doc.insertToc();
            const int pages = paginate (doc);
            // If the dark file fails, the print file is not attempted.
            if (result == 0 && ! (render (doc, pages, darkLook, argv[5]) && render (doc, pages, printLook, argv[6])))
            {
                std::fprintf (stderr, "q57_guidegen: cannot write the PDF files\n");
                result = 1;
            }
        }
    }
    cairo_destroy (measure);
    cairo_surface_destroy (measureSurface);
    return result;
}
