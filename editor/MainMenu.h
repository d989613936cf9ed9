#pragma once

// The gear's main menu: its seven pages built from the state they show, and
// the ids its rows report. The editor opens it and carries out the chosen row
// (PluginEditor::showMainMenu and handleMenuResult, MainMenu.cpp).

#include "panel/menu/InlineMenu.h"

#include <vector>

namespace q57::mainMenu
{
// Row ids. Page links are -100 - page and never reach the result.
enum Id : int
{
    about = 1,
    quickGuide = 4,
    guideEnDark = 8,
    guideEnPrint = 9,
    guideDeDark = 10,
    guideDePrint = 11,
    guideJaDark = 12,
    guideJaPrint = 13,
    labels = 14,
    presetFolder = 15,
    loopFolder = 16,
    midiLoad = 17,
    midiSave = 18,
    midiManage = 19,
    midiSetDefault = 20,
    midiClearDefault = 21,
    defaultSize = 22,
    helpLines = 23,
    bypassClear = 24,
    bypassKeep = 25,
    modKeys = 26,
    footswitchFirst = 9101, // 9101 .. 9104: the four targets
    footswitchLast = 9104,
    footswitchDetect = 9105,
    channelAll = 9200, // 9200 + n: MIDI channel n, 0 for all
    channelLast = 9216,
};

enum Page : int
{
    firstPage = 0,
    manualsPage = 1,
    midiPage = 2,
    footswitchPage = 3,
    channelPage = 4,
    bypassPage = 5,
    channelPage2 = 6,
    pageCount = 7,
};

constexpr int linkTo (int page) noexcept { return InlineMenu::firstPageLinkId - page; }

// What the pages show, read when the menu opens.
struct State
{
    bool labelsOn = true;
    bool helpLinesOn = true;
    bool defaultMapExists = false;
    int footswitchTarget = 0;
    int footswitchCc = -1;
    bool footswitchLatching = false;
    int midiChannel = 0; // 0: all channels
    bool keepRunning = false;
};

// The text of the footswitch detection row.
juce::String detectionRowText (int footswitchCc, bool latching);

// The seven pages, in page order; every row's help text comes from the
// menu help table.
std::vector<InlineMenu::Page> buildPages (const State&);

// The maker's one-page quick guide on the web.
inline const char* const quickGuideAddress = "https://www.veltrane.com/q57-skelmar/quick-guide";
} // namespace q57::mainMenu
