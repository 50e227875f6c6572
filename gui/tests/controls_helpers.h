// Fixtures for the control tests: an editor and listener that log what
// reaches them, film strips drawn with cairo, and scripted mouse gestures.
#pragma once

#include "helpers.h"

#include "aeffectx.h"
#include "fxwindow/window.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace controltest
{

// One log shared by editor and listener, so that the order of edit
// gestures, idle passes and value changes can be checked.
struct Log
{
    std::vector<std::string> entries;
    std::vector<float> values; // the control's value at each valueChanged
    std::vector<bool> nullContexts;

    void add(const std::string& entry) { entries.push_back(entry); }
    std::string joined() const
    {
        std::string out;
        for (const auto& e : entries)
            out += (out.empty() ? "" : " ") + e;
        return out;
    }
    void clear()
    {
        entries.clear();
        values.clear();
        nullContexts.clear();
    }
};

// The editor side of a frame. Its idle step takes the next queued mouse
// event, so that a tracking loop sees a scripted gesture one step a pass.
struct Editor : CEditorInterface
{
    explicit Editor(Log& log) : log(log) {}
    void doIdleStuff() override
    {
        ++idles;
        if (logIdle)
            log.add("idle");
        if (onIdle)
            onIdle();
        if (!window)
            return;
        fxwin::Event event;
        const uint32_t types = fxwin::eventBit(fxwin::EventType::motion) |
                               fxwin::eventBit(fxwin::EventType::buttonPress) |
                               fxwin::eventBit(fxwin::EventType::buttonRelease);
        window->takeEvent(types, 0, event, 0);
    }
    uint32_t getTicks() override { return ticks; }
    int32_t getKnobMode() const override { return knobMode; }
    void beginEdit(int32_t tag) override { log.add("begin" + std::to_string(tag)); }
    void endEdit(int32_t tag) override { log.add("end" + std::to_string(tag)); }

    Log& log;
    fxwin::Window* window = nullptr;
    uint32_t ticks = 1000;
    int32_t knobMode = 0;
    bool logIdle = false;
    int idles = 0;
    // Runs on each idle pass before the next event is taken, to look at
    // what a control shows while it tracks the mouse.
    std::function<void()> onIdle;
};

struct Listener : CControlListener
{
    explicit Listener(Log& log) : log(log) {}
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        log.add("changed");
        log.values.push_back(control->getValue());
        log.nullContexts.push_back(context == nullptr);
    }
    int32_t controlModifierClicked(CDrawContext*, CControl*, int32_t buttons) override
    {
        log.add("modifier" + std::to_string(buttons));
        return takeModifierClicks ? 1 : 0;
    }

    Log& log;
    bool takeModifierClicks = false;
};

// A headless frame with the logging editor bound to its window.
struct Bench
{
    explicit Bench(CCoord width = 200, CCoord height = 200)
        : editor(log), listener(log), h(width, height, &editor)
    {
        editor.window = &h.window();
    }

    // Queues a press at `from`, a motion to each of `path` with the button
    // held, and a release at the last point; then dispatches the press, whose
    // tracking loop takes the rest through the editor's idle step.
    void drag(CPoint from, const std::vector<CPoint>& path, uint32_t modifiers = 0,
              const std::vector<uint32_t>& pathModifiers = {})
    {
        fxwin::Event event;
        event.type = fxwin::EventType::buttonPress;
        event.x = from.x;
        event.y = from.y;
        event.button = 1;
        event.state = modifiers;
        h.window().inject(event);
        CPoint last = from;
        for (size_t i = 0; i < path.size(); ++i)
        {
            event.type = fxwin::EventType::motion;
            event.x = path[i].x;
            event.y = path[i].y;
            event.state =
                fxwin::kButton1 | (i < pathModifiers.size() ? pathModifiers[i] : modifiers);
            h.window().inject(event);
            last = path[i];
        }
        event.type = fxwin::EventType::buttonRelease;
        event.x = last.x;
        event.y = last.y;
        event.state = fxwin::kButton1 | modifiers;
        h.window().inject(event);
        h.window().processEvents(0);
    }
    void click(CPoint at, uint32_t modifiers = 0) { drag(at, {}, modifiers); }
    // A press whose release is already in the pointer state when the control
    // sees it: the quick click that ends before tracking starts.
    void quickClick(CPoint at, int32_t buttons = kButtonLeft)
    {
        CDrawContext* context = h.frame->createDrawContext();
        CPoint where = at;
#if FX_GUI_LEGACY
        (void)buttons;
        h.frame->mouse(context, where);
#else
        h.frame->mouse(context, where, buttons);
#endif
        context->forget();
    }
    void key(unsigned char virt, unsigned char modifier = 0)
    {
        VstKeyCode code{0, virt, modifier};
        h.frame->onKeyDown(code);
    }

    Log log;
    Editor editor;
    Listener listener;
    guitest::HeadlessFrame h;
};

// A film strip of `frames` frames of w x h pixels, frame i filled with
// stripColor(i), drawn with cairo.
inline CColor stripColor(int i)
{
    return CColor{static_cast<uint8_t>(10 + 7 * i), static_cast<uint8_t>(200 - 5 * i),
                  static_cast<uint8_t>(40 + 3 * i), 255};
}

// A bitmap of the frame's size, drawn with cairo: frame i of a vertical strip
// is filled with stripColor(i).
inline CBitmap* makeStrip(CFrame& frame, int w, int h, int frames)
{
    auto* bitmap = new CBitmap(frame, w, h * frames);
    cairo_t* cr = cairo_create(bitmap->getHandle());
    for (int i = 0; i < frames; ++i)
    {
        const CColor c = stripColor(i);
        cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
        cairo_rectangle(cr, 0, i * h, w, h);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(bitmap->getHandle());
    return bitmap;
}

// The strip frame shown at (x, y) of the surface, -1 when none matches.
inline int frameAt(cairo_surface_t* surface, int x, int y, int frames)
{
    const guitest::Pixel p = guitest::pixelAt(surface, x, y);
    for (int i = 0; i < frames; ++i)
    {
        const CColor c = stripColor(i);
        if (guitest::isColor(p, c.red, c.green, c.blue))
            return i;
    }
    return -1;
}

} // namespace controltest
