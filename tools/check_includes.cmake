# Checks that every #include of the program's sources points down the layers:
#   editor -> panel / browser -> core -> engine, platform used by the GUI.
# Run as: cmake -DROOT=<source tree> -P tools/check_includes.cmake
# Prints each forbidden include and fails when there is one.

cmake_minimum_required(VERSION 3.22)

if(NOT ROOT)
    get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

# Layer folders, most specific first (a file belongs to the first that holds it).
set(layers engine/loopfiles engine core panel browser/model browser editor platform resources plugin)

# Which layers each layer may include from the program ("*": any).
set(allowed_engine/loopfiles engine/loopfiles engine)
set(allowed_engine           engine)
set(allowed_core             core engine engine/loopfiles)
set(allowed_platform         platform)
set(allowed_resources        resources)
set(allowed_panel            panel core engine engine/loopfiles platform resources)
set(allowed_browser/model    browser/model core engine engine/loopfiles)
set(allowed_browser          browser browser/model panel core engine engine/loopfiles platform resources)
set(allowed_editor           editor panel browser browser/model core engine engine/loopfiles platform resources)
set(allowed_plugin           "*")

# Which JUCE modules each layer may include ("*": any). The engine is real-time
# code: audio buffers and the core's basics only; the core knows no drawing.
set(juce_engine           juce_core juce_audio_basics)
set(juce_engine/loopfiles juce_core juce_audio_basics juce_audio_formats)
set(juce_core             juce_core juce_audio_basics juce_audio_formats juce_events
                          juce_data_structures juce_audio_processors)
set(juce_platform         juce_core juce_events)
set(juce_resources        juce_core)
set(juce_panel            "*")
set(juce_browser/model    juce_core juce_events juce_data_structures)
set(juce_browser          "*")
set(juce_editor           "*")
set(juce_plugin           "*")

function(layer_of path out)
    foreach(layer IN LISTS layers)
        string(LENGTH "${layer}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${layer}/")
            set(${out} "${layer}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

set(failures 0)
set(checked 0)
foreach(layer IN LISTS layers)
    if(NOT IS_DIRECTORY "${ROOT}/${layer}")
        continue()
    endif()
    file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
    foreach(file IN LISTS files)
        layer_of("${file}" owner)
        if(NOT owner STREQUAL layer)
            continue()   # belongs to a more specific layer, checked there
        endif()
        math(EXPR checked "${checked} + 1")
        file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" target "${line}")
            set(problem "")
            if(target MATCHES "^(juce_[a-z_]+)/")
                set(module "${CMAKE_MATCH_1}")
                if(NOT "*" IN_LIST juce_${layer} AND NOT module IN_LIST juce_${layer})
                    set(problem "JUCE module ${module} is not available to ${layer}/")
                endif()
            else()
                layer_of("${target}" target_layer)
                if(target_layer AND NOT "*" IN_LIST allowed_${layer}
                   AND NOT target_layer IN_LIST allowed_${layer})
                    set(problem "${layer}/ may not include ${target_layer}/")
                endif()
            endif()
            if(problem)
                message("${file}: #include ${target}: ${problem}")
                math(EXPR failures "${failures} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} forbidden include(s) in ${checked} files")
endif()
message("includes follow the layers (${checked} files)")
