// The colour scheme: defaults, parsing of the colour options and the installed table.
#include "ui/color_scheme.h"

#include <cctype>
#include <string>

namespace tessa {
namespace {

// Turns the colour options into colour specs and screen attributes. A ColorScheme fills its table
// once, in the constructor, from the built-in defaults overlaid with the parsed settings. install
// then publishes it through a file-wide pointer that colorOf reads, so callers need no scheme at
// hand; with none installed they get the defaults. Both tables are indexed by an option's distance
// from the first colour option.
struct DefaultColour {
    int fg, bg;
    bool bold;
};

// In option order, MainBorder first.
constexpr DefaultColour kDefaults[] = {
    {BLUE, BLACK, true},   {WHITE, BLACK, false},   {MAGENTA, BLACK, false},
    {BLUE, BLACK, true},   {YELLOW, BLACK, true},   {CYAN, BLACK, true},
    {WHITE, BLUE, true},   {YELLOW, BLUE, true},    {YELLOW, BLACK, true},
    {WHITE, BLACK, true},  {CYAN, BLUE, true},      {GREEN, BLUE, true},
    {WHITE, BLUE, true},   {YELLOW, BLUE, true},    {GREEN, BLUE, true},
    {CYAN, BLUE, true},    {YELLOW, BLUE, true},    {GREEN, BLUE, true},
    {CYAN, BLUE, true},    {MAGENTA, BLUE, true},   {BLUE, BLACK, true},
    {WHITE, BLACK, true},  {GREEN, BLACK, true},    {CYAN, BLACK, true},
    {BLUE, BLACK, false},  {MAGENTA, BLACK, false}, {YELLOW, BLACK, true},
    {WHITE, BLACK, true},  {CYAN, BLUE, true},      {GREEN, BLUE, true},
    {WHITE, BLUE, true},   {CYAN, BLUE, true},      {YELLOW, BLUE, true},
    {WHITE, BLUE, true},   {GREEN, BLUE, true},     {RED, BLUE, true},
    {CYAN, BLUE, true},    {YELLOW, BLUE, true},    {WHITE, BLUE, true},
    {WHITE, BLUE, false},  {YELLOW, BLUE, true},    {WHITE, BLUE, true},
    {YELLOW, BLUE, true},  {GREEN, BLUE, true},     {CYAN, BLUE, true},
    {WHITE, BLUE, false},  {YELLOW, BLUE, true},    {MAGENTA, BLUE, true},
    {BLUE, CYAN, false},   {WHITE, CYAN, true},     {GREEN, CYAN, true},
    {WHITE, CYAN, true},   {BLUE, CYAN, false},     {BLUE, CYAN, false},
    {BLACK, CYAN, false},  {GREEN, CYAN, true},     {WHITE, CYAN, false},
    {YELLOW, CYAN, true},  {WHITE, BLACK, false},   {YELLOW, BLACK, false},
    {CYAN, BLACK, false},  {CYAN, BLACK, false},    {BLUE, BLACK, true},
    {GREEN, BLACK, true},  {BLACK, BLACK, true},    {YELLOW, MAGENTA, true},
    {BLACK, CYAN, false},  {WHITE, BLACK, false},   {YELLOW, BLUE, true},
    {WHITE, BLUE, true},   {CYAN, BLUE, true},      {BLACK, CYAN, false},
    {BLACK, WHITE, false}, {YELLOW, BLUE, true},    {WHITE, BLUE, true},
    {BLACK, CYAN, false},  {YELLOW, YELLOW, true},  {WHITE, YELLOW, true},
    {BLACK, WHITE, false}, {RED, BLACK, false},     {WHITE, BLACK, true},
    {GREEN, BLACK, true},  {BLUE, BLACK, true},     {BLACK, CYAN, false},
    {YELLOW, BLACK, true}, {WHITE, BLACK, true},    {RED, BLACK, false},
    {WHITE, BLACK, true},  {BLUE, BLACK, true},     {BLACK, CYAN, false},
    {YELLOW, BLACK, true}, {WHITE, BLACK, true},    {WHITE, RED, true},
    {YELLOW, RED, true},   {CYAN, BLUE, true},      {CYAN, BLUE, true},
    {WHITE, RED, true},    {BLACK, BLACK, true},
};
// This catches a missing or extra entry but not a swapped one: the order has to follow the options
// by hand.
static_assert(std::size(kDefaults) == COLOUR_COUNT, "one default per colour option");

// The index of a name is its Colour number, so the order must match the enum.
constexpr const char* kColourNames[] = {"BLACK", "BLUE",    "GREEN",  "CYAN",
                                        "RED",   "MAGENTA", "YELLOW", "WHITE"};

// The result is negative for an option before the colours, so callers check both ends before
// indexing.
int slot(Opt id) {
    return static_cast<int>(id) - static_cast<int>(FIRST_COLOUR_OPTION);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter because toupper is undefined for negative values, which bytes above 127
        // can be in a plain char.
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

int colourNumber(std::string_view word, int fallback) {
    for (int i = 0; i < 8; ++i) {
        if (sameIgnoringCase(word, kColourNames[i])) return i;
    }
    return fallback;
}

// Not owned; the destructor of the scheme it points to resets it.
const ColorScheme* installed = nullptr;

}  // namespace

ColorSpec defaultColor(Opt id) {
    const int i = slot(id);
    if (i < 0 || i >= COLOUR_COUNT) return makeSpec(WHITE, BLACK, false);
    return makeSpec(kDefaults[i].fg, kDefaults[i].bg, kDefaults[i].bold);
}

// Starts from the parts of the fallback and replaces those that are named. With fallback white on
// blue (7 * 8 + 1 = 57), "yellow,,bold" sets the foreground to 6, keeps background 1 for the empty
// word and sets the bold bit: 6 * 8 + 1 + 64 = 113.
ColorSpec parseColor(std::string_view text, ColorSpec fallback) {
    int fg = specForeground(fallback);
    int bg = specBackground(fallback);
    ColorSpec flags = fallback & SPEC_FLAGS;
    std::size_t pos = 0;
    for (int part = 0; part < 3 && pos < text.size(); ++part) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        // Blanks inside or after a word belong to it, so "BLUE ," names no colour.
        std::string_view word = text.substr(pos, end - pos);
        // The emptied word matches no name, so the part keeps its fallback; the longest valid
        // words, MAGENTA and REVERSE, just fit.
        if (word.size() > 7) word = {};
        pos = end < text.size() ? end + 1 : end;
        if (part == 0) {
            fg = colourNumber(word, fg);
        } else if (part == 1) {
            bg = colourNumber(word, bg);
        } else if (sameIgnoringCase(word, "NORMAL")) {
            flags = 0;
        } else if (sameIgnoringCase(word, "BOLD")) {
            flags = SPEC_BOLD;
        } else if (sameIgnoringCase(word, "REVERSE")) {
            // Both colours are already parsed here, so the swap acts on the final pair:
            // "RED,BLUE,REVERSE" gives blue on red, 1 * 8 + 4 = 12, without bold.
            std::swap(fg, bg);
            flags = 0;
        }
    }
    return static_cast<ColorSpec>(fg * 8 + bg) | flags;
}

ColorScheme::ColorScheme(const Options& store) {
    for (int i = 0; i < COLOUR_COUNT; ++i) {
        const Opt id = static_cast<Opt>(static_cast<int>(FIRST_COLOUR_OPTION) + i);
        // The default goes in first because it is also the fallback of the parse: "GREEN" alone
        // for MainBorder, bold blue on black by default, gives bold green on black.
        specs_[i] = defaultColor(id);
        if (const char* text = store.get(id)) specs_[i] = parseColor(text, specs_[i]);
    }
}

ColorScheme::~ColorScheme() {
    // A scheme installed later stays in place when an older one is destroyed.
    if (installed == this) installed = nullptr;
}

ColorSpec ColorScheme::spec(Opt id) const {
    const int i = slot(id);
    return i >= 0 && i < COLOUR_COUNT ? specs_[i] : defaultColor(id);
}

Attr ColorScheme::attribute(Opt id) const {
    // The conversion is more than a copy of bits: bold black on black is spec 64 but attribute 63
    // + 64 = 127.
    return toAttribute(spec(id));
}

void ColorScheme::install() const {
    installed = this;
}

Attr colorOf(Opt id) {
    return installed ? installed->attribute(id) : toAttribute(defaultColor(id));
}

}  // namespace tessa
