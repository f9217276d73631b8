#pragma once
// The console's stylesheet and its one script (the plots), served from the executable so the
// console needs no files beside it and downloads nothing.

namespace Server::Console {

const char* ConsoleStylesheet();
const char* ConsolePlotScript();

}  // namespace Server::Console
