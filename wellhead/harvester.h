#pragma once
// `wellhead harvest`: each site read over FTP (site_harvest.h) and stored as the source
// "ftp://host/path", replacing its entries in one transaction; a site that fails keeps its
// old entries. One line per site; progress on standard error when that is a terminal.
#include <ostream>
#include <string>
#include <vector>

#include "wellhead/site_harvest.h"
#include "wellhead/site_url.h"

// Reads the sites of a file: one address a line; blank lines and "#" comments are left.
bool ReadSitesFile(const std::string& path, std::vector<std::string>& sites, std::string& error);

// 0 when every site was harvested (a limit that ended one early included); 3 when one or
// more failed; 5 when the index could not be opened or written.
int RunHarvest(const std::string& database, const std::vector<SiteUrl>& sites,
               const HarvestLimits& limits, std::ostream& out, std::ostream& err);
