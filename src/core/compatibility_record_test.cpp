// doc/COMPATIBILITY.md and the code that points at it stay in step: every entry a comment names
// is in the record, and every entry of the record is named at its places.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace wall {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The entry names cited in `source`, where a citation may run on over further comment lines.
std::set<std::string> citedIn(const std::string& source) {
  static const std::regex continuation(R"(\n[ \t]*//+[ \t]*)");
  static const std::regex citation(R"re(kept: see doc/COMPATIBILITY\.md, ((?:"[^"]+"(?:, )?)+))re");
  static const std::regex name(R"re("([^"]+)")re");
  const std::string joined = std::regex_replace(source, continuation, " ");
  std::set<std::string> names;
  for (std::sregex_iterator at(joined.begin(), joined.end(), citation), end; at != end; ++at) {
    const std::string list = (*at)[1];
    for (std::sregex_iterator n(list.begin(), list.end(), name); n != end; ++n) {
      names.insert((*n)[1]);
    }
  }
  return names;
}

TEST(CompatibilityRecord, CitationsAreReadAcrossCommentLines) {
  EXPECT_EQ((std::set<std::string>{"A b", "C d e"}),
            citedIn("x;  // kept: see doc/COMPATIBILITY.md, \"A b\", \"C d\n  // e\".\n"));
  EXPECT_EQ(std::set<std::string>{}, citedIn("// see doc/COMPATIBILITY.md\n"));
}

TEST(CompatibilityRecord, CodeAndRecordNameTheSameEntries) {
  const fs::path root(WALL_SOURCE_DIR);
  std::set<std::string> entries;
  std::istringstream record(contentsOf(root / "doc" / "COMPATIBILITY.md"));
  for (std::string line; std::getline(record, line);) {
    if (line.starts_with("### ")) entries.insert(line.substr(4));
  }
  ASSERT_FALSE(entries.empty());

  std::set<std::string> cited;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "src")) {
    if (!entry.is_regular_file()) continue;
    for (const std::string& name : citedIn(contentsOf(entry.path()))) {
      EXPECT_TRUE(entries.contains(name))
          << entry.path().filename().string() << " cites \"" << name << "\", not in the record";
      cited.insert(name);
    }
  }
  for (const std::string& name : entries) {
    EXPECT_TRUE(cited.contains(name)) << "no place in the code points at \"" << name << "\"";
  }
}

}  // namespace
}  // namespace wall
