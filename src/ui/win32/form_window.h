// One of the program's windows on Win32, built from its design table: labels and push
// buttons at their places, with their fonts, colours, tab order and help contexts, all
// scaled from twips by the window's DPI. The window reports a button's click, the F1
// key with the control that has the focus, the Escape key, its close box and a file
// dropped on it. The converter window also has the counts line (counts_line_design), a
// label like the others, and the button that opens the new file's folder
// (open_folder_design), hidden until shown.
// Designed text colours are drawn readable on the system's background colour (a dark or
// high-contrast scheme's too), and every control has its Japanese name and description
// for screen readers.
#pragma once

#include "system/win32_support.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "accessible.h"
#include "form_design.h"
#include "window_layer_base.h"

namespace kqv::ui::win32 {

// The colour a label of `control`'s design is drawn in: its designed colour made readable
// on the system's background colour, or the system's text colour.
COLORREF text_colour(const ControlDesign& control);

// The font a design asks for, at `dpi`: its face by name, its point size as a character
// height, and the Japanese character set for a Japanese face (a face name beyond ASCII).
LOGFONTW font_request(const FontDesign& font, unsigned dpi);

// The pointer that every window shows while the program asks for one; nullptr for the
// windows' own.
using ScreenPointer = std::function<HCURSOR()>;

// Registers a top-level window class of the program (its icon, the arrow pointer, the
// system colour `background_colour` behind it) unless it is registered already.
void register_window_class(HINSTANCE instance, const wchar_t* name, WNDPROC procedure,
                           int background_colour);

class FormWindow {
  public:
    FormWindow(HINSTANCE instance, const FormDesign& design, FormCallbacks callbacks,
               ScreenPointer pointer);
    ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    const FormDesign& design() const { return design_; }
    HWND handle() const { return window_; }
    unsigned dpi() const { return dpi_; }
    // A control by its design name, or nullptr.
    HWND control(std::string_view name) const;

    // Sets a label's text and paints it at once; a label that sizes itself takes the size
    // of its new text. A label that reads its content gives it in its accessible name; a
    // status label's change is announced.
    void set_label_text(std::string_view name, const std::string& text);
    // What a screen reader reads of a label in place of its shortened text.
    void set_label_full_text(std::string_view name, const std::string& full_text);
    // What screen readers read of a control, or nullptr.
    const AccessibleTexts* accessible_texts(std::string_view name) const;

    // The tooltip of a label; an empty text takes it away.
    void set_label_tooltip(std::string_view name, const std::string& text);
    // What a screen reader reads as the label's description: `text`, or when it is empty
    // the designed description.
    void set_label_description(std::string_view name, const std::string& text);
    // The tooltip control of the window's labels, once a label has a tooltip.
    HWND tooltips() const { return tooltips_; }

    // Whether `text` fits on one line within the label's width, in the label's font.
    bool label_text_fits(std::string_view name, const std::string& text) const;

    // Gives the focus to the first enabled button in tab order, as a window does when it
    // opens.
    void focus_first_button();

    // Enables or disables a control; shows or hides one.
    void enable_control(std::string_view name, bool enabled);
    void show_control(std::string_view name, bool shown);

    // The keyboard of the window: F1, then the dialog keys (Tab and Shift+Tab, the
    // arrows, Space and Return on a button). True when the message was taken.
    bool take_key(MSG& message);

    // Destroys the window now; the object stays until its owner deletes it.
    void destroy();

  private:
    struct Control {
        const ControlDesign* design = nullptr;
        HWND window = nullptr;
        HFONT font = nullptr;
        AccessibleTexts texts;
    };

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void create_controls(HINSTANCE instance);
    void apply_dpi(unsigned dpi, const RECT* suggested);
    void make_fonts();
    void place_control(const Control& control);
    void show_focus();
    void name_label(std::string_view name, const std::string& content);
    SIZE text_size(const Control& control, const std::wstring& text) const;
    void draw_label(const DRAWITEMSTRUCT& item) const;
    void take_drop(WPARAM drop_handle);
    // Keeps the focus in the window when `control` is to be disabled or hidden.
    void keep_focus_from(HWND control);
    const Control* find(std::string_view name) const;
    const Control* find(HWND window) const;

    const FormDesign& design_;
    FormCallbacks callbacks_;
    ScreenPointer pointer_;
    HWND window_ = nullptr;
    unsigned dpi_ = base_dpi;
    std::vector<Control> controls_;                    // labels first, then buttons in tab order
    std::map<std::string, HFONT, std::less<>> fonts_;  // by face, size and weight
    HWND last_focus_ = nullptr;
    HWND tooltips_ = nullptr;
};

}  // namespace kqv::ui::win32
