#pragma once
// The static page of the connection probe. The game counts an answer of more than 5000 body
// bytes as "connected", so the page is kept well above that (about 8 KiB).

#include <string>

namespace Server {

const std::string& ProbePageHtml();

}  // namespace Server
