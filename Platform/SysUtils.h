#pragma once
// Errors and text-to-integer conversion.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dotlume {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// Optional leading blanks, then decimal digits with an optional sign directly
// before them, or hexadecimal digits after "$", "x" or "0x" (no sign, at most 32 bits, so
// "$ffffffff" is -1). Nothing may follow. Anything else raises EConvertError with the message
// "'<text>' n'est pas une valeur entière correcte".
std::int32_t StrToInt(std::string_view text);

// Formats the conversion error message for text.
std::string ConvertErrorMessage(std::string_view text);

// Letters "A" to "Z" only.
std::string LowerCase(std::string_view text);
// Removes leading and trailing characters with codes 0 to 32.
std::string Trim(std::string_view text);

} // namespace dotlume
