// Writes what the user guide takes from the unit itself, so the guide cannot
// drift from it: the 59 parameters (name, ID, range, default and value
// texts), every control's help lines, the main menu's rows with their help
// texts, the menu help table, the modifier keys, the places of the panel's
// controls, and a picture of the panel at its design size.
//
// Usage: q57_guide_facts <facts.tsv> <panel.png>
// The facts are one record a line, fields separated by tabs.

#include "tools/guide/HelpLineSweep.h"

#include "core/PluginProcessor.h"
#include "editor/MainMenu.h"
#include "editor/cards/ModifierKeysCard.h"
#include "panel/FontLook.h"
#include "panel/HelpTexts.h"
#include "panel/MenuHelpTexts.h"
#include "panel/Q57Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
// Tabs and line ends inside a text would split its record, so each becomes a space. The two
// character lists pair up by position and must stay equally long.
juce::String field (juce::String text)
{
    return text.replaceCharacters ("\t\n\r", "   ");
}

struct Facts
{
    juce::StringArray records;
    // The first field names the record's kind. Facts::read in GuideGen.cpp takes the others by
    // position, so their order has to change in both places together.
    void add (std::initializer_list<juce::String> fields)
    {
        juce::StringArray parts;
        for (const auto& f : fields)
            parts.add (field (f));
        records.add (parts.joinIntoString ("\t"));
    }
};

// Whatever is neither a bool nor a choice counts as continuous, and the guide then prints it as a
// range from low to high.
const char* kindOf (juce::RangedAudioParameter* p)
{
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        return "switch";
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return "choice";
    return "continuous";
}

// The infinity sign is spelled out as "inf"; CharPointer_UTF8 makes JUCE read the three bytes as
// one UTF-8 character.
juce::String textAt (juce::RangedAudioParameter* p, float normalised)
{
    return p->getText (normalised, 1024).replace (juce::CharPointer_UTF8 ("\xe2\x88\x9e"), "inf");
}

void addParameters (Facts& facts, PluginProcessor& processor, const std::vector<q57guide::ControlLines>& sweep)
{
    for (auto* base : processor.getParameters())
    {
        // Parameters of other classes are left out, since the ID and the normalised texts come
        // from RangedAudioParameter.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (p == nullptr)
            continue;
        // Stays empty when no control of the sweep carries this ID; with several, the last one is
        // kept.
        juce::String control;
        for (const auto& lines : sweep)
            if (lines.parameterId == p->getParameterID())
                control = lines.key;
        // Empty for a continuous parameter. The " | " put between the texts is what the typesetter
        // splits the routing names at.
        juce::StringArray values;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            values = choice->choices;
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            values = { textAt (p, 0.0f), textAt (p, 1.0f) };
        facts.add ({ "param", p->getParameterID(), p->getName (256), kindOf (p), textAt (p, 0.0f), textAt (p, 1.0f),
                     textAt (p, p->getDefaultValue()), values.joinIntoString (" | "), control });
    }
}

void addHelpLines (Facts& facts, Q57Panel& panel, const std::vector<q57guide::ControlLines>& sweep, bool& complete)
{
    for (const auto& lines : sweep)
    {
        // An unnamed control is still recorded, but run then fails before it writes the facts.
        if (lines.key == "?")
            complete = false;
        // Converts through all parents into panel coordinates. The picture is painted at the same
        // design size, so these numbers are also its pixels.
        const auto bounds = panel.getLocalArea (lines.control, lines.control->getLocalBounds());
        facts.add ({ "control", lines.key, lines.parameterId, juce::String (bounds.getX()), juce::String (bounds.getY()),
                     juce::String (bounds.getWidth()), juce::String (bounds.getHeight()) });
        for (const auto& line : lines.lines)
            facts.add ({ "help", lines.key, line });
    }
    facts.add ({ "strip", q57::kHelpStripHelpText });
    facts.add ({ "strip", q57::kHelpStripDefaultText });
    facts.add ({ "strip", q57::kHelpContextMenuSuffix.trim() });
}

