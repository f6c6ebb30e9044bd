// What screen readers read of a control on Win32 (through MSAA, and UI Automation's
// bridge to it): the system's own accessible object for the control, with the name,
// description and role that the control's window gives in its place.
#pragma once

#include "system/win32_support.h"

#include <string>

namespace kqv::ui::win32 {

// The texts and role a control is read with; an empty text or a zero role leaves the
// system's own.
struct AccessibleTexts {
    std::wstring name;
    std::wstring description;
    long role = 0;  // an MSAA role, ROLE_SYSTEM_STATUSBAR for instance
};

// The message that the control's parent window answers with a pointer to the control's
// AccessibleTexts (wparam: the control's window), or 0 for none.
inline constexpr UINT accessible_texts_message = WM_APP + 0x41;

// Makes `control` answer screen readers with the texts its parent gives for it, asked
// anew at each reading; tell them of a change with `announce_name_change`.
void read_with_parent_texts(HWND control);

// Tells screen readers that the control's name changed (a status they read out).
void announce_name_change(HWND control);

}  // namespace kqv::ui::win32
