// The colour scheme: every colour option of tessa.rc parsed into a colour and an attribute.
#pragma once

#include <array>
#include <string_view>

#include "app/options.h"

#include "ui/attributes.h"

namespace tessa {

// Number of colour options (MainBorder to Shadow).
inline constexpr int COLOUR_COUNT = OPTION_COUNT - static_cast<int>(FIRST_COLOUR_OPTION);

// The built-in colour of colour option ID (MainBorder to Shadow).
ColorSpec defaultColor(Opt id);

// Parses a colour setting: up to three comma-separated words, foreground, background and
// attribute (NORMAL, BOLD or REVERSE), each compared ignoring case. Words that name nothing,
// and words longer than 7 characters, keep that part of FALLBACK. Never fails.
ColorSpec parseColor(std::string_view text, ColorSpec fallback);

// The colours of one run, read once from the options store.
class ColorScheme {
  public:
    // Every colour option that is set in STORE replaces its default.
    explicit ColorScheme(const Options& store);
    // Uninstalls the scheme when it is the installed one.
    ~ColorScheme();
    ColorScheme(const ColorScheme&) = delete;
    ColorScheme& operator=(const ColorScheme&) = delete;

    ColorSpec spec(Opt id) const;
    Attr attribute(Opt id) const;

    // Makes this scheme the one colorOf reads. The scheme must outlive its use.
    void install() const;

  private:
    std::array<ColorSpec, COLOUR_COUNT> specs_;
};

// The attribute of colour option ID in the installed scheme, or of its default when none is
// installed.
Attr colorOf(Opt id);

}  // namespace tessa
