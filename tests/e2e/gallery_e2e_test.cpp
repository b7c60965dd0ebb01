// `wallspin --gallery DIR` run on a board with every kind of row: the page is read back with a
// real HTML parser, its pictures are checked as PNG files and against the ansilove tool, and
// the page is opened in a real browser (headless chromium), which must load every picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "child_process.h"
#include "tmux_session.h"

namespace wall::test {
namespace {

namespace fs = std::filesystem;

// A SAUCE record (after its end-of-file mark) for character art `width` columns wide.
std::string sauceRecord(int width, int flags) {
  std::string record = "SAUCE00";
  record += std::string("Wide art").append(27, ' ');
  record += std::string(20, ' ') + std::string(20, ' ') + "20261224";
  record += std::string(4, '\0');
  record += '\x01';  // character art
  record += '\x01';  // ANSI
  record += static_cast<char>(width & 0xFF);
  record += static_cast<char>(width >> 8);
  record += std::string("\x19\0\0\0\0\0", 6);
  record += '\0';  // no comments
  record += static_cast<char>(flags);
  record += std::string("IBM VGA").append(15, '\0');
  return "\x1a" + record;
}

struct CheckedPage {
  struct Image {
    std::string src, alt, link;
    int width = 0, height = 0, pngWidth = 0, pngHeight = 0;
  };
  int status = -1;
  std::vector<Image> images;
  std::vector<std::string> scripts, handlers, policies;
  std::vector<std::pair<std::string, std::string>> cells;  // class, text
  std::string text;

  const Image* imageWithAlt(const std::string& alt) const {
    for (const Image& image : images) {
      if (image.alt == alt) return &image;
    }
    return nullptr;
  }
  // The text of the first cell whose text holds `part`, and its class.
  std::pair<std::string, std::string> cellWith(const std::string& part) const {
    for (const auto& cell : cells) {
      if (cell.second.find(part) != std::string::npos) return cell;
    }
    return {"<no such cell>", ""};
  }
};

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, '\t')) parts.push_back(part);
  return parts;
}

CheckedPage checkPage(const std::string& directory, std::string* errors) {
  CheckedPage page;
  std::string out = runShell(
      "python3 " + shellQuoted(std::string(WALL_SOURCE_DIR) + "/tests/e2e/gallery_check.py") + " " +
          shellQuoted(directory) + " 2>" + shellQuoted(directory + "/../check-errors"),
      &page.status);
  *errors = readFile(directory + "/../check-errors");
  std::stringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f = fields(line);
    if (f.empty()) continue;
    if (f[0] == "IMG" && f.size() >= 7) {
      CheckedPage::Image image{f[1], f[2], f.size() > 7 ? f[7] : ""};
      image.width = std::stoi(f[3]);
      image.height = std::stoi(f[4]);
      image.pngWidth = std::stoi(f[5]);
      image.pngHeight = std::stoi(f[6]);
      page.images.push_back(image);
    } else if (f[0] == "SCRIPT") {
      page.scripts.push_back(line);
    } else if (f[0] == "HANDLER") {
      page.handlers.push_back(line);
    } else if (f[0] == "CSP" && f.size() > 1) {
      page.policies.push_back(f[1]);
    } else if (f[0] == "CELL" && f.size() > 1) {
      page.cells.emplace_back(f[1], f.size() > 2 ? f[2] : "");
    } else if (f[0] == "TEXT" && f.size() > 1) {
      page.text = f[1];
    }
  }
  return page;
}

// Every byte of every file of the board outside the gallery, by name.
std::map<std::string, std::string> boardFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    if (name.rfind("gallery", 0) == 0 || name.rfind("check-errors", 0) == 0) continue;
    files[name] = entry.is_regular_file() ? readFile(entry.path().string()) : "<dir>";
  }
  return files;
}

const std::string hostileName = "<script>alert('x')</script>\xC9\xCD\xBB";
// The same name as the page shows it: its CP437 bytes as their glyphs.
const std::string hostileAlt = "<script>alert('x')</script>\u2554\u2550\u2557";
const std::string hostilePath = "art/\" onerror=\"alert(1)<b>&amp;.ans";
const std::string hostileDisplay = "\" onerror=\"alert(1)<b>&amp;.ans";

// The board: a random set with a screen known to ansilove, a SAUCE width of 132 with iCE
// colours, a RIP screen, NONE, a missing source and a hostile name and path; a by-day set with an
// LF-only screen, an unreadable one, one too tall to draw and the first screen again under
// another spelling; a set cut short; a set whose count is no whole number.
void makeBoard(Board& board) {
  board.file("Wallspin.cfg", crlfLines({"Owl <BBS> & \"Co\"", "Sysop", "display/"}));
  board.file("art/logon1.ans",
             readFile(std::string(WALL_SOURCE_DIR) + "/examples/demo-board/art/logon1.ans"));
  board.file("art/plain.asc", "Plain text \xB0\xB1\xB2 screen\r\nsecond row\r\n");
  // A RIP screen: a line, a command no terminal knows and an icon, which is never read.
  board.file("art/x.rip", "!|1K|c0E|L00000A0A|~|1I0A0A00000OWL.ICN|#|#|#\r\n");
  std::string wideRow = "\x1b[0;5;44;1;33m";
  for (int i = 0; i < 130; ++i) wideRow += static_cast<char>('A' + i % 26);
  board.file("art/wide.ans", wideRow + "\r\n\x1b[0mnext\r\n" + sauceRecord(132, 1));
  board.file("art/lf-only.ans", "\x1b[1;33mfirst\nsecond\n\x1b[0;36mthird\n");
  board.file(hostilePath, "\x1b[31mhostile but drawable\r\n");
  board.file("art/secret.ans", "\x1b[32msecret\r\n");
  ::chmod("art/secret.ans", 0);
  board.file("art/tall.ans", "\x1b[30000;1Hfar down\r\n");
  board.file("display/bye.ans", "\x1b[35mgoodbye\r\n");

  std::string list = crlfLines({hostileName, "YES", "2", "art/logon1.ans", "art/plain.asc",
                                "art/x.rip", "art/wide.ans", "NONE", "NONE", "art/missing.ans",
                                hostilePath, "NONE", "********"});
  list += crlfLines({"NEWS", "NO"});
  const char* days[7][3] = {
      {"art/lf-only.ans", "NONE", "NONE"},       {"ART\\LOGON1.ANS", "NONE", "NONE"},
      {"art/secret.ans", "NONE", "NONE"},        {"art/tall.ans", "NONE", "NONE"},
      {"art/logon1.ans", "NONE", "NONE"},        {"art/wide.ans", "NONE", "NONE"},
      {"art/plain.asc", "art/plain.asc", "NONE"}};
  for (const auto& day : days) list += crlfLines({day[0], day[1], day[2]});
  list += crlfLines({"********"});
  list += crlfLines({"BYE", "YES", "2", "art/lf-only.ans", "NONE", "NONE", "********"});
  list += crlfLines({"BROKEN", "YES", "abc", "art/logon1.ans", "NONE", "NONE", "********"});
  board.file("Wallspin.dat", list);
  ::mkdir("gallery", 0777);
  ::chmod("gallery", 0777);
}

