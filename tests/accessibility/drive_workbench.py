#!/usr/bin/python3
# The real program as a screen reader sees it: started on a private X server with its own
# accessibility bus, then driven from outside the process through AT-SPI alone. It connects in
# the main window, opens the workbench from the menu, reads the simulated card with the "Read
# card" button's action, and checks that every control has a name, that each action button's
# name is its text, and that the map's cells read back the card; then it closes both windows.
#
# Usage: /usr/bin/python3 drive_workbench.py PROGRAM LANGUAGE, where LANGUAGE is zh (a Chinese
# locale), c (the C locale) or en (English). The script runs itself again under dbus-run-session,
# in a session with its own home (where the workbench keeps its settings) and runtime folder,
# whose session bus starts the accessibility bus on demand.

import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# An action's name: atspi_action_get_name clashes with the object's own, so the binding offers
# only its older, deprecated twin.
warnings.filterwarnings("ignore", "Atspi.Action.get_action_name", DeprecationWarning)

# Each step waits at most this long; the whole run at most kRunSeconds.
kStepSeconds = 20
kRunSeconds = 50
kPoll = 0.05
kCallMs = 10000

kUid = bytes.fromhex("5EA1C0DE")
# A sector whose keys no built-in key opens: its bytes stay unknown after a read.
kLockedSector = 5
kLockedKey = bytes.fromhex("4B6579213233")
kTextBlock = 4
kText = b"Ostrel AT-SPI 01"

# The columns of the map: sector, block, the 16 bytes, text, note.
kFirstByteColumn = 2
kTextColumn = kFirstByteColumn + 16
kNoteColumn = kTextColumn + 1

# The texts each language shows, as AT-SPI names them (Qt drops the mnemonic's "&").
kTexts = {
    "zh": {
        "connect": "连接",
        "disconnect": "断开",
        "card menu": "整卡(C)",
        "workbench item": "整卡工作台(W)…",
        "workbench": "整卡工作台",
        "file menu": "文件(F)",
        "close item": "关闭(C)",
        "exit item": "退出(X)",
        "map": "卡片映射",
        "read card": "读卡",
        "actions": ["读卡", "查找密钥", "写入卡片", "格式化", "克隆", "打开…", "另存为…",
                    "比较…", "逐卡"],
        "cell": "块{block} 字节{byte}：{value}",
        "unknown": "（未知）",
        "trailer": "尾块：密钥A未知，密钥B未知",
        "block 0": "厂商块：UID 5EA1C0DE",
        "read status": "读卡 5EA1C0DE：",
        "status": "状态",
        "connected line": "串口连接成功！",
        "disconnected line": "串口断开成功！",
    },
    "en": {
        "connect": "Connect",
        "disconnect": "Disconnect",
        "card menu": "Card",
        "workbench item": "Card workbench…",
        "workbench": "Card workbench",
        "file menu": "File",
        "close item": "Close",
        "exit item": "Exit",
        "map": "Card map",
        "read card": "Read card",
        "actions": ["Read card", "Find keys", "Write to card", "Format", "Clone", "Open…",
                    "Save as…", "Compare…", "Each card"],
        "cell": "Block {block} byte {byte}: {value}",
        "unknown": " (unknown)",
        "trailer": "Trailer: Key A unknown, Key B unknown",
        "block 0": "Manufacturer block: UID 5EA1C0DE",
        "read status": "Read card 5EA1C0DE: ",
        "status": "Status",
        "connected line": "Serial port connected!",
        "disconnected line": "Serial port disconnected!",
    },
}
kTexts["c"] = kTexts["zh"]

# The program's environment for each language, beside what every run sets.
kLocales = {
    "zh": {"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8", "LANGUAGE": ""},
    "c": {"LANG": "C", "LC_ALL": "C", "LANGUAGE": ""},
    "en": {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "LANGUAGE": "en"},
}

