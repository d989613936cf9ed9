/*
 * Builds the grid menu as plain page data and turns the id chosen from it into a parameter change
 * or a MIDI forget. showGridMenuFor collects the mapping text, has the pages built and hands them
 * to the panel host with a callback that runs on the choice. The ids tie the two halves together:
 * 1 is the lock, 2 the forget row, 3 the cut row and 300 to 318 the subdivisions, so a number
 * changed in a builder must change in the callback too. Page order matters as well, because link
 * rows name their target page by position.
 */
#include "panel/menu/PanelMenus.h"

#include "core/PluginProcessor.h"
#include "panel/MenuHelpTexts.h"
#include "panel/PanelHost.h"
#include "panel/widgets/readouts/ReadoutSupport.h"

namespace q57panel
{
namespace
{
const juce::String holdLockId ("vl_q57_glhold_b");
const juce::String holdCutId ("vl_q57_holdcut_b");
const juce::String gridSubdivisionId ("vl_q57_gridsubdiv_s");

// The name is both the cell's label and part of its help text, where the description follows it.
struct Division
{
    const char* name;
    const char* description;
};

// By division index, the order of the Grid Subdivision choices.
const Division divisions[subdivisionCount] = {
    { "1/1 D", "One and a half bars." },
    { "1/1", "One bar." },
    { "1/2 D", "Three beats, a dotted half note." },
    { "1/1 T", "Three steps across two bars, a slow triplet." },
    { "1/2", "Two beats, half a bar." },
    { "1/4 D", "One and a half beats, a dotted quarter." },
    { "1/2 T", "Three steps across one bar, a half-note triplet." },
    { "1/4", "One beat, a quarter note." },
    { "1/8 D", "Three quarters of a beat: the classic dotted-eighth echo." },
    { "1/4 T", "Three steps across two beats, a quarter-note triplet." },
    { "1/8", "Half a beat, an eighth note." },
    { "1/16 D", "Three eighths of a beat, a dotted sixteenth." },
    { "1/8 T", "Three steps per beat, an eighth-note triplet." },
    { "1/16", "A quarter of a beat, a sixteenth note. The default." },
    { "1/32 D", "Three sixteenths of a beat, a dotted thirty-second." },
    { "1/16 T", "Six steps per beat, a sixteenth-note triplet." },
    { "1/32", "An eighth of a beat, a thirty-second note." },
    { "1/32 T", "Twelve steps per beat, a thirty-second triplet." },
    { "1/64", "A sixteenth of a beat, the finest grid." },
};

// Straight, dotted and triplet division indices per row; -1 leaves a cell empty.
const int divisionGrid[7][3] = {
    { 1, 0, 3 },
    { 4, 2, 6 },
    { 7, 5, 9 },
    { 10, 8, 12 },
    { 13, 11, 15 },
    { 16, 14, 17 },
    { 18, -1, -1 },
};

bool isOn (PluginProcessor& processor, const juce::String& id)
{
    return normalisedValueOf (processor, id) >= 0.5f;
}

// Writes the opposite end of the range, 0 or 1, as one gesture. A negative reading can't be a
// normalised value, so nothing is written then.
void toggle (PluginProcessor& processor, const juce::String& id)
{
    if (normalisedValueOf (processor, id) >= 0.0f)
        setNormalisedWithGesture (processor, id, isOn (processor, id) ? 0.0f : 1.0f);
}
} // namespace

// An empty helpKey skips the lookup and leaves the row's help empty.
InlineMenu::Item menuRow (int id, const juce::String& text, bool enabled, bool ticked, const juce::String& helpKey)
{
    InlineMenu::Item item (id, text, enabled, ticked, {});
    if (helpKey.isNotEmpty())
        item.help = q57::menuHelpText (helpKey);
    return item;
}

void buildGridSubdivisionPage (std::vector<InlineMenu::Page>& pages, int currentIndex)
{
    InlineMenu::Page page;
    // Link id -100 leads to page -(-100) - 100 = 0, so Back works only while the main menu is the
    // first page. The label has bytes beyond ASCII, which juce::String must be told to read as
    // UTF-8.
    page.push_back (InlineMenu::Item (InlineMenu::firstPageLinkId, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9  Back")),
                                      true, false, {}));
    page.push_back (InlineMenu::Item (juce::String ("Grid Subdivision")));
    page.push_back (InlineMenu::Item (juce::StringArray { "Straight", "Dotted", "Triplet" }));
    for (const auto& row : divisionGrid)
    {
        std::vector<InlineMenu::Segment> cells;
        for (const int index : row)
        {
            if (index < 0)
            {
                // The empty slot still counts as a cell, so the row is split in three and 1/64
                // stays under Straight.
                cells.emplace_back (0, juce::String(), false, juce::String());
                continue;
            }
            const auto& d = divisions[index];
            // Index 13 becomes id 313 with the label 1/16, and its help starts "GRID SUBDIVISION
            // 1/16: ". A currentIndex outside the table ticks no cell.
            cells.emplace_back (firstSubdivisionId + index, d.name, index == currentIndex,
                                "GRID SUBDIVISION " + juce::String (d.name) + ": " + d.description);
        }
        page.push_back (InlineMenu::Item (std::move (cells)));
    }
    pages.push_back (std::move (page));
}

int currentGridSubdivision (const PluginProcessor& processor)
{
    // Rounds before clamping: 12.6 gives 13, and 18.7 rounds to 19 and is held at 18, so the
    // result can always index the divisions table.
    const float v = processor.getMirrors().gridSubdiv.get();
    return juce::jlimit (0, subdivisionCount - 1, (int) std::lround (v));
}

juce::String gridMenuMappingText (const PluginProcessor& processor, int learnIndex)
{
    if (learnIndex < 0)
        return {};
    auto& learn = processor.midiLearn;
    juce::StringArray parts;
    // Zero is a valid controller and note number, so only negative results mean unmapped.
    if (const int cc = learn.ccForParam (learnIndex); cc >= 0)
        parts.add ("CC " + juce::String (cc));
    if (const int note = learn.noteForParam (learnIndex); note >= 0)
        parts.add ("Note " + MidiLearnManager::noteName (note));
    return parts.joinIntoString (", ");
}

std::vector<InlineMenu::Page> buildGridMenuPages (PluginProcessor& processor, const juce::String& lockId,
                                                  const juce::String& mappingText)
{
    auto& tree = processor.getParameterTree();
    InlineMenu::Page page;
    // Without the lock parameter the row is still shown, but disabled and unticked; the && below
    // keeps isOn from being asked about it.
    const bool hasLock = tree.getParameter (lockId) != nullptr;
    page.push_back (menuRow (1, "Grid Lock", hasLock, hasLock && isOn (processor, lockId), lockId));
    // Id -101 links to page 1, where buildGridSubdivisionPage puts its page below.
    page.push_back (menuRow (InlineMenu::firstPageLinkId - 1, "Grid Subdivision", true, false, "grid_subdivision"));
    if (lockId == holdLockId && tree.getParameter (holdCutId) != nullptr)
        page.push_back (menuRow (3, "Cut on Release", true, isOn (processor, holdCutId), "hold_cut"));
    // The separator belongs to the forget row, so an unmapped control gets neither.
    if (mappingText.isNotEmpty())
    {
        page.push_back (InlineMenu::Item());
        page.push_back (menuRow (2, "MIDI Forget (" + mappingText + ")", true, false, "midi_forget"));
    }
    std::vector<InlineMenu::Page> pages;
    // The main page must go in first: page 0 is the one that opens, and the Back row returns to
    // it.
    pages.push_back (std::move (page));
    buildGridSubdivisionPage (pages, currentGridSubdivision (processor));
    return pages;
}

void showGridMenuFor (PluginProcessor& processor, juce::Component* anchor, const juce::String& lockId,
                      std::function<void()> afterChange, int learnIndex)
{
    auto* host = PanelHost::of (anchor);
    if (host == nullptr)
        return;
    // Read before the menu opens, because the callback needs the state from before the toggle to
    // decide whether afterChange runs.
    const bool lockWasOn = isOn (processor, lockId);
    auto pages = buildGridMenuPages (processor, lockId, gridMenuMappingText (processor, learnIndex));
    // The anchor may be deleted while the menu is open; this pointer then turns null and the
    // repaint is skipped.
    juce::Component::SafePointer<juce::Component> safeAnchor (anchor);
    // The callback keeps this plain pointer, so the processor must outlive the open menu. The lock
    // id and afterChange are captured as copies.
    auto* p = &processor;
    host->openInlineMenu (anchor, { 0, anchor->getHeight() }, std::move (pages),
                          [p, lockId, lockWasOn, afterChange, learnIndex, safeAnchor] (int id) {
                              if (id == 1)
                              {
                                  toggle (*p, lockId);
                                  if (! lockWasOn && afterChange != nullptr)
                                      afterChange();
                              }
                              else if (id == 3)
                              {
                                  toggle (*p, holdCutId);
                              }
                              else if (id == 2)
                              {
                                  if (learnIndex >= 0)
                                  {
                                      // The mapping is dropped and synced before the repaint, so
                                      // the anchor redraws with the new state.
                                      p->midiLearn.forget (learnIndex);
                                      p->midiLearn.syncIfDirty();
                                      if (safeAnchor != nullptr)
                                          safeAnchor->repaint();
                                  }
                              }
                              else if (id >= firstSubdivisionId && id < firstSubdivisionId + subdivisionCount)
                              {
                                  // Takes the plain index, not a normalised value: id 305 writes
                                  // 5, which currentGridSubdivision reads back as the ticked cell.
                                  setPlainWithGesture (*p, gridSubdivisionId, (float) (id - firstSubdivisionId));
                              }
                          });
}
} // namespace q57panel
