#include "wallmake/menu.h"

#include "wallmake/config_entry.h"
#include "wallmake/screen_set_entry.h"
#include "wallmake/configurator_title.h"

namespace wall {
namespace {

constexpr int menuColumn = 5;
constexpr int menuColor = 9;  // light blue

void drawMenu(Console& console) {
  console.goTo(menuColumn, 12);
  console.setColor(menuColor);
  console.writeLine("                            1: Make Config File         ");
  console.goTo(menuColumn, 13);
  console.writeLine("                            2: Make Data File           ");
  console.goTo(menuColumn, 14);
  console.writeLine("                            3: Quit                     ");
  console.goTo(menuColumn, 15);
  console.write("                           Enter Choice:");
}

}  // namespace

int runConfigurator(Console& console) {
  drawTitleScreen(console, configuratorTitle());
  unsigned char choice = '1';
  while (choice != '3') {
    drawMenu(console);
    choice = console.readAnswer();
    if (choice == '1') {
      makeConfigFile(console);
    } else if (choice == '2') {
      makeDataFile(console);
    }
  }
  return 0;
}

}  // namespace wall
