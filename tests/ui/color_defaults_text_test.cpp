// The colour defaults a new tessa.rc writes are the colours the screen uses.
#include <gtest/gtest.h>

#include "app/option_help.h"

#include "ui/color_scheme.h"

namespace tessa {
namespace {

TEST(ColourDefaultsText, ReadsBackAsTheBuiltInColourOfEveryOption) {
    // A fallback that differs from every default in each part, so no word can be skipped.
    for (int i = static_cast<int>(FIRST_COLOUR_OPTION); i < OPTION_COUNT; ++i) {
        Opt id = static_cast<Opt>(i);
        ColorSpec expected = defaultColor(id);
        for (ColorSpec fallback : {makeSpec(RED, RED, true), makeSpec(GREEN, GREEN, false)}) {
            EXPECT_EQ(parseColor(colourDefaultText(id), fallback), expected)
                << optionName(id) << ": " << colourDefaultText(id);
        }
    }
}

}  // namespace
}  // namespace tessa
