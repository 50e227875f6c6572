// The URID map of a test or benchmark host: a URI's number is its place in
// the list the handle points at (a std::vector<std::string>), from 1; a URI
// not yet in it is added.
#pragma once

#include <lv2/urid/urid.h>

#include <string>
#include <vector>

inline LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto& uris = *static_cast<std::vector<std::string>*>(handle);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}