class GalleryE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    int found = -1;
    runShell("python3 -c 'import html.parser' >/dev/null 2>&1", &found);
    if (found != 0) GTEST_SKIP() << "python3 is not installed (scripts/dev.sh test installs it)";
    makeBoard(board_);
    before_ = boardFiles(board_.path());
    // As nobody, so that the unreadable screen cannot be read (root reads every file); from a
    // copy of the program where nobody may run it, since the build tree may be private.
    // The gallery's own program goes beside it, where wallspin looks first.
    const std::string program = programs_.path() / "wallspin";
    std::filesystem::copy_file(WALL_WALLSPIN_BIN, program);
    ::chmod(program.c_str(), 0755);
#ifdef WALL_GALLERY_BIN
    // And its drawing program beside it, where the gallery looks first.
    for (const auto& [built, name] : {std::pair{WALL_GALLERY_BIN, "wallspin-gallery"}, std::pair {
                                        WALL_GALLERY_DRAW_BIN,
                                        "wallspin-gallery-draw"
                                      }}) {
      const std::string copy = programs_.path() / name;
      std::filesystem::copy_file(built, copy);
      ::chmod(copy.c_str(), 0755);
    }
#endif
    run_ = runProgramHeadless({program, "--gallery", "gallery"}, board_.path(), dropToNobody);
    if (run_.errors.find("not built in") != std::string::npos) {
      GTEST_SKIP() << "this wallspin has no gallery (libansilove-dev was not installed)";
    }
    page_ = checkPage(board_.path() + "/gallery", &checkErrors_);
  }

  TempDir programs_;
  Board board_;
  std::map<std::string, std::string> before_;
  ChildResult run_;
  CheckedPage page_;
  std::string checkErrors_;
};

TEST_F(GalleryE2e, WritesAWellFormedPageAndNothingInTheBoard) {
  ASSERT_EQ(0, run_.exitStatus) << run_.errors;
  EXPECT_EQ("", run_.errors) << "no terminal, so no progress display";
  EXPECT_NE(std::string::npos, run_.output.find("gallery/index.html")) << run_.output;
  ASSERT_EQ(0, page_.status) << checkErrors_;
  EXPECT_EQ(before_, boardFiles(board_.path()));
}

TEST_F(GalleryE2e, NamesAndPathsAreTextNeverMarkup) {
  ASSERT_EQ(0, page_.status) << checkErrors_;
  EXPECT_TRUE(page_.scripts.empty()) << page_.scripts.front();
  EXPECT_TRUE(page_.handlers.empty()) << page_.handlers.front();
  ASSERT_EQ(1u, page_.policies.size());
  EXPECT_NE(std::string::npos, page_.policies[0].find("default-src 'none'"));
  EXPECT_EQ(std::string::npos, page_.policies[0].find("script-src"));
  // The hostile name reads as its characters, its CP437 box corner and line as themselves.
  EXPECT_NE(std::string::npos, page_.text.find("<script>alert('x')</script>\u2554\u2550\u2557"))
      << page_.text;
  EXPECT_NE(std::string::npos, page_.text.find("Owl <BBS> & \"Co\""));
  EXPECT_NE(std::string::npos, page_.cellWith(hostileDisplay).second.find(hostileDisplay));
  for (const CheckedPage::Image& image : page_.images) {
    EXPECT_EQ(0u, image.src.rfind("screens/", 0)) << "a made name, never a path: " << image.src;
  }
}

TEST_F(GalleryE2e, EveryKindOfRowIsShown) {
  ASSERT_EQ(0, page_.status) << checkErrors_;
  struct Case {
    std::string cellText;  // a part of the cell's text
    std::string cellClass;
  } cases[] = {
      {"missing: no file art/missing.ans", "missing"},
      {"cannot be read: Permission denied art/secret.ans", "missing"},
      {"too tall to draw", "broken"},
      {"1 command not understood; 1 icon not drawn (icons are not read): OWL.ICN art/x.rip", ""},
      {"NONE", "none"},
      {"not installed display/BYE.bbs", "none"},
  };
  for (const Case& c : cases) {
    auto cell = page_.cellWith(c.cellText);
    EXPECT_EQ(c.cellClass, cell.first) << c.cellText << " in: " << cell.second;
  }
  // The stored spelling and the file it finds on this disk.
  EXPECT_EQ("", page_.cellWith("ART\\LOGON1.ANS on this disk: art/logon1.ans").first);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  static const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
  EXPECT_NE(std::string::npos, page_.text.find(std::string(names[local.tm_wday]) + " (today)"));
  EXPECT_EQ(page_.text.find("(today)"), page_.text.rfind("(today)")) << "one day marked";
  EXPECT_NE(std::string::npos, page_.text.find("Mode: random; 3 choices."));
  EXPECT_NE(std::string::npos, page_.text.find("Mode: by the day of the week; 7 choices."));
  EXPECT_NE(std::string::npos, page_.text.find("The set ends after 1 of its 3 choices"));
  EXPECT_NE(std::string::npos, page_.text.find("stops here with error 106"));
  EXPECT_NE(std::string::npos, page_.text.find("Installed now"));
}

