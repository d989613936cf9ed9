// The MIDI map files: reading, writing, loading at start-up, the default map
// and the merge that keeps every instance's tables in step with the shared
// current map file.

#include "core/MidiMapFiles.h"

#include "core/MidiLearn.h"
#include "core/UserFolders.h"
#include "core/Vocabulary.h"
#include "core/XmlGuard.h"
#include "core/bank/SafeFileOps.h"
#include "engine/loopfiles/RegularFile.h"

#include <cstdlib>

namespace q57::midimap
{
// Scans the text in one pass and writes result as its very last step, so a caller can preload a
// fallback and find it intact after a failure.
bool parseWholeNumber (const juce::String& text, int& result) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    long long value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Nine digits reach at most 999999999, which fits an int, so the cast at the end cannot
        // overflow. Leading zeros count too: 0000000012 has ten digits and is refused.
        if (++digits > 9)
            return false;
        value = value * 10 + (int) (*p - '0');
        ++p;
    }

    while (p.isWhitespace())
        ++p;

    // A lone sign fails on the digit count; 12a and 1.5 fail because text is left over after the
    // digits.
    if (digits == 0 || ! p.isEmpty())
        return false;

    result = (int) (negative ? -value : value);
    return true;
}
} // namespace q57::midimap

namespace
{
// The attribute as a whole number, or fallback when it is absent or is not one.
int numberAttribute (const juce::XmlElement& element, const char* name, int fallback)
{
    if (! element.hasAttribute (name))
        return fallback;

    int value = fallback;
    if (! q57::midimap::parseWholeNumber (element.getStringAttribute (name), value))
        return fallback;
    return value;
}
} // namespace

//==============================================================================
juce::File MidiLearnManager::mapFolder()
{
    return q57::childInside (q57::userConfigHome(), q57::kCompanyName + " MIDI/" + q57::kProductFolderName);
}

juce::File MidiLearnManager::currentMapFile()
{
    return q57::childInside (mapFolder(), q57::midimap::kCurrentName + q57::midimap::kExtension);
}

juce::File MidiLearnManager::defaultMapFile()
{
    return q57::childInside (mapFolder(), q57::midimap::kDefaultName + q57::midimap::kExtension);
}

//==============================================================================
bool MidiLearnManager::parseMapXml (const juce::File& file, Table controllers, Table notes) const
{
    // Only a regular file is read: a FIFO would block and a device never ends.
    juce::MemoryBlock bytes;
    if (! regularfile::readBytes (file, bytes, q57::midimap::kMaxFileBytes))
        return false;

    // Nesting, document-type and encoding guards before the parser sees it.
    auto xml = q57::parseGuardedXml (bytes.getData(), bytes.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (q57::midimap::kRootTag))
        return false;

    // The failing returns all lie above this point, because from here on the caller's tables are
    // overwritten. A map whose entries are all skipped still returns true, with both tables empty.
    fillTable (controllers, -1);
    fillTable (notes, -1);
    const int footswitch = getFootswitchCc ? getFootswitchCc() : -1;

    // Whether another parameter's accepted occupancy covers note n.
    const auto occupied = [&] (int n, int self) {
        // The table is searched as filled so far, so a note entry earlier in the file wins over a
        // later one that overlaps it.
        for (int k = 0; k < kNumSlots; ++k)
        {
            const int p = notes[k];
            if (p < 0 || p == self)
                continue;
            if (isPitchParam (p) ? std::abs (k - n) <= kPitchRange : k == n)
                return true;
        }
        return false;
    };

    for (auto* child : xml->getChildIterator())
    {
        const bool isNote = child->getTagName().equalsIgnoreCase ("note");
        const bool isMap = child->getTagName().equalsIgnoreCase ("map");
        if (! isNote && ! isMap)
            continue;

        // An entry whose parameter has no index in this registry is skipped, and the rest of the
        // map still loads.
        const int index = indexOf (child->getStringAttribute ("param"));
        if (index < 0)
            continue;

        if (isNote)
        {
            const int note = numberAttribute (*child, "n", -1);
            if (note < 0 || note >= kNumSlots || ! isNoteLearnable (index))
                continue;

            bool conflict = false;
            if (isPitchParam (index))
            {
                // The range is clipped to the table: note 5 covers 0 to 17. Two pitch parameters
                // need centres at least 25 notes apart: 60 and 84 collide on note 72, while 60 and
                // 85 do not.
                const int last = juce::jmin (note + kPitchRange, kNumSlots - 1);
                for (int covered = juce::jmax (note - kPitchRange, 0); covered <= last && ! conflict; ++covered)
                    conflict = occupied (covered, index);
            }
            else
            {
                conflict = occupied (note, index);
            }

            if (conflict)
                continue;

            // A parameter holds one note, so a repeated entry moves it and the last accepted note
            // stays.
            for (int k = 0; k < kNumSlots; ++k)
                if (notes[k] == index)
                    notes[k] = -1;
            notes[note] = index;
        }
        else
        {
            const int controller = numberAttribute (*child, "cc", -1);
            if (! isLearnableCC (controller, footswitch))
                continue;

            for (int k = 0; k < kNumSlots; ++k)
                if (controllers[k] == index)
                    controllers[k] = -1;
            // Controllers have no conflict test, unlike notes: when two entries name the same
            // controller, the later one takes the slot.
            controllers[controller] = index;
        }
    }

    return true;
}

