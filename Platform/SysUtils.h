#pragma once
// Errors and text-to-integer conversion.
//
// Error messages are UTF-8, whatever builds them: text a component holds (8-bit, in the
// Windows-1252 code page) is converted when it is put into a message, so a host shows what()
// as UTF-8 and nothing else.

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
    // The conversion error of a text that is no integer: the component's own message, and the
    // text (UTF-8) for tools that say it in English.
    static EConvertError NotAnInteger(std::string_view text);

    // "'<text>' is not an integer" for a text that is no integer, else what().
    std::string English() const;

private:
    std::string notAnInteger_;
    bool isNotAnInteger_ = false;
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// Optional leading blanks, then decimal digits with an optional sign directly
// before them, or hexadecimal digits after "$", "x" or "0x" (no sign, at most 32 bits, so
// "$ffffffff" is -1). Nothing may follow. Anything else raises EConvertError with the message
// "'<text>' n'est pas une valeur entière correcte", text converted from Windows-1252.
std::int32_t StrToInt(std::string_view text);

// An error as a tool says it in English: the conversion error of a text that is no integer in
// its English form, any other error in its own words.
std::string EnglishMessage(const std::exception& e);

// Formats the conversion error message for the 8-bit text.
std::string ConvertErrorMessage(std::string_view text);

// Letters "A" to "Z" only.
std::string LowerCase(std::string_view text);
// Removes leading and trailing characters with codes 0 to 32.
std::string Trim(std::string_view text);
// The same without a copy: a view into text.
std::string_view TrimView(std::string_view text);

} // namespace dotlume
