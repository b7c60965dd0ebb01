#include "data/site_config.h"

namespace wall {

SiteConfig readSiteConfig(LineFile& file) {
  SiteConfig config;
  config.boardName = file.readLine();
  config.sysopName = file.readLine();
  config.displayDirectory = file.readLine();
  return config;
}

}  // namespace wall
