// Text editing and the option menu in a real X server's window, driven by
// synthetic input: keys typed on the keyboard reach the field over a text
// edit, and a menu opened by a click is chosen from with the mouse and keys.
#include "helpers.h"

#include "fxwindowtest/wait.h"
#include "fxwindowtest/x11.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Listener : CControlListener
{
    void valueChanged(CDrawContext*, CControl* control) override
    {
        controls.push_back(control);
        values.push_back(control->getValue());
        if (control->isTypeOf("CTextEdit"))
        {
            char text[256];
            static_cast<CTextEdit*>(control)->getText(text);
            texts.push_back(text);
        }
    }
    std::vector<CControl*> controls;
    std::vector<float> values;
    std::vector<std::string> texts;
};

// One connection for the suite.
class ControlsX11Test : public windowtest::SharedDisplayTest
{
protected:
    void SetUp() override
    {
        display = sharedDisplay;
        ASSERT_NE(display, nullptr) << "these tests need an X server (DISPLAY)";
        ASSERT_TRUE(windowtest::hasXTest(display));
        parent = windowtest::createTopWindow(display, kParentX, kParentY, 300, 200);
        frame = new CFrame(CRect(0, 0, 300, 200), reinterpret_cast<void*>(parent), nullptr);
        ASSERT_NE(frame->getPlatformWindow(), nullptr);
        child = static_cast<Window>(frame->getPlatformWindow()->nativeHandle());
    }
    void TearDown() override
    {
        if (frame)
            frame->forget();
        if (!display)
            return;
        XDestroyWindow(display, parent);
        XSync(display, False);
    }

    // Runs the frame until `done` holds or five seconds pass.
    bool idleUntil(const std::function<bool()>& done)
    {
        return windowtest::stepUntil(
            [&]
            {
                frame->runEventLoop(0.02);
                frame->idle();
            },
            done, 5.0);
    }
    void showAndFocus()
    {
        ASSERT_TRUE(idleUntil([&] { return !frame->isFirstDrawPending(); }));
        // Keys typed right after a click go where the focus is when the
        // server sees them, before the frame has handled the click.
        XSetInputFocus(display, child, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    static void moveTo(Display* d, int x, int y)
    {
        windowtest::movePointer(d, kParentX + x, kParentY + y);
    }
    static void button(Display* d, bool down) { windowtest::pressButton(d, down); }
    void click(int x, int y)
    {
        moveTo(display, x, y);
        button(display, true);
        button(display, false);
    }
    void key(KeySym keysym, bool shift = false)
    {
        const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(display, shiftCode, True, 0);
        const KeyCode code = XKeysymToKeycode(display, keysym);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        if (shift)
            XTestFakeKeyEvent(display, shiftCode, False, 0);
    }

    static constexpr int kParentX = 600, kParentY = 500;
    Display* display = nullptr;
    Window parent = 0;
    Window child = 0;
    CFrame* frame = nullptr;
    Listener listener;
};

TEST_F(ControlsX11Test, TypingIntoATextEdit)
{
    auto* edit = new CTextEdit(CRect(20, 20, 200, 40), &listener, 1, "old");
    frame->addView(edit);
    showAndFocus();
    click(60, 30);
    // The whole text is selected: typing replaces it.
    key(XK_h, true);
    key(XK_i);
    key(XK_exclam, true);
    key(XK_Return);
    XSync(display, False);
    ASSERT_TRUE(idleUntil([&] { return !listener.texts.empty(); }));
    EXPECT_EQ(listener.texts, std::vector<std::string>{"Hi!"});
    EXPECT_FALSE(edit->isEditing());

    // Escape keeps the text.
    click(60, 30);
    key(XK_x);
    key(XK_Escape);
    XSync(display, False);
    ASSERT_TRUE(idleUntil([&] { return gTextEditCanceled; }));
    char text[256];
    edit->getText(text);
    EXPECT_STREQ(text, "Hi!");
    EXPECT_EQ(listener.texts.size(), 1u);
    EXPECT_FALSE(edit->isEditing());
}

TEST_F(ControlsX11Test, ChoosingFromAMenuWithKeysAndWithTheMouse)
{
    auto* menu = new COptionMenu(CRect(20, 20, 120, 40), &listener, 2);
    for (const char* text : {"zero", "one", "two"})
        menu->addEntry(text);
    frame->addView(menu);
    showAndFocus();

    click(30, 30);
    key(XK_Down);
    key(XK_Down);
    key(XK_Return);
    XSync(display, False);
    ASSERT_TRUE(idleUntil([&] { return !listener.values.empty(); }));
    EXPECT_FLOAT_EQ(listener.values[0], 1.f);

    // Press, drag and release from another connection while the menu runs:
    // item 2 sits at y = 40 + 2 * 16 below the control.
    std::thread user(
        []
        {
            Display* d = XOpenDisplay(nullptr);
            if (!d)
                return;
            moveTo(d, 30, 30);
            button(d, true);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            moveTo(d, 32, 60);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            moveTo(d, 32, 80);
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            button(d, false);
            XCloseDisplay(d);
        });
    const bool chosen = idleUntil([&] { return listener.values.size() == 2; });
    user.join();
    ASSERT_TRUE(chosen);
    EXPECT_FLOAT_EQ(listener.values[1], 2.f);
    EXPECT_EQ(menu->getCurrent(), 2);
}

} // namespace
