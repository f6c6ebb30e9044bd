// What the window layers take from the system beneath, through their contract.
#include "window_layer.h"

#include "conversion/run_conversion.h"
#include "system/file_ops.h"

namespace kqv::ui {

static_assert(pointer_arrow == kqv::pointer_arrow && pointer_hourglass == kqv::pointer_hourglass,
              "the windows show the pointers by the run's codes");

void end_process_as_interrupted(int signal) {
    end_as_interrupted(signal);
}

bool hold_end_as_interrupt(int signal, std::chrono::milliseconds wait) {
    return hold_interrupt_and_wait(signal, wait);
}

}  // namespace kqv::ui
