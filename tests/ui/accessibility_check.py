#!/usr/bin/python3
"""What a screen reader finds in the running program, read through AT-SPI: the windows'
roles, every button's and label's Japanese name and description, the file labels' whole
paths, the status that is announced when a conversion ends, the button that opens
the new file's folder, there only once a run has made it, and the help's text, table
included, without the noncharacters that Qt's own reading of a table gives.

Run by accessibility_test.sh, which starts the program in its own X server and session
bus.  Arguments: the folder of the version-3 file, its name, the program's process id.
Exits with 0 when every check holds.
The buttons are clicked with xdotool, as a user would: a button that opens a modal dialog
would keep an AT-SPI action waiting until the dialog closed.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

folder, source_name, program_pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
failures = []
announced = []  # (role, name) of every name change, in order


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def pump(seconds, until=lambda: False):
    """Lets AT-SPI deliver its events for up to `seconds`, or until `until()` holds."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if until():
            return True
        time.sleep(0.02)
    return until()


def program():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == program_pid:
            return application
    return None


def window(title):
    application = program()
    if application is None:
        return None
    for child in application:
        if child is not None and child.name == title and child.getState().contains(
            pyatspi.STATE_VISIBLE
        ):
            return child
    return None


def wait_window(title):
    pump(20, lambda: window(title) is not None)
    found = window(title)
    if found is None:
        raise SystemExit("FAIL: no window titled " + title)
    return found


def controls(frame):
    return [child for child in frame if child is not None]


def shown(control):
    return control.getState().contains(pyatspi.STATE_VISIBLE)


def japanese(text):
    return any(ord(character) >= 0x3000 for character in text)


def x_window(title):
    output = subprocess.run(
        ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title],
        capture_output=True, text=True, timeout=20, check=True).stdout
    return output.split()[0]


