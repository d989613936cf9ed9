#pragma once

// The panel's context menus: the grid menu of the controls that can wait
// for the host's beat grid (REPEAT HOLD, MUTE, the trim handles) with its
// page of grid subdivisions, which the trigger pad's menu shares. Menus open
// through the PanelHost among the anchor's parents, anchored at the
// anchor's bottom-left corner; every choice that changes a parameter is one
// host gesture.

#include "panel/menu/InlineMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class PluginProcessor;

namespace q57panel
{
// Ids of the subdivision cells: firstSubdivisionId + division index (0..18).
inline constexpr int firstSubdivisionId = 300;
inline constexpr int subdivisionCount = 19;

// Appends the GRID SUBDIVISION page: a back row, its title, the column
// titles and seven rows of straight, dotted and triplet cells, the current
// index ticked.
void buildGridSubdivisionPage (std::vector<InlineMenu::Page>& pages, int currentIndex);

// The current Grid Subdivision index, rounded and clamped to 0..18.
int currentGridSubdivision (const PluginProcessor&);

// The two pages of a grid menu (Grid Lock for lockId, the subdivision link,
// Cut on Release for REPEAT HOLD, MIDI Forget with mappingText when that is
// not empty).
std::vector<InlineMenu::Page> buildGridMenuPages (PluginProcessor&, const juce::String& lockId,
                                                  const juce::String& mappingText);

// Opens the grid menu; nothing without an anchor or host. afterChange is
// called when the choice switched the lock on; learnIndex (-1 for none)
// gives the MIDI Forget row.
void showGridMenuFor (PluginProcessor&, juce::Component* anchor, const juce::String& lockId,
                      std::function<void()> afterChange, int learnIndex);

// The MIDI Forget text of a learn index: "CC n", "Note name" or both,
// joined by ", "; empty when unmapped.
juce::String gridMenuMappingText (const PluginProcessor&, int learnIndex);

// The help text of a menu key with the empty-help rule of the panel menus.
InlineMenu::Item menuRow (int id, const juce::String& text, bool enabled, bool ticked, const juce::String& helpKey);
} // namespace q57panel
