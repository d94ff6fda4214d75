// dotlume-render: renders a display of a component description to PNG or animated GIF.

#include <string>
#include <vector>

#include "Image/OutputFile.h"
#include "Tools/Run.h"

int main(int argc, char** argv)
{
    dotlume::image::RemoveTemporariesOnSignals();
    return dotlume::render::RunTool(std::vector<std::string>(argv + 1, argv + argc));
}
