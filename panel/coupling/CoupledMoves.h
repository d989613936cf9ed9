#pragma once

// Modifier drags that take other controls along, the way a player grabs two
// knobs of the unit at once: Shift moves a control's partner (the other tap,
// or the other master) by the same amount in the pair's own domain, Alt
// turning it the other way (the masters go opposite unless Alt is held);
// Ctrl moves a mixer section's four faders, the dragged one's neighbour with
// it and the other two against it; Shift and Ctrl drag the band edges in
// octaves. Every coupled control moves inside its own change gesture, and
// the engine is told which pair moves in step.

#include "panel/coupling/CouplingMath.h"
#include "panel/widgets/PanelWidgets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

namespace q57panel
{
class CoupledMoves
{
public:
    struct Controls
    {
        juce::Slider *outMixA, *outMixB, *recircA, *recircB, *panA, *panB, *delayA, *delayB;
        juce::Slider *inMixMaster, *outMixMaster, *inMixIn, *inMixAux, *outMixIn, *outMixAux;
        BandSlider *rolloffA, *lowCutA, *rolloffB, *lowCutB;
    };

    // setCouplingCode tells the engine which pair moves in step (-1 none).
    CoupledMoves (juce::AudioProcessorValueTreeState&, std::function<void (int)> setCouplingCode, Controls);

    // The slider listener's three calls; a drag start reads the keys held.
    void dragStarted (juce::Slider*, juce::ModifierKeys);
    void valueChanged (juce::Slider*);
    void dragEnded (juce::Slider*);

    void startBandDrag (BandSlider*, bool shift, bool ctrl, bool alt);
    void endPairMove();
    void endBandDrag();
    void endGroupDrag();
    // All three records closed (drag start, the panel's tick, destruction).
    void closeAll();

    // Pair record.
    juce::Slider* pairDragged = nullptr;
    juce::Slider* pairPartner = nullptr;
    juce::String pairPartnerId;
    int pairMode = 0;
    bool pairOpposite = false;
    double pairStartDragged = 0.0, pairStartPartner = 0.0, pairPartnerStartValue = 0.0;

    // Band record: ROLLOFF A, LOW CUT A, ROLLOFF B, LOW CUT B.
    std::array<BandSlider*, 4> bands {};
    std::array<juce::String, 4> bandIds;
    BandSlider* bandDragged = nullptr;
    coupling::BandMove bandMove;

    // Group record.
    std::array<juce::Slider*, 4> groupMembers {};
    std::array<juce::String, 4> groupIds;
    juce::Slider* groupDragged = nullptr;
    int groupDraggedIndex = 0;
    std::array<double, 4> groupStart {};

private:
    struct Pair
    {
        juce::Slider *a, *b;
        const char *idA, *idB;
        int code;
    };

    void beginGesture (const juce::String& id);
    void endGesture (const juce::String& id);
    coupling::Master masterOf (const juce::Slider*) const;
    void startPair (juce::Slider*, bool alt);
    bool startGroup (juce::Slider*);
    int bandIndexOf (const juce::Slider*) const;

    juce::AudioProcessorValueTreeState& tree;
    std::function<void (int)> setCode;
    Controls controls;
    std::array<Pair, 5> pairs;
};
} // namespace q57panel