# The roles a user operates or reads as a control; each must have a name.
kControlRoles = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON, Atspi.Role.COMBO_BOX, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.SPIN_BUTTON, Atspi.Role.SLIDER, Atspi.Role.TABLE, Atspi.Role.TREE_TABLE,
    Atspi.Role.TREE, Atspi.Role.LIST, Atspi.Role.LIST_BOX, Atspi.Role.LIST_ITEM,
    Atspi.Role.PROGRESS_BAR, Atspi.Role.PAGE_TAB, Atspi.Role.PAGE_TAB_LIST,
    Atspi.Role.MENU, Atspi.Role.MENU_ITEM, Atspi.Role.SCROLL_BAR, Atspi.Role.TEXT,
}
# Item views whose cells are checked through the Table interface rather than walked one by one.
kTableRoles = {Atspi.Role.TABLE, Atspi.Role.TREE_TABLE}

kDeadline = time.monotonic() + kRunSeconds


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def wait_for(what, probe, seconds=kStepSeconds):
    """probe()'s first true answer, polled until the step's or the run's deadline."""
    end = min(time.monotonic() + seconds, kDeadline)
    last_error = None
    while True:
        try:
            answer = probe()
            if answer:
                return answer
        except GLib.Error as error:
            # The tree is built as the window is: an object may go away between two calls.
            last_error = error
        if time.monotonic() >= end:
            detail = f" (last error: {last_error.message})" if last_error else ""
            raise Failure(f"{what}: not within {seconds} s{detail}")
        time.sleep(kPoll)


def card_dump():
    """A 1K card's raw dump: factory keys but sector kLockedSector's, a text in block 4."""
    blocks = [bytes(16)] * 64
    bcc = kUid[0] ^ kUid[1] ^ kUid[2] ^ kUid[3]
    blocks[0] = kUid + bytes([bcc, 0x08, 0x04, 0x00]) + bytes.fromhex("6263646566676869")
    blocks[kTextBlock] = kText
    for sector in range(16):
        key = kLockedKey if sector == kLockedSector else bytes.fromhex("FFFFFFFFFFFF")
        blocks[sector * 4 + 3] = key + bytes.fromhex("FF078069") + key
    return b"".join(blocks)


def start_xvfb():
    """A private X server on the first free display, which it names once it takes clients."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "1280x1024x24"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError as error:
        raise Failure(f"Xvfb could not be started ({error}); scripts/deps installs it")
    finally:
        os.close(write_end)
    number = b""
    end = time.monotonic() + kStepSeconds
    while not number.endswith(b"\n") and time.monotonic() < end:
        ready, _, _ = select.select([read_end], [], [], end - time.monotonic())
        if not ready:
            break
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        server.wait()
        raise Failure("Xvfb did not start; scripts/deps installs it")
    return server, ":" + number.decode().strip()


def program_environment(display, folder, language):
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith(("ZELQOR_", "QT_", "LC_", "AT_SPI"))}
    environment.update(kLocales[language])
    dump = os.path.join(folder, "card.mfd")
    with open(dump, "wb") as file:
        file.write(card_dump())
    environment.update({
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "QT_ACCESSIBILITY": "1",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "ZELQOR_COM1": "simulator",
        "ZELQOR_SIM_DUMP": dump,
    })
    return environment


# AT-SPI helpers.

def children(node):
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield child


def walk(node):
    yield node
    if node.get_role() in kTableRoles:
        return
    for child in children(node):
        yield from walk(child)


def find(root, role, name):
    for node in walk(root):
        if node.get_role() == role and node.get_name() == name:
            return node
    return None


def has_state(node, state):
    return node.get_state_set().contains(state)


def do_action(node, names):
    """Does the first of the node's actions whose name is one of `names`."""
    for index in range(Atspi.Action.get_n_actions(node)):
        if Atspi.Action.get_action_name(node, index) in names:
            if not Atspi.Action.do_action(node, index):
                raise Failure(f"{describe(node)}: action {names} refused")
            return
    actions = [Atspi.Action.get_action_name(node, i)
               for i in range(Atspi.Action.get_n_actions(node))]
    raise Failure(f"{describe(node)} has no action {names}, only {actions}")


def press(node):
    do_action(node, ("Press",))


def describe(node):
    try:
        return f"{node.get_role_name()} '{node.get_name()}'"
    except GLib.Error:
        return "<gone>"


