// veldo-cli's --json output (info and list) and list's choice of entries.
#include "support/CliRun.h"
#include "support/ContainerBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace veldo {
namespace {

using test::Cli;
using test::CliRun;

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// A document kept in tests/data/golden, with @SAMPLES@ standing for the
// samples folder (the path the command was given).
std::string Golden(const std::string& name) {
    const std::vector<std::uint8_t> bytes = test::ReadFile(std::string(VELDO_TEST_DATA) + "/golden/" + name);
    std::string text(bytes.begin(), bytes.end());
    const std::string marker = "@SAMPLES@";
    for (std::size_t at; (at = text.find(marker)) != std::string::npos;)
        text.replace(at, marker.size(), VELDO_SAMPLES);
    return text;
}

// The documents of every sample texture, against documents written out by
// hand from the header reports in tests/data/golden/*.txt.
TEST(CliJson, InfoOfEverySample) {
    for (const char* name : {"wall8", "floor16", "glass1555", "sky24", "fade4444", "glow32", "flags5551",
                             "solid", "own_palette"}) {
        SCOPED_TRACE(name);
        const CliRun r = Cli(std::string("info --json '") + VELDO_SAMPLES + "/" + name + ".mat'");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, Golden(std::string(name) + ".json"));
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliJson, ListOfTheSampleContainer) {
    const std::string gob = Quoted(std::string(VELDO_SAMPLES) + "/level.gob");
    CliRun r = Cli("list --json " + gob);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Golden("level-list.json"));
    r = Cli("list --json --all " + gob);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Golden("level-list-all.json"));
}

// Names are outside input: whatever bytes they hold, the document stays
// valid JSON in UTF-8, and nothing reaches the terminal raw.
TEST(CliJson, NamesOfAnyBytesStayValidJson) {
    const struct {
        std::string stored, json;
    } names[] = {
        {"tab\there\n.mat", "tab\\u0009here\\u000a.mat"},
        {"quote\"back\\slash.mat", "quote\\\"back\\\\slash.mat"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.mat", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.mat"},
        {"\xe9t\xe9.mat", "\\u00e9t\\u00e9.mat"},
        {"\x1b[2J\x7f.mat", "\\u001b[2J\\u007f.mat"},
        {"overlong\xc0\xaf surrogate\xed\xa0\x80 cut\xe2\x82.mat",
         "overlong\\u00c0\\u00af surrogate\\u00ed\\u00a0\\u0080 cut\\u00e2\\u0082.mat"},
    };
    std::vector<test::ContainerFile> files;
    for (const auto& n : names)
        files.push_back({n.stored, {std::uint8_t(files.size())}});
    test::TempDir dir;
    const std::string gob = dir.write("n.gob", test::BuildGob(files));
    // Each entry's one byte of data follows the previous one's.
    std::string expected = "{\n  \"container\": \"" + gob + "\",\n  \"ext\": \".MAT\",\n  \"entries\": [";
    const std::size_t data = 16 + 6 * 136;
    for (std::size_t i = 0; i < std::size(names); ++i)
        expected += std::string(i ? ",\n" : "\n") + "    {\"name\": \"" + names[i].json +
                    "\", \"offset\": " + std::to_string(data + i) + "}";
    expected += "\n  ],\n  \"count\": 6\n}\n";
    const CliRun r = Cli("list --json " + Quoted(gob));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

TEST(CliJson, EmptyResultsAndErrors) {
    test::TempDir dir;
    const std::string gob = dir.write("e.gob", test::BuildGob({{"only.cmp", {1}}}));
    CliRun r = Cli("list --json " + Quoted(gob));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\n  \"container\": \"" + gob +
                         "\",\n  \"ext\": \".MAT\",\n  \"entries\": [],\n  \"count\": 0\n}\n");
    // A failure prints no document, only the message.
    r = Cli("info --json " + Quoted(dir.write("bad.mat", std::string("MATX") + std::string(100, '\0'))));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "veldo-cli info: Not a valid MAT file!\n");
    r = Cli("list --json " + Quoted(dir.write("junk.gob", std::string("JUNK") + std::string(20, '\0'))));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

// The default lists the MATs; an empty --ext, or --all, every entry (in
// directory order, whatever its name); --ext another type.
TEST(CliList, ExtensionChoosesTheEntries) {
    test::TempDir dir;
    const std::string gob = Quoted(dir.write("m.gob", test::BuildGob({{"a.MAT", {1}},
                                                                      {"b.cmp", {2}},
                                                                      {"noext", {3}},
                                                                      {"dir.x\\file", {4}},
                                                                      {"c.mat", {5}},
                                                                      {"d.BM", {6}}})));
    const std::string all = "a.MAT\t832\nb.cmp\t833\nnoext\t834\ndir.x\\file\t835\nc.mat\t836\nd.BM\t837\n";
    const struct {
        const char* args;
        std::string out;
    } cases[] = {
        {"", "a.MAT\t832\nc.mat\t836\n"},
        {"--ext .cmp", "b.cmp\t833\n"},
        {"--ext ''", all},
        {"--all", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = Cli("list " + gob + " " + c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(Cli("list " + gob + " --all --ext .MAT").status, 2);
}

} // namespace
} // namespace veldo
