#pragma once
// The text a display shows, as plain text: what a screen reader or a caption reads.

#include <string>
#include <vector>

#include "Dotlume/Dotlume.h"

namespace dotlume {

// The lines the display shows, in UTF-8 (its 8-bit characters read as Windows-1252, as its
// fonts draw them), without markup and without trailing blanks; control characters become
// spaces. Each line is whole, however far it is scrolled and however little of it the grid
// holds: a reader wants the message, not the window onto it. Blinking text counts in both
// phases. Trailing empty lines are left out. A bitmap-only, hidden or disabled display shows
// no text: no lines. A display given a source of text (a character LCD) shows that
// source's rows, trailing blanks cut.
std::vector<std::string> ShownLines(const TDotlume& display);

// ShownLines joined with '\n'.
std::string ShownText(const TDotlume& display);

} // namespace dotlume