def path_of(node):
    parts = []
    while node is not None and node.get_role() != Atspi.Role.APPLICATION:
        parts.append(describe(node))
        node = node.get_parent()
    return " < ".join(parts)


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    # The list of programs is asked again each time: a program that registers after the first
    # answer would otherwise never be seen.
    desktop.clear_cache()
    for app in children(desktop):
        if app.get_process_id() == pid:
            return app
    return None


def programs_on_the_bus():
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    return ", ".join(f"{app.get_name()} ({app.get_process_id()})" for app in children(desktop))


def frame_named(app, name):
    for frame in children(app):
        if frame.get_role() == Atspi.Role.FRAME and frame.get_name() == name:
            return frame
    return None


def text_of(node):
    """The node's text through the Text interface, or None when it has none."""
    if "Text" not in node.get_interfaces():
        return None
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def labels_of(node):
    """The names of the labels a node is labelled by."""
    names = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for index in range(relation.get_n_targets()):
                names.append(relation.get_target(index).get_name())
    return names


def cell(table, row, column):
    node = Atspi.Table.get_accessible_at(table, row, column)
    if node is None:
        raise Failure(f"the map has no cell at row {row}, column {column}")
    return node


def cell_name(table, row, column):
    return cell(table, row, column).get_name()


# The steps.

def last_log_line(main):
    """The last line of the main window's log, read through the Text interface."""
    for node in walk(main):
        if node.get_role() == Atspi.Role.TEXT and "EditableText" not in node.get_interfaces():
            lines = (text_of(node) or "").strip().splitlines()
            return lines[-1] if lines else ""
    raise Failure("the main window has no log")


def connect_in_main_window(main, texts):
    connect = wait_for("the main window's connect button",
                       lambda: find(main, Atspi.Role.PUSH_BUTTON, texts["connect"]))
    disconnect = find(main, Atspi.Role.PUSH_BUTTON, texts["disconnect"])
    if disconnect is None:
        raise Failure(f"the main window has no button '{texts['disconnect']}'")
    # The window connects as it starts; the user disconnects and connects again by the buttons.
    wait_for("the connection made at start",
             lambda: not has_state(connect, Atspi.StateType.ENABLED))
    press(disconnect)
    wait_for("disconnected", lambda: has_state(connect, Atspi.StateType.ENABLED)
             and last_log_line(main) == texts["disconnected line"])
    press(connect)
    wait_for("connected again", lambda: not has_state(connect, Atspi.StateType.ENABLED)
             and last_log_line(main) == texts["connected line"])


def choose_from_menu(window, menu_name, item_name):
    """Opens the menu bar's menu, presses its item, and sees the menu close."""
    where = f"{describe(window)}'s menu {menu_name}"
    menu = wait_for(where, lambda: find(window, Atspi.Role.MENU_ITEM, menu_name))
    popup = menu.get_child_at_index(0)
    if popup is None or popup.get_role() != Atspi.Role.POPUP_MENU:
        raise Failure(f"{where} has no popup menu")
    do_action(menu, ("ShowMenu",))
    wait_for(where + " open", lambda: has_state(popup, Atspi.StateType.SHOWING))
    item = find(popup, Atspi.Role.MENU_ITEM, item_name)
    if item is None:
        raise Failure(f"{where} has no item {item_name}")
    press(item)
    wait_for(where + " closed", lambda: not has_state(popup, Atspi.StateType.SHOWING))


def open_workbench(app, main, texts):
    choose_from_menu(main, texts["card menu"], texts["workbench item"])
    return wait_for("the workbench window", lambda: frame_named(app, texts["workbench"]))


def unnamed_controls(window):
    """Each control a screen reader could not name, by its path in the tree."""
    missing = []
    for node in walk(window):
        role = node.get_role()
        if role not in kControlRoles:
            continue
        if not node.get_name().strip():
            missing.append("no name: " + path_of(node))
        # On Linux Qt names a combo box by its current choice: what it is for is its label.
        if role == Atspi.Role.COMBO_BOX and not any(name.strip() for name in labels_of(node)):
            missing.append("no label: " + path_of(node))
    return missing


