#include "codec/ErrorMessageBitmaps.h"

namespace {

using ZELCapture::codec::MessageBitmap;

// A small serif face, 6 columns per glyph, baseline on row 8, descenders in 9-11.
struct Glyph {
    char c;
    const char* rows[12];
};

constexpr Glyph kGlyphs[] = {
    {'C', {"", "", " #### ", "#    #", "#     ", "#     ", "#     ", "#    #", " #### ", "", "", ""}},
    {'D', {"", "", "##### ", " #   #", " #   #", " #   #", " #   #", " #   #", "##### ", "", "", ""}},
    {'B', {"", "", "##### ", " #   #", " #   #", " #### ", " #   #", " #   #", "##### ", "", "", ""}},
    {'V', {"", "", "##  ##", "#    #", " #  # ", " #  # ", " #  # ", "  ##  ", "  ##  ", "", "", ""}},
    {'o', {"", "", "", "", " #### ", "#    #", "#    #", "#    #", " #### ", "", "", ""}},
    {'r', {"", "", "", "", "## ## ", " ##  #", " #    ", " #    ", "###   ", "", "", ""}},
    {'u', {"", "", "", "", "##  ##", "#    #", "#    #", "#   ##", " ### #", "", "", ""}},
    {'p', {"", "", "", "", "##### ", " #   #", " #   #", " #   #", " #### ", " #    ", "###   ", ""}},
    {'t', {"", "", "", "  #   ", "##### ", "  #   ", "  #   ", "  #  #", "   ## ", "", "", ""}},
    {'a', {"", "", "", "", " #### ", "     #", " #####", "#    #", " #####", "", "", ""}},
    {'d', {"", "", "    ##", "     #", " #####", "#    #", "#    #", "#    #", " #####", "", "", ""}},
    {'e', {"", "", "", "", " #### ", "#    #", "######", "#     ", " #### ", "", "", ""}},
    {'s', {"", "", "", "", " #####", "#     ", " #### ", "     #", "##### ", "", "", ""}},
    {'i', {"", "", "  #   ", "", " ##   ", "  #   ", "  #   ", "  #   ", " ###  ", "", "", ""}},
    {'n', {"", "", "", "", "## ## ", " ##  #", " #   #", " #   #", "### ##", "", "", ""}},
};

constexpr const Glyph* glyphFor(char c)
{
    for (auto const& g : kGlyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}

constexpr MessageBitmap render(const char* text)
{
    MessageBitmap m{};
    int left = 3;
    for (const char* p = text; *p; ++p, left += 7) {
        const Glyph* g = glyphFor(*p);
        if (!g)
            continue; // a space
        for (int y = 0; y < 12; ++y)
            for (int x = 0; g->rows[y][x]; ++x)
                if (g->rows[y][x] == '#' && left + x < ZELCapture::codec::kMessageWidth) {
                    int i = y * ZELCapture::codec::kMessageWidth + left + x;
                    m.words[i / 32] |= 1u << (i % 32);
                }
    }
    return m;
}

} // namespace

constexpr MessageBitmap corruptDataMsg = render("Corrupt Data");
constexpr MessageBitmap badVersionMsg = render("Bad Version");
