"""End to end under Wine: the packaged krv_manager.exe driven through its real widgets.

The console runs from the unzipped package on a Wine drive, over a machine of stand-in
terminals that krv_demo_machine.exe lays out (an installed main terminal and six
portable ones, five of them running). Qt draws its own widgets, so there are no Win32
controls to find: the console, started with KRV_UI_MAP, rewrites a picture of its visible
widgets and their screen places every few hundred milliseconds, and this driver clicks
and types there with xdotool, real X input that Wine hands to the program as Win32
messages. What a step changed is read back from the files it wrote, the X windows and
the picture.

    windows_walk.py --package <zip> --build <windows build> --report <report.xml>
                    --shots <folder> --work <folder>

Run by tests/e2e/windows_walk.sh, which has the Wine environment, the display and the
window manager in place. Every step writes one test case; a step whose groundwork failed
is skipped with the reason. Whatever this starts is ended on the way out.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import xml.sax.saxutils as saxutils
import zipfile

TITLE = "KorvelMT5多开管理器"
APP_FOLDER = "KorvelMT5多开管理器"
APP_DRIVE = "e"
DESKTOP_FOLDER = "KorvelMT5多开"
TERMINAL_TITLE = re.compile(r"^(\d+) - .*: Demo Account - MetaTrader 5$")

# The demo machine: terminal number -> (login, Korvel expert on a chart, running).
DEMO = {
    1: ("51000001", True, True),
    2: ("51000002", True, True),
    3: ("61200033", True, True),
    4: ("73000044", False, True),
    5: ("51000005", True, False),
    6: ("88000066", False, True),
    7: ("", False, False),
}
NEW_TERMINAL = 8

# The unattended machine's panel: its tabs, and the switches of its settings, all off
# until the trader turns them on.
PANEL_TABS = ("事件记录", "资源占用", "设置")
UNATTENDED_SWITCHES = ("检测无响应（已守护的终端结束后重启）", "检测 EA 停止（在线但 EA 状态不再更新）",
                       "EA 停止时重启已守护的终端", "每日定时重启已守护的终端（北京时间）", "周末休市时段不定时重启")

# Openbox's frame and Wine's own window frame differ by a few pixels; a window stands in
# its cell when its client area lies inside the cell and fills it but for a frame.
FRAME_SLACK = 40
WAIT_S = 15.0
POLL_S = 0.1


class StepFailed(Exception):
    pass


class StepSkipped(Exception):
    pass


STARTED = time.monotonic()


def log(text):
    print("windows-walk: %s" % text, flush=True)


def note(text):
    """A line for the log only, with the time since the walk began."""
    print("[%6.1f s] %s" % (time.monotonic() - STARTED, text), flush=True)


def wait_for(predicate, timeout=WAIT_S):
    """The first true value of the predicate within the time, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(POLL_S)


def run(args, timeout=30, check=False, env=None):
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout, check=check, env=env, text=True, errors="replace")


def text_of(path):
    """A terminal's or the console's text file: UTF-16LE after FF FE, else UTF-8."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return ""
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", errors="replace")
    return data.decode("utf-8", errors="replace").lstrip("\ufeff")


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


class Machine:
    """The Wine machine's folders as the host sees them."""

    def __init__(self, sandbox):
        self.sandbox = sandbox
        self.prefix = os.environ["WINEPREFIX"]
        self.trash = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "files")
        self.profile = None

    def host(self, winpath):
        """The host path of a Windows path on C: or on a sandbox drive."""
        drive, rest = winpath[0].lower(), winpath[3:].replace("\\", "/")
        if drive == "c":
            root = os.path.join(self.prefix, "drive_c")
        else:
            root = os.path.join(self.sandbox, "drives", drive)
        return os.path.join(root, rest) if rest else root

    def user_dir(self):
        """The host folder of the profile that USERPROFILE names inside Wine."""
        if self.profile is None:
            out = run(["wine", "cmd", "/c", "echo", "%USERPROFILE%"], timeout=60).stdout.strip()
            if not re.match(r"^[A-Za-z]:\\", out):
                raise StepFailed("Wine names no USERPROFILE: %r" % out)
            self.profile = self.host(out)
        return self.profile

    def desktop_folder(self):
        return os.path.join(self.user_dir(), "Desktop", DESKTOP_FOLDER)

    def trash_entries(self):
        try:
            return sorted(os.listdir(self.trash))
        except OSError:
            return []


