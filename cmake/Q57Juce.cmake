# JUCE's modules, compiled once per build tree into three static libraries
# that follow the program's layers:
#
#   q57_juce_dsp    juce_core, juce_audio_basics     the real-time engine
#   q57_juce_files  + juce_audio_formats             the loop files
#   q57_juce        + events, data structures, graphics, GUI, audio processors
#                                                    the core, the GUI, the module
#
# A library linking one of them sees only that layer's module headers: the
# engine cannot include a GUI header even by mistake (the include fails to
# compile). Every JUCE configuration switch lives here, and all JUCE sources
# and all the program's sources see the same switches: changing one
# recompiles JUCE.

set(Q57_JUCE_DSP_MODULES   juce_core juce_audio_basics)
set(Q57_JUCE_FILES_MODULES juce_audio_formats)
set(Q57_JUCE_GUI_MODULES   juce_events juce_data_structures juce_graphics juce_gui_basics
                           juce_gui_extra juce_audio_processors)
set(Q57_JUCE_ALL_MODULES ${Q57_JUCE_DSP_MODULES} ${Q57_JUCE_FILES_MODULES} ${Q57_JUCE_GUI_MODULES})

get_target_property(Q57_JUCE_MODULES_DIR juce_core INTERFACE_JUCE_MODULE_PATH)

# The switches every JUCE translation unit and every user of JUCE shares.
add_library(q57_juce_config INTERFACE)
set(Q57_JUCE_AVAILABLE_DEFINITIONS "")
foreach(module IN LISTS Q57_JUCE_ALL_MODULES)
    list(APPEND Q57_JUCE_AVAILABLE_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(q57_juce_config INTERFACE
    ${Q57_JUCE_AVAILABLE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    LINUX=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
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
    "kVstVersionString=\"VST 3.7.12\"")
target_link_libraries(q57_juce_config INTERFACE juce::juce_recommended_config_flags)

# A folder that offers exactly the given modules' headers, each module header
# forwarding to JUCE's own, so a layer's sources find no other module.
function(_q57_juce_view name)
    set(view "${CMAKE_BINARY_DIR}/juce-views/${name}")
    foreach(module IN LISTS ARGN)
        file(MAKE_DIRECTORY "${view}/${module}")
        file(CONFIGURE OUTPUT "${view}/${module}/${module}.h"
             CONTENT "#include \"${Q57_JUCE_MODULES_DIR}/${module}/${module}.h\"\n")
    endforeach()
    set(_q57_view "${view}" PARENT_SCOPE)
endfunction()

# One layer library: the sources of its own modules (compiled against all of
# JUCE), the system libraries those modules need, and the headers of its
# modules and the layers below it for its users.
function(_q57_juce_layer name)
    cmake_parse_arguments(ARG "" "" "MODULES;VISIBLE;BELOW" ${ARGN})
    add_library(${name} STATIC)
    foreach(module IN LISTS ARG_MODULES)
        get_target_property(sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
        target_sources(${name} PRIVATE ${sources})

        get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^juce::" "" bare "${link}")
            if(link AND NOT bare IN_LIST Q57_JUCE_ALL_MODULES)
                target_link_libraries(${name} PUBLIC ${link})
            endif()
        endforeach()

        # Search paths inside a module (the VST3 SDK, codecs): system headers.
        get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
        foreach(dir IN LISTS includes)
            if(dir AND NOT dir STREQUAL Q57_JUCE_MODULES_DIR)
                target_include_directories(${name} SYSTEM PUBLIC ${dir})
            endif()
        endforeach()
    endforeach()

    target_include_directories(${name} SYSTEM PRIVATE ${Q57_JUCE_MODULES_DIR})
    if(ARG_VISIBLE STREQUAL "ALL")
        target_include_directories(${name} SYSTEM INTERFACE ${Q57_JUCE_MODULES_DIR})
    else()
        _q57_juce_view(${name} ${ARG_VISIBLE})
        target_include_directories(${name} SYSTEM INTERFACE ${_q57_view})
    endif()
    target_link_libraries(${name} PUBLIC q57_juce_config ${ARG_BELOW})
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    # JUCE's FLAC reader shifts negative samples left (well defined on every
    # compiler we build with, formally undefined): do not let that stop the
    # sanitizer run of the program's own code.
    if(Q57_SANITIZE)
        target_compile_options(${name} PRIVATE -fno-sanitize=shift-base)
    endif()
endfunction()

_q57_juce_layer(q57_juce_dsp
    MODULES ${Q57_JUCE_DSP_MODULES}
    VISIBLE ${Q57_JUCE_DSP_MODULES})
_q57_juce_layer(q57_juce_files
    MODULES ${Q57_JUCE_FILES_MODULES}
    VISIBLE ${Q57_JUCE_DSP_MODULES} ${Q57_JUCE_FILES_MODULES}
    BELOW q57_juce_dsp)
_q57_juce_layer(q57_juce
    MODULES ${Q57_JUCE_GUI_MODULES}
    VISIBLE ALL
    BELOW q57_juce_files
          juce::pkgconfig_JUCE_IMG_LINUX_DEPS
          PkgConfig::CODECS)
target_link_libraries(q57_juce_files PUBLIC PkgConfig::CODECS)

# Helper for the project's own libraries: same visibility and flags. LAYER
# names the JUCE library the code may use: dsp, files or gui (the default).
function(q57_library name)
    cmake_parse_arguments(ARG "" "LAYER" "" ${ARGN})
    if(NOT ARG_LAYER OR ARG_LAYER STREQUAL "gui")
        set(juce_layer q57_juce)
    elseif(ARG_LAYER STREQUAL "files")
        set(juce_layer q57_juce_files)
    elseif(ARG_LAYER STREQUAL "dsp")
        set(juce_layer q57_juce_dsp)
    else()
        message(FATAL_ERROR "q57_library(${name}): unknown LAYER ${ARG_LAYER}")
    endif()
    add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${juce_layer} q57_flags)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()
