// The option menu: its entry list and numbering, the closed menu's text,
// choosing from the open menu with the mouse and the keys, submenus and
// check marks; the drawing scheme; the older build's file selector.
#include "controls_helpers.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using guitest::pixelAt;

namespace
{

// Entries are cut to 255 characters, so the 256-byte buffer holds any of them.
std::string entryText(const COptionMenu& menu, int32_t index)
{
    char text[256];
    menu.getEntry(index, text);
    return text;
}

// Prefix widths 2, 3 and 4 pad the entry number to 1, 2 and 3 digits. Any other width, 0 or 7
// here, adds no number. A submenu entry's text begins with "-M" in front of its numbered name.
TEST(OptionMenuTest, NumberedEntriesAndSubmenuEntries)
{
    const struct
    {
        int32_t prefix;
        const char* first;
        const char* second;
        const char* submenu;
        const char* inserted;
    } cases[] = {
        {0, "Saw", "Square", "-MMore", "Sine"},
        {2, "1 Saw", "2 Square", "-M3 More", "1 Sine"},
        {3, "01 Saw", "02 Square", "-M03 More", "01 Sine"},
        {4, "001 Saw", "002 Square", "-M003 More", "001 Sine"},
        {7, "Saw", "Square", "-MMore", "Sine"}, // not a prefix width
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.prefix);
        COptionMenu menu(CRect(0, 0, 100, 20), nullptr, 0);
        menu.setPrefixNumbers(c.prefix);
        auto* sub = new COptionMenu(CRect(0, 0, 100, 20), nullptr, 0);
        EXPECT_TRUE(menu.addEntry("Saw"));
        EXPECT_TRUE(menu.addEntry("Square"));
        EXPECT_TRUE(menu.addEntry(sub, "More"));
        // The test holds one reference and the menu the other.
        EXPECT_EQ(sub->getNbReference(), 2);
        sub->forget();
        EXPECT_EQ(entryText(menu, 0), c.first);
        EXPECT_EQ(entryText(menu, 1), c.second);
        EXPECT_EQ(entryText(menu, 2), c.submenu);
        // Submenus are numbered among themselves: entry 2 is submenu 0, and there is no submenu 1.
        EXPECT_EQ(menu.getSubMenu(0), sub);
        EXPECT_EQ(menu.getSubMenu(1), nullptr);
        EXPECT_EQ(menu.getCurrent(), 0);
        // An inserted entry carries the number of its place.
        menu.addEntry("Sine", 0);
        EXPECT_EQ(entryText(menu, 0), c.inserted);
    }
}

TEST(OptionMenuTest, TheClosedMenuShowsTheCurrentEntryWithoutItsNumber)
{
    const CRect size(10, 10, 70, 30);
    // Draws the view onto an 80 x 40 black offscreen and copies every byte of its rows, so two
    // views compare equal only if they draw identically.
    const auto pixels = [](CParamDisplay& view)
    {
        view.setBackColor(kBlueCColor);
        view.setFontColor(kWhiteCColor);
        COffscreenContext context(nullptr, 80, 40, kBlackCColor);
        view.draw(&context);
        cairo_surface_t* s = context.getSurface();
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(s) * 40);
    };
    COptionMenu menu(size, nullptr, 0);
    menu.setPrefixNumbers(3);
    menu.addEntry("Saw");
    menu.addEntry("Square");
    CTextLabel saw(size, "Saw"), square(size, "Square"), none(size, nullptr);
    // Prefix width 3 is set, yet the closed menu draws "Saw" as a plain label would, with no
    // number.
    EXPECT_EQ(pixels(menu), pixels(saw));
    menu.setValue(1.f);
    EXPECT_EQ(pixels(menu), pixels(square));
    menu.removeAllEntry();
    // Emptying the menu leaves no current entry, and it draws as a label with no text.
    EXPECT_EQ(menu.getCurrent(), -1);
    EXPECT_EQ(pixels(menu), pixels(none));
}

