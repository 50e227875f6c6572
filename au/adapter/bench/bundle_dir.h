#pragma once

// The folder the benchmarks load the built bundles from: FX_BUNDLE_DIR when
// set, otherwise build/bundles beside the benchmark's own build/bench.

#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string BundleDir()
{
    if (const char* dir = std::getenv("FX_BUNDLE_DIR"))
        return dir;
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.find_last_of('/')) + "/../bundles";
}
