# JUCE's modules, compiled once into one static library that the plug-in,
# the tests, the host harness and the benchmarks all link. Every JUCE
# configuration switch lives here: changing one recompiles JUCE.
add_library(q57_juce STATIC)

target_link_libraries(q57_juce
    PRIVATE
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_core
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PkgConfig::CODECS)

target_compile_definitions(q57_juce
    PUBLIC
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        "kVstVersionString=\"VST 3.7.12\""
    INTERFACE
        $<TARGET_PROPERTY:q57_juce,COMPILE_DEFINITIONS>)

target_include_directories(q57_juce
    INTERFACE
        $<TARGET_PROPERTY:q57_juce,INCLUDE_DIRECTORIES>)

set_target_properties(q57_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# Helper for the project's own libraries: same visibility and flags.
function(q57_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC q57_juce q57_flags)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# JUCE's FLAC reader shifts negative samples left (well defined on every
# compiler we build with, formally undefined): do not let that stop the
# sanitizer run of the program's own code.
if(Q57_SANITIZE)
    target_compile_options(q57_juce PRIVATE -fno-sanitize=shift-base)
endif()