TEST(OptionMenuTest, EntryListOperations)
{
    COptionMenu menu(CRect(0, 0, 100, 20), nullptr, 0);
    EXPECT_EQ(menu.getCurrent(), -1);
    // "-" is a separator and "-T" marks a title. Both take entry places but are not items.
    for (const char* text : {"a", "-", "b", "-Tgroup", "c"})
        menu.addEntry(text);
    EXPECT_EQ(menu.getNbEntries(), 5);

    // Inserting before the current entry moves it along.
    menu.setValue(2.f);
    EXPECT_TRUE(menu.addEntry("first", 0));
    EXPECT_EQ(entryText(menu, 0), "first");
    // "b" moves from index 2 to 3.
    EXPECT_EQ(menu.getCurrent(), 3);
    char text[256];
    EXPECT_EQ(menu.getCurrent(text), 3);
    EXPECT_STREQ(text, "b");
    // Counting only items: first, a, b, c.
    EXPECT_EQ(menu.getCurrent(text, false), 2);
    EXPECT_TRUE(menu.setCurrent(3, false));
    // Item 3, "c", sits at entry index 5. The menu's value follows the current index.
    EXPECT_EQ(menu.getCurrent(), 5);
    EXPECT_FLOAT_EQ(menu.getValue(), 5.f);
    // There are only four items, so item 4 does not exist and the current entry stays at 5.
    EXPECT_FALSE(menu.setCurrent(4, false));
    EXPECT_TRUE(menu.setCurrent(1));
    EXPECT_EQ(menu.getCurrent(), 1);

    EXPECT_EQ(menu.getIndex("c"), 5);
    EXPECT_EQ(menu.getIndex("zz"), -1);
    EXPECT_TRUE(menu.setEntry(5, "cc"));
    EXPECT_EQ(menu.getIndex("cc"), 5);
    // Index 6 is one past the last entry.
    EXPECT_FALSE(menu.setEntry(6, "x"));
    EXPECT_FALSE(menu.getEntry(-1, text));

    // setValue ignores what is not an entry.
    for (float v : {-1.f, 6.f, 100.f, std::nanf("")})
    {
        menu.setValue(v);
        // Each of these leaves the current entry at 1.
        EXPECT_EQ(menu.getCurrent(), 1);
    }

    EXPECT_TRUE(menu.checkEntry(2, true));
    EXPECT_TRUE(menu.isCheckEntry(2));
    EXPECT_TRUE(menu.checkEntryAlone(4));
    // Checking entry 4 alone clears the check on entry 2.
    EXPECT_FALSE(menu.isCheckEntry(2));
    EXPECT_TRUE(menu.isCheckEntry(4));
    EXPECT_FALSE(menu.checkEntry(9, true));

    // Removing the current entry leaves a valid current one.
    EXPECT_TRUE(menu.removeEntry(0));
    // "a" was current at index 1 and moves down to 0.
    EXPECT_EQ(menu.getCurrent(), 0);
    menu.setValue(4.f);
    EXPECT_TRUE(menu.removeEntry(4));
    // After the removal four entries remain, and the current one becomes the last, index 3.
    EXPECT_EQ(menu.getCurrent(), 3);
    EXPECT_FALSE(menu.removeEntry(4));
    EXPECT_TRUE(menu.isTypeOf("COptionMenu"));
    EXPECT_TRUE(menu.isTypeOf("CParamDisplay"));
}

TEST(OptionMenuTest, AtMostTenTwentyFourEntries)
{
    COptionMenu menu(CRect(0, 0, 100, 20), nullptr, 0);
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(menu.addEntry("x"));
    // The 1025th entry is refused.
    EXPECT_FALSE(menu.addEntry("one too many"));
    auto* sub = new COptionMenu(CRect(0, 0, 100, 20), nullptr, 0);
    EXPECT_FALSE(menu.addEntry(sub, "sub"));
    // The refused submenu was not kept: only the test's reference remains.
    EXPECT_EQ(sub->getNbReference(), 1);
    sub->forget();
    EXPECT_EQ(menu.getNbEntries(), 1024);
    // A text longer than an entry holds is cut to 255 characters.
    menu.removeAllEntry();
    menu.addEntry(std::string(400, 'q').c_str());
    // The 400-character text keeps only its first 255 characters.
    EXPECT_EQ(entryText(menu, 0).size(), 255u);
}

