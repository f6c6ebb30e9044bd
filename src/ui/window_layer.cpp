// What the window layers take from the system beneath, through their contract.
#include "window_layer.h"

#include "system/file_ops.h"

namespace kqv::ui {

void end_process_as_interrupted(int signal) {
    end_as_interrupted(signal);
}

bool hold_end_as_interrupt(int signal, std::chrono::milliseconds wait) {
    return hold_interrupt_and_wait(signal, wait);
}

}  // namespace kqv::ui
