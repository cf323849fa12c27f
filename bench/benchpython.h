#pragma once

// Times a Python snippet on a file, for comparing with the tools users know.
#include <cstdio>
#include <string>

#include <unistd.h>

namespace benchpython {

// Seconds `timed` took after `setup` (both see the file as `path`; Python's
// start and the imports are not timed), or -1 when python3 or a module is missing.
inline double seconds(const std::string &setup, const std::string &timed, const std::string &path)
{
    const std::string scriptPath = path + ".py";
    std::FILE *f = std::fopen(scriptPath.c_str(), "w");
    if (!f)
        return -1;
    std::fprintf(f, "import sys, time\npath = sys.argv[1]\ntry:\n    exec(%s)\nexcept ImportError:\n"
                    "    print(-1)\n    sys.exit(0)\nt = time.perf_counter()\nexec(%s)\n"
                    "print(time.perf_counter() - t)\n",
                 ("'''" + setup + "'''").c_str(), ("'''" + timed + "'''").c_str());
    std::fclose(f);
    // Debian's own Python holds Debian's modules, whatever python3 comes first on the path.
    const char *python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string command = std::string(python) + " '" + scriptPath + "' '" + path + "' 2>/dev/null";
    std::FILE *p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    double s = -1;
    if (std::fscanf(p, "%lf", &s) != 1)
        s = -1;
    pclose(p);
    std::remove(scriptPath.c_str());
    return s;
}

} // namespace benchpython
