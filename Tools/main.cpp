// dotlume-render: renders a display of a component description to PNG or animated GIF.

#include <string>
#include <vector>

#include "Tools/Output.h"
#include "Tools/Renderer.h"

int main(int argc, char** argv)
{
    dotlume::render::RemoveTemporariesOnSignals();
    return dotlume::render::RunTool(std::vector<std::string>(argv + 1, argv + argc));
}
