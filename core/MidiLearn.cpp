/*
 * Routes incoming controllers and notes to parameters and learns new assignments. Each table has
 * one atomic slot per controller or note number, holding a parameter index or -1. Those indices
 * are positions in the lists made by buildRegistry, which has to run before messages can reach a
 * parameter, and not while they are being handled, since the lists are plain vectors. arm stores
 * an index that the next suitable message claims; a note already in use is reported through the
 * conflict fields, which conflictText reads.
 */
#include "core/MidiLearn.h"

#include "core/PerformanceEvents.h"
#include "core/Vocabulary.h"

#include <cstdlib>

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree)
{
    // Free slots are -1 because 0 is a valid parameter index.
    fillTable (baseCcMap, -1);
    fillTable (baseNoteMap, -1);

    for (int i = 0; i < kNumSlots; ++i)
    {
        ccMap[i].store (-1);
        noteMap[i].store (-1);
    }
}

void MidiLearnManager::fillTable (Table table, int32_t value) noexcept
{
    for (int i = 0; i < kNumSlots; ++i)
        table[i] = value;
}

//==============================================================================
void MidiLearnManager::buildRegistry()
{
    // The four lists are filled in step, so one index fits them all.
    params.clear();
    paramIds.clear();
    paramNames.clear();
    paramKinds.clear();

    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;

        const auto id = withId->paramID;
        if (apvts.getParameter (id) == nullptr || id == q57::ids::infoDump)
            continue;

        // The kind decides how messages act: plain parameters follow controllers only, the other
        // three can learn notes as well.
        Kind kind = Kind::plain;
        if (id == q57::ids::pitch)
            kind = Kind::pitch;
        else if (id == q57::ids::triggerFire)
            kind = Kind::trigger;
        else if (momentaryToggleFor (id) != nullptr)
            kind = Kind::toggle;

        params.push_back (parameter);
        paramIds.push_back (id);
        paramNames.push_back (parameter->getName (256));
        paramKinds.push_back (kind);
    }

    // Runs last, once the lists are complete and indexOf can find every registered ID.
    loadAtStartUp();
}

//==============================================================================
bool MidiLearnManager::validIndex (int index) const noexcept
{
    return index >= 0 && index < (int) params.size() && params[(size_t) index] != nullptr;
}

MidiLearnManager::Kind MidiLearnManager::kindOf (int index) const noexcept
{
    // An index out of range counts as plain, the kind that reacts to no note.
    return index >= 0 && index < (int) paramKinds.size() ? paramKinds[(size_t) index] : Kind::plain;
}

bool MidiLearnManager::isPitchParam (int index) const noexcept
{
    return index >= 0 && index < (int) paramKinds.size() && paramKinds[(size_t) index] == Kind::pitch;
}

bool MidiLearnManager::isNoteLearnable (int index) const noexcept
{
    return index >= 0 && index < (int) paramKinds.size() && paramKinds[(size_t) index] != Kind::plain;
}

bool MidiLearnManager::isLearnableCC (int controller, int excludedController) noexcept
{
    // Controller 1 is the modulation wheel, and 120 to 127 are MIDI's channel mode messages.
    // handleCC keeps the same limits.
    return controller != 1 && controller != excludedController && controller >= 0 && controller <= 119;
}

void MidiLearnManager::setValue (juce::AudioProcessorParameter& parameter, float value) noexcept
{
    if (setParameterValue)
        setParameterValue (&parameter, value);
    else
        parameter.setValueNotifyingHost (value);
}

bool MidiLearnManager::removeFrom (AtomicTable table, int32_t index) noexcept
{
    // Only slots that still hold the index are cleared: a slot another thread
    // has just given to a different parameter keeps it.
    bool removed = false;
    for (int s = 0; s < kNumSlots; ++s)
    {
        // Set again for each slot, because a failed exchange overwrites expected with the value it
        // found.
        auto expected = index;
        if (table[s].load() == index && table[s].compare_exchange_strong (expected, -1))
            removed = true;
    }
    return removed;
}

int MidiLearnManager::conflictAt (int note, int armedParam) const noexcept
{
    for (int mappedNote = 0; mappedNote < kNumSlots; ++mappedNote)
    {
        const int holder = noteMap[mappedNote].load();
        // The armed parameter's own note is no conflict, since learning replaces it.
        if (holder < 0 || holder == armedParam)
            continue;

        // A pitch parameter occupies kPitchRange notes on either side of its own; other holders
        // occupy one.
        const bool covers = isPitchParam (holder) ? std::abs (mappedNote - note) <= kPitchRange : mappedNote == note;
        if (covers)
            return holder;
    }
    return -1;
}

