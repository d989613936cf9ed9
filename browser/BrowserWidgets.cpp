/*
 * Lets the browser's owner hook into keys, drags and long presses through callbacks, while JUCE
 * keeps the default behaviour. The key handlers offer a key to the owner first and pass it on if
 * it is declined. The folder list turns drag positions into rows, reporting -1 when there is none.
 * The press-and-hold keeps a copy of the press while its timer runs, then reports either a hold or
 * its early end.
 */
#include "browser/BrowserWidgets.h"

namespace q57::browser
{
bool BrowserListBox::keyPressed (const juce::KeyPress& key)
{
    if (keyHook && keyHook (key))
        return true;

    // The row is compared before and after, so a key that was handled without moving the
    // selection, such as Home on the first row, is not reported.
    const int before = getSelectedRow (0);
    if (! juce::ListBox::keyPressed (key))
        return false;

    const int after = getSelectedRow (0);
    if (onSelectionMovedByKey && after != before)
        onSelectionMovedByKey (after);
    return true;
}

bool CatListBox::isInterestedInDragSource (const SourceDetails& details)
{
    if (! details.description.isString())
        return false;
    const auto text = details.description.toString();
    return text.endsWith (presetSuffix) || text.startsWith (folderPrefix);
}

int CatListBox::rowAt (juce::Point<int> local) const
{
    // Only points over the rows' viewport: on the outline above it, integer
    // division would still say row 0.
    const auto* rows = getViewport();
    if (rows == nullptr || ! juce::isPositiveAndBelow (local.y - rows->getY(), rows->getHeight()))
        return -1;
    return getRowContainingPosition (local.x, local.y);
}

void CatListBox::hover (int row)
{
    if (onDragHover)
        onDragHover (row);
}

void CatListBox::itemDragEnter (const SourceDetails& details)
{
    hover (rowAt (details.localPosition));
}

void CatListBox::itemDragMove (const SourceDetails& details)
{
    hover (rowAt (details.localPosition));
}

void CatListBox::itemDragExit (const SourceDetails&)
{
    hover (-1);
}

void CatListBox::itemDropped (const SourceDetails& details)
{
    const int row = rowAt (details.localPosition);
    // JUCE may send no itemDragExit after a drop, so the highlight is cleared here. The drop is
    // reported even for row -1.
    hover (-1);
    if (onDrop)
        onDrop (details.description.toString(), row);
}

bool SearchEditor::keyPressed (const juce::KeyPress& key)
{
    if (keyHook && keyHook (key))
        return true;
    return juce::TextEditor::keyPressed (key);
}

void HoldToMenu::mouseDown (const juce::MouseEvent& e)
{
    stopTimer();
    pending.reset();

    if (! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    // A long press on a scroll bar is ordinary scrolling. The parents are searched too, as the
    // press may land on a child of the bar.
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::ScrollBar*> (c) != nullptr)
            return;

    pending.emplace (e);
    startTimer (holdMs);
}

void HoldToMenu::mouseDrag (const juce::MouseEvent& e)
{
    // A drift of exactly 6 pixels still counts as still; 7 ends the hold.
    if (juce::roundToInt (e.getDistanceFromDragStart()) > slopPixels)
        endWithoutHold (e);
}

void HoldToMenu::mouseUp (const juce::MouseEvent& e)
{
    endWithoutHold (e);
}

// Once the hold has fired, pending is empty, so the later release does not call onNoHold as well.
void HoldToMenu::endWithoutHold (const juce::MouseEvent& e)
{
    stopTimer();
    const bool wasHolding = pending.has_value();
    pending.reset();
    if (wasHolding && onNoHold)
        onNoHold (e);
}

void HoldToMenu::timerCallback()
{
    stopTimer();
    if (! pending.has_value())
        return;

    const auto& p = *pending;
    // p refers into pending, so the new event is built before the reset. The right-button flag is
    // added to the original ones.
    const juce::MouseEvent held (p.source, p.position, p.mods.withFlags (juce::ModifierKeys::rightButtonModifier),
                                 p.pressure, p.orientation, p.rotation, p.tiltX, p.tiltY, p.eventComponent,
                                 p.originalComponent, p.eventTime, p.mouseDownPosition, p.mouseDownTime,
                                 p.getNumberOfClicks(), p.mouseWasDraggedSinceMouseDown());
    pending.reset();
    fired = true;
    firedPressTime = held.mouseDownTime;
    if (onHold)
        onHold (held);
}
} // namespace q57::browser
