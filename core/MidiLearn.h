#pragma once

// MIDI learn: lock-free tables binding MIDI controllers and notes to the
// processor's learnable parameters (every parameter but Dump Info).
//
// The audio thread hands every controller and note message to handleCC /
// handleNote; the message thread arms a parameter, removes mappings and keeps
// the map files (MidiMapFiles.cpp). Parameters are moved only through the
// three hooks the processor installs before buildRegistry().

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class MidiLearnManager
{
public:
    static constexpr int kNumSlots = 128;
    // The Pitch Slider plays two octaves centred on its learnt note.
    static constexpr int kPitchRange = 12;

    using Table = int32_t[kNumSlots];
    using AtomicTable = std::atomic<int32_t>[kNumSlots];
    using Pair = std::pair<int32_t, int32_t>; // {controller or note number, learnable index}

    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& tree);

    // Fills the registry of learnable parameters, then loads the map (current
    // map file, else the default one). Message thread, once, after the hooks.
    void buildRegistry();

    //==========================================================================
    // Audio thread. No allocation, no lock, bounded work.
    void handleCC (int controller, int value, int sampleOffset) noexcept;
    void handleNote (int note, bool noteOn, int sampleOffset) noexcept;

    //==========================================================================
    // Message thread.
    void arm (int index) noexcept;
    int disarm() noexcept;
    void forget (int index) noexcept;
    void clearAll() noexcept;
    // The pending note-conflict message, consumed; empty when none.
    juce::String conflictText();

    std::vector<Pair> ccPairs() const;
    std::vector<Pair> notePairs() const;

    //==========================================================================
    // Any thread.
    bool isArmed (int index) const noexcept;
    int armed() const noexcept { return armedIndex.load(); }
    int ccForParam (int index) const noexcept;
    int noteForParam (int index) const noexcept;
    int indexOf (const juce::String& parameterId) const noexcept;
    juce::String paramId (int index) const;
    juce::String paramName (int index) const;
    int numLearnable() const noexcept { return (int) params.size(); }
    bool isPitchParam (int index) const noexcept;
    bool isNoteLearnable (int index) const noexcept;
    bool isDirty() const noexcept { return dirty.load(); }

    static juce::String noteName (int note);
    // controller != 1, != excluded, and 0 <= controller <= 119.
    static bool isLearnableCC (int controller, int excludedController) noexcept;

    //==========================================================================
    // Map files (MidiMapFiles.cpp). Message thread.
    static juce::File mapFolder();
    static juce::File currentMapFile();
    static juce::File defaultMapFile();
    // Reads a map file into the two tables; false (tables untouched) when the
    // file holds no map.
    bool parseMapXml (const juce::File& file, Table controllers, Table notes) const;
    // Adopts a map file as the live tables.
    bool loadFile (const juce::File& file);
    // Writes the live tables; true when the file was written.
    bool writeFile (const juce::File& file) const;
    void saveAsDefault() const;
    void clearDefault() const;
    // Merges this instance's unsaved changes into the current map file.
    void syncIfDirty();

    //==========================================================================
    std::atomic<bool> learnModeOn { false };

    // The tables as last read from or written to the current map file: the
    // merge base. Message thread only.
    Table baseCcMap;
    Table baseNoteMap;

    std::function<int()> getFootswitchCc;
    std::function<void (juce::AudioProcessorParameter*, float)> setParameterValue;
    std::function<bool (const juce::String&, int, int)> sendPerformanceEvent;

private:
    enum class Kind : uint8_t
    {
        plain,
        pitch,
        trigger,
        toggle
    };

    Kind kindOf (int index) const noexcept;
    bool validIndex (int index) const noexcept;
    int conflictAt (int note, int armedParam) const noexcept;
    void setValue (juce::AudioProcessorParameter& parameter, float value) noexcept;
    static void fillTable (Table table, int32_t value) noexcept;
    static bool removeFrom (AtomicTable table, int32_t index) noexcept;

    // Serialises tables as a map document; empty ID for an out-of-range index.
    juce::String mapDocument (const Table controllers, const Table notes) const;
    bool writeTables (const juce::File& file, const Table controllers, const Table notes) const;
    void loadAtStartUp();

    juce::AudioProcessorValueTreeState& apvts;

    // Registry: built once by buildRegistry, read-only afterwards.
    std::vector<juce::AudioProcessorParameter*> params;
    std::vector<juce::String> paramIds;
    std::vector<juce::String> paramNames;
    std::vector<Kind> paramKinds;

public:
    AtomicTable ccMap;
    AtomicTable noteMap;

private:
    int32_t lastCcValue[kNumSlots] {}; // audio thread only

    std::atomic<int32_t> conflictNote { -1 };
    std::atomic<int32_t> conflictParam { -1 };
    std::atomic<int32_t> conflictArmed { -1 };
    std::atomic<int32_t> armedIndex { -1 };
    std::atomic<bool> dirty { false };

    JUCE_DECLARE_NON_COPYABLE (MidiLearnManager)
};
