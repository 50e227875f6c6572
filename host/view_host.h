// The host's side of an Audio Unit view, shared by fxhost's editor commands
// and validate.
#pragma once

#include "xdisplay.h"

#include "fxwindow/window.h"

#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>
#include <Carbon/QDRect.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fxhost
{

// The host's side of a view: a window of the window layer filling the
// top-level window, known to the Carbon stand-in, with the view built in it.
class ViewHost
{
public:
    ~ViewHost()
    {
        if (view != nullptr)
            CloseComponent(view);
        if (window != nullptr)
            DisposeWindow(window);
    }

    bool open(EditorWindow& top, AudioUnit unit, Component component, std::string& error)
    {
        fxwin::Status status = fxwin::Status::success;
        content = fxwin::Window::createX11(reinterpret_cast<uintptr_t>(top.handle()), top.width(),
                                           top.height(), "", &status);
        if (!content)
        {
            error = std::string("cannot make the editor's window: ") + fxwin::statusText(status);
            return false;
        }
        ControlRef root = nullptr;
        if (FxCreateWindowRef(content.get(), 0, &window) != noErr ||
            GetRootControl(window, &root) != noErr)
        {
            error = "cannot make the editor's window";
            return false;
        }
        if (OpenAComponent(component, &view) != noErr)
        {
            view = nullptr;
            error = "the editor's view component did not open";
            return false;
        }
        const Float32Point location = {0.0f, 0.0f};
        const Float32Point room = {static_cast<Float32>(top.width()),
                                   static_cast<Float32>(top.height())};
        const OSStatus built =
            AudioUnitCarbonViewCreate(view, unit, window, root, &location, &room, &pane);
        if (built != noErr)
        {
            error = "the editor's view could not be built (status " + std::to_string(built) + ")";
            return false;
        }
        return true;
    }

    // The pane's size, once the view has built itself.
    std::optional<std::pair<int, int>> size() const
    {
        Rect bounds;
        GetControlBounds(pane, &bounds);
        const int width = bounds.right;
        const int height = bounds.bottom;
        if (width <= 0 || height <= 0)
            return std::nullopt;
        return std::make_pair(width, height);
    }

    void resize(int width, int height) { content->setSize(width, height); }

private:
    std::unique_ptr<fxwin::Window> content;
    WindowRef window = nullptr;
    AudioUnitCarbonView view = nullptr;
    ControlRef pane = nullptr;
};

} // namespace fxhost
