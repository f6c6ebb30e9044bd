// kqv3to4.exe: the windowed converter on Windows. Shows the welcome window, then the
// converter window, with the file given on the command line (if any) as its source.
#include "system/win32_support.h"

#include <commctrl.h>

#include "win32_layer.h"
#include "workflow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
    // The buttons in the system's visual style (common controls version 6, asked for by
    // the program's manifest).
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    kqv::ui::win32::Win32Layer layer(instance);
    kqv::ui::Workflow workflow(layer);
    layer.deliver_events_to(workflow);
    std::string unreadable_given;
    try {
        if (const std::string given = kqv::ui::win32::given_file(::GetCommandLineW());
            !given.empty()) {
            workflow.give_source(given);
        }
    } catch (const kqv::ui::win32::UnreadableNameChosen& unreadable) {
        unreadable_given = unreadable.shown_name;
    }
    workflow.start();
    if (!unreadable_given.empty()) {
        layer.tell_unreadable_name(kqv::ui::Form::openform, unreadable_given);
    }
    return layer.run_message_loop();
}