def check_action_buttons(window, texts):
    """Each action is a button whose name is the text it shows, and that can be pressed."""
    problems = []
    for text in texts["actions"]:
        button = find(window, Atspi.Role.PUSH_BUTTON, text)
        if button is None:
            problems.append(f"no button named '{text}'")
            continue
        names = [Atspi.Action.get_action_name(button, i)
                 for i in range(Atspi.Action.get_n_actions(button))]
        if "Press" not in names:
            problems.append(f"button '{text}' has no Press action, only {names}")
    return problems


def check_map(table, texts):
    """The map's cells through the Table interface: the card's bytes, unknown ones, the marks."""
    problems = []
    rows = Atspi.Table.get_n_rows(table)
    columns = Atspi.Table.get_n_columns(table)
    if (rows, columns) != (64, kNoteColumn + 1):
        return [f"the map is {rows} x {columns}, not a 1K's 64 x {kNoteColumn + 1}"]
    for byte in range(16):
        header = Atspi.Table.get_column_header(table, kFirstByteColumn + byte)
        if header is None or header.get_name() != f"{byte:02X}":
            problems.append(f"byte column {byte}'s header is {describe(header)}")
    for row in (0, 3, 63):
        header = Atspi.Table.get_row_header(table, row)
        if header is None or header.get_name() != str(row):
            problems.append(f"row {row}'s header is {describe(header)}, not block {row}")

    def expect(row, column, wanted, description=None):
        node = cell(table, row, column)
        if wanted is not None and node.get_name() != wanted:
            problems.append(f"cell ({row}, {column}) reads '{node.get_name()}', not '{wanted}'")
        if description is not None and node.get_description() != description:
            problems.append(f"cell ({row}, {column}) is described as "
                            f"'{node.get_description()}', not '{description}'")

    def byte_cell(block, byte, value):
        return texts["cell"].format(block=block, byte=byte, value=value)

    block0 = kUid + bytes([kUid[0] ^ kUid[1] ^ kUid[2] ^ kUid[3]])
    for byte, value in enumerate(block0):
        expect(0, kFirstByteColumn + byte, byte_cell(0, byte, f"{value:02X}"), texts["block 0"])
    expect(0, kNoteColumn, texts["block 0"])
    expect(kTextBlock, kFirstByteColumn, byte_cell(kTextBlock, 0, f"{kText[0]:02X}"), "")
    expect(kTextBlock, kTextColumn, kText.decode("latin-1"), "")
    locked = kLockedSector * 4
    # The sector column names the sector on its first block only.
    expect(locked, 0, str(kLockedSector))
    for row in range(locked, locked + 4):
        expect(row, kFirstByteColumn + 7, byte_cell(row, 7, "--") + texts["unknown"])
    # A trailer is marked on each of its cells, not by its colour alone.
    for column in (kFirstByteColumn, kFirstByteColumn + 15, kTextColumn):
        expect(locked + 3, column, None, texts["trailer"])
    expect(locked + 3, kNoteColumn, texts["trailer"])
    return problems


def close_windows(main, workbench, texts, program):
    choose_from_menu(workbench, texts["file menu"], texts["close item"])
    wait_for("the workbench closed",
             lambda: not has_state(workbench, Atspi.StateType.SHOWING))
    choose_from_menu(main, texts["file menu"], texts["exit item"])
    try:
        code = program.wait(timeout=max(1, min(kStepSeconds, kDeadline - time.monotonic())))
    except subprocess.TimeoutExpired:
        raise Failure("the program did not exit after " + texts["exit item"])
    if code != 0:
        raise Failure(f"the program exited with {code}")


def card_read(workbench, table, texts):
    status = find(workbench, Atspi.Role.LABEL, texts["status"])
    wanted = texts["cell"].format(block=0, byte=0, value=f"{kUid[0]:02X}")
    return (status is not None and status.get_description().startswith(texts["read status"])
            and cell_name(table, 0, kFirstByteColumn) == wanted)


