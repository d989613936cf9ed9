/* Colour-glyph functions of FreeType, defined here so the module loads
   against FreeType libraries that lack them (the framework's text code
   refers to them). Each reports that a face has no colour data. They are
   declared by FreeType's own header, so a prototype that differs from the
   library's fails to compile. Exported through the module's version script;
   when a FreeType with the real functions is already loaded globally, the
   dynamic linker may pick those instead, which is just as good. */

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H

#define Q57_EXPORT __attribute__ ((visibility ("default")))

Q57_EXPORT FT_Bool FT_Get_Paint (FT_Face face, FT_OpaquePaint opaque_paint, FT_COLR_Paint* paint)
{
    (void) face;
    (void) opaque_paint;
    (void) paint;
    return 0;
}

Q57_EXPORT FT_Bool FT_Get_Paint_Layers (FT_Face face, FT_LayerIterator* iterator, FT_OpaquePaint* paint)
{
    (void) face;
    (void) iterator;
    (void) paint;
    return 0;
}

Q57_EXPORT FT_Bool FT_Get_Color_Glyph_Paint (FT_Face face, FT_UInt base_glyph, FT_Color_Root_Transform root_transform,
                                             FT_OpaquePaint* paint)
{
    (void) face;
    (void) base_glyph;
    (void) root_transform;
    (void) paint;
    return 0;
}

Q57_EXPORT FT_Bool FT_Get_Color_Glyph_ClipBox (FT_Face face, FT_UInt base_glyph, FT_ClipBox* clip_box)
{
    (void) face;
    (void) base_glyph;
    (void) clip_box;
    return 0;
}

Q57_EXPORT FT_Bool FT_Get_Color_Glyph_Layer (FT_Face face, FT_UInt base_glyph, FT_UInt* aglyph_index,
                                             FT_UInt* acolor_index, FT_LayerIterator* iterator)
{
    (void) face;
    (void) base_glyph;
    (void) aglyph_index;
    (void) acolor_index;
    (void) iterator;
    return 0;
}

Q57_EXPORT FT_Bool FT_Get_Colorline_Stops (FT_Face face, FT_ColorStop* color_stop, FT_ColorStopIterator* iterator)
{
    (void) face;
    (void) color_stop;
    (void) iterator;
    return 0;
}

Q57_EXPORT FT_Error FT_Palette_Select (FT_Face face, FT_UShort palette_index, FT_Color** apalette)
{
    (void) face;
    (void) palette_index;
    if (apalette != NULL)
        *apalette = NULL;
    return 1;
}
