// The table of outputs: each row is an option, a part of the help and of the message that asks
// for an output, and a sink; so a new row needs nothing else to be offered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/Options.h"
#include "Tools/Sinks.h"

namespace dotlume::render {
namespace {

std::string NoOutputMessage()
{
    try {
        (void)ParseOptions({"d.json"});
    } catch (const UsageError& e) {
        return e.what();
    }
    return {};
}

TEST(OutputTable, EveryRowIsAnOptionOfTheHelpAndOfTheNoOutputMessage)
{
    const std::string help = UsageText(), none = NoOutputMessage();
    ASSERT_EQ(none.rfind("no output: give ", 0), 0u) << none;
    for (std::size_t i = 0; i < OutputKinds().size(); ++i) {
        const OutputKind& kind = OutputKinds()[i];
        const std::string option(kind.Option);
        std::vector<std::string> args = {option};
        if (kind.Takes == OutputValue::Path)
            args.push_back("out.x");
        args.push_back("d.json");
        const Options o = ParseOptions(args);
        ASSERT_EQ(o.Outputs.size(), 1u) << option;
        EXPECT_EQ(o.Outputs[0].Kind, i) << option;
        EXPECT_EQ(o.Outputs[0].Value, kind.Takes == OutputValue::Path ? "out.x" : "") << option;
        EXPECT_TRUE(kind.Make(o, o.Outputs[0].Value)) << option;
        EXPECT_EQ(std::string(kind.Usage).rfind("  " + option + " ", 0), 0u) << kind.Usage;
        EXPECT_NE(help.find(kind.Usage), std::string::npos) << option;
        EXPECT_NE(none.find(option), std::string::npos) << option;
        // A value given to a flag, or none to an option that takes one, is a usage error.
        const std::string wrong = kind.Takes == OutputValue::Path ? option + "=" : option + "=1";
        EXPECT_THROW((void)ParseOptions({wrong, "d.json"}), UsageError) << wrong;
    }
}

// Outputs come in the table's order, whatever the command line's.
TEST(OutputTable, OutputsComeInTheTablesOrder)
{
    const Options o = ParseOptions({"--check", "c.png", "--term", "--gif", "a.gif", "--png", "p.png", "d.json"});
    std::vector<std::string> got;
    for (const ChosenOutput& c : o.Outputs)
        got.push_back(std::string(OutputKinds()[c.Kind].Option) + " " + c.Value);
    EXPECT_EQ(got, (std::vector<std::string>{"--png p.png", "--gif a.gif", "--term ", "--check c.png"}));
}

} // namespace
} // namespace dotlume::render
