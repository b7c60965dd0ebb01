#include "wallmake/config_entry.h"

#include <string>

#include "data/data_files.h"
#include "data/line_file.h"
#include "data/site_config.h"
#include "wallmake/prompt_layout.h"

namespace wall {
namespace {

// Blanks what the menu wrote on rows 12-15; each run is one longer than the one above it.
// kept: see doc/COMPATIBILITY.md, "Blanking as the DOS screens did".
void eraseMenu(Console& console) {
  constexpr int blankRuns[] = {54, 55, 56, 57};
  int row = promptLayout::firstRow;
  for (int length : blankRuns) {
    console.goTo(promptLayout::column, row++);
    console.writeLine(std::string(static_cast<std::size_t>(length), ' '));
  }
}

Text ask(Console& console, int row, std::string_view prompt) {
  console.goTo(promptLayout::column, row);
  console.write(prompt);
  return console.readLine();
}

}  // namespace

void makeConfigFile(Console& console) {
  eraseMenu(console);
  // kept: see doc/COMPATIBILITY.md, "The prompts word for word", "The configurator checks nothing".
  SiteConfig config;
  config.sysopName = ask(console, promptLayout::firstRow, "   Enter the Sysop's Name ");
  config.boardName = ask(console, promptLayout::secondRow, "   Enter the Board's Name ");
  config.displayDirectory =
      ask(console, promptLayout::thirdRow, "   Path to Tribbs Display Directory ");

  // Only now, with every answer in, is the old file replaced: a stop during the questions
  // leaves it whole.
  LineWriter file;
  file.assign(configFileName);
  file.create();
  writeSiteConfig(file, config);
  file.close();
}

}  // namespace wall
