/*
 * Supplies the texts that tie parameters, stored state and on-screen choices together, so each is
 * spelled in one place. Snapshots key their values by the parameter IDs and store choices as list
 * positions, which makes both the spelling of an ID and the order of a list part of the saved
 * data. The inline definitions give the whole module one object per name, so code may also hold
 * their addresses, as releaseHoldAndMute does.
 */
#pragma once

// Named constants shared by every part of the plug-in: parameter IDs,
// choice lists, the delay-step and note-division tables, state keys and
// product strings (the colours are in core/Palette.h). Each is built once
// while the module loads and never changes.

#include "engine/DelayTables.h"

#include <juce_core/juce_core.h>

// clang-format off: the tables below are aligned by hand.

namespace q57
{
//==============================================================================
// Parameter IDs, in host order.
namespace ids
{
// These texts are the keys of PresetSnapshot::values. Changing one means that values saved under
// the old text no longer find their parameter.
inline const juce::String delayA { "vl_q57_delaya_s" };
inline const juce::String delayB { "vl_q57_delayb_s" };
inline const juce::String delaySync { "vl_q57_delaysync_b" };
inline const juce::String adjust { "vl_q57_adjust_s" };
inline const juce::String multiply { "vl_q57_multiply_s" };
inline const juce::String ram { "vl_q57_ram_s" };
inline const juce::String algo { "vl_q57_algo_s" };
inline const juce::String inMixIn { "vl_q57_inmixin_s" };
inline const juce::String inMixAux { "vl_q57_inmixaux_s" };
inline const juce::String recircA { "vl_q57_recirca_s" };
inline const juce::String recircB { "vl_q57_recircb_s" };
inline const juce::String inMixMaster { "vl_q57_inmixmaster_s" };
inline const juce::String outMixIn { "vl_q57_outmixin_s" };
inline const juce::String outMixAux { "vl_q57_outmixaux_s" };
inline const juce::String outMixA { "vl_q57_outmixa_s" };
inline const juce::String outMixB { "vl_q57_outmixb_s" };
inline const juce::String outMixMaster { "vl_q57_outmixmaster_s" };
inline const juce::String panA { "vl_q57_pana_s" };
inline const juce::String panB { "vl_q57_panb_s" };
inline const juce::String rolloffA { "vl_q57_rolloffa_s" };
inline const juce::String rolloffB { "vl_q57_rolloffb_s" };
inline const juce::String phaseIn { "vl_q57_phasein_b" };
inline const juce::String phaseA { "vl_q57_phasea_b" };
inline const juce::String phaseB { "vl_q57_phaseb_b" };
inline const juce::String lfoDepth { "vl_q57_lfodepth_s" };
inline const juce::String lfoRate { "vl_q57_lforate_s" };
inline const juce::String lfoShape { "vl_q57_lfoshape_s" };
inline const juce::String lfoSync { "vl_q57_lfosync_b" };
inline const juce::String pitch { "vl_q57_pitch_s" };
inline const juce::String tune { "vl_q57_tune_s" };
inline const juce::String snapMode { "vl_q57_snapmode_b" };
inline const juce::String reverse { "vl_q57_reverse_b" };
// Left out of snapshots, so loading a preset neither fires the trigger nor stores its state.
inline const juce::String triggerFire { "vl_q57_triggerfire_b" };
inline const juce::String triggerMode { "vl_q57_triggermode_s" };
inline const juce::String trigGain { "vl_q57_triggain_s" };
inline const juce::String trigSend { "vl_q57_trigsend_b" };
// Left out of snapshots like mute; loading or reverting a sound releases both through
// releaseHoldAndMute.
inline const juce::String hold { "vl_q57_hold_b" };
inline const juce::String mute { "vl_q57_mute_b" };
inline const juce::String holdCut { "vl_q57_holdcut_b" };
inline const juce::String muteOutA { "vl_q57_muteouta_b" };
inline const juce::String muteOutB { "vl_q57_muteoutb_b" };
inline const juce::String delayBypass { "vl_q57_delaybypass_b" };
inline const juce::String sidechain { "vl_q57_sidechain_b" };
// Captured in a full snapshot but removed from slot snapshots. A preset without it leaves the
// present setting alone, and seeding from the Default preset keeps the present value.
inline const juce::String bypass { "vl_q57_bypass_b" };
// The one ID that buildBaseline skips; snapshots exclude it as well.
inline const juce::String infoDump { "vl_q57_infodump_b" };
inline const juce::String trimStart { "vl_q57_trimstart_s" };
inline const juce::String trimEnd { "vl_q57_trimend_s" };
inline const juce::String glHold { "vl_q57_glhold_b" };
inline const juce::String glMute { "vl_q57_glmute_b" };
inline const juce::String glTrimStart { "vl_q57_gltrimstart_b" };
inline const juce::String glTrimEnd { "vl_q57_gltrimend_b" };
inline const juce::String glTrigger { "vl_q57_gltrigger_b" };
inline const juce::String gridSubdiv { "vl_q57_gridsubdiv_s" };
inline const juce::String emulation { "vl_q57_emulation_s" };
inline const juce::String lowCutA { "vl_q57_lowcuta_s" };
inline const juce::String lowCutB { "vl_q57_lowcutb_s" };
inline const juce::String inGain { "vl_q57_ingain_b" };
inline const juce::String auxGain { "vl_q57_auxgain_b" };
// Excluded from snapshots, so the choice stays as it is when presets or slots change, yet
// buildBaseline does record it.
inline const juce::String outputs { "vl_q57_outputs_s" };
} // namespace ids

// Equals the number of IDs declared above, so adding or removing an ID means changing this too.
constexpr int kNumParameters = 59;

//==============================================================================
// Choice lists.
inline const juce::StringArray kMultiplyChoices { "1X", "2X", "4X", "8X" };
// Position 0 is the short range and position 1 is eight times as long (2048 / 256 = 8).
inline const juce::StringArray kRamChoices { "256 ms", "2048 ms" };
// Snapshots store the position, not the text: a saved 3 means "Series". Inserting or reordering
// entries would give saved sounds another algorithm, and the same holds for the other lists whose
// parameters snapshots keep.
inline const juce::StringArray kAlgorithmChoices { "Classic", "Reverb", "Parallel", "Series", "Ping-Pong", "Criss-X" };
inline const juce::StringArray kLfoShapeChoices { "Ramp", "Triangle", "Square", "Sine" };
inline const juce::StringArray kTriggerModeChoices { "Layer", "Solo" };
inline const juce::StringArray kEmulationChoices { "Hardware", "Modern" };
inline const juce::StringArray kOutputsChoices { "Combined", "Separate" };
// Runs from the longest note to the shortest, with dotted (D) and triplet (T) lengths sorted in by
// duration. In quarter notes, "1/2 D" is 3 and "1/1 T" is 4 x 2/3 = 2.67, so the dotted half comes
// first. The 19 entries take positions 0 to 18.
inline const juce::StringArray kGridSubdivisionChoices {
    "1/1 D", "1/1", "1/2 D", "1/1 T", "1/2", "1/4 D", "1/2 T", "1/4", "1/8 D", "1/4 T",
    "1/8", "1/16 D", "1/8 T", "1/16", "1/32 D", "1/16 T", "1/32", "1/32 T", "1/64"
};

//==============================================================================
// The delay-step table as the text functions and panel read it.
inline const juce::Array<int> kDelayStepsMs { kDelayStepsMsTable.data(), (int) kDelayStepsMsTable.size() };

//==============================================================================
// Keys of the host state and the preset files.
namespace keys
{
// State that has already been saved is found by these exact texts, so a changed key would no
// longer match it.
inline const juce::String root { "Q57" };
inline const juce::String param { "PARAM" };
inline const juce::String extra { "EXTRA" };
inline const juce::String presetBaseline { "PresetBaseline" };
inline const juce::String windowWidth { "vl_q57_wwidth" };
inline const juce::String loadedName { "vl_q57_loadedname" };
inline const juce::String loadedPath { "vl_q57_loadedpath" };
inline const juce::String loadedMtime { "vl_q57_loadedmtime" };
inline const juce::String sessionFormat { "vl_q57_sessionfmt" };
} // namespace keys

//==============================================================================
// Product strings.
inline const juce::String kProductFolderName { "Q57 Skelmar" };
// Same text as the folder name but a separate constant, so the product name can change without
// moving the user's settings folder.
inline const juce::String kProductName { "Q57 Skelmar" };
// Also the first folder level below the user's config home in productConfigFolder, so a new text
// would lead to a different settings folder.
inline const juce::String kCompanyName { "Veltrane" };
// Carries its own leading dot.
inline const juce::String kPresetExtension { ".Q57Preset" };
} // namespace q57
// clang-format on
