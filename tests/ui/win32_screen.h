// What the Win32 window tests take from the message queue and the screen, written once
// for the driver and the tests that only Win32 has.
#pragma once

#include "system/win32_support.h"

#include <string>

#include "form_design.h"

// After windows.h, which the support header brings.
#include <oleacc.h>

namespace kqv::ui::win32 {

// Lets the windows handle what is waiting for them (painting, activation).
inline void pump() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

inline Rgb rgb(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// How far below the top of its line `font` puts the baseline, in `window`'s pixels.
inline int ascent_of(HWND window, HFONT font) {
    HDC context = ::GetDC(window);
    HGDIOBJ previous = ::SelectObject(context, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(context, &metrics);
    ::SelectObject(context, previous);
    ::ReleaseDC(window, context);
    return metrics.tmAscent;
}

// What a screen reader reads of a window through the accessible object it gives (its
// OBJID_CLIENT or OBJID_WINDOW): its name, its description and its MSAA role (0 for none).
struct ScreenReading {
    std::wstring name;
    std::wstring description;
    long role = 0;
};

inline ScreenReading screen_reading(HWND shown, LONG object) {
    IAccessible* accessible = nullptr;
    ScreenReading reading;
    if (FAILED(::AccessibleObjectFromWindow(shown, static_cast<DWORD>(object),
                                            __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&accessible)))) {
        return reading;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (accessible->get_accName(self, &text) == S_OK && text != nullptr) {
        reading.name = text;
        ::SysFreeString(text);
    }
    text = nullptr;
    if (accessible->get_accDescription(self, &text) == S_OK && text != nullptr) {
        reading.description = text;
        ::SysFreeString(text);
    }
    VARIANT role{};
    if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4) {
        reading.role = role.lVal;
    }
    accessible->Release();
    return reading;
}

}  // namespace kqv::ui::win32
