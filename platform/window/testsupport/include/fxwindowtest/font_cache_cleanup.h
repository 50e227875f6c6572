// Fonts are cached for the life of the process. A test program that includes
// this header hands the caches back at its end, so that the leak checker sees
// only what the code under test keeps.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace windowtest
{

class FontCacheCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

inline ::testing::Environment* const kFontCacheCleanup =
    ::testing::AddGlobalTestEnvironment(new FontCacheCleanup);

} // namespace windowtest
