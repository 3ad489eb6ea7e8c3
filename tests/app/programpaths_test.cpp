// The names and paths the program takes from its own file name.
#include "app/programpaths.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One case pairs a program file path with the ProgramPaths that ProgramPathsFor should derive from
// it. The label names the case in listings and becomes the test name's suffix.
struct PathsCase {
    const char* label;
    QString programFile;
    // Filled in the same order the test compares the fields: title, settings key, template, help
    // file, save name, directory.
    ProgramPaths expected;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const PathsCase& c, std::ostream* os) {
    *os << c.label;
}

class ProgramPathsTest : public ::testing::TestWithParam<PathsCase> {};

// Each field is checked on its own, so a failure names the exact field that went wrong.
TEST_P(ProgramPathsTest, FollowTheProgramFileName) {
    const PathsCase& c = GetParam();
    const ProgramPaths p = ProgramPathsFor(c.programFile);
    EXPECT_EQ(p.title, c.expected.title);
    EXPECT_EQ(p.settingsKeyPath, c.expected.settingsKeyPath);
    EXPECT_EQ(p.templateDocPath, c.expected.templateDocPath);
    EXPECT_EQ(p.helpFile, c.expected.helpFile);
    EXPECT_EQ(p.defaultSaveName, c.expected.defaultSaveName);
    EXPECT_EQ(p.directory, c.expected.directory);
}

// Traced from the cases: "/srv/timer.v2.exe" loses only ".exe", giving "timer.v2" and
// "/srv/timer.v2.doc". A program at "/pistavo" has directory "/" and "/pistavo.doc" with one
// slash.
INSTANTIATE_TEST_SUITE_P(
    Names, ProgramPathsTest,
    ::testing::Values(PathsCase{"NoExtension",
                                "/opt/race/pistavo",
                                {"pistavo", "\\Software\\pistavo", "/opt/race/pistavo.doc",
                                 "/opt/race/pistavo.hlp", "pistavo.txt", "/opt/race"}},
                      PathsCase{"Renamed",
                                "/home/op/Zeitnahme.bin",
                                {"Zeitnahme", "\\Software\\Zeitnahme", "/home/op/Zeitnahme.doc",
                                 "/home/op/Zeitnahme.hlp", "Zeitnahme.txt", "/home/op"}},
                      PathsCase{"OnlyLastExtension",
                                "/srv/timer.v2.exe",
                                {"timer.v2", "\\Software\\timer.v2", "/srv/timer.v2.doc",
                                 "/srv/timer.v2.hlp", "timer.v2.txt", "/srv"}},
                      PathsCase{"InRootFolder",
                                "/pistavo",
                                {"pistavo", "\\Software\\pistavo", "/pistavo.doc", "/pistavo.hlp",
                                 "pistavo.txt", "/"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