void addMenus (Facts& facts)
{
    const auto pages = q57::mainMenu::buildPages ({});
    for (size_t page = 0; page < pages.size(); ++page)
        for (const auto& item : pages[page])
        {
            const juce::String n (page);
            if (item.isSeparator)
                continue;
            // Page links count down from firstPageLinkId: that ID itself gives "0", and the ID one
            // below it gives "1". Rows with a higher ID get an empty last field.
            if (item.isTitle)
                facts.add ({ "menutitle", n, item.text });
            else if (! item.segments.empty())
                for (const auto& s : item.segments)
                {
                    if (s.id > 0)
                        facts.add ({ "menurow", n, s.label, s.help, "" });
                }
            else if (item.text.isNotEmpty())
                facts.add ({ "menurow", n, item.text, item.help,
                             item.id <= InlineMenu::firstPageLinkId ? juce::String (InlineMenu::firstPageLinkId - item.id)
                                                                    : juce::String() });
        }
    for (const auto& entry : q57::menuHelpTable())
        facts.add ({ "menuhelp", entry.key, entry.text });
}

void addModifierKeys (Facts& facts)
{
    static const char* const gestures[] = { "drag", "hold", "click", "double-click", "right-click" };
    const auto content = buildModKeysContent();
    for (const auto& section : content.sections)
        for (const auto& row : section.rows)
        {
            juce::StringArray keys;
            // Bits 2 and 8 both read as Ctrl and add it once. For example, mods 5 with gesture 0
            // gives "Shift + Alt + drag".
            if (row.mods & 1)
                keys.add ("Shift");
            if (row.mods & (2 | 8))
                keys.add ("Ctrl");
            if (row.mods & 4)
                keys.add ("Alt");
            keys.add (gestures[juce::jlimit (0, 4, row.gesture)]);
            facts.add ({ "keys", section.title, keys.joinIntoString (" + "), row.context, row.text });
        }
    facts.add ({ "keysfooter", content.footer });
}

bool writePanelPicture (Q57Panel& panel, const juce::File& file)
{
    juce::Image image (juce::Image::ARGB, Q57Panel::designWidth, Q57Panel::designHeight, true);
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }
    // FileOutputStream appends to an existing file, so an old picture has to go first or the new
    // one would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out) && out.getStatus().wasOk();
}

int run (const juce::File& factsFile, const juce::File& pictureFile)
{
    PluginProcessor processor;
    Q57Panel panel (processor);
    panel.setBounds (0, 0, Q57Panel::designWidth, Q57Panel::designHeight);
    panel.setVisible (true);
    // No timer callback can change the panel between the picture and the sweep.
    panel.stopTimer();

    // Painted before the sweep handles the controls, so the picture shows the panel as
    // constructed.
    if (! writePanelPicture (panel, pictureFile))
    {
        std::fprintf (stderr, "q57_guide_facts: cannot write %s\n", pictureFile.getFullPathName().toRawUTF8());
        return 1;
    }

    Facts facts;
    bool complete = true;
    // Both addParameters and addHelpLines need the sweep: the first for the control's name, the
    // second for bounds and lines.
    const auto sweep = q57guide::sweepHelpLines (processor, panel);
    addParameters (facts, processor, sweep);
    addHelpLines (facts, panel, sweep, complete);
    addMenus (facts);
    addModifierKeys (facts);
    if (! complete)
    {
        std::fprintf (stderr, "q57_guide_facts: a control of the panel has no name in the guide's table\n");
        return 1;
    }
    // The two false flags ask for UTF-8 without a byte order mark, and line ends are fixed to a
    // plain newline.
    if (! factsFile.replaceWithText (facts.records.joinIntoString ("\n") + "\n", false, false, "\n"))
    {
        std::fprintf (stderr, "q57_guide_facts: cannot write %s\n", factsFile.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: q57_guide_facts <facts.tsv> <panel.png>\n");
        return 2;
    }
    // Has to outlive every component; run destroys its panel and processor before it returns.
    juce::ScopedJuceInitialiser_GUI gui;
    // The panel draws in its own faces, as the editor makes them the default.
    const auto look = Q57FontLookAndFeel::getSharedInstance();
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    const int result = run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]),
                            juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    // The default is held as a plain pointer, so it is cleared before look goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return result;
}