TEST(OptionMenuTest, RemovingASubmenuEntryTakesItsSubmenu)
{
    COptionMenu menu(CRect(0, 0, 100, 20), nullptr, 0);
    auto* first = new COptionMenu(CRect(0, 0, 100, 20), nullptr, 0);
    auto* second = new COptionMenu(CRect(0, 0, 100, 20), nullptr, 0);
    menu.addEntry(first, "one");
    menu.addEntry(second, "two");
    menu.removeEntry(0);
    // Removing the entry drops the menu's reference to its submenu.
    EXPECT_EQ(first->getNbReference(), 1);
    // The remaining submenu is renumbered to 0.
    EXPECT_EQ(menu.getSubMenu(0), second);
    first->forget();
    second->forget();
}

TEST(OptionMenuTest, ShortcutDescriptions)
{
    const struct
    {
        const char* description;
        const char* shown;
    } cases[] = {
        {"Ctrl+S", "\xe2\x8c\x98S"},
        {"S", "S"},
        {"Ctrl+Shift+Alt+Apple+X", "\xe2\x8c\x83\xe2\x8c\xa5\xe2\x87\xa7\xe2\x8c\x98X"},
        {"Ctrl+Del", "\xe2\x8c\x98\xe2\x8c\xab"},
        {"Alt+Left", "\xe2\x8c\xa5\xe2\x86\x90"},
        {"Right", "\xe2\x86\x92"},
        {"Shift+Up", "\xe2\x87\xa7\xe2\x86\x91"},
        {"Down", "\xe2\x86\x93"},
        {"", ""},
    };
    // A modifier in the description becomes the expected symbol before the key name. A key name
    // with no modifiers comes back as it is, and an empty description gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(COptionMenu::shortcutText(c.description), c.shown) << c.description;
}

//-----------------------------------------------------------------------------
// The open menu

struct MenuListener : CControlListener
{
    // Records every report, including whether it came with a draw context.
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        controls.push_back(control);
        values.push_back(control->getValue());
        hadContext.push_back(context != nullptr);
    }
    std::vector<CControl*> controls;
    std::vector<float> values;
    std::vector<bool> hadContext;
};

// A menu at (20, 20, 120, 40) in a 200 x 200 frame. Items are 16 pixels
// high: the menu below the control has item i at y = 40 + 16 i.
struct MenuBench
{
    // With `pressed`, the menu shows a second background, of the first strip
    // colour, while it is open.
    explicit MenuBench(int32_t style = 0, CRect size = CRect(20, 20, 120, 40), bool pressed = false)
    {
        // A one-frame strip the size of the control, made only when `pressed` is set.
        CBitmap* bgWhenClick =
            pressed ? controltest::makeStrip(*b.h.frame, size.width(), size.height(), 1) : nullptr;
        menu = new COptionMenu(size, &listener, 4, nullptr, bgWhenClick, style);
        // The bench gives up its own reference once the menu has been built with the bitmap.
        if (bgWhenClick)
            bgWhenClick->forget();
        b.h.frame->addView(menu);
        // Pending window events are handled once before any test input is queued.
        b.h.window().processEvents(0);
    }
    void add(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            menu->addEntry(text);
    }
    fxwin::Event event(fxwin::EventType type, CPoint at, uint32_t state = 0)
    {
        fxwin::Event e;
        e.type = type;
        e.x = at.x;
        e.y = at.y;
        // Every event uses button 1. Releases also carry kButton1 in `state`, as the button that
        // was down.
        e.button = 1;
        e.state = state;
        return e;
    }
    // A click on the control that opens the menu, then `then`.
    void open(const std::vector<fxwin::Event>& then, CPoint at = CPoint(30, 30))
    {
        // All the events are queued first and handled by the one processEvents call at the end.
        // The menu, once the press opens it, finds the rest already waiting.
        b.h.window().inject(event(fxwin::EventType::buttonPress, at));
        b.h.window().inject(event(fxwin::EventType::buttonRelease, at, fxwin::kButton1));
        for (const fxwin::Event& e : then)
            b.h.window().inject(e);
        b.h.window().processEvents(0);
    }
    // Press, drag to `to` and release there.
    void pick(CPoint to, CPoint at = CPoint(30, 30))
    {
        b.h.window().inject(event(fxwin::EventType::buttonPress, at));
        // The drag is a single motion with button 1 held, and the release comes at the same point.
        b.h.window().inject(event(fxwin::EventType::motion, to, fxwin::kButton1));
        b.h.window().inject(event(fxwin::EventType::buttonRelease, to, fxwin::kButton1));
        b.h.window().processEvents(0);
    }
    // Only a key press is made. No release follows it.
    fxwin::Event key(uint32_t keysym)
    {
        fxwin::Event e;
        e.type = fxwin::EventType::keyPress;
        e.keysym = keysym;
        return e;
    }

