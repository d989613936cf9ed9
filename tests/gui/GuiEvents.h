#pragma once

// Injected input for in-process component tests: mouse events built by
// hand and delivered to the component that would receive them.

#include <juce_gui_basics/juce_gui_basics.h>

namespace q57guitest
{
// A mouse event at a point in c's own coordinates.
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> local)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = local.toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
}

// A mouse event at a point of c, with modifiers and the press point of its drag.
inline juce::MouseEvent mouseEventWith (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods,
                                        juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, 1, false);
}

// The component a click at a point of root (root's coordinates) lands on.
inline juce::Component* componentAt (juce::Component& root, juce::Point<int> p)
{
    return root.getComponentAt (p);
}

// A press at a point of root, delivered to whatever lies there; returns
// the component that took it.
inline juce::Component* pressAt (juce::Component& root, juce::Point<int> p)
{
    auto* target = componentAt (root, p);
    if (target != nullptr)
        target->mouseDown (mouseEventAt (*target, target->getLocalPoint (&root, p)));
    return target;
}
} // namespace q57guitest