TEST_F(GalleryE2e, PicturesArePngsOfTheirScreensSizeDrawnOnce) {
  ASSERT_EQ(0, page_.status) << checkErrors_;
  struct Case {
    std::string alt;
    int pngWidth, pngHeight;
  } cases[] = {
      {hostileAlt + ", choice 1 of 3, ANSI screen", 640, 0},
      {hostileAlt + ", choice 1 of 3, ASCII screen", 640, 32},
      {hostileAlt + ", choice 1 of 3, RIP screen", 640, 350},   // the EGA screen of a RIP terminal
      {hostileAlt + ", choice 2 of 3, ANSI screen", 1056, 32},  // SAUCE: 132 columns
      {hostileAlt + ", choice 3 of 3, ASCII screen", 640, 16},
      {"NEWS, Sunday, ANSI screen", 640, 48},  // LF-only: three rows
      {"BYE, installed now, ANSI screen", 640, 16},
  };
  for (const Case& c : cases) {
    const CheckedPage::Image* image = page_.imageWithAlt(c.alt);
    ASSERT_NE(nullptr, image) << c.alt;
    EXPECT_EQ(c.pngWidth, image->pngWidth) << c.alt;
    if (c.pngHeight) {
      EXPECT_EQ(c.pngHeight, image->pngHeight) << c.alt;
    }
    EXPECT_EQ(image->src, image->link) << "a small picture opens the picture itself";
    EXPECT_EQ((image->pngWidth + 1) / 2, image->width) << c.alt;
  }
  // One source, one picture: the same file under two spellings and in two sets.
  const CheckedPage::Image* first = page_.imageWithAlt(hostileAlt + ", choice 1 of 3, ANSI screen");
  const CheckedPage::Image* monday = page_.imageWithAlt("NEWS, Monday, ANSI screen");
  ASSERT_TRUE(first && monday);
  EXPECT_EQ(first->src, monday->src);
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(board_.path() + "/gallery/screens")) {
    files.insert(entry.path().filename().string());
  }
  std::set<std::string> named;
  for (const CheckedPage::Image& image : page_.images) named.insert(image.src.substr(8));
  EXPECT_EQ(named, files) << "every picture named once, no other file left";
}

TEST_F(GalleryE2e, PicturesMatchTheAnsiloveTool) {
  ASSERT_EQ(0, page_.status) << checkErrors_;
  int found = -1;
  runShell("command -v ansilove >/dev/null", &found);
  if (found != 0) GTEST_SKIP() << "ansilove is not installed (scripts/dev.sh test installs it)";
  struct Case {
    std::string source, alt;
  } cases[] = {
      {"art/logon1.ans", hostileAlt + ", choice 1 of 3, ANSI screen"},
      {"art/wide.ans", hostileAlt + ", choice 2 of 3, ANSI screen"},
      {"art/lf-only.ans", "NEWS, Sunday, ANSI screen"},
  };
  for (const Case& c : cases) {
    const CheckedPage::Image* image = page_.imageWithAlt(c.alt);
    ASSERT_NE(nullptr, image) << c.alt;
    std::string tool = board_.path() + "/gallery-tool.png";
    int status = -1;
    // -S: the width and iCE colours from the SAUCE record, as a caller's terminal uses them.
    runShell("ansilove -q -S -o " + shellQuoted(tool) + " " + shellQuoted(c.source), &status);
    ASSERT_EQ(0, status) << c.source;
    EXPECT_EQ(readFile(tool), readFile(board_.path() + "/gallery/" + image->src)) << c.source;
  }
}

TEST_F(GalleryE2e, ABrowserLoadsEveryPicture) {
  ASSERT_EQ(0, page_.status) << checkErrors_;
  int found = -1;
  runShell("command -v chromium >/dev/null", &found);
  if (found != 0) GTEST_SKIP() << "chromium is not installed (scripts/dev.sh test installs it)";
  ASSERT_FALSE(page_.images.empty());
  ASSERT_NE(nullptr, page_.imageWithAlt(hostileAlt + ", choice 1 of 3, RIP screen"))
      << "a RIP screen's picture among them";
  TempDir harness;
  std::string page = "file://" + board_.path() + "/gallery/index.html";
  // A page of the test's own frames the gallery and counts the pictures the browser decoded;
  // the gallery itself runs no script (its policy forbids it).
  writeFile(harness / "harness.html",
            "<!DOCTYPE html><html><body><iframe id=\"f\" width=\"1200\" height=\"900\" src=\"" +
                page +
                "\"></iframe><script>\n"
                "const frame = document.getElementById('f');\n"
                "frame.onload = () => {\n"
                "  const images = [...frame.contentDocument.images];\n"
                "  const report = () => {\n"
                "    if (!images.every(i => i.complete)) return setTimeout(report, 20);\n"
                "    const broken = images.filter(i => !(i.naturalWidth > 0)).map(i => "
                "i.getAttribute('src'));\n"
                "    document.body.setAttribute('data-result', 'loaded ' +\n"
                "      (images.length - broken.length) + ' of ' + images.length + ' broken:' + "
                "broken.join(','));\n"
                "  };\n"
                "  report();\n"
                "};\n"
                "</script></body></html>\n");
  std::string browser =
      "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
      "--disable-component-update --disable-sync --allow-file-access-from-files "
      "--virtual-time-budget=15000 " +
      std::string(::getuid() == 0 ? "--no-sandbox " : "") +
      "--user-data-dir=" + shellQuoted(harness / "profile");
  int status = -1;
  std::string dom =
      runShell(browser + " --dump-dom " + shellQuoted("file://" + (harness / "harness.html")) +
                   " 2>/dev/null",
               &status);
  ASSERT_EQ(0, status);
  std::string expected = "loaded " + std::to_string(page_.images.size()) + " of " +
                         std::to_string(page_.images.size()) + " broken:\"";
  EXPECT_NE(std::string::npos, dom.find("data-result=\"" + expected)) << dom.substr(0, 2000);

  // The page as a sysop sees it, kept beside the build for a look.
  std::string artifacts = std::string(WALL_BINARY_DIR) + "/test-artifacts";
  fs::create_directories(artifacts);
  std::string shot = artifacts + "/gallery-e2e.png";
  fs::remove(shot);
  runShell(browser + " --window-size=1280,2400 --screenshot=" + shellQuoted(shot) + " " +
               shellQuoted(page) + " >/dev/null 2>&1",
           &status);
  ASSERT_EQ(0, status);
  EXPECT_GT(fs::file_size(shot), 20000u) << "a screenshot of a page of pictures, not a blank one";
}

