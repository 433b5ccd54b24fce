# -*- coding: utf-8 -*-
"""The Korvel MT5 manager's bridge to one trading terminal.

The manager starts this script once per attachment and speaks with it in JSON lines
over its standard input and output, nothing else: there is no socket or named pipe
another process could reach. The wire is described in the manager's source
(krv_client_bridge/bridge_protocol.h). The script greets first with the version of the
terminal's integration module MetaTrader5, or says that the module is missing, then
serves one attachment and ends.

Run by hand, it checks what it can read from one terminal, without trading:

    py -3 resource\\krv_bridge.py --self-check "D:\\MT5-1\\terminal64.exe"
    py -3 resource\\krv_bridge.py --self-check "C:\\Program Files\\MetaTrader 5\\terminal64.exe" --installed

It is given no login and no password: the terminal uses the account it has saved.
Nothing it prints or answers carries a password.
"""

import json
import ntpath
import os
import sys
import time

PROTOCOL = 1
# last_error() after a call that worked.
RES_S_OK = 1
DEFAULT_TIMEOUT_MS = 60000


def same_folder(a, b):
    """Whether two Windows folder paths name the same folder (case and separators aside)."""
    if not isinstance(a, str) or not isinstance(b, str) or not a or not b:
        return False
    return ntpath.normcase(ntpath.normpath(a)).rstrip("\\") == ntpath.normcase(ntpath.normpath(b)).rstrip("\\")


class Refused(Exception):
    """A request the bridge answers with an error: code and text go to the manager."""

    def __init__(self, code, text):
        Exception.__init__(self, text)
        self.code = code
        self.text = text


def account_record(a):
    return {"login": int(a.login), "balance": float(a.balance), "equity": float(a.equity), "profit": float(a.profit)}


def tick_record(t):
    return {"time": int(t.time), "bid": float(t.bid), "ask": float(t.ask)}


def deal_record(d):
    # The module's deals also carry a fee; the manager's day result does not add it.
    return {
        "ticket": int(d.ticket),
        "time": int(d.time),
        "type": int(d.type),
        "entry": int(d.entry),
        "profit": float(d.profit),
        "commission": float(d.commission),
        "swap": float(d.swap),
    }


def position_record(p):
    return {"ticket": int(p.ticket), "symbol": str(p.symbol), "volume": float(p.volume), "type": int(p.type)}


def trade_request(r):
    """The module's request dict from the manager's request: exactly these fields, each of its own type."""
    if not isinstance(r, dict):
        raise Refused("bad_request", "the request is not an object")
    return {
        "action": int(r["action"]),
        "symbol": str(r["symbol"]),
        "volume": float(r["volume"]),
        "type": int(r["type"]),
        "position": int(r["position"]),
        "price": float(r["price"]),
        "deviation": int(r["deviation"]),
        "magic": int(r["magic"]),
        "comment": str(r["comment"]),
        "type_time": int(r["type_time"]),
        "type_filling": int(r["type_filling"]),
    }