    // Declared before b, so it is destroyed after the bench and the frame it holds.
    MenuListener listener;
    controltest::Bench b;
    COptionMenu* menu;
};

// Items are 16 high from the menu's top. Below the control that top is y 40, so a release at 60 is
// (60 - 40) / 16 = 1.25, item 1. With kPopupStyle the menu starts at the control's top, 20, so 40
// also gives item 1. The three-item menu under a control ending at 190 would pass 200, so it is
// moved up to start at 152, and 152 + 16 + 5 falls in item 1.
TEST(OptionMenuPopupTest, PressDragAndReleaseChoosesAnItem)
{
    const struct
    {
        const char* name;
        int32_t style;
        CRect size;
        CPoint release;
        int chosen; // -1: nothing
    } cases[] = {
        {"below the control", 0, CRect(20, 20, 120, 40), {30, 60}, 1},
        {"first item", 0, CRect(20, 20, 120, 40), {30, 41}, 0},
        {"at the control's top", kPopupStyle, CRect(20, 20, 120, 40), {30, 40}, 1},
        // Too low for the menu below it: moved up to end at the bottom.
        {"moved up", 0, CRect(20, 170, 120, 190), {30, 200 - 48 + 16 + 5}, 1},
        {"outside", 0, CRect(20, 20, 120, 40), {180, 60}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MenuBench m(c.style, c.size);
        m.add({"zero", "one", "two"});
        // The press is made 10 pixels into the control, whatever its height.
        m.pick(c.release, CPoint(30, c.size.top + 10));
        if (c.chosen < 0)
        {
            EXPECT_TRUE(m.listener.controls.empty());
            EXPECT_EQ(m.menu->getCurrent(), 0);
        }
        else
        {
            ASSERT_EQ(m.listener.controls.size(), 1u);
            EXPECT_EQ(m.listener.controls[0], m.menu);
            EXPECT_FLOAT_EQ(m.listener.values[0], static_cast<float>(c.chosen));
            // A choice made with the mouse reaches the listener with a draw context.
            EXPECT_TRUE(m.listener.hadContext[0]);
            EXPECT_EQ(m.menu->getCurrent(), c.chosen);
            int32_t index = -1;
            EXPECT_EQ(m.menu->getLastItemMenu(index), m.menu);
            EXPECT_EQ(index, c.chosen);
        }
        // The gesture opens and closes once, whether or not anything is chosen.
        EXPECT_EQ(m.b.log.joined(), "begin4 end4");
        EXPECT_FALSE(m.menu->isOpen());
        // No event filter is left on the frame after the menu closes.
        EXPECT_EQ(m.b.h.frame->getEventFilter(), nullptr);
    }
}

TEST(OptionMenuPopupTest, ColumnsAndMenusTallerThanTheScreen)
{
    {
        // Two items a column: item 2 heads the second column.
        MenuBench m;
        m.add({"aaaa", "b", "c", "d"});
        m.menu->setNbItemsPerColumn(2);
        CDrawContext* context = m.b.h.frame->createDrawContext();
        CPoint widest;
        m.menu->drawingScheme()->getItemSize("aaaa", context, widest);
        context->forget();
        // The second column starts past the widest item, so 2 pixels beyond it at the first row's
        // height is item 2.
        m.pick({20 + widest.x + 2, 44});
        ASSERT_EQ(m.listener.values.size(), 1u);
        EXPECT_FLOAT_EQ(m.listener.values[0], 2.f);
    }
    {
        // Twenty items do not fit in 200 pixels: the current one opens
        // under the mouse.
        MenuBench m;
        for (int i = 0; i < 20; ++i)
            m.menu->addEntry(std::to_string(i).c_str());
        m.menu->setValue(10.f);
        // The pointer moves 1 pixel, staying on the current item that opened under it.
        m.pick({31, 30});
        ASSERT_EQ(m.listener.values.size(), 1u);
        EXPECT_FLOAT_EQ(m.listener.values[0], 10.f);
    }
}

TEST(OptionMenuPopupTest, KeysMoveOverItemsOnlyAndEscapeCancels)
{
    {
        MenuBench m;
        m.add({"-Ttitle", "a", "-", "-Gdisabled", "b", "c"});
        // Down from nothing: a; down: b (skipping the separator and the
        // disabled item); down: c; down wraps to a; up wraps to c.
        m.open({m.key(XK_Down), m.key(XK_Down), m.key(XK_Return)});
        ASSERT_EQ(m.listener.values.size(), 1u);
        EXPECT_FLOAT_EQ(m.listener.values[0], 4.f);
        // The second opening again starts with nothing highlighted, even though "b" is now
        // current. Starting from "b" would end on 4, not 5.
        m.open({m.key(XK_Down), m.key(XK_Down), m.key(XK_Down), m.key(XK_Down), m.key(XK_Up),
                m.key(XK_Return)});
        ASSERT_EQ(m.listener.values.size(), 2u);
        EXPECT_FLOAT_EQ(m.listener.values[1], 5.f);
    }
    {
        MenuBench m;
        m.add({"a", "b"});
        m.open({m.key(XK_Down), m.key(XK_Escape)});
        EXPECT_TRUE(m.listener.values.empty());
        EXPECT_EQ(m.menu->getCurrent(), 0);
        // Escape still closes the gesture with its begin and end pair.
        EXPECT_EQ(m.b.log.joined(), "begin4 end4");
    }
    {
        // A click outside closes the menu and goes nowhere else; a click on
        // a title or a separator chooses nothing.
        MenuBench m;
        m.add({"-Ttitle", "a"});
        // y 45 is on item 0, the title.
        m.open({m.event(fxwin::EventType::buttonPress, {30, 45}),
                m.event(fxwin::EventType::buttonRelease, {30, 45}, fxwin::kButton1),
                m.event(fxwin::EventType::buttonPress, {150, 150})});
        EXPECT_TRUE(m.listener.values.empty());
        EXPECT_FALSE(m.menu->isOpen());
    }
}

TEST(OptionMenuPopupTest, TheOpeningClickDoesNotChooseUntilTheMouseMoves)
{
    // Opening at the control's top puts item 0 under the mouse: the release
    // of the opening click does not choose it, a later click does.
    MenuBench m(kPopupStyle);
    m.add({"zero", "one"});
    // Only the opening release happened, so the current entry is unchanged.
    m.menu->setValue(1.f);
    m.open({});
    EXPECT_TRUE(m.listener.values.empty());
    EXPECT_EQ(m.menu->getCurrent(), 1);
    m.open({m.event(fxwin::EventType::buttonPress, {30, 30}),
            m.event(fxwin::EventType::buttonRelease, {30, 30}, fxwin::kButton1)});
    ASSERT_EQ(m.listener.values.size(), 1u);
    EXPECT_FLOAT_EQ(m.listener.values[0], 0.f);
}

TEST(OptionMenuPopupTest, SubmenusReportTheirOwnMenu)
{
    MenuBench m;
    auto* sub = new COptionMenu(CRect(0, 0, 10, 10), nullptr, 0);
    sub->addEntry("x");
    sub->addEntry("y");
    m.menu->addEntry("plain");
    m.menu->addEntry(sub, "more");
    sub->forget();
    // Keys: down to "more", right into the submenu (its first item), down
    // to "y".
    m.open({m.key(XK_Down), m.key(XK_Down), m.key(XK_Right), m.key(XK_Down), m.key(XK_Return)});
    ASSERT_EQ(m.listener.controls.size(), 1u);
    // The choice is reported by the submenu itself, with its own index.
    EXPECT_EQ(m.listener.controls[0], sub);
    EXPECT_FLOAT_EQ(m.listener.values[0], 1.f);
    EXPECT_EQ(sub->getCurrent(), 1);
    // The parent's current entry does not follow a choice made in its submenu.
    EXPECT_EQ(m.menu->getCurrent(), 0);
    int32_t index = -1;
    // The parent reports the submenu as the menu of the last item, with that item's index.
    EXPECT_EQ(m.menu->getLastItemMenu(index), sub);
    EXPECT_EQ(index, 1);

    // The mouse: hovering "more" (y 56..72) opens the submenu to the right
    // of the menu at that item's height.
    m.listener.controls.clear();
    m.listener.values.clear();
    m.b.h.window().inject(m.event(fxwin::EventType::buttonPress, {30, 30}));
    m.b.h.window().inject(m.event(fxwin::EventType::motion, {30, 60}, fxwin::kButton1));
    m.b.h.window().inject(m.event(fxwin::EventType::motion, {30, 60}, fxwin::kButton1));
    // Left: back out of the submenu and pick the first item instead.
    m.b.h.window().inject(m.key(XK_Left));
    // y 44 is item 0, "plain", in the parent menu.
    m.b.h.window().inject(m.event(fxwin::EventType::motion, {30, 44}, fxwin::kButton1));
    m.b.h.window().inject(m.event(fxwin::EventType::buttonRelease, {30, 44}, fxwin::kButton1));
    m.b.h.window().processEvents(0);
    ASSERT_EQ(m.listener.controls.size(), 1u);
    EXPECT_EQ(m.listener.controls[0], m.menu);
    EXPECT_FLOAT_EQ(m.listener.values[0], 0.f);
}

TEST(OptionMenuPopupTest, ChoosingTogglesChecksWithTheMultipleCheckStyle)
{
    MenuBench m(kMultipleCheckStyle);
    m.add({"a", "b"});
    m.pick({30, 60});
    // Choosing entry 1 under this style checks it, and choosing it again clears the check.
    EXPECT_TRUE(m.menu->isCheckEntry(1));
    m.pick({30, 60});
    EXPECT_FALSE(m.menu->isCheckEntry(1));
    // Entry 0 was never chosen, so it was never checked.
    EXPECT_FALSE(m.menu->isCheckEntry(0));
}

TEST(OptionMenuPopupTest, AnEmptyMenuOnlyEndsTheGestureAndOtherClicksAreFiltered)
{
    MenuBench m;
    // With no entries the click opens nothing, but it still brings the gesture's begin and end.
    m.b.h.click(30, 30);
    EXPECT_EQ(m.b.log.joined(), "begin4 end4");
    m.menu->addEntry("a");
    m.b.log.clear();
    // The middle button does not open it.
    m.b.h.click(30, 30, 2);
    EXPECT_TRUE(m.b.log.entries.empty());
#if !FX_GUI_LEGACY
    // A modifier click the listener takes does not either.
    m.b.listener.takeModifierClicks = true;
    // The bench's listener is set as the menu's listener, so its log records what the menu asks.
    m.menu->setListener(&m.b.listener);
    m.b.h.click(30, 30, 1, fxwin::kShift);
    EXPECT_EQ(m.b.log.joined(), "modifier9");
    // The menu keeps the button and modifier of the click it turned down.
    EXPECT_EQ(m.menu->getLastButton(), kButtonLeft | kModShift);
#endif
}

// A scheme that records where it was asked to draw.
struct RecordingScheme : COptionMenuScheme
{
    // The first time anything is drawn with a surface watched, the pixel at (25, 25), inside the
    // control, is sampled. It shows what the control looked like when the open menu began drawing.
    void drawItemBack(CDrawContext* context, const CRect& rect, bool hilite) override
    {
        if (backs.empty() && watched)
            seenWhileOpen = pixelAt(watched, 25, 25);
        backs.push_back(rect);
        COptionMenuScheme::drawItemBack(context, rect, hilite);
    }
    // Counts how often an item background was drawn with exactly this rectangle.
    int count(const CRect& rect) const
    {
        return static_cast<int>(std::count(backs.begin(), backs.end(), rect));
    }
    std::vector<CRect> backs;
    cairo_surface_t* watched = nullptr;
    guitest::Pixel seenWhileOpen{};
};

TEST(OptionMenuPopupTest, TheMenuIsDrawnOverTheFrameAndTakenAwayAfterwards)
{
    MenuBench m(0, CRect(20, 20, 120, 40), true);
    auto* below = new guitest::RecordingView(CRect(20, 40, 180, 120), CColor{0, 200, 0, 255});
    m.b.h.frame->addView(below);
    auto* scheme = new RecordingScheme;
    scheme->setColors(CColor{200, 0, 200, 255}, kBlueCColor, kBlackCColor, kWhiteCColor,
                      kWhiteCColor);
    m.menu->setScheme(scheme);
    m.menu->setBackColor(kBlackCColor);
    m.add({"a", "b"});
    m.b.h.frame->idle();
    cairo_surface_t* s = m.b.h.surface();
    scheme->watched = s;
    // Before opening, the green view shows where the menu will go, and the control shows its black
    // back colour.
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 22, 45), 0, 200, 0));
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 25, 25), 0, 0, 0));

    // A redraw of the frame while the menu is open puts the menu back on
    // top; once it closes, what it covered shows again.
    m.b.h.window().inject(m.event(fxwin::EventType::buttonPress, {30, 30}));
    m.b.h.window().postRedisplay(fxwin::Rect{});
    m.b.h.window().processEvents(0);
    ASSERT_FALSE(scheme->backs.empty());
    const CRect whole = scheme->backs.front();
    EXPECT_EQ(whole.left, 20);
    EXPECT_EQ(whole.top, 40);
    EXPECT_EQ(whole.bottom, 72);
    // The whole menu rectangle and each 16-pixel item are drawn twice: once on opening and again
    // after the frame's redraw.
    EXPECT_EQ(scheme->count(whole), 2);
    EXPECT_EQ(scheme->count(CRect(20, 40, whole.right, 56)), 2);
    EXPECT_EQ(scheme->count(CRect(20, 56, whole.right, 72)), 2);
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 22, 45), 0, 200, 0));
    // The view under the menu is drawn again, so it shows after the menu closes.
    EXPECT_EQ(below->draws, 3);
    const CColor strip = controltest::stripColor(0);
    // While open, the control showed the first strip colour, the background given to the bench for
    // `pressed`.
    EXPECT_TRUE(guitest::isColor(scheme->seenWhileOpen, strip.red, strip.green, strip.blue));
    // Closed again, it shows its own look.
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 25, 25), 0, 0, 0));
    scheme->forget();
}