// On a terminal, progress is one line on standard error, drawn over itself and cleared at the
// end, so that the page's place on standard output is all that stays.
TEST(GalleryE2eProgress, OneLineOnATerminalClearedAtTheEnd) {
  int found = -1;
  runShell("command -v script >/dev/null", &found);
  if (found != 0) GTEST_SKIP() << "script (util-linux) is not installed";
  Board board;
  board.config("display/");
  std::string list;
  for (int set = 0; set < 40; ++set) {
    std::string name = "S" + std::to_string(set);
    board.file("art/" + name + ".ans", "\x1b[1;3" + std::to_string(set % 8) + "m" + name + "\r\n");
    list += crlfLines(
        {name, "YES", "0", "art/" + name + ".ans", "art/" + name + ".ans", "NONE", "********"});
  }
  board.file("Wallspin.dat", list);
  // script keeps every byte that reaches the terminal; the pane shows what a sysop is left with.
  std::string command = std::string("exec ") + WALL_WALLSPIN_BIN + " --gallery out";
  TmuxSession session("sh -c " + shellQuoted("cd " + shellQuoted(board.path()) +
                                             " && echo before && " + "script -qfec " +
                                             shellQuoted(command) + " raw.log && echo after"));
  ASSERT_EQ(0, session.waitForExit(std::chrono::seconds(60)));
  std::string raw = board.read("raw.log");
  std::size_t first = raw.find("\rrendering 1 of 40 screens\x1b[K");
  std::size_t last = raw.find("\rrendering 40 of 40 screens\x1b[K\r\x1b[K");
  EXPECT_NE(std::string::npos, first) << raw;
  EXPECT_NE(std::string::npos, last)
      << "one source drawn once though two variants name it, then the line cleared: " << raw;
  EXPECT_GT(raw.find('\n', first), last) << "drawn over itself, never scrolled: " << raw;
  std::vector<std::string> rows = session.rows();
  ASSERT_GE(rows.size(), 3u) << session.capture();
  EXPECT_EQ("before", rows[0]);
  EXPECT_EQ(0u, rows[1].find("Gallery of 40 sets (40 screens drawn): out/index.html")) << rows[1];
  EXPECT_EQ("after", rows[2]) << session.capture();
}

// Failures of the output directory: one line on standard error, exit status 2, nothing
// replaced; a board with no list: the rotator's message and exit status 1.
TEST(GalleryE2eErrors, OutputThatCannotBeMadeOrIsNotOurs) {
  Board board;
  board.config("display/");
  board.list({"LOGON", "YES", "0", "NONE", "NONE", "NONE", "********"});
  ::mkdir("site", 0755);
  board.file("site/index.html", "<html>my own page</html>");
  struct Case {
    std::string directory, error;
  } cases[] = {
      {"Wallspin.cfg/gallery", "wallspin: cannot make the gallery directory Wallspin.cfg"},
      {"site", "wallspin: site/index.html exists and is not a page of wallspin --gallery"},
  };
  for (const Case& c : cases) {
    ChildResult run =
        runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", c.directory}, board.path());
    if (run.errors.find("not built in") != std::string::npos) GTEST_SKIP() << run.errors;
    EXPECT_EQ(2, run.exitStatus) << c.directory;
    EXPECT_EQ(0u, run.errors.find(c.error)) << run.errors;
    EXPECT_EQ(1, std::count(run.errors.begin(), run.errors.end(), '\n')) << run.errors;
  }
  EXPECT_EQ("<html>my own page</html>", board.read("site/index.html"));
  EXPECT_EQ("index.html", listDirectory(board.path() + "/site"));

  ::unlink("Wallspin.dat");
  ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("Wallspin.dat is missing please replace\n", run.errors);
  EXPECT_FALSE(fs::exists(board.path() + "/out"));
}

// Run as root on a root-owned board, into a directory that others may write in (a shared web
// folder): another user's planted link, on the way, as the directory itself, as its screens
// folder, its page or a picture, is never followed, and a planted temporary name (a hard link
// to a file elsewhere) is removed, never written through. The sysop's own link keeps working.
TEST(GalleryE2eAsRoot, PlantedLinksLeadNowhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  constexpr uid_t nobody = test::nobodyUser;
  struct Case {
    const char* what;
    std::string at, target;  // a link `at` to `target` (below the victim folder), nobody's
    std::string gallery;     // --gallery's value
    int exitStatus;
    std::string error;      // the start of standard error's one line
    bool hardLink = false;  // `at` is a hard link to the victim's file instead
  } const cases[] = {
      {"screens", "pub/screens", "", "pub", 2,
       "wallspin: pub/screens is a symbolic link; the gallery does not follow or replace it"},
      {"the directory", "pub/out", "", "pub/out", 2,
       "wallspin: pub/out is a symbolic link of another user; the gallery does not follow it"},
      {"a directory on the way", "pub/way", "", "pub/way/out", 2,
       "wallspin: pub/way is a symbolic link of another user"},
      {"the page", "pub/index.html", "index.html", "pub", 2,
       "wallspin: pub/index.html is a symbolic link; the gallery does not follow or replace it"},
      {"a picture", "pub/screens/00001.png", "00001.png", "pub", 2,
       "wallspin: pub/screens/00001.png is a symbolic link"},
      {"the page's temporary name", "pub/.index.html.new", "precious", "pub", 0, "Gallery of",
       true},
      {"a picture's temporary name", "pub/screens/00001.png.new", "precious", "pub", 0,
       "Gallery of", true},
  };
  for (const Case& c : cases) {
    Board board;
    board.config("display/");
    board.file("art/logon.ans", "\x1b[1;33mlogon\r\n");
    board.list({"LOGON", "YES", "0", "art/logon.ans", "NONE", "NONE", "********"});
    ::mkdir("victim", 0755);
    board.file("victim/precious", "root's own\n");
    ::mkdir("pub", 0777);
    ::chmod("pub", 0777);
    ::mkdir("pub/screens", 0777);
    const std::string victim = board.path() + "/victim";
    if (c.hardLink) {
      ASSERT_EQ(0, ::link((victim + "/" + c.target).c_str(), c.at.c_str())) << c.what;
    } else {
      if (c.at == "pub/screens") ::rmdir("pub/screens");
      std::string target = c.target.empty() ? victim : victim + "/" + c.target;
      ASSERT_EQ(0, ::symlink(target.c_str(), c.at.c_str())) << c.what;
      ASSERT_EQ(0, ::lchown(c.at.c_str(), nobody, nobody)) << c.what;
    }
    ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", c.gallery}, board.path());
    if (run.errors.find("not built in") != std::string::npos) GTEST_SKIP() << run.errors;
    EXPECT_EQ(c.exitStatus, run.exitStatus) << c.what << ": " << run.errors;
    std::string said = c.exitStatus == 0 ? run.output : run.errors;
    EXPECT_EQ(0u, said.find(c.error)) << c.what << ": " << said;
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << c.what << ": " << said;
    EXPECT_EQ("precious", listDirectory(victim)) << c.what;
    EXPECT_EQ("root's own\n", board.read("victim/precious")) << c.what;
  }
}

