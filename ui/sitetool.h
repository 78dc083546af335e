#pragma once

#include <optional>

// The program's tools for a site profile's author, run instead of the
// window: --site-profile prints the built-in profile, --check-site FILE
// checks a profile against its site. The exit status when argv asks for
// one of them; none otherwise.
std::optional<int> runSiteTool(int &argc, char **argv);
