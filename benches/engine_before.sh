# Sourced by the comparison scripts.
#
# module_paths sets $repo, $host (today's q57host), $bundle_path (a build
# folder's VST3 bundle) and $today (today's bundle).
module_paths() {
    repo=$(cd "$(dirname "$0")/.." && pwd)
    host="$repo/build/tools/host/q57host"
    bundle_path="build/plugin/Q57Skelmar_artefacts/Release/VST3/Q57 Skelmar.vst3"
    today="$repo/$bundle_path"
}

# before_tree <commit> <target>... builds
# the given targets of <commit>'s sources into build/engine-before/<commit>
# (configured once; later calls rebuild what changed) with today's
# benches/EngineBenchmarks.cpp in place of its own, so that both sides run
# the same benchmark cases, and sets $tree to the folder.
before_tree() {
    repo=$(cd "$(dirname "$0")/.." && pwd)
    commit=$(git -C "$repo" rev-parse --verify "$1^{commit}")
    shift
    tree="$repo/build/engine-before/$commit"
    if [ ! -f "$tree/build/build.ninja" ]; then
        rm -rf "$tree"
        mkdir -p "$tree/src"
        git -C "$repo" archive "$commit" | tar -x -C "$tree/src"
        # Only the engine benchmark, today's copy: the old tree's other
        # benchmarks are not needed and may not build against it (the
        # folders below, such as passthrough/, stay whole).
        find "$tree/src/benches" -maxdepth 1 -name '*.cpp' -delete
        cp "$repo/benches/EngineBenchmarks.cpp" "$tree/src/benches/"
        launcher=
        command -v ccache >/dev/null && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
        # shellcheck disable=SC2086
        cmake -S "$tree/src" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQ57_BUILD_TESTS=OFF $launcher >/dev/null
    fi
    # Today's benchmark source, once it has changed.
    cmp -s "$repo/benches/EngineBenchmarks.cpp" "$tree/src/benches/EngineBenchmarks.cpp" \
        || cp "$repo/benches/EngineBenchmarks.cpp" "$tree/src/benches/"
    cmake --build "$tree/build" --target "$@" --parallel "${Q57_JOBS:-4}" >/dev/null
}