// The sysop's own link (root's, for a root run) as the gallery directory, or on its way, is
// followed: the page is written where it points.
TEST(GalleryE2eAsRoot, TheSysopsOwnLinkIsFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a run as root";
  Board board;
  board.config("display/");
  board.file("art/logon.ans", "\x1b[1;33mlogon\r\n");
  board.list({"LOGON", "YES", "0", "art/logon.ans", "NONE", "NONE", "********"});
  ::mkdir("web", 0755);
  ASSERT_EQ(0, ::symlink((board.path() + "/web").c_str(), "mine"));
  for (const std::string& gallery : {std::string("mine"), std::string("mine/deeper")}) {
    ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", gallery}, board.path());
    if (run.errors.find("not built in") != std::string::npos) GTEST_SKIP() << run.errors;
    EXPECT_EQ(0, run.exitStatus) << gallery << ": " << run.errors;
    std::string written = gallery == "mine" ? "web" : "web/deeper";
    std::string page = board.read(written + "/index.html");
    EXPECT_NE(std::string::npos, page.find("LOGON")) << gallery;
    // One picture, the one the page shows.
    std::string pictures = listDirectory(board.path() + "/" + written + "/screens");
    EXPECT_TRUE(pictures.ends_with(".png") && pictures.find(',') == std::string::npos) << pictures;
    EXPECT_NE(std::string::npos, page.find("src=\"screens/" + pictures + "\"")) << gallery;
  }
}

// Run as root into an output directory of another user's, the gallery writes as that user:
// its page, its screens folder and every picture belong to the directory's owner.
TEST(GalleryE2eAsRoot, IntoAnotherUsersDirectoryItWritesAsThatUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "a run as root";
  constexpr uid_t nobody = test::nobodyUser;
  const passwd* entry = ::getpwuid(nobody);
  if (entry == nullptr || entry->pw_gid != nobody) GTEST_SKIP() << "no user 65534";
  Board board;
  board.config("display/");
  board.file("art/logon.ans", "\x1b[1;33mlogon\r\n");
  board.list({"LOGON", "YES", "0", "art/logon.ans", "NONE", "NONE", "********"});
  ::mkdir("web", 0755);
  ASSERT_EQ(0, ::chown("web", nobody, nobody));
  ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "web"}, board.path());
  if (run.errors.find("not built in") != std::string::npos) GTEST_SKIP() << run.errors;
  ASSERT_EQ(0, run.exitStatus) << run.errors;
  std::vector<std::string> made = {"web/index.html", "web/screens"};
  for (const auto& picture : fs::directory_iterator(board.path() + "/web/screens")) {
    made.push_back("web/screens/" + picture.path().filename().string());
  }
  EXPECT_EQ(3u, made.size());
  for (const std::string& name : made) {
    struct stat info {};
    ASSERT_EQ(0, ::lstat(name.c_str(), &info)) << name;
    EXPECT_EQ(nobody, info.st_uid) << name;
  }
}

// Run as root on a board of root's with directories of two other users on the way (nobody's
// "a/", daemon's "b/"), the gallery's workers act as each user at once, every one on its own
// thread: each user's link to the other's group-readable secret is looked up as its owner,
// with its owner's groups only, so neither secret is ever read, and no run crashes.
TEST(GalleryE2eAsRoot, WorkersActingAsTwoUsersAtOnceKeepEachOnesRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
  constexpr uid_t users[] = {65534, 1};  // nobody, daemon: each with a group of its own
  for (uid_t user : users) {
    const passwd* entry = ::getpwuid(user);
    if (entry == nullptr || entry->pw_gid != user) GTEST_SKIP() << "no user " << user;
  }
  constexpr int perUser = 120;
  Board board;
  board.config("display/");
  std::string list;
  for (int u = 0; u < 2; ++u) {
    const std::string mine = u == 0 ? "a" : "b", theirs = u == 0 ? "b" : "a";
    ::mkdir(mine.c_str(), 0755);
    board.file(mine + "/secret", mine + "'s secret\r\n");
    ASSERT_EQ(0, ::chown((mine + "/secret").c_str(), users[u], users[u]));
    ASSERT_EQ(0, ::chmod((mine + "/secret").c_str(), 0640));
    for (int i = 0; i < perUser; ++i) {
      const std::string screen = mine + "/s" + std::to_string(i) + ".ans";
      const std::string peek = mine + "/p" + std::to_string(i) + ".ans";
      board.file(screen, "\x1b[1;33mthe same screen\r\n");
      ASSERT_EQ(0, ::chown(screen.c_str(), users[u], users[u]));
      ASSERT_EQ(0, ::symlink(("../" + theirs + "/secret").c_str(), peek.c_str()));
      ASSERT_EQ(0, ::lchown(peek.c_str(), users[u], users[u]));
      for (const std::string& source : {screen, peek}) {
        list += oneChoiceSet("S" + std::to_string(list.size()), source);
      }
    }
    ASSERT_EQ(0, ::chown(mine.c_str(), users[u], users[u]));
  }
  board.file("Wallspin.dat", list);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(board.path() + "/out");
    ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
    if (run.errors.find("not built in") != std::string::npos) GTEST_SKIP() << run.errors;
    ASSERT_EQ(0, run.killedBy) << run.errors;
    ASSERT_EQ(0, run.exitStatus) << run.errors;
    // One picture, of the screen every user's own file holds: no secret was drawn.
    const std::string pictures = listDirectory(board.path() + "/out/screens");
    EXPECT_TRUE(pictures.ends_with(".png") && pictures.find(',') == std::string::npos) << pictures;
    const std::string page = board.read("out/index.html");
    EXPECT_EQ(std::string::npos, page.find("secret\r")) << "a secret is on the page";
    std::size_t refused = 0;
    for (std::size_t at = 0;
         (at = page.find("cannot be read:</strong> Permission denied", at)) != std::string::npos;
         ++at) {
      ++refused;
    }
    EXPECT_EQ(std::size_t{2 * perUser}, refused);
  }
}

}  // namespace
}  // namespace wall::test