class X:
    """The display: windows by title, real input, pictures of the screen."""

    @staticmethod
    def windows(pattern, visible=True):
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", pattern]
        out = run(args).stdout
        return [int(w) for w in out.split()]

    @staticmethod
    def name(window):
        return run(["xdotool", "getwindowname", str(window)]).stdout.strip()

    @staticmethod
    def active():
        r = run(["xdotool", "getactivewindow"])
        return int(r.stdout.strip()) if r.returncode == 0 and r.stdout.strip() else None

    @staticmethod
    def geometry(window):
        """The window's client area on the root window: x, y, width, height."""
        out = run(["xwininfo", "-id", str(window)]).stdout
        fields = {}
        for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            m = re.search(r"\s%s:\s+(-?\d+)" % re.escape(label), out)
            if not m:
                return None
            fields[label] = int(m.group(1))
        return (fields["Absolute upper-left X"], fields["Absolute upper-left Y"], fields["Width"],
                fields["Height"])

    @staticmethod
    def root_size():
        out = run(["xwininfo", "-root"]).stdout
        w = re.search(r"\sWidth:\s+(\d+)", out)
        h = re.search(r"\sHeight:\s+(\d+)", out)
        return (int(w.group(1)), int(h.group(1))) if w and h else None

    @staticmethod
    def click(point, button=1):
        run(["xdotool", "mousemove", "--sync", str(point[0]), str(point[1])])
        # Wine takes the move before the press, as a hand would give them.
        time.sleep(0.05)
        run(["xdotool", "click", str(button)])

    @staticmethod
    def key(name):
        run(["xdotool", "key", name])

    @staticmethod
    def activate(window):
        run(["xdotool", "windowactivate", "--sync", str(window)], timeout=10)


