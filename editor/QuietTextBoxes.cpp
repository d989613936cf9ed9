#include "editor/QuietTextBoxes.h"

// JUCE 7.0.5 gives no handle on a text box's global listener, nor on the
// Desktop's list of them: both are private members, reached here through
// member pointers taken in explicit instantiations (where the language does
// not check access). Nothing else of JUCE's is touched.
namespace
{
struct TextBoxListenerTag
{
    friend auto memberOf (TextBoxListenerTag);
};
struct DesktopListenersTag
{
    friend auto memberOf (DesktopListenersTag);
};
template <typename Tag, auto Member>
struct MemberOf
{
    friend auto memberOf (Tag) { return Member; }
};
} // namespace

template struct MemberOf<TextBoxListenerTag, &juce::TextEditor::globalMouseListener>;
template struct MemberOf<DesktopListenersTag, &juce::Desktop::mouseListeners>;

namespace
{
// The listener a text box gave the Desktop: its member, whose only base is
// the MouseListener it registered.
juce::MouseListener* globalListenerOf (juce::TextEditor& box)
{
    const auto& member = box.*memberOf (TextBoxListenerTag {});
    return const_cast<juce::MouseListener*> (reinterpret_cast<const juce::MouseListener*> (&member));
}

void collect (juce::Component& c, std::vector<juce::TextEditor*>& found)
{
    if (auto* box = dynamic_cast<juce::TextEditor*> (&c))
        found.push_back (box);
    for (auto* child : c.getChildren())
        collect (*child, found);
}
} // namespace

QuietTextBoxes::QuietTextBoxes (juce::Component& r)
    : root (r)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

QuietTextBoxes::~QuietTextBoxes() { juce::Desktop::getInstance().removeFocusChangeListener (this); }

std::vector<juce::TextEditor*> QuietTextBoxes::textBoxes() const
{
    std::vector<juce::TextEditor*> found;
    collect (root, found);
    return found;
}

void QuietTextBoxes::refresh()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto& listeners = desktop.*memberOf (DesktopListenersTag {});
    // Each text box takes its listener off again when it goes; one that is
    // not on the list any more is simply not found there.
    for (auto* box : textBoxes())
        if (auto* listener = globalListenerOf (*box); listeners.contains (listener))
            desktop.removeGlobalMouseListener (listener);
    followFocus();
}

int QuietTextBoxes::desktopGlobalMouseListeners()
{
    auto& desktop = juce::Desktop::getInstance();
    return (desktop.*memberOf (DesktopListenersTag {})).size();
}

void QuietTextBoxes::globalFocusChanged (juce::Component*) { followFocus(); }

void QuietTextBoxes::followFocus()
{
    for (auto* box : textBoxes())
    {
        const bool focused = box->hasKeyboardFocus (false);
        // Read-only boxes have no caret either way.
        if (! box->isReadOnly() && box->isCaretVisible() != focused)
            box->setCaretVisible (focused);
    }
}