class Bridge(object):
    """One attachment to one terminal through the module."""

    def __init__(self, mt5):
        self.mt5 = mt5
        self.attached = False

    def error(self):
        try:
            err = self.mt5.last_error()
            return int(err[0]), str(err[1])
        except Exception:
            return None, ""

    def listing(self, records, convert):
        # Whether the module gives None or an empty tuple for "nothing there" is not
        # said; None while last_error() reports success is taken as empty, any other
        # None as a failure.
        if records is None:
            code, _ = self.error()
            return [] if code == RES_S_OK else None
        return [convert(r) for r in records]

    def attach(self, path, portable, timeout_ms):
        if self.attached:
            raise Refused("attached", "already attached")
        if not isinstance(path, str) or not path:
            raise Refused("bad_request", "no terminal path")
        if not self.mt5.initialize(path=path, portable=bool(portable), timeout=int(timeout_ms)):
            code, text = self.error()
            self.quiet_shutdown()
            raise Refused(code, text)
        # Several processes attached to several terminals at once have been answered by
        # the wrong terminal: serve only the one that was asked for.
        info = self.mt5.terminal_info()
        reported = getattr(info, "path", None) if info is not None else None
        wanted = ntpath.dirname(path)
        if not same_folder(reported, wanted):
            self.quiet_shutdown()
            raise Refused("wrong_terminal", "attached to {!r}, not {!r}".format(reported, wanted))
        self.attached = True
        return {"path": reported}

    def quiet_shutdown(self):
        try:
            self.mt5.shutdown()
        except Exception:
            pass

    def detach(self):
        if self.attached:
            self.attached = False
            self.mt5.shutdown()
        return None

    def account_info(self):
        a = self.mt5.account_info()
        return None if a is None else account_record(a)

    def symbols(self):
        return self.listing(self.mt5.symbols_get(), lambda s: str(s.name))

    def last_tick(self, symbol):
        t = self.mt5.symbol_info_tick(str(symbol))
        return None if t is None else tick_record(t)

    def deals(self, date_from, date_to):
        return self.listing(self.mt5.history_deals_get(int(date_from), int(date_to)), deal_record)

    def positions(self):
        return self.listing(self.mt5.positions_get(), position_record)

    def send(self, request):
        r = self.mt5.order_send(trade_request(request))
        return None if r is None else {"retcode": int(r.retcode)}

    def handle(self, message):
        """The result of one request; raises Refused, or whatever the module raised."""
        op = message.get("op")
        if op == "attach":
            return self.attach(message.get("path"), message.get("portable", True),
                               message.get("timeout_ms", DEFAULT_TIMEOUT_MS))
        if op == "detach":
            return self.detach()
        if not self.attached:
            raise Refused("not_attached", "not attached")
        if op == "account_info":
            return self.account_info()
        if op == "symbols":
            return self.symbols()
        if op == "last_tick":
            return self.last_tick(message["symbol"])
        if op == "deals":
            return self.deals(message["from"], message["to"])
        if op == "positions":
            return self.positions()
        if op == "send":
            return self.send(message["request"])
        raise Refused("bad_request", "unknown operation {!r}".format(op))


def protocol_streams():
    """The wire's input and output. The standard output itself is sent nowhere, so that
    whatever else writes to it (the module, a warning) cannot break a line."""
    # The descriptors themselves: pythonw.exe may have set up no sys.stdout of its own.
    wire_in = os.fdopen(os.dup(0), "rb")
    wire_out = os.fdopen(os.dup(1), "wb", buffering=0)
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    os.close(devnull)
    if os.name == "nt":
        # Code that writes through the process's standard handle rather than the C
        # runtime's descriptor meets the same nowhere.
        try:
            import ctypes
            import msvcrt

            ctypes.windll.kernel32.SetStdHandle(-11, msvcrt.get_osfhandle(1))
        except Exception:
            pass
    sys.stdout = open(os.devnull, "w")
    return wire_in, wire_out


def write_message(out, message):
    try:
        text = json.dumps(message, ensure_ascii=False, allow_nan=False)
    except (TypeError, ValueError):
        # A record with a number JSON cannot hold (NaN, infinity) is no answer.
        text = json.dumps({"id": message.get("id"), "ok": False,
                           "error": {"code": "bad_value", "text": "a value JSON cannot carry"}})
    out.write((text + "\n").encode("utf-8"))


def import_module():
    """The module, or None when it cannot be imported."""
    try:
        import MetaTrader5

        return MetaTrader5
    except Exception:
        return None


def serve():
    wire_in, wire_out = protocol_streams()
    mt5 = import_module()
    if mt5 is None:
        write_message(wire_out, {"bridge": PROTOCOL, "ok": False, "reason": "no_module"})
        return 0
    write_message(wire_out, {"bridge": PROTOCOL, "ok": True, "module": str(getattr(mt5, "__version__", ""))})
    bridge = Bridge(mt5)
    try:
        for raw in iter(wire_in.readline, b""):
            request_id = None
            message = None
            try:
                message = json.loads(raw.decode("utf-8"))
                if not isinstance(message, dict):
                    raise Refused("bad_request", "a request is an object")
                request_id = message.get("id")
                answer = {"id": request_id, "ok": True, "result": bridge.handle(message)}
            except Refused as r:
                answer = {"id": request_id, "ok": False, "error": {"code": r.code, "text": r.text}}
            except Exception as e:
                answer = {"id": request_id, "ok": False,
                          "error": {"code": type(e).__name__, "text": str(e)}}
            write_message(wire_out, answer)
            if isinstance(message, dict) and message.get("op") == "detach":
                break
    finally:
        # The manager has gone or said goodbye: the terminal is left to itself.
        if bridge.attached:
            bridge.quiet_shutdown()
    return 0


