# Project-wide compiler settings for the program's own code (JUCE's sources
# are compiled without them: see Q57Juce.cmake). The audio code relies on
# IEEE semantics (non-finite checks, exact pass-through), so fast-math is
# never allowed; nor are fused multiply-adds, so that the engine's AVX forms
# give the bits of its SSE2 forms.
option(Q57_WERROR "Treat warnings in the program's own code as errors" ON)

add_library(q57_flags INTERFACE)
target_compile_options(q57_flags INTERFACE
    -Wall -Wextra -Wshadow -Wno-unused-parameter
    $<$<BOOL:${Q57_WERROR}>:-Werror>
    -fno-fast-math -fno-finite-math-only -ffp-contract=off)

if(Q57_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(Q57_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