def click(frame_title, control):
    """Clicks the middle of a control, where AT-SPI says it is within its window."""
    x, y = control.queryComponent().getPosition(pyatspi.WINDOW_COORDS)
    width, height = control.queryComponent().getSize()
    subprocess.run(["xdotool", "mousemove", "--window", x_window(frame_title),
                    str(x + width // 2), str(y + height // 2), "click", "1"], check=True)


def visible_windows():
    application = program()
    return 0 if application is None else sum(
        1 for child in application
        if child is not None and child.getState().contains(pyatspi.STATE_VISIBLE))


def choose_in_dialog(path=None):
    """Types `path` over the dialog's name when given, then Return (once more if need be)."""
    pump(10, lambda: visible_windows() == 2)
    if path is not None:
        subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "12", path], check=True)
    subprocess.run(["xdotool", "key", "Return"], check=True)
    if not pump(5, lambda: visible_windows() == 1):
        subprocess.run(["xdotool", "key", "Return"], check=True)
        pump(5, lambda: visible_windows() == 1)


def named(frame, role, name):
    """The control whose name is `name`, alone or before what it shows ("name：…")."""
    for control in controls(frame):
        if control.getRoleName() == role and (
                control.name == name or control.name.startswith(name + "：")):
            return control
    raise SystemExit("FAIL: no %s named %s" % (role, name))


def on_name_change(event):
    try:
        announced.append((event.source.getRoleName(), event.source.name))
    except GLib.Error:
        pass  # a dialog's object gone by the time its event is read


pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")

# Every control of a window says what it is and what it does, in Japanese.
for title in ["ようこそKQV3to4へ"]:
    frame = wait_window(title)
    check(frame.getRoleName() == "frame", "%s is a %s, not a frame" % (title, frame.getRoleName()))
    for control in controls(frame):
        what = "%s: %s %r" % (title, control.getRoleName(), control.name)
        check(control.name != "", what + " has no name")
        check(japanese(control.description) and control.description.endswith("。"),
              what + " has no Japanese description: %r" % control.description)

welcome = window("ようこそKQV3to4へ")
click("ようこそKQV3to4へ", named(welcome, "push button", "OK (変換の画面へ進む)"))
converter = wait_window("KQV 3 to 4")
check(converter.getRoleName() == "frame", "the converter window is a " + converter.getRoleName())
for control in controls(converter):
    what = "KQV 3 to 4: %s %r" % (control.getRoleName(), control.name)
    check(japanese(control.name), what + " has no Japanese name")
    check(japanese(control.description) and control.description.endswith("。"),
          what + " has no Japanese description: %r" % control.description)
buttons = [c.name for c in controls(converter) if c.getRoleName() == "push button" and shown(c)]
check(sorted(buttons) == sorted(["変換元ファイルの選択", "変換先ファイルの選択",
                                 "データファイル変換", "終了", "ヘルプ"]),
      "the converter's buttons are named %r" % buttons)
# The new file's folder is offered only once a run has made it.
open_folder = named(converter, "push button", "新しいファイルのフォルダを開く")
check(not shown(open_folder), "the new file's folder is offered before any run")
status = named(converter, "status bar", "変換の結果")
check(status.name == "変換の結果", "the status reads %r before a run" % status.name)

# The source chosen in the dialog, the suggested target accepted, the conversion run.
source = folder + "/" + source_name
click("KQV 3 to 4", named(converter, "push button", "変換元ファイルの選択"))
choose_in_dialog(source)
source_label = named(converter, "label", "変換元のファイル")
pump(10, lambda: source_label.name.endswith(source_name))
check(source_label.name == "変換元のファイル：" + source,
      "the source label reads %r, not the whole path" % source_label.name)

click("KQV 3 to 4", named(converter, "push button", "変換先ファイルの選択"))
choose_in_dialog()
target_label = named(converter, "label", "変換先のファイル")
pump(10, lambda: target_label.name.endswith(".KQ4"))
target = folder + "/" + source_name.rsplit(".", 1)[0] + ".KQ4"
check(target_label.name == "変換先のファイル：" + target,
      "the target label reads %r, not the whole path" % target_label.name)

announced.clear()
complete = ("status bar", "変換の結果：Data Exchange Complete!")
convert = named(converter, "push button", "データファイル変換")
click("KQV 3 to 4", convert)
if not pump(20, lambda: os.path.exists(target)):
    click("KQV 3 to 4", convert)  # a click lost on a busy machine: once more
pump(20, lambda: complete in announced)
check(os.path.exists(target), "the conversion did not run")
check(complete in announced, "the end of the run was not announced; announced: %r, the status "
      "reads %r" % (announced, status.name))
check(pump(10, lambda: shown(open_folder)), "the new file's folder is not offered after the run")

# The help, as a screen reader reads it: the whole text, its table's cells included, and
# no noncharacter (U+FDD0 to U+FDEF, U+FFFE, U+FFFF) anywhere in it.
click("KQV 3 to 4", named(converter, "push button", "ヘルプ"))
pump(20, lambda: visible_windows() == 2)
help_frame = next((child for child in program() if child is not None and shown(child)
                   and child.name.startswith("KQV3to4 ヘルプ - ")), None)
check(help_frame is not None, "the help button opened no help window")
if help_frame is not None:
    def texts(accessible):
        for child in accessible:
            if child is None:
                continue
            try:
                yield child.queryText()
            except NotImplementedError:
                pass
            yield from texts(child)

    help_texts = [text.getText(0, -1) for text in texts(help_frame)]
    help_text = "\n".join(help_texts)
    check("tmp_tmp.tmp" in help_text and "_work.kqv" in help_text,
          "the help's table is not read: %r" % help_text[:200])
    noncharacters = sorted({"U+%04X" % ord(character) for character in help_text
                            if 0xFDD0 <= ord(character) <= 0xFDEF
                            or ord(character) in (0xFFFE, 0xFFFF)})
    check(not noncharacters, "the help reads noncharacters: %s" % ", ".join(noncharacters))
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    pump(10, lambda: visible_windows() == 1)

click("KQV 3 to 4", named(converter, "push button", "終了"))
if failures:
    sys.exit(1)
print("accessibility: every control named and described, the paths whole, the status "
      "announced, the help read without noncharacters")