// Parses into local tables first, so a file that fails leaves the live ones alone. The base is
// then read from the current map file, not from the loaded one, which makes syncIfDirty() treat
// the differences between them as local changes.
bool MidiLearnManager::loadFile (const juce::File& file)
{
    Table controllers, notes;
    if (! parseMapXml (file, controllers, notes))
        return false;

    // Slots are swapped one at a time, so the audio thread may briefly see old and new entries
    // side by side.
    for (int s = 0; s < kNumSlots; ++s)
    {
        ccMap[s].exchange (controllers[s]);
        noteMap[s].exchange (notes[s]);
    }

    // If the current map binds controller 20 and the loaded map does not, the live slot holds -1
    // against an index in the base, and the next merge removes that binding from the file.
    if (! parseMapXml (currentMapFile(), baseCcMap, baseNoteMap))
    {
        fillTable (baseCcMap, -1);
        fillTable (baseNoteMap, -1);
    }

    dirty.exchange (true);
    return true;
}

// Parameters are stored by ID, which parseMapXml() turns back into an index. Empty slots leave no
// entry.
juce::String MidiLearnManager::mapDocument (const Table controllers, const Table notes) const
{
    juce::XmlElement root (q57::midimap::kRootTag);

    for (int s = 0; s < kNumSlots; ++s)
        if (const int i = controllers[s]; i >= 0)
        {
            auto* entry = root.createNewChildElement ("map");
            entry->setAttribute ("cc", s);
            entry->setAttribute ("param", paramId (i));
        }

    for (int s = 0; s < kNumSlots; ++s)
        if (const int i = notes[s]; i >= 0)
        {
            auto* entry = root.createNewChildElement ("note");
            entry->setAttribute ("n", s);
            entry->setAttribute ("param", paramId (i));
        }

    return root.toString();
}

