// ringfall: the game. See `ringfall --help`.

#include <cstdio>

#include "app/AppOptions.h"
#include "app/AppRunner.h"

// Parses the command line and lets the status pick the ending: help on stdout with 0, a problem on
// stderr with 2, otherwise RunApp's own code.
int main(int argc, char** argv) {
  App::ParseResult parsed = App::ParseCommandLine(argc, argv);
  switch (parsed.status) {
    case App::ParseResult::Status::ExitOk:
      std::fputs(parsed.message.c_str(), stdout);
      return 0;
    case App::ParseResult::Status::Error:
      std::fprintf(stderr, "%s\n", parsed.message.c_str());
      return 2;
    case App::ParseResult::Status::Run: break;
  }
  return App::RunApp(parsed.options);
}
