#pragma once

// The parameter table (ParameterLayout.cpp) holds every fact of each of the
// 59 parameters: ID, name, kind, range, default, neutral override, mirror
// and value texts. These are the ways the rest of the core reads it.

#include "core/ParameterMirrors.h"
#include "core/ParameterText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace q57
{
// The 59 parameters in host order, each with its value text and parser.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const ParameterTextContext& textContext);

// The IDs in host order.
juce::Array<juce::String> parameterIdsInHostOrder();
// Index of an ID in host order, -1 when it is not one of the 59.
int parameterIndexOf (const juce::String& parameterID) noexcept;

// The mirror of the parameter at a host-order index (0..58).
ParameterMirror& mirrorAt (ParameterMirrors& mirrors, int index) noexcept;
const ParameterMirror& mirrorAt (const ParameterMirrors& mirrors, int index) noexcept;
// Every mirror at its parameter's default.
void setToDefaults (ParameterMirrors& mirrors) noexcept;

// A parameter's default as the normalised value the host sees.
float defaultNormalisedValue (const juce::String& parameterID);

// What the engine's block takes from a mirror: the control's neutral value
// while the panel holds the control's bit in the neutral-override mask,
// else the mirror's value.
float maskedValue (const ParameterMirrors& mirrors, ParameterMirror ParameterMirrors::*mirror,
                   uint32_t neutralMask) noexcept;
} // namespace q57
