#pragma once
// Where in the text a description error stands, as a line and a column an editor can go to.

#include <string_view>

namespace dotlume::view {

struct TextPlace {
    int Line = 0;   // from 1; 0 when the error names no place in the text
    int Column = 0; // from 1, in bytes, as the loader counts
};

// The place of an error message of the description loader: its "(at line L, column C)", or
// the value its JSON pointer "(at /components/0/...)" names in text (the deepest part of the
// pointer that the text holds, for a key that is not there).
TextPlace PlaceOfError(std::string_view message, std::string_view text);

// The value a JSON pointer names in text; the deepest one found, the text's first value for "".
TextPlace LocatePointer(std::string_view text, std::string_view pointer);

} // namespace dotlume::view