TEST(OptionMenuSchemeTest, DrawsChecksSeparatorsAndStates)
{
    COptionMenuScheme scheme;
    COffscreenContext context(nullptr, 120, 60, kBlackCColor);
    cairo_surface_t* s = context.getSurface();
    const CRect item(0, 0, 120, 16);
    scheme.drawItemBack(&context, item, false);
    // The default scheme paints a plain item 127 grey and a highlighted one blue.
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 60, 8), 127, 127, 127));
    scheme.drawItemBack(&context, item, true);
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 60, 8), 0, 0, 255));

    // The check mark: a filled circle at 6..14 x 4..12, in the text colour.
    scheme.drawItemBack(&context, item, false);
    scheme.drawItem("", 0, kChecked, &context, item);
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 10, 8), 0, 0, 0));
    scheme.drawItemBack(&context, item, false);
    scheme.drawItem("", 0, kChecked | kSelected, &context, item);
    // A selected item draws its check mark in white instead of black.
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 10, 8), 255, 255, 255));
    scheme.drawItemBack(&context, item, false);
    scheme.drawItem("", 0, 0, &context, item);
    // Without kChecked no mark is drawn, so the pixel stays grey.
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 10, 8), 127, 127, 127));

    // The separator: a dark line over a light one at half height.
    const CRect separator(0, 20, 120, 26);
    scheme.drawItemBack(&context, separator, false);
    scheme.drawItem("-", 1, 0, &context, separator);
    // The separator is drawn 2 pixels below the item's top, at y 22, with the light line just
    // under it.
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 60, 22), 80, 80, 80));
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 60, 23), 255, 255, 255));
    EXPECT_TRUE(guitest::isColor(pixelAt(s, 1, 22), 127, 127, 127)); // inset by 2

    // Text from 18 pixels in; a shortcut in the last 50 pixels.
    const CRect text(0, 30, 120, 46);
    scheme.drawItemBack(&context, text, false);
    scheme.drawItem("MMM\tX", 2, 0, &context, text);
    EXPECT_EQ(guitest::countDifferent(s, CRect(0, 30, 18, 46), 127, 127, 127), 0);
    EXPECT_GT(guitest::countDifferent(s, CRect(18, 30, 60, 46), 127, 127, 127), 0);
    // The text after the tab is drawn as the shortcut, in the last 50 pixels, 70 to 120.
    EXPECT_GT(guitest::countDifferent(s, CRect(70, 30, 120, 46), 127, 127, 127), 0);
    CPoint size;
    scheme.getItemSize("MMM\tX", &context, size);
    CPoint plain;
    scheme.getItemSize("MMM", &context, plain);
    // A shortcut widens the item by 50 pixels and leaves its height at 16.
    EXPECT_EQ(size.x, plain.x + 50);
    EXPECT_EQ(size.y, 16);
    // Making a scheme of its own leaves the global scheme pointer unset.
    EXPECT_EQ(gOptionMenuScheme, nullptr);
}

