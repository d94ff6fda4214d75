#pragma once
// dotlume-render as a function, for its main and its tests.

#include <string>
#include <vector>

namespace dotlume::render {

// The whole program on its arguments, without the program name: returns the exit code.
int RunTool(const std::vector<std::string>& args);

} // namespace dotlume::render
