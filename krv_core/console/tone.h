#pragma once
// How the console colours a figure, named by what it means rather than by a colour:
// the console maps each tone to its palette, so the rules here stay free of Qt.

#include <string>

namespace krv {

enum class Tone {
    plain,    // no colour of its own: the widget keeps whatever foreground it has
    neutral,  // the main text colour
    muted,    // the secondary text colour, also for dashes of hidden or missing values
    gain,     // a gain, or zero where zero counts as no loss; also the online state
    loss,     // a loss; also the offline state
};

// A text the console shows, with the tone it is shown in.
struct Figure {
    std::string text;
    Tone tone = Tone::plain;

    bool operator==(const Figure&) const = default;
};

// The dash that stands in for a hidden or missing figure.
inline constexpr char DASH[] = "—";

}  // namespace krv