bool MidiLearnManager::writeTables (const juce::File& file, const Table controllers, const Table notes) const
{
    if (file == juce::File())
        return false;

    file.getParentDirectory().createDirectory();

    // A temporary file beside the target, renamed over it: a reader in
    // another instance never sees half a map.
    const auto text = mapDocument (controllers, notes);
    return q57::safefile::writeAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Copies the atomics slot by slot into plain tables. The base and the dirty flag stay untouched,
// so writing a map elsewhere does not count as a merge.
bool MidiLearnManager::writeFile (const juce::File& file) const
{
    Table controllers, notes;
    for (int s = 0; s < kNumSlots; ++s)
    {
        controllers[s] = ccMap[s].load();
        notes[s] = noteMap[s].load();
    }
    return writeTables (file, controllers, notes);
}

void MidiLearnManager::saveAsDefault() const
{
    writeFile (defaultMapFile());
}

void MidiLearnManager::clearDefault() const
{
    const auto file = defaultMapFile();
    if (file.existsAsFile())
        file.deleteFile();
}

void MidiLearnManager::loadAtStartUp()
{
    const auto current = currentMapFile();
    if (! (current.existsAsFile() && loadFile (current)))
    {
        const auto fallback = defaultMapFile();
        if (fallback.existsAsFile())
            loadFile (fallback);
    }

    // The base takes whatever was loaded, so a default map is not seen as a local change. If there
    // is still no current file at the next merge, that merge starts from this base and carries the
    // default entries into the new file.
    for (int s = 0; s < kNumSlots; ++s)
    {
        baseCcMap[s] = ccMap[s].load();
        baseNoteMap[s] = noteMap[s].load();
    }
    // A successful loadFile() raised the flag, but a map just loaded at start-up has nothing to
    // write back.
    dirty.exchange (false);
}

//==============================================================================
void MidiLearnManager::syncIfDirty()
{
    // The flag is lowered before the live tables are read, so a change flagged later raises it
    // again and gets a merge of its own.
    if (! dirty.exchange (false))
        return;

    Table disk, diskNotes;
    if (! parseMapXml (currentMapFile(), disk, diskNotes))
        for (int s = 0; s < kNumSlots; ++s)
        {
            disk[s] = baseCcMap[s];
            diskNotes[s] = baseNoteMap[s];
        }

    // The live tables as this merge sees them; the audio thread may learn
    // meanwhile, and what it learns is kept for the next merge.
    Table live, liveNotes;
    for (int s = 0; s < kNumSlots; ++s)
    {
        live[s] = ccMap[s].load();
        liveNotes[s] = noteMap[s].load();
    }

    // Slots where live and base differ are local changes and go over the disk tables; the other
    // slots keep what the file says, including bindings from other instances. Say parameter 3 was
    // learnt here on controller 20 and the file has it on 30: slot 30 is cleared and slot 20 gets
    // 3.
    for (int s = 0; s < kNumSlots; ++s)
    {
        if (const int changed = live[s]; changed != baseCcMap[s])
        {
            if (changed >= 0)
                for (int k = 0; k < kNumSlots; ++k)
                    if (disk[k] == changed)
                        disk[k] = -1;
            disk[s] = changed;
        }

        if (const int changedNote = liveNotes[s]; changedNote != baseNoteMap[s])
        {
            if (changedNote >= 0)
            {
                for (int k = 0; k < kNumSlots; ++k)
                    if (diskNotes[k] == changedNote)
                        diskNotes[k] = -1;

                // The new entry displaces whatever overlaps its occupancy. A
                // local removal (-1) occupies nothing and displaces nothing.
                for (int k = 0; k < kNumSlots; ++k)
                {
                    const int onDisk = diskNotes[k];
                    if (onDisk < 0)
                        continue;
                    // A pitch parameter learnt on 60 clears disk notes 48 to 72. A plain note
                    // learnt on 65 clears a pitch parameter centred on 60, but leaves a plain note
                    // on 64.
                    const bool overlaps = isPitchParam (changedNote) ? std::abs (k - s) <= kPitchRange
                                                                     : (k == s || (isPitchParam (onDisk) && std::abs (k - s) <= kPitchRange));
                    if (overlaps)
                        diskNotes[k] = -1;
                }
            }
            diskNotes[s] = changedNote;
        }
    }

    // Written before it is adopted: when the write fails, the live tables and
    // the base stay as they were and the merge runs again next time.
    if (! writeTables (currentMapFile(), disk, diskNotes))
    {
        // Without this the next call would return at once and the changes would never reach the
        // file.
        dirty.exchange (true);
        return;
    }

    bool changedMeanwhile = false;
    for (int s = 0; s < kNumSlots; ++s)
    {
        auto expected = live[s];
        // A slot takes the merged value if it still holds what the snapshot saw. If the audio
        // thread changed it from 3 to 5 during the write, the exchange fails, 5 stays live and the
        // base becomes 3, so the next merge sees 5 as a local change.
        if (! ccMap[s].compare_exchange_strong (expected, disk[s]))
            changedMeanwhile = true;

        expected = liveNotes[s];
        if (! noteMap[s].compare_exchange_strong (expected, diskNotes[s]))
            changedMeanwhile = true;

        baseCcMap[s] = disk[s];
        baseNoteMap[s] = diskNotes[s];
    }

    if (changedMeanwhile)
        dirty.exchange (true);
}