class UiMap:
    """The console's picture of its visible widgets (krv_manager/ui_map.h)."""

    def __init__(self, path):
        self.path = path

    def read(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def fresh(self, since_ms=None):
        """A picture taken after the given time (the host and Wine share the clock)."""
        picture = self.read()
        if picture is None:
            return None
        if since_ms is not None and picture.get("time_ms", 0) <= since_ms:
            return None
        return picture

    def wait(self, predicate, timeout=WAIT_S, what="the console's widgets"):
        """Waits for a picture newer than now of which the predicate gives a value."""
        since = int(time.time() * 1000)
        last = {}

        def probe():
            picture = self.fresh(since)
            if picture is None:
                return None
            last["picture"] = picture
            return predicate(picture)

        value = wait_for(probe, timeout)
        if value is None:
            picture = last.get("picture")
            seen = "no picture" if picture is None else describe(picture)
            raise StepFailed("%s did not show within %.0f s; the console showed: %s" % (what, timeout, seen))
        return value


def describe(picture):
    parts = []
    for w in picture.get("windows", []):
        text = "%s \"%s\"" % (w["class"], w["title"])
        if w.get("text"):
            text += " saying \"%s\"" % w["text"]
        if w.get("status"):
            text += " status \"%s\"" % w["status"]
        parts.append(text)
    return "; ".join(parts) or "no window"


def main_window(picture):
    for w in picture.get("windows", []):
        if w["class"] == "krv::MainWindow":
            return w
    return None


def window_titled(picture, title, kind=None):
    for w in picture.get("windows", []):
        if w["title"] == title and (kind is None or w["class"] == kind):
            return w
    return None


def menu_of(picture):
    for w in picture.get("windows", []):
        if w["class"] == "QMenu":
            return w
    return None


# A message box's standard buttons as Qt's own translations name them ("是(&Y)"), and
# in English when the translations were not found.
STANDARD_BUTTONS = {
    "Yes": ("是(Y)", "是", "Yes"),
    "No": ("否(N)", "否", "No"),
    "OK": ("确定", "OK"),
}


def button(window, text):
    # "&Yes": the ampersand marks the key of the button's shortcut.
    names = STANDARD_BUTTONS.get(text, (text,))
    for b in window.get("buttons", []):
        if b["text"].replace("&", "") in names and b["enabled"]:
            return b
    return None


# A message box's standard buttons, in Qt's Chinese and, should its translations be
# missing, in English.
YES_TEXTS = ("是(Y)", "是", "Yes")
OK_TEXTS = ("确定", "OK")


def button_of(window, texts):
    for text in texts:
        found = button(window, text)
        if found is not None:
            return found
    return None


def view(window, kind):
    for v in window.get("views", []):
        if v["kind"] == kind:
            return v
    return None


def tree_rows(window):
    """The tree's rows by terminal number (主 is 1)."""
    tree = view(window, "tree")
    rows = {}
    if tree is None:
        return rows
    number = tree["columns"].index("终端")
    for r in tree["rows"]:
        text = r["texts"][number]
        rows[1 if text == "主" else int(text)] = r
    return rows


def table_rows(window):
    table = view(window, "table")
    rows = {}
    if table is None:
        return rows
    number = table["columns"].index("终端")
    for r in table["rows"]:
        text = r["texts"][number]
        rows[1 if text == "主" else int(text)] = r
    return rows


def column(window, kind, name):
    return view(window, kind)["columns"].index(name)


def tab_bar(window):
    bars = window.get("tab_bars", [])
    return bars[0] if bars else None


def label_texts(window):
    return [l["text"] for l in window.get("labels", [])]


class Walk:
    def __init__(self, args):
        self.args = args
        self.machine = Machine(args.sandbox)
        self.work = args.work
        self.map = UiMap(os.path.join(self.work, "ui.json"))
        self.app_dir = "%s:\\%s" % (APP_DRIVE.upper(), APP_FOLDER)
        self.exe = self.app_dir + "\\krv_manager.exe"
        self.console = None
        self.console_log = os.path.join(self.work, "console.log")
        self.terminal_pids = []
        self.results = []
        self.passed = set()
        self.problems = []
        # The step under way, for the report of a walk ended at its time limit.
        self.current = None

    # --- checks -------------------------------------------------------------------

    def expect(self, condition, message):
        """A check that lets the step go on and fails it at its end."""
        if not condition:
            self.problems.append(message)
        return condition

    def shot(self, name):
        path = os.path.join(self.args.shots, name + ".png")
        r = run(["import", "-window", "root", path], timeout=30)
        self.expect(r.returncode == 0 and os.path.isfile(path),
                    "no screenshot %s: %s" % (path, r.stderr.strip()))

    def step(self, name, needs, body):
        started = time.monotonic()
        self.problems = []
        missing = [n for n in needs if n not in self.passed]
        outcome, message = "passed", ""
        if missing:
            outcome, message = "skipped", "it builds on %s, which did not pass" % ", ".join(missing)
        else:
            note("step %s" % name)
            try:
                self.current = name
                body()
                if self.problems:
                    outcome, message = "failed", "\n".join(self.problems)
            except StepSkipped as e:
                outcome, message = "skipped", str(e)
            except StepFailed as e:
                outcome, message = "failed", "\n".join(self.problems + [str(e)])
            except Exception as e:  # a fault of the driver itself fails the step, not the walk
                outcome, message = "failed", "\n".join(self.problems + ["%s: %s" % (type(e).__name__, e)])
        self.current = None
        if outcome == "failed":
            self.close_leftovers()
        if outcome == "passed":
            self.passed.add(name)
        log("%s %s%s" % (name, outcome, (": " + message.replace("\n", " | ")) if message else ""))
        self.results.append((name, outcome, message, time.monotonic() - started))

    def close_leftovers(self):
        """Closes the boxes and dialogs a failed step left open, so that the steps after
        it meet the main window alone."""
        for _ in range(4):
            picture = self.map.read()
            others = [w for w in (picture or {}).get("windows", []) if w["class"] != "krv::MainWindow"]
            if not others:
                return
            note("closing what the failed step left open: %s" % describe({"windows": others}))
            found = X.windows("^%s$" % re.escape(others[-1]["title"])) if others[-1]["title"] else []
            if found:
                X.activate(found[0])
            X.key("Escape")
            time.sleep(1.0)

    # --- the machine and the program ------------------------------------------------

    def empty_machine(self):
        shutil.rmtree(self.machine.desktop_folder(), ignore_errors=True)
        for letter in "defg":
            drive = os.path.join(self.machine.sandbox, "drives", letter)
            os.makedirs(drive, exist_ok=True)
            for entry in os.listdir(drive):
                path = os.path.join(drive, entry)
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path)
                else:
                    os.remove(path)

    def lay_out_terminals(self):
        demo = os.path.join(self.args.build, "standin", "krv_demo_machine.exe")
        if not os.path.isfile(demo):
            raise StepFailed("no %s: the Windows build has no demo machine" % demo)
        out_path = os.path.join(self.work, "demo-machine.log")
        with open(out_path, "w") as out:
            r = subprocess.run(["wine", demo], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                               timeout=120)
        text = open(out_path, errors="replace").read().replace("\r", "")
        self.terminal_pids = [int(p) for p in re.findall(r"^pid (\d+)$", text, re.M)]
        if r.returncode != 0:
            raise StepFailed("krv_demo_machine.exe failed with status %d: %s" % (r.returncode, text.strip()))
        running = [i for i, t in DEMO.items() if t[2]]
        if len(self.terminal_pids) != len(running):
            raise StepFailed("the demo machine started %d terminals, not %d: %s" %
                             (len(self.terminal_pids), len(running), text.strip()))

    def unzip_package(self):
        target = os.path.join(self.machine.sandbox, "drives", APP_DRIVE)
        with zipfile.ZipFile(self.args.package) as z:
            z.extractall(target)
        exe = self.machine.host(self.exe)
        if not os.path.isfile(exe):
            raise StepFailed("the package holds no %s\\krv_manager.exe" % APP_FOLDER)

    def start_console(self):
        env = dict(os.environ)
        env["KRV_UI_MAP"] = "Z:" + self.map.path.replace("/", "\\")
        log_file = open(self.console_log, "ab")
        self.console = subprocess.Popen(["wine", self.exe], stdin=subprocess.DEVNULL, stdout=log_file,
                                        stderr=subprocess.STDOUT, env=env, start_new_session=True)
        log_file.close()

    def console_windows(self):
        return X.windows("^%s$" % re.escape(TITLE))

    def terminal_windows(self):
        """The stand-in terminals' visible windows by login."""
        found = {}
        for w in X.windows("MetaTrader 5$"):
            m = TERMINAL_TITLE.match(X.name(w))
            if m:
                found[m.group(1)] = w
        return found

    def console_to_front(self):
        windows = self.console_windows()
        if windows:
            X.activate(windows[0])
            time.sleep(0.3)

    def end_everything(self):
        """Ends the console and the terminals this walk started, whatever state they are in."""
        if self.console is not None and self.console.poll() is None:
            windows = self.console_windows()
            if windows:
                run(["xdotool", "windowactivate", "--sync", str(windows[0]), "key", "alt+F4"], timeout=10)
            try:
                self.console.wait(timeout=10)
                note("the console ended with status %d" % self.console.returncode)
            except subprocess.TimeoutExpired:
                note("the console did not close within 10 s; killed")
                os.killpg(self.console.pid, signal.SIGKILL)
                self.console.wait(timeout=10)
        # The demo's terminals by their Windows process ids.
        pids = list(self.terminal_pids)
        for pid in sorted(set(pids)):
            run(["wine", "taskkill", "/f", "/pid", str(pid)], timeout=60)
        # Terminals the console started itself have ids this walk never saw; the prefix is
        # this walk's own, so every terminal in it is one of them.
        run(["wine", "taskkill", "/f", "/im", "terminal64.exe"], timeout=60)
        note("the terminals were ended")

    # --- the steps ------------------------------------------------------------------

    def startup(self):
        self.empty_machine()
        self.lay_out_terminals()
        self.unzip_package()
        self.start_console()

        def shown(picture):
            w = main_window(picture)
            return w if w is not None and len(tree_rows(w)) == len(DEMO) else None

        window = self.map.wait(shown, timeout=60, what="the main window with a row for each terminal")
        self.expect(window["title"] == TITLE, "the window is titled \"%s\"" % window["title"])
        self.expect(len(self.console_windows()) == 1,
                    "X shows %d windows titled %s" % (len(self.console_windows()), TITLE))
        rows = tree_rows(window)
        login = column(window, "tree", "账号")
        for idx, (want, _, _) in DEMO.items():
            self.expect(rows[idx]["texts"][login] == want,
                        "terminal %d shows login \"%s\", not \"%s\"" % (idx, rows[idx]["texts"][login], want))
        # The ledger and the numbering beside the program.
        ledger_path = self.machine.host(self.app_dir + "\\config.json")
        try:
            ledger = json.loads(text_of(ledger_path))
        except ValueError as e:
            raise StepFailed("config.json beside the program does not read: %s" % e)
        numbers = sorted(a["term_index"] for a in ledger.get("accounts", []))
        self.expect(numbers == sorted(DEMO), "the ledger holds the numbers %s" % numbers)
        self.expect(ledger.get("term_root") == "D:\\", "the terminal root is %r" % ledger.get("term_root"))
        registry = text_of(self.machine.host(self.app_dir + "\\terminals.ini")).lower()
        for idx in range(2, len(DEMO) + 1):
            self.expect("d:\\mt5-%d = %d" % (idx, idx) in registry, "terminals.ini does not number D:\\MT5-%d" % idx)
        expert = self.machine.host("D:\\MT5-2\\MQL5\\Experts\\KorvelPro9客户.ex5")
        self.expect(os.path.isfile(expert), "the shipped expert was not placed into D:\\MT5-2")
        self.shot("1-startup")

    def first_refresh(self):
        online = {i for i, t in DEMO.items() if t[2]}

        def refreshed(picture):
            w = main_window(picture)
            if w is None:
                return None
            rows = tree_rows(w)
            state = column(w, "tree", "在线")
            seen = {i for i, r in rows.items() if r["texts"][state] == "● 在线"}
            return w if seen == online else None

        window = self.map.wait(refreshed, what="the online states of the running terminals")
        rows = tree_rows(window)
        state = column(window, "tree", "在线")
        for idx in set(DEMO) - online:
            self.expect(rows[idx]["texts"][state] == "○ 离线",
                        "terminal %d reads \"%s\"" % (idx, rows[idx]["texts"][state]))
        count = "账户 %d 个 | 在线 %d | 选中 0" % (len(DEMO), len(online))
        self.expect(count in label_texts(window), "no count \"%s\" under the tree" % count)
        # The Korvel terminals report their equity; the others show a dash.
        table = table_rows(window)
        equity = column(window, "table", "净值")
        total = 0.0
        for idx, (_, korvel, running) in DEMO.items():
            text = table[idx]["texts"][equity]
            if korvel and running:
                if self.expect(re.fullmatch(r"-?\d+\.\d\d", text) is not None,
                               "terminal %d shows the equity \"%s\"" % (idx, text)):
                    total += float(text)
            else:
                self.expect(text == "—", "terminal %d without a Korvel report shows \"%s\"" % (idx, text))
        # The total is summed before the rounding of each row: a cent a row either way.
        labels = label_texts(window)
        figures = [float(t.replace(",", "")) for t in labels if re.fullmatch(r"-?[\d,]+\.\d\d", t)]
        self.expect(any(abs(f - total) <= 0.01 * len(DEMO) for f in figures),
                    "the total equity %.2f is not on the window: %s" % (total, labels))
        self.shot("2-refresh")

    def group_pause(self):
        window = main_window(self.map.read())
        algo = button(window, "算法交易:开")
        if algo is None:
            raise StepFailed("no button 算法交易:开")
        self.console_to_front()
        X.click(centre(algo["rect"]))
        said = "已向 %d 个终端发送「暂停开仓」" % len(DEMO)
        window = self.map.wait(lambda p: main_window(p) if main_window(p) and main_window(p).get("status") == said
                               else None, what="the status \"%s\"" % said)
        self.expect(button(window, "算法交易:关") is not None, "the toggle does not read 算法交易:关")
        # Terminals whose expert takes no commands keep the line in their command file.
        for idx, (_, korvel, running) in DEMO.items():
            if korvel and running:
                continue
            path = self.machine.host("D:\\MT5-%d\\MQL5\\Files\\krv_cmd.txt" % idx)
            lines = text_of(path).splitlines()
            self.expect(lines == ["pause"], "D:\\MT5-%d\\MQL5\\Files\\krv_cmd.txt holds %r" % (idx, lines))
        # The running Korvel experts took it: their status says so.
        for idx in (2, 3):
            status = self.machine.host("D:\\MT5-%d\\MQL5\\Files\\krv_status.txt" % idx)
            self.expect(wait_for(lambda: "|paused=1" in text_of(status)),
                        "the expert of MT5-%d did not pause: %s" % (idx, text_of(status)))
        # Read back by the console: the row buttons offer 恢复.
        refresh = button(window, "刷新")
        X.click(centre(refresh["rect"]))

        def resumable(picture):
            w = main_window(picture)
            if w is None:
                return None
            rows = table_rows(w)
            pause = column(w, "table", "暂停/恢复")
            return w if all(rows[i]["texts"][pause] == "恢复" for i in (2, 3)) else None

        self.map.wait(resumable, what="the buttons 恢复 of MT5-2 and MT5-3")
        self.shot("3-pause")

    def arrange_grid(self):
        window = main_window(self.map.read())
        arrange = button(window, "▦ 排列窗口 ▾")
        if arrange is None:
            raise StepFailed("no button ▦ 排列窗口 ▾")
        self.console_to_front()
        X.click(centre(arrange["rect"]))
        menu = self.map.wait(menu_of, what="the arrange menu")
        entries = [a["text"] for a in menu["actions"]]
        want = ["▦ 自动排列（按数量适配）", "两列并列", "三列排列", "错落排列（不同高度）", "层叠排列", "-", "全部最小化"]
        self.expect(entries == want, "the menu holds %s" % entries)
        self.shot("4-menu")
        X.click(centre(menu["actions"][0]["rect"]))
        running = [i for i, t in DEMO.items() if t[2]]
        # Every ledger terminal counts for the grid: 7 terminals take 3 columns of 3 rows,
        # the running ones fill the cells in ledger order.
        cols = 3
        said = "已按 %d 列排列 %d 个窗口" % (cols, len(running))
        self.map.wait(lambda p: main_window(p) if main_window(p) and main_window(p).get("status") == said
                      else None, what="the status \"%s\"" % said)
        size = X.root_size()
        if size is None:
            raise StepFailed("xwininfo gave no size of the screen")
        rows = (len(DEMO) + cols - 1) // cols
        cell_w, cell_h = size[0] // cols, (size[1] - 48) // rows
        by_login = {}

        def all_placed():
            by_login.clear()
            windows = self.terminal_windows()
            for k, idx in enumerate(running):
                w = windows.get(DEMO[idx][0])
                g = X.geometry(w) if w else None
                cell = ((k % cols) * cell_w, (k // cols) * cell_h, cell_w, cell_h)
                by_login[idx] = (g, cell)
                if g is None or not placed(g, cell):
                    return False
            return True

        def placed(g, cell):
            x, y, w, h = g
            cx, cy, cw, ch = cell
            return (cx <= x and cy <= y and x + w <= cx + cw and y + h <= cy + ch and w >= cw - FRAME_SLACK
                    and h >= ch - FRAME_SLACK)

        if not wait_for(all_placed, 10):
            for idx, (g, cell) in sorted(by_login.items()):
                if g is None or not placed(g, cell):
                    self.expect(False, "MT5-%d's window stands at %s, its cell is %s" % (idx, g, cell))
        self.shot("4-arrange")

    def create_one(self):
        self.console_to_front()
        window = main_window(self.map.read())
        # A spin box of any class: the map gives its arrows.
        spin = next((e for e in window["edits"] if "up" in e), None)
        if spin is None or spin["text"] != "1":
            raise StepFailed("the count box reads %s" % (spin["text"] if spin else "nothing"))
        before_trash = self.machine.trash_entries()
        create = button(window, "创建 N 个终端")
        X.click(centre(create["rect"]))
        box = self.map.wait(lambda p: window_titled(p, "结果", "QMessageBox"), timeout=60, what="the box 结果")
        want = "创建完成 1 个终端（编号 MT5-%d，干净空白）" % NEW_TERMINAL
        self.expect(box["text"] == want, "the box says \"%s\"" % box["text"])
        self.shot("5-create-result")
        ok = button_of(box, OK_TEXTS) or (box["buttons"][0] if box["buttons"] else None)
        if ok is None:
            raise StepFailed("the box 结果 has no button")
        X.click(centre(ok["rect"]))
        window = self.map.wait(lambda p: main_window(p) if window_titled(p, "结果") is None and main_window(p)
                               and NEW_TERMINAL in tree_rows(main_window(p)) else None,
                               what="the row of MT5-%d" % NEW_TERMINAL)
        folder = "D:\\MT5-%d" % NEW_TERMINAL
        self.expect(os.path.isfile(self.machine.host(folder + "\\terminal64.exe")), "no %s\\terminal64.exe" % folder)
        self.expect(os.path.isfile(self.machine.host(folder + "\\MQL5\\Experts\\KorvelPro9客户.ex5")),
                    "no shipped expert in %s" % folder)
        self.expect(not os.path.exists(self.machine.host(folder + "\\MQL5\\Files\\krv_cmd.txt")),
                    "the main terminal's command file came along")
        registry = text_of(self.machine.host(self.app_dir + "\\terminals.ini")).lower()
        self.expect("d:\\mt5-%d = %d" % (NEW_TERMINAL, NEW_TERMINAL) in registry,
                    "terminals.ini does not number %s: %s" % (folder, registry))
        ledger = json.loads(text_of(self.machine.host(self.app_dir + "\\config.json")))
        row = next((a for a in ledger["accounts"] if a["term_index"] == NEW_TERMINAL), None)
        if self.expect(row is not None, "the ledger has no row %d" % NEW_TERMINAL):
            self.expect(row.get("term_dir") == folder and row.get("portable") is True,
                        "the ledger row is %s" % row)
        link = os.path.join(self.machine.desktop_folder(), "MT5-%d.lnk" % NEW_TERMINAL)
        if self.expect(os.path.isfile(link), "no shortcut %s" % link):
            info = run(["lnkinfo", link]).stdout
            for pattern in (r"Local path\s*:\s*D:\\MT5-%d\\terminal64\.exe" % NEW_TERMINAL,
                            r"Command line arguments\s*:\s*/portable",
                            r"Working directory\s*:\s*D:\\MT5-%d\s*$" % NEW_TERMINAL,
                            r"Description\s*:\s*Korvel终端 MT5-%d" % NEW_TERMINAL):
                self.expect(re.search(pattern, info, re.M | re.I) is not None,
                            "the shortcut has no %s: %s" % (pattern, info))
            # How the terminal's window opens: the header's show command at offset 0x3C
            # (lnkinfo 20181227 reads 0 there whatever the file holds).
            with open(link, "rb") as f:
                header = f.read(0x40)
            show = int.from_bytes(header[0x3C:0x40], "little") if len(header) == 0x40 else None
            self.expect(show == 7, "the shortcut opens its window with show command %s, not 7 (minimised)" % show)
        self.expect(self.machine.trash_entries() == before_trash, "creating put something in the trash")
        self.shot("5-create")

    def delete_it(self):
        self.console_to_front()
        window = main_window(self.map.read())
        row = tree_rows(window).get(NEW_TERMINAL)
        if row is None:
            raise StepFailed("no row of MT5-%d" % NEW_TERMINAL)
        before = self.machine.trash_entries()
        X.click(centre(row["rect"]), button=3)
        menu = self.map.wait(menu_of, what="the tree's context menu")
        entries = [a["text"] for a in menu["actions"]]
        entry = next((a for a in menu["actions"] if a["text"] == "删除终端"), None)
        if entry is None:
            raise StepFailed("the context menu holds %s" % entries)
        self.shot("6-menu")
        X.click(centre(entry["rect"]))
        box = self.map.wait(lambda p: window_titled(p, "确认", "QMessageBox"), what="the box 确认")
        self.expect(box["text"].startswith("删除终端 %d？" % NEW_TERMINAL), "the question is \"%s\"" % box["text"])
        self.shot("6-confirm")
        yes = button_of(box, YES_TEXTS)
        if yes is None:
            raise StepFailed("the box 确认 has no Yes: %s" % [b["text"] for b in box["buttons"]])
        X.click(centre(yes["rect"]))
        done = self.map.wait(lambda p: window_titled(p, "删除成功", "QMessageBox"), timeout=30,
                             what="the box 删除成功")
        self.expect("MT5-%d" % NEW_TERMINAL in done["text"], "the box says \"%s\"" % done["text"])
        self.shot("6-deleted")
        ok = button_of(done, OK_TEXTS) or (done["buttons"][0] if done["buttons"] else None)
        X.click(centre(ok["rect"]))
        self.map.wait(lambda p: main_window(p) if window_titled(p, "删除成功") is None and main_window(p)
                      and NEW_TERMINAL not in tree_rows(main_window(p)) else None,
                      what="the tree without MT5-%d" % NEW_TERMINAL)
        folder = "D:\\MT5-%d" % NEW_TERMINAL
        self.expect(not os.path.exists(self.machine.host(folder)), "%s is still there" % folder)
        after = self.machine.trash_entries()
        added = [e for e in after if e not in before]
        self.expect(len(after) == len(before) + 1, "the trash went from %s to %s" % (before, after))
        if self.expect(len(added) == 1, "the trash gained %s" % added):
            binned = os.path.join(self.machine.trash, added[0])
            self.expect(added[0].startswith("MT5-%d" % NEW_TERMINAL) and
                        os.path.isfile(os.path.join(binned, "terminal64.exe")),
                        "the trash holds %s without the terminal" % added[0])
        link = os.path.join(self.machine.desktop_folder(), "MT5-%d.lnk" % NEW_TERMINAL)
        self.expect(not os.path.exists(link), "the shortcut %s is still there" % link)
        self.console_to_front()
        self.shot("6-delete")

    def second_start(self):
        # The trader has put the console away and starts the program again from its
        # shortcut: the running console comes back, the new start leaves at once.
        consoles = self.console_windows()
        if len(consoles) != 1:
            raise StepFailed("%d console windows before the second start" % len(consoles))
        run(["xdotool", "windowminimize", "--sync", str(consoles[0])], timeout=10)
        if not wait_for(lambda: not self.console_windows(), 5):
            raise StepFailed("the console's window did not go off the screen when minimised")
        started = time.monotonic()
        try:
            r = subprocess.run(["wine", self.exe], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=30)
        except subprocess.TimeoutExpired:
            raise StepFailed("the second start did not end within 30 s")
        self.expect(r.returncode == 0, "the second start ended with status %d" % r.returncode)
        log("the second start ended after %.1f s" % (time.monotonic() - started))
        came = wait_for(lambda: self.console_windows() == consoles and X.active() == consoles[0], 5)
        active = X.active()
        self.expect(came, "the console did not come forward: visible %s, in front: %s" %
                    (self.console_windows(), X.name(active) if active else "nothing"))
        self.expect(self.console.poll() is None, "the first console ended")
        # No second window came, on the screen or off it.
        self.expect(X.windows("^%s$" % re.escape(TITLE), visible=False) == consoles,
                    "the windows titled %s are %s" % (TITLE, X.windows("^%s$" % re.escape(TITLE), visible=False)))
        picture = self.map.read()
        mains = [w for w in picture["windows"] if w["class"] == "krv::MainWindow"] if picture else []
        self.expect(len(mains) == 1, "the console shows %d main windows" % len(mains))
        self.shot("7-second-start")

    def notice_board(self):
        self.console_to_front()
        window = main_window(self.map.read())
        notice = button(window, "观摩")
        X.click(centre(notice["rect"]))
        board = self.map.wait(lambda p: window_titled(p, "观摩账号"), timeout=20, what="the notice board")
        text = "".join(t["text"] for t in board.get("texts", []))
        self.expect("服务器：" in text, "the board shows \"%s\"" % text[:200])
        self.shot("8-notice")
        X.key("Escape")
        self.map.wait(lambda p: main_window(p) if window_titled(p, "观摩账号") is None else None,
                      what="the board closed")

    def unattended_panel(self):
        self.console_to_front()
        window = main_window(self.map.read())
        opener = button(window, "无人值守") if window else None
        if opener is None:
            raise StepFailed("no button 无人值守 on the main window")
        X.click(centre(opener["rect"]))

        def panel_with(index):
            def probe(picture):
                w = window_titled(picture, "无人值守", "krv::UnattendedPanel")
                bar = tab_bar(w) if w else None
                if bar is None:
                    return None
                current = [t["text"] for t in bar["tabs"] if t["current"]]
                return w if current == [PANEL_TABS[index]] else None
            return probe

        panel = self.map.wait(panel_with(0), what="the panel 无人值守 on its first tab")
        tabs = [t["text"] for t in tab_bar(panel)["tabs"]]
        self.expect(tabs == list(PANEL_TABS), "the panel's tabs are %s" % tabs)
        history = view(panel, "table")
        if self.expect(history is not None, "the history tab shows no table"):
            self.expect(history["columns"] == ["时间", "终端", "事件", "内容", "处理"],
                        "the history's columns are %s" % history["columns"])
        self.shot("9-unattended-history")

        for index in (1, 2):
            tab = tab_bar(panel)["tabs"][index]
            X.click(centre(tab["rect"]))
            panel = self.map.wait(panel_with(index), what="the panel's tab %s" % PANEL_TABS[index])
            if index == 1:
                # The terminals that run, each with what it costs; the machine's totals
                # above them.
                running = {i for i, t in DEMO.items() if t[2]}
                want = {"MT5-%d" % i for i in running}

                def listed(picture):
                    w = panel_with(1)(picture)
                    table = view(w, "table") if w else None
                    if table is None or table["columns"] != ["终端", "内存", "CPU", "运行时长"]:
                        return None
                    return w if {r["texts"][0] for r in table["rows"]} == want else None

                try:
                    panel = self.map.wait(listed, timeout=35, what="the resources of the running terminals")
                except StepFailed as e:
                    self.expect(False, str(e))
                totals = [t for t in label_texts(panel) if t.startswith("终端 ")]
                self.expect(totals and totals[0].startswith("终端 %d 个 · 内存合计 " % len(running)),
                            "the totals read %s" % totals)
                table = view(panel, "table")
                for r in (table["rows"] if table else []):
                    self.expect(re.fullmatch(r"\d+\.\d (MB|GB)", r["texts"][1]) is not None,
                                "%s uses \"%s\" of memory" % (r["texts"][0], r["texts"][1]))
                self.shot("9-unattended-usage")
            else:
                boxes = {b["text"]: b for b in panel.get("buttons", [])}
                for text in UNATTENDED_SWITCHES:
                    box = boxes.get(text)
                    if self.expect(box is not None, "the settings have no switch \"%s\"" % text):
                        self.expect(not box["checked"], "the switch \"%s\" is on by default" % text)
                self.expect(button(panel, "保存设置") is not None, "the settings have no button 保存设置")
                self.shot("9-unattended-settings")
        X.key("Escape")
        self.map.wait(lambda p: main_window(p) if window_titled(p, "无人值守") is None else None,
                      what="the panel 无人值守 closed")

    def alert_panel(self):
        self.console_to_front()
        window = main_window(self.map.read())
        risk = button(window, "全局风控") or button(window, "⚠ 浮亏超限")
        if risk is None:
            raise StepFailed("no button 全局风控 on the main window")
        if risk["text"] != "全局风控":
            # The first click acknowledges a raised alarm.
            X.click(centre(risk["rect"]))
            risk = self.map.wait(lambda p: button(main_window(p), "全局风控") if main_window(p) else None,
                                 what="the alarm acknowledged")
        X.click(centre(risk["rect"]))
        settings = self.map.wait(lambda p: window_titled(p, "浮亏报警设置"), what="the alarm's settings")
        opener = button(settings, "消息提醒…")
        if opener is None:
            raise StepFailed("the alarm's settings have no button 消息提醒…: %s" %
                             [b["text"] for b in settings["buttons"]])
        X.click(centre(opener["rect"]))
        panel = self.map.wait(lambda p: window_titled(p, "消息提醒", "krv::AlertPanel"),
                              what="the panel 消息提醒")
        self.expect(any(t.startswith("还没有提醒通道") for t in label_texts(panel)),
                    "the empty panel says %s" % label_texts(panel))
        texts = [b["text"] for b in panel.get("buttons", [])]
        for text in ("新增", "删除", "发送测试", "保存", "关闭"):
            self.expect(text in texts, "the panel has no button %s: %s" % (text, texts))
        self.expect(button(panel, "新增") is not None, "新增 cannot be pressed")
        self.expect(button(panel, "发送测试") is None, "发送测试 can be pressed without a channel")
        self.shot("10-alerts")
        X.click(centre(button(panel, "关闭")["rect"]))
        settings = self.map.wait(lambda p: window_titled(p, "浮亏报警设置") if window_titled(p, "消息提醒") is None
                                 else None, what="the panel 消息提醒 closed")
        X.click(centre(button(settings, "关闭")["rect"]))
        self.map.wait(lambda p: main_window(p) if window_titled(p, "浮亏报警设置") is None else None,
                      what="the alarm's settings closed")
        self.expect(not os.path.exists(self.machine.host(self.app_dir + "\\alert_channels.json")),
                    "looking at the panel wrote alert_channels.json")

    # --- the whole walk -------------------------------------------------------------

    def walk(self):
        steps = [
            ("StartupAndSynchronisation", [], self.startup),
            ("FirstRefresh", ["StartupAndSynchronisation"], self.first_refresh),
            ("GroupPause", ["FirstRefresh"], self.group_pause),
            ("ArrangeInAGrid", ["FirstRefresh"], self.arrange_grid),
            ("CreateOneTerminal", ["StartupAndSynchronisation"], self.create_one),
            ("DeleteIt", ["CreateOneTerminal"], self.delete_it),
            ("SecondStart", ["StartupAndSynchronisation"], self.second_start),
            ("NoticeBoardWithoutServer", ["StartupAndSynchronisation"], self.notice_board),
            ("UnattendedPanel", ["StartupAndSynchronisation"], self.unattended_panel),
            ("AlertPanel", ["StartupAndSynchronisation"], self.alert_panel),
        ]
        try:
            for name, needs, body in steps:
                self.step(name, needs, body)
        except Interrupted:
            self.results.append((self.current or "WindowsWalk", "failed",
                                 "the walk was ended at its time limit during this step", 0.0))
            done = {r[0] for r in self.results}
            for name, _, _ in steps:
                if name not in done:
                    self.results.append((name, "skipped", "the walk was ended at its time limit before this step",
                                         0.0))
            raise
        finally:
            try:
                self.end_everything()
            except Exception as e:
                log("ending the processes failed: %s" % e)
            self.write_report()

    def write_report(self):
        failed = sum(1 for r in self.results if r[1] == "failed")
        skipped = sum(1 for r in self.results if r[1] == "skipped")
        q = lambda s: saxutils.quoteattr(s)
        lines = ['<?xml version="1.0" encoding="UTF-8"?>',
                 '<testsuite name="e2e-windows" tests="%d" failures="%d" skipped="%d">' %
                 (len(self.results), failed, skipped)]
        for name, outcome, message, seconds in self.results:
            head = '  <testcase name=%s classname="e2e-windows" time="%.3f"' % (q(name), seconds)
            if outcome == "passed":
                lines.append(head + "/>")
                continue
            lines.append(head + ">")
            tag = "failure" if outcome == "failed" else "skipped"
            lines.append("    <%s message=%s/>" % (tag, q(message)))
            lines.append("  </testcase>")
        lines.append("</testsuite>")
        with open(self.args.report, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")


class Interrupted(BaseException):
    """The walk's time limit came (timeout sends SIGTERM): the report is still written."""


def interrupt(signum, frame):
    raise Interrupted()


def main():
    signal.signal(signal.SIGTERM, interrupt)
    parser = argparse.ArgumentParser()
    for name in ("package", "build", "report", "shots", "work", "sandbox"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    walk = Walk(args)
    try:
        walk.walk()
    except Interrupted:
        return 124
    bad = [r for r in walk.results if r[1] == "failed"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
