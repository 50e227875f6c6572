// The X server fxhost shows editors on: the user's DISPLAY, or a private
// Xvfb started on a free display number when there is none. Also the
// top-level window an editor is opened in, and reading its pixels back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

struct _XDisplay;

namespace fxhost
{

class XServer
{
public:
    // Connects to DISPLAY. Without DISPLAY, and only when allowPrivate is
    // set, starts a private Xvfb with a screen of at least width × height
    // and points DISPLAY at it, so that plug-ins find it too. On failure
    // answers null and sets error to one line.
    static std::unique_ptr<XServer> connect(bool allowPrivate, int width, int height,
                                            std::string& error);
    // Closes the connection and stops a private server.
    ~XServer();

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    _XDisplay* display() const { return display_; }
    bool isPrivate() const { return serverPid_ > 0; }
    // Ends the connection and a private server now (the plug-in must have
    // let go of the display before).
    void shutDown();

private:
    XServer() = default;
    bool startPrivate(int width, int height, std::string& error);

    _XDisplay* display_ = nullptr;
    pid_t serverPid_ = -1;
};

// A top-level window for an editor.
class EditorWindow
{
public:
    enum class Kind
    {
        visible,   // a normal window the user can see, move and close
        offscreen, // for pictures: no window manager involved, at the top left
    };
    // Created and mapped; answers null with error set on failure.
    static std::unique_ptr<EditorWindow> create(_XDisplay* display, Kind kind, int width,
                                                int height, const std::string& title,
                                                std::string& error);
    ~EditorWindow();

    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // The window id, as effEditOpen wants it.
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }
    int width() const { return width_; }
    int height() const { return height_; }
    void resize(int width, int height);
    // Handles the window's pending events; false once the user asked to close
    // the window.
    bool processEvents();
    // Waits at most `milliseconds` for events on the connection.
    void waitForEvents(int milliseconds);
    // Writes what the window shows, the editor's windows inside it included,
    // as a PNG file.
    bool writePng(const std::string& path, std::string& error);

private:
    EditorWindow() = default;

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long deleteAtom_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool closeRequested_ = false;
};

} // namespace fxhost
