// The end of the Windows session (a logoff, a shutdown, a restart) while a conversion
// runs. The run goes on beside the windows, whose thread may be held meanwhile (a modal
// box, the end of the run); a hidden window on a thread of its own answers the system: it
// holds the end as an interrupt (the run undoes its work at its next check, or stands if
// its target is already in place) and keeps the session waiting until the run is over,
// with a reason the system shows the user meanwhile.
#pragma once

#include "system/win32_support.h"

#include <thread>

namespace kqv::ui::win32 {

class SessionEndWatch {
  public:
    explicit SessionEndWatch(HINSTANCE instance);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    // The window class that the system's end-of-session messages find.
    static constexpr const wchar_t* window_class = L"KQV3to4SessionEnd";

  private:
    HINSTANCE instance_;
    HWND window_ = nullptr;
    HANDLE ready_ = nullptr;
    std::thread thread_;
};

}  // namespace kqv::ui::win32
