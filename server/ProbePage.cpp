/*
 * Builds the HTML answer to the connection probe on first use and hands out the same string from
 * then on. A fixed part comes first, then numbered notes are added until the page is large enough.
 */
#include "server/ProbePage.h"

#include <fmt/format.h>

namespace Server {
namespace {

std::string BuildPage() {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Ringfall local backend</title>\n"
      "<style>body{font-family:sans-serif;max-width:40em;margin:2em auto;color:#222}"
      "li{margin:.2em 0}</style>\n</head>\n<body>\n"
      "<h1>Ringfall local backend</h1>\n"
      "<p>This page answers the game's connection probe. When you can read it, the game can reach its "
      "backend.</p>\n"
      "<h2>Client calls</h2>\n<ul>\n"
      "<li>POST /Client/LoginWithAndroidDeviceID</li>\n<li>POST /Client/LoginWithCustomID</li>\n"
      "<li>POST /Client/AddUserVirtualCurrency</li>\n<li>POST /Client/SubtractUserVirtualCurrency</li>\n"
      "<li>POST /Client/GetUserInventory</li>\n<li>POST /Client/PurchaseItem</li>\n</ul>\n"
      "<h2>Status</h2>\n<p>GET /health answers ok while the backend runs.</p>\n";
  // Filler paragraphs keep the page comfortably above the probe's size threshold.
  page += "<h2>Notes</h2>\n<ol>\n";
  // The size is tested before each note, so the loop stops once a note brings the page to 8000
  // bytes or more; the closing tags come on top.
  for (int i = 1; page.size() < 8000; ++i)
    page += fmt::format(
        "<li>Note {}: every coin change is written to the ledger and committed to disk before the answer "
        "leaves the backend, so an acknowledged change survives a crash.</li>\n",
        i);
  page += "</ol>\n</body>\n</html>\n";
  return page;
}

}  // namespace

const std::string& ProbePageHtml() {
  // Initialised once even when several threads arrive together, and the returned reference stays
  // valid while the program runs.
  static const std::string page = BuildPage();
  return page;
}

}  // namespace Server