#if FX_GUI_LEGACY
//-----------------------------------------------------------------------------
// The file selector asks the host, through the effect.

struct Effect : CFileSelectorEffect
{
    bool canHostDo(const char* capability) override
    {
        // Each capability is granted only by its own flag. Every other capability is refused.
        return (std::string(capability) == "openFileSelector" && canOpen) ||
               (std::string(capability) == "closeFileSelector" && canClose);
    }
    bool openFileSelector(VstFileSelect*) override
    {
        ++opened;
        // Each call is counted. The flag decides whether the host reports a choice.
        return hostChooses;
    }
    bool closeFileSelector(VstFileSelect*) override
    {
        ++closed;
        return true;
    }
    int32_t getFileSelectCommand(const VstFileSelect*) override { return command; }
    int32_t getReturnedPathCount(const VstFileSelect*) override { return paths; }

    bool canOpen = true, canClose = true, hostChooses = true;
    int32_t command = 0, paths = 3;
    int opened = 0, closed = 0;
};

// Commands 0, 2 and 3 go to the host's selector, which returns the three paths. Command 1 never
// reaches the host. So does a host that cannot both open and close a selector: nothing is opened
// and 0 is returned. A cancelled choice opens the selector but has nothing to close.
TEST(FileSelectorTest, UsesTheHostsSelectorWhenItCanServeTheRequest)
{
    auto* request = reinterpret_cast<VstFileSelect*>(0x1000);
    const struct
    {
        const char* name;
        bool canOpen, canClose, hostChooses;
        int32_t command;
        int32_t result;
        int opened, closed;
    } cases[] = {
        {"load", true, true, true, 0, 3, 1, 1},
        {"several", true, true, true, 2, 3, 1, 1},
        {"directory", true, true, true, 3, 3, 1, 1},
        {"cancelled", true, true, false, 0, 0, 1, 0},
        {"save has no host selector", true, true, true, 1, 0, 0, 0},
        {"host cannot close", true, false, true, 0, 0, 0, 0},
        {"host cannot open", false, true, true, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Effect effect;
        effect.canOpen = c.canOpen;
        effect.canClose = c.canClose;
        effect.hostChooses = c.hostChooses;
        effect.command = c.command;
        {
            CFileSelector selector(&effect);
            EXPECT_EQ(selector.run(request), c.result);
            EXPECT_EQ(effect.opened, c.opened);
            // The host is not asked to close while the selector still exists.
            EXPECT_EQ(effect.closed, 0);
        }
        // The host gets its paths back when the selector goes.
        EXPECT_EQ(effect.closed, c.closed);
    }
    CFileSelector none(nullptr);
    // A selector made without an effect returns 0.
    EXPECT_EQ(none.run(request), 0);
}
#endif

} // namespace