namespace wall::test {
namespace {

// The rotator, the configurator and the gallery's page writer map no drawing library: the
// gallery is a program of its own, which wallspin finds beside itself (with the same names and
// drives) and whose status is the run's, and it draws with a program of its own; a wallspin
// with no gallery beside it (nor installed) says so.
TEST(GalleryE2eProgram, TheRotatorLinksNoDrawingLibraryAndRunsTheGalleryBesideIt) {
  std::vector<const char*> programs = {WALL_WALLSPIN_BIN, WALL_WALLMAKE_BIN};
#ifdef WALL_GALLERY_BIN
  programs.push_back(WALL_GALLERY_BIN);
#endif
  for (const char* program : programs) {
    int status = -1;
    std::string libraries = runShell("ldd " + shellQuoted(program), &status);
    ASSERT_EQ(0, status) << program;
    for (const char* library : {"ansilove", "libgd", "libX11", "libpng", "libjpeg", "libavif",
                                "libheif", "libtiff", "libwebp", "libfreetype"}) {
      EXPECT_EQ(std::string::npos, libraries.find(library)) << program << ": " << libraries;
    }
  }
#ifdef WALL_GALLERY_BIN
  Board board;
  board.config("display/");
  board.file("art/logon.ans", "\x1b[1;33mlogon\r\n");
  board.file("display/LOGON.asc", "installed\r\n");
  board.list({"LOGON", "YES", "0", "art/logon.ans", "NONE", "NONE", "********"});
  ::mkdir("web", 0755);
  // -C and --names reach the gallery: the board is found, "Installed now" under the names.
  ChildResult run = runProgramHeadless(
      {WALL_WALLSPIN_BIN, "-C", board.path(), "--names", "ans-asc", "--gallery", "web"}, "/");
  EXPECT_EQ(0, run.exitStatus) << run.errors;
  EXPECT_EQ(0u, run.output.find("Gallery of 1 set ")) << run.output;
  EXPECT_NE(std::string::npos, board.read("web/index.html").find("display/LOGON.asc"));
  // The gallery's own failure is the run's status.
  ::unlink("Wallspin.dat");
  run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "web"}, board.path());
  EXPECT_EQ(1, run.exitStatus) << run.errors;

  TempDir alone;
  const std::string program = alone.path() / "wallspin";
  std::filesystem::copy_file(WALL_WALLSPIN_BIN, program);
  ::chmod(program.c_str(), 0755);
  run = runProgramHeadless({program, "--gallery", "web"}, board.path());
  if (!std::filesystem::exists("/usr/local/bin/wallspin-gallery")) {
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_EQ(0u, run.errors.find("wallspin: --gallery needs wallspin-gallery")) << run.errors;
  }
#endif
}

}  // namespace
}  // namespace wall::test

