#include "session_end.h"

#include <chrono>
#include <csignal>

#include "window_layer.h"

namespace kqv::ui::win32 {
namespace {

// What the system shows beside the program while the session waits for it.
constexpr const wchar_t* waiting_reason = L"変換を終えるか取り消しています。お待ち下さい。";

// Longer than any undo takes; a session forced to end stops waiting sooner.
constexpr std::chrono::milliseconds longest_wait{60'000};

LRESULT CALLBACK session_window_procedure(HWND window, UINT message, WPARAM w_param,
                                          LPARAM l_param) {
    switch (message) {
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION: {
            if (message == WM_ENDSESSION && w_param == FALSE)
                return 0;  // the end was called off
            ::ShutdownBlockReasonCreate(window, waiting_reason);
            // SIGTERM, as a console's logoff and shutdown are held.
            hold_end_as_interrupt(SIGTERM, longest_wait);
            ::ShutdownBlockReasonDestroy(window);
            return message == WM_QUERYENDSESSION ? TRUE : 0;
        }
        case WM_CLOSE:
            ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, w_param, l_param);
    }
}

}  // namespace

SessionEndWatch::SessionEndWatch(HINSTANCE instance)
    : instance_(instance), ready_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this] {
        WNDCLASSW window_class_info{};
        window_class_info.lpfnWndProc = session_window_procedure;
        window_class_info.hInstance = instance_;
        window_class_info.lpszClassName = window_class;
        ::RegisterClassW(&window_class_info);
        // A top-level window, never shown: message-only windows get no end-of-session
        // messages.
        window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, window_class, L"KQV3to4", WS_POPUP, 0, 0, 0,
                                    0, nullptr, nullptr, instance_, nullptr);
        ::SetEvent(ready_);
        if (window_ == nullptr)
            return;
        MSG message{};
        while (::GetMessageW(&message, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&message);
    });
    ::WaitForSingleObject(ready_, INFINITE);
}

SessionEndWatch::~SessionEndWatch() {
    if (window_ != nullptr)
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable())
        thread_.join();
    ::CloseHandle(ready_);
}

}  // namespace kqv::ui::win32
