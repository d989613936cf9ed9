// The module's embedded images and fonts. The byte arrays, their sizes and
// the two name tables are generated (EmbeddedAssets.h, from the files of
// resources/CMakeLists.txt); this header adds the two by-name lookups with
// the guards the generated ones lack.
//
//   int size = 0;
//   const char* data = EmbeddedAssets::lookup ("Q57_LED_png", size);
//
// or, known at compile time, EmbeddedAssets::Q57_LED_png and
// EmbeddedAssets::Q57_LED_pngSize.

#pragma once

#include "EmbeddedAssets.h"

namespace EmbeddedAssets
{
// The bytes of the resource with this identifier ("Inter-Regular.ttf" is
// known as InterRegular_ttf), or null with size 0 for a null, empty or
// unknown name. Only the identifier's hash (h = 31 h + c) is compared.
inline const char* lookup (const char* name, int& size)
{
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;
    return getNamedResource (name, size);
}

// The file name the resource was made from, or null when no identifier
// equals the name (the generated search does not accept a null name).
inline const char* sourceFilename (const char* name)
{
    if (name == nullptr)
        return nullptr;
    return getNamedResourceOriginalFilename (name);
}
} // namespace EmbeddedAssets