namespace wall::test {
namespace {

// The pictures a page shows, by file name in its screens folder, in the page's order.
std::vector<std::string> picturesShown(const std::string& page) {
  std::vector<std::string> names;
  const std::string mark = "<img src=\"screens/";
  for (std::size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1)) {
    std::size_t start = at + mark.size();
    std::string name = page.substr(start, page.find('"', start) - start);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string sortedJoined(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// Each picture's inode, to tell a picture kept from one drawn again.
std::map<std::string, ino_t> pictureInodes(const std::string& screens) {
  std::map<std::string, ino_t> inodes;
  for (const auto& entry : fs::directory_iterator(screens)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    inodes[entry.path().filename().string()] = info.st_ino;
  }
  return inodes;
}

std::string oneScreenSetList(int sets) {
  std::string list;
  for (int set = 0; set < sets; ++set) {
    std::string name = "S" + std::to_string(set);
    list += crlfLines({name, "YES", "0", "art/" + name + ".ans", "NONE", "NONE", "********"});
  }
  return list;
}

// A gallery is drawn again only where what it shows changed: a second run with nothing changed
// draws nothing and keeps every picture; a changed source draws its one picture; a list of
// fewer sets, or a killed run's leftovers (and the numbered pictures of an older gallery),
// leave no picture behind that the page does not show.
TEST(GalleryE2eIncremental, DrawsOnlyWhatChangedAndKeepsNothingStale) {
  Board board;
  board.config("display/");
  for (int set = 0; set < 4; ++set) {
    board.file("art/S" + std::to_string(set) + ".ans",
               "\x1b[1;3" + std::to_string(set + 1) + "mscreen " + std::to_string(set) + "\r\n");
  }
  board.file("Wallspin.dat", oneScreenSetList(4));
  auto gallery = [&](const std::string& said) {
    ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
    EXPECT_EQ(0, run.exitStatus) << run.errors;
    EXPECT_EQ(said + ": out/index.html\n", run.output);
    std::vector<std::string> shown = picturesShown(board.read("out/index.html"));
    EXPECT_EQ(sortedJoined(shown), listDirectory(board.path() + "/out/screens"))
        << "every picture in the folder is one the page shows";
    return shown;
  };
  ChildResult probe = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
  if (probe.errors.find("not built in") != std::string::npos) GTEST_SKIP() << probe.errors;
  fs::remove_all(board.path() + "/out");

  std::vector<std::string> first = gallery("Gallery of 4 sets (4 screens drawn)");
  ASSERT_EQ(4u, first.size());
  std::map<std::string, ino_t> inodes = pictureInodes(board.path() + "/out/screens");

  EXPECT_EQ(first, gallery("Gallery of 4 sets (0 screens drawn, 4 kept)"));
  EXPECT_EQ(inodes, pictureInodes(board.path() + "/out/screens")) << "nothing written again";

  board.file("art/S2.ans", "\x1b[1;35mscreen 2, changed\r\n");
  std::vector<std::string> changed = gallery("Gallery of 4 sets (1 screen drawn, 3 kept)");
  ASSERT_EQ(4u, changed.size());
  EXPECT_NE(first[2], changed[2]) << "S2's picture is new";
  for (std::size_t kept : {0, 1, 3}) {
    EXPECT_EQ(first[kept], changed[kept]);
    EXPECT_EQ(inodes[first[kept]], pictureInodes(board.path() + "/out/screens")[changed[kept]]);
  }

  // A killed run's temporary files and an older gallery's numbered pictures.
  board.file("out/screens/00050.png.new", "half a picture");
  board.file("out/screens/00001.png", readFile(board.path() + "/out/screens/" + first[0]));
  board.file("Wallspin.dat", oneScreenSetList(2));
  std::vector<std::string> fewer = gallery("Gallery of 2 sets (0 screens drawn, 2 kept)");
  EXPECT_EQ(std::vector<std::string>(changed.begin(), changed.begin() + 2), fewer);
}

// RIP screens follow the same rule: drawn once, kept while their bytes stay, with what their
// drawing left out read back from a picture kept; the same bytes as an ANSI screen and as a RIP
// screen are two pictures, each drawn as its kind is.
TEST(GalleryE2eIncremental, RipPicturesAreKeptWithWhatTheyLeftOut) {
  Board board;
  board.config("display/");
  const std::string same = "!|c0E|L00000A0A|~\r\n";
  board.file("art/A.rip", same);
  board.file("art/A.ans", same);
  board.file("art/B.rip", "!|c0C|C2S2S14|1I000000000LOGO.ICN\r\n");
  board.file("Wallspin.dat",
             crlfLines({"A", "YES", "0", "art/A.ans", "NONE", "art/A.rip", "********", "B", "YES",
                        "0", "NONE", "NONE", "art/B.rip", "********"}));
  auto gallery = [&](const std::string& said) {
    ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
    EXPECT_EQ(0, run.exitStatus) << run.errors;
    EXPECT_EQ(said + ": out/index.html\n", run.output);
    return board.read("out/index.html");
  };
  ChildResult probe = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
  if (probe.errors.find("not built in") != std::string::npos) GTEST_SKIP() << probe.errors;
  fs::remove_all(board.path() + "/out");

  const std::string leftOut = "<span class=\"omitted\">1 command not understood</span>";
  const std::string icon =
      "<span class=\"omitted\">1 icon not drawn (icons are not read): LOGO.ICN</span>";
  std::string page = gallery("Gallery of 2 sets (3 screens drawn)");
  std::vector<std::string> first = picturesShown(page);
  ASSERT_EQ(3u, first.size()) << "A as ANSI, A as RIP, B";
  EXPECT_NE(first[0], first[1]) << "the same bytes, two kinds: two pictures";
  EXPECT_NE(std::string::npos, page.find(leftOut)) << page;
  EXPECT_NE(std::string::npos, page.find(icon)) << page;
  std::map<std::string, ino_t> inodes = pictureInodes(board.path() + "/out/screens");

  page = gallery("Gallery of 2 sets (0 screens drawn, 3 kept)");
  EXPECT_EQ(first, picturesShown(page));
  EXPECT_EQ(inodes, pictureInodes(board.path() + "/out/screens")) << "nothing drawn again";
  EXPECT_NE(std::string::npos, page.find(leftOut)) << "read back from the picture kept: " << page;
  EXPECT_NE(std::string::npos, page.find(icon)) << page;

  board.file("art/B.rip", "!|c0C|C2S2S15\r\n");
  page = gallery("Gallery of 2 sets (1 screen drawn, 2 kept)");
  std::vector<std::string> changed = picturesShown(page);
  ASSERT_EQ(3u, changed.size());
  EXPECT_NE(first[2], changed[2]);
  EXPECT_EQ(std::string::npos, page.find(icon)) << "the new picture left nothing out";
  EXPECT_EQ(sortedJoined(changed), listDirectory(board.path() + "/out/screens"));
}

// A picture shows what its source holds now, however the source changed: rewritten in place
// or replaced by another file, to the same size, with its old modification time put back, its
// picture is drawn again (a change told by size and time alone would keep the old one).
TEST(GalleryE2eIncremental, ASourceChangedToTheSameSizeAndTimeIsDrawnAgain) {
  struct Case {
    const char* name;
    bool replaced;  // another file renamed over it; otherwise rewritten in place
  };
  for (const Case& change : {Case{"rewritten in place", false}, Case{"replaced", true}}) {
    SCOPED_TRACE(change.name);
    Board board;
    board.config("display/");
    for (int set = 0; set < 3; ++set) {
      board.file("art/S" + std::to_string(set) + ".ans",
                 "\x1b[1;3" + std::to_string(set + 1) + "mscreen " + std::to_string(set) + "\r\n");
    }
    board.file("Wallspin.dat", oneScreenSetList(3));
    ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
    if (run.errors.find("not built in") != std::string::npos) GTEST_SKIP() << run.errors;
    ASSERT_EQ(0, run.exitStatus) << run.errors;
    std::vector<std::string> first = picturesShown(board.read("out/index.html"));
    ASSERT_EQ(3u, first.size());
    const std::string firstPicture = board.read("out/screens/" + first[1]);

    const std::string source = board.path() + "/art/S1.ans";
    struct stat before {};
    ASSERT_EQ(0, ::stat(source.c_str(), &before));
    const std::string changed = "\x1b[1;36mSCREEN 1\r\n";  // the same length, other bytes
    ASSERT_EQ(static_cast<std::size_t>(before.st_size), changed.size());
    if (change.replaced) {
      board.file("art/S1.ans.next", changed);
      ASSERT_EQ(0, ::rename((source + ".next").c_str(), source.c_str()));
    } else {
      board.file("art/S1.ans", changed);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, source.c_str(), times, 0));
    struct stat after {};
    ASSERT_EQ(0, ::stat(source.c_str(), &after));
    ASSERT_EQ(before.st_size, after.st_size);
    ASSERT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    ASSERT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
    ASSERT_EQ(0, run.exitStatus) << run.errors;
    EXPECT_EQ("Gallery of 3 sets (1 screen drawn, 2 kept): out/index.html\n", run.output);
    std::vector<std::string> again = picturesShown(board.read("out/index.html"));
    ASSERT_EQ(3u, again.size());
    EXPECT_EQ(first[0], again[0]);
    EXPECT_EQ(first[2], again[2]);
    EXPECT_NE(first[1], again[1]);
    EXPECT_FALSE(firstPicture == board.read("out/screens/" + again[1]))
        << "a picture of the new bytes";
    EXPECT_EQ(sortedJoined(again), listDirectory(board.path() + "/out/screens"));
  }
}

// When every drawing process has ended (killed here once drawing is under way), the run still
// writes the whole page: each later source is looked up and shown as it stands (a missing one
// as missing), and each one found to draw, a RIP screen's too, says why it has no picture.
TEST(GalleryE2eIncremental, EveryDrawingProcessEndedStillShowsEachSourceAsItStands) {
#ifndef WALL_GALLERY_BIN
  GTEST_SKIP() << "built without the gallery";
#else
  Board board;
  board.config("display/");
  constexpr int sets = 150;
  std::string list;
  for (int set = 0; set < sets; ++set) {
    std::string screen;
    for (int row = 0; row < 120; ++row) {
      screen += "\x1b[1;3" + std::to_string(1 + (row + set) % 7) + "m screen " +
                std::to_string(set) + " row " + std::to_string(row) + "\r\n";
    }
    board.file("art/S" + std::to_string(set) + ".ans", screen);
    list += crlfLines({"S" + std::to_string(set), "YES", "0",
                       "art/S" + std::to_string(set) + ".ans", "NONE", "NONE", "********"});
  }
  board.file("art/LAST.rip", "!|1K|#|#|#\r\n");
  list +=
      crlfLines({"LAST", "YES", "0", "art/GONE.ans", "art/LAST.ans", "art/LAST.rip", "********"});
  board.file("art/LAST.ans", "plain\r\n");
  board.file("Wallspin.dat", list);

  const pid_t pid = ::fork();
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ::sched_setaffinity(0, sizeof one, &one);
    if (::chdir(board.path().c_str()) != 0) ::_exit(126);
    ::freopen((board.path() + "/summary").c_str(), "w", stdout);
    ::freopen((board.path() + "/errors").c_str(), "w", stderr);
    ::execl(WALL_GALLERY_BIN, WALL_GALLERY_BIN, "--gallery", "out", nullptr);
    ::_exit(127);
  }
  // Its drawing process (one: it is held to one processor) is killed once pictures appear.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool killed = false;
  while (!killed && std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(board.path() + "/out/screens") &&
        pictureInodes(board.path() + "/out/screens").size() >= 2) {
      // The drawing processes are children of the threads that started them.
      std::string children;
      for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        children += readFile(task.path() / "children") + " ";
      }
      std::istringstream helpers(children);
      for (pid_t helper = 0; helpers >> helper;) killed = ::kill(helper, SIGKILL) == 0 || killed;
    }
    if (!killed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (board.read("errors").find("not built in") != std::string::npos) GTEST_SKIP();
  ASSERT_TRUE(killed) << "no drawing process was found to kill";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << board.read("errors");
  EXPECT_EQ(0u, board.read("summary").find("Gallery of 151 sets (")) << board.read("summary");

  const std::string page = board.read("out/index.html");
  EXPECT_NE(std::string::npos, page.find("every drawing process has ended"))
      << "rows after the end";
  EXPECT_NE(std::string::npos, page.find("<strong>missing:</strong> no file<span class=\"path\">"
                                         "art/GONE.ans</span>"));
  EXPECT_NE(std::string::npos, page.find("</strong><span class=\"path\">art/LAST.rip</span>"))
      << "the RIP screen found, with why it has no picture";
  EXPECT_NE(std::string::npos, page.find("</strong><span class=\"path\">art/LAST.ans</span>"))
      << "the ASCII screen found, with why it has no picture";
  EXPECT_EQ(sortedJoined(picturesShown(page)), listDirectory(board.path() + "/out/screens"));
#endif
}

// A gallery killed while it draws leaves the old gallery whole, page and pictures, as a web
// server shows it; the next run removes what the killed one left. The run is held to one
// processor so that it is still drawing when it is killed.
TEST(GalleryE2eIncremental, AKilledRunLeavesTheOldGalleryWhole) {
  Board board;
  board.config("display/");
  constexpr int sets = 150;
  auto makeScreens = [&](const std::string& tag) {
    for (int set = 0; set < sets; ++set) {
      std::string screen;
      for (int row = 0; row < 120; ++row) {
        screen += "\x1b[1;3" + std::to_string(1 + (row + set) % 7) + "m" + tag + " " +
                  std::to_string(set) + " row " + std::to_string(row) + "\r\n";
      }
      board.file("art/S" + std::to_string(set) + ".ans", screen);
    }
  };
  makeScreens("old");
  board.file("Wallspin.dat", oneScreenSetList(sets));
  ChildResult run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
  if (run.errors.find("not built in") != std::string::npos) GTEST_SKIP() << run.errors;
  ASSERT_EQ(0, run.exitStatus) << run.errors;
  const std::string oldPage = board.read("out/index.html");
  std::map<std::string, std::string> oldPictures;
  for (const std::string& name : picturesShown(oldPage)) {
    oldPictures[name] = board.read("out/screens/" + name);
  }
  ASSERT_EQ(static_cast<std::size_t>(sets), oldPictures.size());

  makeScreens("new");
  const std::size_t before = pictureInodes(board.path() + "/out/screens").size();
  const pid_t pid = ::fork();
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ::sched_setaffinity(0, sizeof one, &one);
    if (::chdir(board.path().c_str()) != 0) ::_exit(126);
    ::freopen("/dev/null", "w", stdout);
    ::execl(WALL_WALLSPIN_BIN, WALL_WALLSPIN_BIN, "--gallery", "out", nullptr);
    ::_exit(127);
  }
  // Killed once it has put some of the new pictures in place (or changed any old one).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool drawing = false;
  while (!drawing && std::chrono::steady_clock::now() < deadline) {
    std::map<std::string, ino_t> now = pictureInodes(board.path() + "/out/screens");
    drawing = now.size() >= before + 3;
    for (const auto& [name, bytes] : oldPictures) {
      if (!fs::exists(board.path() + "/out/screens/" + name) ||
          fs::file_size(board.path() + "/out/screens/" + name) != bytes.size()) {
        drawing = true;
      }
    }
    if (!drawing) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  ASSERT_TRUE(drawing);

  EXPECT_EQ(oldPage, board.read("out/index.html"));
  for (const auto& [name, bytes] : oldPictures) {
    EXPECT_TRUE(bytes == board.read("out/screens/" + name)) << name << " of the old gallery";
  }
  EXPECT_NE(sortedJoined(picturesShown(oldPage)), listDirectory(board.path() + "/out/screens"))
      << "the killed run left pictures the old page does not show";

  run = runProgramHeadless({WALL_WALLSPIN_BIN, "--gallery", "out"}, board.path());
  ASSERT_EQ(0, run.exitStatus) << run.errors;
  std::vector<std::string> shown = picturesShown(board.read("out/index.html"));
  EXPECT_EQ(static_cast<std::size_t>(sets), shown.size());
  EXPECT_EQ(sortedJoined(shown), listDirectory(board.path() + "/out/screens"));
  EXPECT_NE(std::string::npos, board.read("out/index.html").find("S149"));
}

}  // namespace
}  // namespace wall::test
