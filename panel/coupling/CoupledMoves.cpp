/*
 * Lets one slider drag move other sliders with it. dragStarted() picks a pair, group or band move
 * from the slider and the modifier keys and records the starting values; valueChanged() then sets
 * the followers from those starts plus the distance dragged, and dragEnded() or closeAll() closes
 * the record. Parameter change gestures are opened here for the followers only, and each must be
 * ended by the matching end method. An idle record has a null dragged slider, which is how the
 * methods tell what is in progress.
 */
#include "panel/coupling/CoupledMoves.h"

#include <cmath>

namespace q57panel
{
namespace
{
constexpr double kSilentFader = 0.0001;
constexpr int kNoPair = -1;
// Indexes into the pairs array, so the order must match the constructor's initialiser: startPair()
// chooses the scale of the move by this index.
enum PairIndex
{
    outputLevels,
    recirculation,
    pans,
    delays,
    masters
};
} // namespace

CoupledMoves::CoupledMoves (juce::AudioProcessorValueTreeState& t, std::function<void (int)> setCouplingCode,
                            Controls c)
    : tree (t),
      setCode (std::move (setCouplingCode)),
      controls (c),
      pairs { {
          { c.outMixA, c.outMixB, "vl_q57_outmixa_s", "vl_q57_outmixb_s", 0 },
          { c.recircA, c.recircB, "vl_q57_recirca_s", "vl_q57_recircb_s", 1 },
          { c.panA, c.panB, "vl_q57_pana_s", "vl_q57_panb_s", 4 },
          { c.delayA, c.delayB, "vl_q57_delaya_s", "vl_q57_delayb_s", kNoPair },
          { c.inMixMaster, c.outMixMaster, "vl_q57_inmixmaster_s", "vl_q57_outmixmaster_s", kNoPair },
      } }
{
    // Roll-offs sit at even indexes and low cuts at odd ones; startBandDrag() relies on this when
    // it picks the coupling code, and bandIds must keep the same order.
    bands = { c.rolloffA, c.lowCutA, c.rolloffB, c.lowCutB };
    bandIds = { "vl_q57_rolloffa_s", "vl_q57_lowcuta_s", "vl_q57_rolloffb_s", "vl_q57_lowcutb_s" };
}

void CoupledMoves::beginGesture (const juce::String& id)
{
    // An id the tree does not know is skipped, here and in endGesture(), so the two stay balanced.
    if (auto* parameter = tree.getParameter (id))
        parameter->beginChangeGesture();
}

void CoupledMoves::endGesture (const juce::String& id)
{
    if (auto* parameter = tree.getParameter (id))
        parameter->endChangeGesture();
}

coupling::Master CoupledMoves::masterOf (const juce::Slider* s) const
{
    if (s == controls.inMixMaster)
        return coupling::Master::input;
    if (s == controls.outMixMaster)
        return coupling::Master::output;
    return coupling::Master::none;
}

int CoupledMoves::bandIndexOf (const juce::Slider* s) const
{
    for (int i = 0; i < 4; ++i)
        if (bands[(size_t) i] == s)
            return i;
    return -1;
}

//==============================================================================
void CoupledMoves::dragStarted (juce::Slider* s, juce::ModifierKeys mods)
{
    // Ends whatever an earlier drag left open before its record is overwritten; otherwise its
    // followers' gestures would never be closed.
    closeAll();
    if (const int band = bandIndexOf (s); band >= 0)
    {
        if (mods.isShiftDown() || mods.isCtrlDown())
            startBandDrag (bands[(size_t) band], mods.isShiftDown(), mods.isCtrlDown(), mods.isAltDown());
        // A band slider never falls through to the pair or group moves, even when it is dragged
        // without modifiers.
        return;
    }
    // Shift takes precedence, so Ctrl+Shift on a paired slider moves the pair. Ctrl with Alt
    // starts nothing here, as the group move needs Ctrl alone.
    if (mods.isShiftDown())
        startPair (s, mods.isAltDown());
    else if (mods.isCtrlDown() && ! mods.isAltDown())
        startGroup (s);
}

void CoupledMoves::startPair (juce::Slider* s, bool alt)
{
    for (int index = 0; index < (int) pairs.size(); ++index)
    {
        const auto& pair = pairs[(size_t) index];
        if (s != pair.a && s != pair.b)
            continue;
        auto* partner = s == pair.a ? pair.b : pair.a;
        switch (index)
        {
            // With either fader below 0.0001 the pair moves in percent instead of on the output
            // pot scale.
            case outputLevels:
                pairMode = s->getValue() < kSilentFader || partner->getValue() < kSilentFader ? coupling::percent
                                                                                              : coupling::outputPot;
                break;
            case recirculation:
                pairMode = coupling::percent;
                break;
            case pans:
                pairMode = coupling::plain;
                break;
            case delays:
            {
                // With delay sync on, the pair moves in divisions, otherwise in steps.
                auto* sync = tree.getRawParameterValue ("vl_q57_delaysync_b");
                pairMode = sync != nullptr && sync->load() > 0.5f ? coupling::divisions : coupling::steps;
                break;
            }
            default:
                pairMode = controls.outMixMaster->getValue() < kSilentFader ? coupling::percent
                                                                            : coupling::masterDecibels;
                break;
        }
        pairDragged = s;
        pairPartner = partner;
        pairPartnerId = s == pair.a ? pair.idB : pair.idA;
        // The masters move against each other unless Alt is held; the other pairs move together
        // unless Alt is held.
        pairOpposite = index == masters ? ! alt : alt;
        // Both starts are kept in the domain of pairMode, so the mode has to be chosen first and
        // stay fixed until the drag ends.
        pairStartDragged = coupling::toDomain (pairMode, s->getValue(), masterOf (s));
        pairStartPartner = coupling::toDomain (pairMode, partner->getValue(), masterOf (partner));
        pairPartnerStartValue = partner->getValue();
        setCode (pair.code);
        beginGesture (pairPartnerId);
        return;
    }
}

bool CoupledMoves::startGroup (juce::Slider* s)
{
    // The order within each array matters: the first two members form one half and the last two
    // the other, and valueChanged() moves the halves in opposite directions. The id arrays follow
    // the same order.
    const std::array<juce::Slider*, 4> input { controls.inMixIn, controls.inMixAux, controls.recircA, controls.recircB };
    const std::array<juce::Slider*, 4> output { controls.outMixIn, controls.outMixAux, controls.outMixA,
                                                controls.outMixB };
    static const std::array<juce::String, 4> inputIds { "vl_q57_inmixin_s", "vl_q57_inmixaux_s", "vl_q57_recirca_s",
                                                        "vl_q57_recircb_s" };
    static const std::array<juce::String, 4> outputIds { "vl_q57_outmixin_s", "vl_q57_outmixaux_s",
                                                         "vl_q57_outmixa_s", "vl_q57_outmixb_s" };
    for (const auto& [members, memberIds] : { std::pair { input, inputIds }, std::pair { output, outputIds } })
        for (int i = 0; i < 4; ++i)
        {
            if (members[(size_t) i] != s)
                continue;
            groupMembers = members;
            groupIds = memberIds;
            groupDragged = s;
            groupDraggedIndex = i;
            for (int j = 0; j < 4; ++j)
            {
                // Every start is recorded, the dragged slider's included, since its own start is
                // what the distance is measured from.
                groupStart[(size_t) j] = members[(size_t) j]->getValue();
                if (j != i)
                    beginGesture (memberIds[(size_t) j]);
            }
            return true;
        }
    return false;
}

void CoupledMoves::startBandDrag (BandSlider* s, bool shift, bool ctrl, bool alt)
{
    const int dragged = bandIndexOf (s);
    if (dragged < 0)
        return;
    bandDragged = s;
    // The choice of moving bands must be in place before the loop below, which opens gestures by
    // it, and endBandDrag() reads the same flags to close them.
    coupling::chooseBands (bandMove, dragged, shift, ctrl, alt);
    coupling::setStarts (bandMove, { bands[0]->getValue(), bands[1]->getValue(), bands[2]->getValue(),
                                     bands[3]->getValue() });
    for (int i = 0; i < 4; ++i)
    {
        // All four bands are flagged, including those that stay put; endBandDrag() clears them
        // all.
        bands[(size_t) i]->coupledDrag = true;
        if (i != dragged && bandMove.moves[(size_t) i])
            beginGesture (bandIds[(size_t) i]);
    }
    // The mapping captures this object, so it must be cleared by endBandDrag() before the object
    // goes away.
    s->bandMapping = [this] (double hz) { return coupling::mapDraggedBand (bandMove, hz); };
    // Only Shift without Ctrl reports a code: 2 for a roll-off, 3 for a low cut.
    if (shift && ! ctrl)
        setCode ((dragged & 1) == 0 ? 2 : 3);
}

//==============================================================================
void CoupledMoves::valueChanged (juce::Slider* s)
{
    // Idle records hold null, so a null slider would match one of them below and then be
    // dereferenced.
    if (s == nullptr)
        return;
    if (s == pairDragged && pairPartner != nullptr)
    {
        // The distance is always taken from the start of the drag, never from the last move, so
        // errors do not add up. With a partner start of 5 and a distance of 3, the partner goes to
        // 8, or to 2 when opposite.
        double d = coupling::toDomain (pairMode, s->getValue(), masterOf (s)) - pairStartDragged;
        if (pairOpposite)
            d = -d;
        double value = coupling::fromDomain (pairMode, pairStartPartner + d, masterOf (pairPartner));
        if (pairMode == coupling::divisions && d == 0.0)
            value = pairPartnerStartValue; // no rounding drift back at the start
        // The synchronous notification may come back to this method, but the partner is not the
        // dragged slider, so it goes no further.
        pairPartner->setValue (value, juce::sendNotificationSync);
    }
    if (s == groupDragged)
    {
        const double d = s->getValue() - groupStart[(size_t) groupDraggedIndex];
        for (int i = 0; i < 4; ++i)
        {
            if (i == groupDraggedIndex)
                continue;
            // Integer division gives the half: indexes 0 and 1 give 0, 2 and 3 give 1. Raising
            // inMixAux (index 1) by 0.1 raises inMixIn by 0.1 and lowers both recirculation
            // sliders by 0.1.
            const bool sameHalf = i / 2 == groupDraggedIndex / 2;
            groupMembers[(size_t) i]->setValue (groupStart[(size_t) i] + (sameHalf ? d : -d),
                                                juce::sendNotificationSync);
        }
    }
    if (s == bandDragged)
    {
        // Bands move by ratio: a drag from 1000 to 2000 is one octave. The floor of 1.0 keeps the
        // logarithm finite and at or above zero.
        const double octaves = std::log2 (std::max (s->getValue(), 1.0)) - bandMove.startLog2[(size_t) bandMove.dragged];
        const auto targets = coupling::bandTargets (bandMove, octaves);
        for (int i = 0; i < 4; ++i)
            if (i != bandMove.dragged && bandMove.moves[(size_t) i])
                bands[(size_t) i]->setValue (std::exp2 (targets[(size_t) i]), juce::sendNotificationSync);
    }
}

void CoupledMoves::dragEnded (juce::Slider* s)
{
    if (s == nullptr)
        return;
    if (s == pairDragged)
        endPairMove();
    if (s == bandDragged)
        endBandDrag();
    if (s == groupDragged)
        endGroupDrag();
}

//==============================================================================
void CoupledMoves::endPairMove()
{
    // The partner is set only while a pair is open, so a repeated call neither ends the gesture
    // twice nor resets the code.
    if (pairPartner != nullptr)
    {
        endGesture (pairPartnerId);
        setCode (kNoPair);
    }
    pairDragged = nullptr;
    pairPartner = nullptr;
    if (pairPartnerId.isNotEmpty())
        pairPartnerId = {};
}

void CoupledMoves::endBandDrag()
{
    // Runs before the check for an open drag, so flags and mappings are cleared even when no drag
    // is recorded.
    for (auto* band : bands)
        if (band->coupledDrag || band->bandMapping != nullptr)
        {
            band->coupledDrag = false;
            band->bandMapping = nullptr;
        }
    if (bandDragged == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        if (i != bandMove.dragged && bandMove.moves[(size_t) i])
            endGesture (bandIds[(size_t) i]);
    setCode (kNoPair);
    bandDragged = nullptr;
}

void CoupledMoves::endGroupDrag()
{
    if (groupDragged == nullptr)
        return;
    // Ends exactly the gestures startGroup() opened, the dragged slider's own excepted.
    for (int i = 0; i < 4; ++i)
        if (i != groupDraggedIndex)
            endGesture (groupIds[(size_t) i]);
    groupDragged = nullptr;
}

void CoupledMoves::closeAll()
{
    // Each of these does nothing harmful when its move is not open, so this can be called at any
    // time, in a drag or out of one.
    endPairMove();
    endBandDrag();
    endGroupDrag();
}
} // namespace q57panel