def money(x):
    return "{:.2f}".format(x)


def self_check(argv):
    """Prints what can be read from one terminal, and what failed. Trades nothing."""
    if not argv or argv[0].startswith("--"):
        print("用法: krv_bridge.py --self-check <terminal64.exe 的完整路径> [--installed]")
        return 2
    exe = argv[0]
    portable = "--installed" not in argv[1:]
    print("Python {}".format(sys.version.split()[0]))
    mt5 = import_module()
    if mt5 is None:
        print("失败: MetaTrader5 模块未安装（py -3 -m pip install MetaTrader5）")
        return 2
    print("MetaTrader5 模块 {}".format(getattr(mt5, "__version__", "?")))
    bridge = Bridge(mt5)
    mode = "便携模式" if portable else "安装模式"
    try:
        attached = bridge.attach(exe, portable, DEFAULT_TIMEOUT_MS)
    except Refused as r:
        print("失败: 连接 {}（{}）: {} {}".format(exe, mode, r.code, r.text))
        return 2
    print("已连接 {}（{}），终端目录 {}".format(exe, mode, attached["path"]))
    failures = []

    def step(name, work):
        try:
            return work()
        except Exception as e:
            failures.append("{}: {} {}".format(name, type(e).__name__, e))
            return None

    try:
        account = step("账户", bridge.account_info)
        if account is None:
            failures.append("账户: 读不到 {}".format(bridge.error()))
        else:
            print("账户 {}  余额 {}  净值 {}  浮动盈亏 {}".format(
                account["login"], money(account["balance"]), money(account["equity"]), money(account["profit"])))
        symbols = step("品种", bridge.symbols)
        if symbols is None:
            failures.append("品种: 读不到 {}".format(bridge.error()))
        else:
            print("品种 {} 个".format(len(symbols)))
            for name in symbols[:50]:
                tick = step("报价 " + name, lambda: bridge.last_tick(name))
                if tick is not None and tick["time"] != 0:
                    print("首个报价 {}  时间 {}  买价 {}  卖价 {}（服务器与本机相差 {} 秒）".format(
                        name, tick["time"], tick["bid"], tick["ask"], int(tick["time"] - time.time())))
                    break
            else:
                print("前 50 个品种都没有报价")
        now = int(time.time())
        deals = step("成交", lambda: bridge.deals(now - 86400, now + 3600))
        if deals is None:
            failures.append("成交: 读不到 {}".format(bridge.error()))
        else:
            closing = [d for d in deals if d["type"] in (0, 1) and d["entry"] in (1, 2, 3)]
            total = sum(d["profit"] + d["commission"] + d["swap"] for d in closing)
            print("近 24 小时成交 {} 笔，其中平仓 {} 笔，合计 {}".format(len(deals), len(closing), money(total)))
        positions = step("持仓", bridge.positions)
        if positions is None:
            failures.append("持仓: 读不到 {}".format(bridge.error()))
        else:
            print("持仓 {} 笔".format(len(positions)))
            for p in positions:
                side = "买" if p["type"] == 0 else "卖"
                print("  #{} {} {} {}".format(p["ticket"], p["symbol"], side, p["volume"]))
    finally:
        step("断开", bridge.detach)
    for f in failures:
        print("失败: " + f)
    print("自检完成" if not failures else "自检完成，{} 项失败".format(len(failures)))
    return 0 if not failures else 1


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-check":
        return self_check(argv[2:])
    return serve()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