//==============================================================================
void MidiLearnManager::handleCC (int cc, int value, int sampleOffset) noexcept
{
    if (cc < 0 || cc >= kNumSlots)
        return;

    value = juce::jlimit (0, 127, value);
    // The value is recorded before the early returns, so the trigger's edge test also knows about
    // messages that were otherwise ignored.
    const int previous = lastCcValue[cc];
    lastCcValue[cc] = value;

    // The footswitch controller is left out before the learning step, so an armed parameter cannot
    // take it.
    if (getFootswitchCc && getFootswitchCc() == cc)
        return;

    if (cc == 1 || cc > 119)
        return;

    if (const int armedParam = armedIndex.load(); armedParam >= 0)
    {
        // Dropping the old slot first keeps each parameter on one controller. A different
        // parameter that held the new controller loses it.
        removeFrom (ccMap, armedParam);

        ccMap[cc].exchange (armedParam);
        armedIndex.exchange (-1);
        dirty.exchange (true);
    }

    // The message that completed the learning reaches this point too, so the parameter moves at
    // once.
    const int mapped = ccMap[cc].load();
    if (! validIndex (mapped))
        return;

    auto* parameter = params[(size_t) mapped];

    if (kindOf (mapped) == Kind::trigger && sendPerformanceEvent)
    {
        // Fires on the rise through 64, and on each 127 for pads that send no release. From 0 to
        // 100 fires, 100 to 110 does not, 110 to 127 does.
        if (value >= 64 && (previous <= 63 || value == 127))
            sendPerformanceEvent (paramIds[(size_t) mapped], 0, sampleOffset);
        return;
    }

    setValue (*parameter, (float) value / 127.0f);
}

void MidiLearnManager::handleNote (int note, bool noteOn, int sampleOffset) noexcept
{
    if (note < 0 || note >= kNumSlots || ! noteOn)
        return;

    // A plain parameter cannot take a note: it stays armed, and the note goes on to play the
    // existing assignments.
    if (const int armedParam = armedIndex.load(); armedParam >= 0 && isNoteLearnable (armedParam))
    {
        // The Pitch Slider's note takes the notes around it too.
        int holder = -1;
        if (isPitchParam (armedParam))
        {
            const int last = juce::jmin (note + kPitchRange, kNumSlots - 1);
            // Each note the new range would cover is tested, cut off at the ends of the table; the
            // first holder found ends the search.
            for (int covered = juce::jmax (note - kPitchRange, 0); covered <= last && holder == -1; ++covered)
                holder = conflictAt (covered, armedParam);
        }
        else
        {
            holder = conflictAt (note, armedParam);
        }

        if (holder != -1)
        {
            // The note is stored last because conflictText tests it first: once it is there, the
            // other two fields are set. The parameter stays armed, so another note can be tried.
            conflictParam.exchange (holder);
            conflictArmed.exchange (armedParam);
            conflictNote.exchange (note);
            return;
        }

        removeFrom (noteMap, armedParam);

        noteMap[note].exchange (armedParam);
        armedIndex.exchange (-1);
        dirty.exchange (true);
        // Unlike a learned controller, the note that completes the learning does not play.
        return;
    }

    // The whole table is searched, as a pitch parameter also answers to notes beside its own.
    for (int mappedNote = 0; mappedNote < kNumSlots; ++mappedNote)
    {
        const int mapped = noteMap[mappedNote].load();
        if (! validIndex (mapped))
            continue;

        auto& parameter = *params[(size_t) mapped];
        const auto& id = paramIds[(size_t) mapped];

        switch (kindOf (mapped))
        {
            case Kind::pitch:
            {
                const int semitones = note - mappedNote;
                if (std::abs (semitones) > kPitchRange)
                    break;
                // The parameter is set directly only if the event was not accepted. The lowest
                // note of the range gives 0, the mapped note 0.5 and the highest 1.
                if (! (sendPerformanceEvent && sendPerformanceEvent (id, semitones, sampleOffset)))
                    setValue (parameter, (float) (semitones + kPitchRange) / (float) (2 * kPitchRange));
                break;
            }

            case Kind::trigger:
                if (mappedNote != note)
                    break;
                if (! (sendPerformanceEvent && sendPerformanceEvent (id, 0, sampleOffset)))
                {
                    // A pulse: going back to 0 lets the next note produce a rise again.
                    setValue (parameter, 1.0f);
                    setValue (parameter, 0.0f);
                }
                break;

            case Kind::toggle:
                if (mappedNote != note)
                    break;
                if (! (sendPerformanceEvent && sendPerformanceEvent (id, 0, sampleOffset)))
                    setValue (parameter, parameter.getValue() >= 0.5f ? 0.0f : 1.0f);
                break;

            case Kind::plain:
                break;
        }
    }
}