def drive(program, language):
    texts = kTexts[language]
    try:
        app = wait_for("the program on the accessibility bus",
                       lambda: application_of(program.pid))
    except Failure as failure:
        state = "runs" if program.poll() is None else f"ended with {program.returncode}"
        raise Failure(f"{failure}; the program {state}; on the bus: "
                      f"{programs_on_the_bus() or 'no program'}")
    # Every answer is asked of the program itself, never an earlier one kept by libatspi: the
    # polls below wait for values to change.
    app.set_cache_mask(Atspi.Cache.NONE)
    main = wait_for("the main window", lambda: next(
        (frame for frame in children(app) if frame.get_role() == Atspi.Role.FRAME), None))
    connect_in_main_window(main, texts)
    workbench = open_workbench(app, main, texts)
    table = wait_for("the card map", lambda: find(workbench, Atspi.Role.TABLE, texts["map"]))
    press(wait_for("the read button",
                   lambda: find(workbench, Atspi.Role.PUSH_BUTTON, texts["read card"])))
    wait_for("the card in the map", lambda: card_read(workbench, table, texts))
    problems = unnamed_controls(workbench)
    problems += check_action_buttons(workbench, texts)
    problems += check_map(table, texts)
    if problems:
        raise Failure("\n  ".join(["the workbench as AT-SPI reads it:"] + problems))
    # The main window is the seed's and stays as it is: what it lacks is told, not failed.
    for problem in unnamed_controls(main):
        log(f"note: the main window: {problem}")
    close_windows(main, workbench, texts, program)


def out_of_time(*_):
    raise Failure("the run's time ran out")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# Set in the session this script starts for itself: the folder that is the session's home.
kSessionFolder = "OSTREL_ATSPI_SESSION_FOLDER"


def run_in_private_session(arguments):
    """This script again, under dbus-run-session in a session of its own: its own home and
    runtime folder, where the accessibility bus puts its socket (without one it takes
    ~/.cache/at-spi/bus, which every session of the machine's user shares)."""
    with tempfile.TemporaryDirectory(prefix="ostrel-atspi-") as folder:
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime, 0o700)
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith(("DBUS_", "AT_SPI", "XDG_", "DISPLAY", "WAYLAND"))}
        environment.update({
            "HOME": folder,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(folder, "config"),
            "XDG_CACHE_HOME": os.path.join(folder, "cache"),
            kSessionFolder: folder,
        })
        try:
            session = subprocess.Popen(
                ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), *arguments],
                env=environment, start_new_session=True)
        except OSError as error:
            print(f"FAIL: dbus-run-session could not be started ({error}); scripts/deps "
                  "installs it", file=sys.stderr)
            return 1
        try:
            return session.wait(timeout=kRunSeconds + 20)
        except subprocess.TimeoutExpired:
            print("FAIL: the session did not end in time", file=sys.stderr)
            return 1
        finally:
            # What the session started and left behind (the accessibility bus and its
            # registry) is in its process group, and goes with it.
            try:
                os.killpg(session.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            session.wait()


def run_in_session(program_path, language, folder):
    # The whole run is bounded even if a call never returns.
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(kRunSeconds + 10)
    server = None
    program = None
    try:
        server, display = start_xvfb()
        # libatspi finds the accessibility bus through the session bus or this display.
        os.environ["DISPLAY"] = display
        program = subprocess.Popen([program_path],
                                   env=program_environment(display, folder, language))
        Atspi.init()
        # A loaded machine answers slowly: each call may take seconds, never the step's all.
        Atspi.set_timeout(kCallMs, kCallMs)
        drive(program, language)
        log(f"{language}: the workbench read and checked through AT-SPI")
        return 0
    except Failure as failure:
        print(f"FAIL ({language}): {failure}", file=sys.stderr)
        return 1
    except GLib.Error as error:
        print(f"FAIL ({language}): AT-SPI: {error.message}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
        for process in (program, server):
            if process is not None:
                stop(process)


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in kTexts:
        print(f"usage: {sys.argv[0]} PROGRAM zh|c|en", file=sys.stderr)
        return 2
    folder = os.environ.get(kSessionFolder)
    if folder is None:
        return run_in_private_session(sys.argv[1:])
    return run_in_session(sys.argv[1], sys.argv[2], folder)


if __name__ == "__main__":
    sys.exit(main())
