// The help viewer: a window of its own that shows one topic of the help file as
// formatted, scrolling text (a read-only rich edit control). Escape or the close box
// hides it; the next topic shows in the same window.
#pragma once

#include "system/win32_support.h"

#include <string>

#include "help_file.h"

namespace kqv::ui::win32 {

class HelpViewer {
  public:
    explicit HelpViewer(HINSTANCE instance);
    ~HelpViewer();
    HelpViewer(const HelpViewer&) = delete;
    HelpViewer& operator=(const HelpViewer&) = delete;

    HWND handle() const { return window_; }
    HWND text_control() const { return text_; }
    bool visible() const { return window_ != nullptr && ::IsWindowVisible(window_); }

    // Shows `topic` under `title`, the window placed down and right of `owner` (when given) and
    // kept inside the work area of the owner's screen.
    void show_topic(const std::string& title, const HelpTopic& topic, HWND owner);

    // Escape anywhere in the window hides it. True when the message was taken.
    bool take_key(const MSG& message);

  private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    void fill(const HelpTopic& topic);
    void place_near(HWND owner);

    HWND window_ = nullptr;
    HWND text_ = nullptr;
};

}  // namespace kqv::ui::win32