//==============================================================================
void MidiLearnManager::arm (int index) noexcept
{
    // Any negative index disarms.
    armedIndex.exchange (index < 0 ? -1 : index);
}

int MidiLearnManager::disarm() noexcept
{
    return armedIndex.exchange (-1);
}

bool MidiLearnManager::isArmed (int index) const noexcept
{
    return index >= 0 && armedIndex.load() == index;
}

void MidiLearnManager::forget (int index) noexcept
{
    if (index < 0)
        return;

    // Both removals are done before the test; joined by || in one condition, the second would be
    // skipped after a success.
    const bool removedNote = removeFrom (noteMap, index);
    const bool removedCc = removeFrom (ccMap, index);

    if (removedNote || removedCc)
        dirty.exchange (true);
}

void MidiLearnManager::clearAll() noexcept
{
    for (int s = 0; s < kNumSlots; ++s)
    {
        ccMap[s].exchange (-1);
        noteMap[s].exchange (-1);
    }
    dirty.exchange (true);
}

int MidiLearnManager::ccForParam (int index) const noexcept
{
    if (index < 0)
        return -1;

    // If several controllers hold the parameter, the lowest number is returned.
    for (int s = 0; s < kNumSlots; ++s)
        if (ccMap[s].load() == index)
            return s;
    return -1;
}

int MidiLearnManager::noteForParam (int index) const noexcept
{
    if (index < 0)
        return -1;

    for (int s = 0; s < kNumSlots; ++s)
        if (noteMap[s].load() == index)
            return s;
    return -1;
}

std::vector<MidiLearnManager::Pair> MidiLearnManager::ccPairs() const
{
    // The slots are read one at a time, so a change made meanwhile may be only partly in the
    // result.
    std::vector<Pair> pairs;
    for (int s = 0; s < kNumSlots; ++s)
        if (const int i = ccMap[s].load(); i >= 0)
            pairs.emplace_back (s, i);
    return pairs;
}

std::vector<MidiLearnManager::Pair> MidiLearnManager::notePairs() const
{
    std::vector<Pair> pairs;
    for (int s = 0; s < kNumSlots; ++s)
        if (const int i = noteMap[s].load(); i >= 0)
            pairs.emplace_back (s, i);
    return pairs;
}

int MidiLearnManager::indexOf (const juce::String& parameterId) const noexcept
{
    for (size_t i = 0; i < paramIds.size(); ++i)
        if (paramIds[i] == parameterId)
            return (int) i;
    return -1;
}

juce::String MidiLearnManager::paramId (int index) const
{
    return index >= 0 && index < (int) paramIds.size() ? paramIds[(size_t) index] : juce::String();
}

juce::String MidiLearnManager::paramName (int index) const
{
    return index >= 0 && index < (int) paramNames.size() ? paramNames[(size_t) index] : juce::String();
}

juce::String MidiLearnManager::noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    note = juce::jlimit (0, 127, note);
    // Note 60 is C4: 60 % 12 picks "C" and 60 / 12 - 1 gives 4. The range runs from C-1 to G9.
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

juce::String MidiLearnManager::conflictText()
{
    // Taking the note out resets it, so each conflict is reported once and later calls return
    // empty text.
    const int old = conflictNote.exchange (-1);
    if (old < 0)
        return {};

    const int armedParam = conflictArmed.load();
    juce::String notePart;
    // The range shown is cut to 0..127, as in the search that found the conflict.
    if (isPitchParam (armedParam))
        notePart = "Range " + noteName (juce::jlimit (0, 127, old - kPitchRange)) + " to "
                   + noteName (juce::jmin (old + kPitchRange, 127));
    else
        notePart = "Note " + noteName (juce::jmin (old, 127));

    return notePart + " already in use by " + paramName (conflictParam.load())
           + ". Please pick a different note.";
}
