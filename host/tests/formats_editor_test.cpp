// Each editor looks the same in every format: fxhost's picture of Tirrow's
// and GrumboChorus's VST 2 editors equals its picture of their Audio Unit
// views in the same state, pixel for pixel.
#include "fxhost_runner.h"
#include "fxwindowtest/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace
{

using namespace fxhost_test;
using windowtest::Picture;
using windowtest::readPng;

// Appends the bundle name to FX_BUNDLE_DIR. If the variable is unset, the test is marked failed
// but still goes on with a path such as "/Tirrow.component", so fxhost gets to report its own
// error.
std::string bundle(const std::string& name)
{
    const char* dir = std::getenv("FX_BUNDLE_DIR");
    EXPECT_NE(dir, nullptr);
    return std::string(dir ? dir : "") + "/" + name;
}

// One row of the suite: the bundle base name, extra fxhost options passed as they are after the
// output path, and the picture size both formats must produce.
struct EditorCase
{
    const char* effect;
    const char* options;
    int width;
    int height;
};

class EditorsLookAlike : public ::testing::TestWithParam<EditorCase>
{
protected:
    void SetUp() override { folder = makeTempFolder(); }
    std::string path(const std::string& name) const { return folder + "/" + name; }

    // Runs fxhost screenshot into the temporary folder and reads the PNG back. A failed run is
    // only recorded as a failure, so readPng is still called on the path.
    Picture screenshot(const std::string& plugin, const std::string& name)
    {
        const CommandResult run =
            runFxhost("screenshot " + plugin + " -o " + path(name) + " " + GetParam().options);
        EXPECT_EQ(run.status, 0) << plugin << " " << GetParam().options << "\n" << run.err;
        return readPng(path(name));
    }

    std::string folder;
};

TEST_P(EditorsLookAlike, VstEditorEqualsTheComponentView)
{
    const std::string effect = GetParam().effect;
    const Picture view = screenshot(bundle(effect + ".component"), "component.png");
    const Picture editor = screenshot(bundle(effect + ".vst"), "vst.png");
    // The size checks are fatal and come first, because the pixel loop below indexes both pictures
    // with the editor's dimensions.
    ASSERT_EQ(editor.width, GetParam().width);
    ASSERT_EQ(editor.height, GetParam().height);
    ASSERT_EQ(view.width, editor.width);
    ASSERT_EQ(view.height, editor.height);
    // Every differing pixel is counted, but only the first one's position is kept, because the
    // post-increment compares the old count with zero. For example, differences at (3, 0) and (5,
    // 2) give differing 2 and a first position of (3, 0).
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < editor.height; ++y)
        for (int x = 0; x < editor.width; ++x)
            if (editor.at(x, y) != view.at(x, y) && differing++ == 0)
            {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(differing, 0) << "first at (" << firstX << ", " << firstY << ")";
    // Two empty pictures would be equal too.
    const std::set<uint32_t> colours(editor.pixels.begin(), editor.pixels.end());
    // A blank or nearly flat editor has only a handful of colours, so it cannot pass this
    // threshold of 100.
    EXPECT_GT(colours.size(), 100u);
}

// The sizes are the panel pictures' (drawn by tools/tirrow_art.cpp and
// tools/grumbochorus_art.cpp).
INSTANTIATE_TEST_SUITE_P(
    Effects, EditorsLookAlike,
    ::testing::Values(EditorCase{"Tirrow", "", 330, 236},
                      EditorCase{"Tirrow", "--program 9", 330, 236},
                      EditorCase{"Tirrow", "--set 0=0.3 --set 2=0.9 --set 4=1 --set 3=0", 330, 236},
                      EditorCase{"GrumboChorus", "", 404, 228},
                      EditorCase{"GrumboChorus", "--set 0=1 --set 1=0.1 --set 2=0.7", 404, 228}));

} // namespace
