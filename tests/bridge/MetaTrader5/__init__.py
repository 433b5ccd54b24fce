# -*- coding: utf-8 -*-
"""A fake of the terminal's integration module for the bridge's tests: the same names
and records as the module's public documentation gives them, answering from a
scenario file.

KRV_FAKE_MT5_SCENARIO names the scenario (JSON); KRV_FAKE_MT5_LOG, when set, names a
file that gets one JSON line per call (the call's name and its arguments).

Scenario members (all optional):
  import_error    true: importing the module fails
  version         the module's __version__
  initialize      true, "hang", or [code, text]: initialize fails with last_error() so
  terminal_path   the path terminal_info() reports; by default the folder of the
                  program initialize was given
  account         the account_info() record, or null
  symbols         names for symbols_get(), or null
  ticks           name -> {time, bid, ask}; a symbol without one has no tick
  deals           records for history_deals_get(), or null
  positions       records for positions_get(), or null
  none_error      [code, text]: what last_error() says after a call that gave None
                  (by default [1, "Success"])
  send            retcode of every order_send(); "none" for None
  send_by_ticket  position ticket (as text) -> retcode or "none"
  crash_on_send   the n-th order_send() ends the process before it answers
  hang_in         the name of a call that never returns
  noise           true: the module writes to the standard output on import and calls
"""

import collections
import json
import os
import sys
import time

__version__ = "5.0.4200"

TRADE_ACTION_DEAL = 1
ORDER_TYPE_BUY = 0
ORDER_TYPE_SELL = 1
POSITION_TYPE_BUY = 0
POSITION_TYPE_SELL = 1
DEAL_TYPE_BUY = 0
DEAL_TYPE_SELL = 1
DEAL_TYPE_BALANCE = 2
DEAL_ENTRY_IN = 0
DEAL_ENTRY_OUT = 1
DEAL_ENTRY_INOUT = 2
DEAL_ENTRY_OUT_BY = 3
ORDER_TIME_GTC = 0
ORDER_FILLING_FOK = 0
ORDER_FILLING_IOC = 1
TRADE_RETCODE_DONE = 10009

RES_S_OK = 1
RES_E_INTERNAL_FAIL_INIT = -10003
RES_E_INTERNAL_FAIL_TIMEOUT = -10005

AccountInfo = collections.namedtuple(
    "AccountInfo", "login trade_mode leverage balance credit profit equity margin currency name server company")
TerminalInfo = collections.namedtuple("TerminalInfo", "connected trade_allowed name company path data_path")
SymbolInfo = collections.namedtuple("SymbolInfo", "name visible digits")
Tick = collections.namedtuple("Tick", "time bid ask last volume time_msc flags volume_real")
TradeDeal = collections.namedtuple(
    "TradeDeal",
    "ticket order time time_msc type entry magic position_id reason volume price commission swap profit fee symbol "
    "comment external_id")
TradePosition = collections.namedtuple(
    "TradePosition", "ticket time type magic identifier volume price_open sl tp price_current swap profit symbol comment")
OrderSendResult = collections.namedtuple("OrderSendResult", "retcode deal order volume price bid ask comment request_id")


def _load():
    path = os.environ.get("KRV_FAKE_MT5_SCENARIO")
    if not path:
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


_scenario = _load()
_last_error = (RES_S_OK, "Success")
_initialized_with = None
_sends = 0


def _log(call, **args):
    path = os.environ.get("KRV_FAKE_MT5_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"call": call, "args": args}, ensure_ascii=False) + "\n")
    if _scenario.get("noise"):
        print("fake module says hello from", call)
        os.write(1, b"raw noise on the descriptor\n")
    if _scenario.get("hang_in") == call:
        while True:
            time.sleep(3600)


def _none():
    global _last_error
    err = _scenario.get("none_error", [RES_S_OK, "Success"])
    _last_error = (err[0], err[1])
    return None


_log("import")
if _scenario.get("import_error"):
    raise ImportError("DLL load failed while importing _core")
if "version" in _scenario:
    __version__ = _scenario["version"]
if _scenario.get("noise"):
    print("fake module imported")


def initialize(*args, **kwargs):
    global _last_error, _initialized_with
    _log("initialize", positional=list(args), **kwargs)
    mode = _scenario.get("initialize", True)
    if mode == "hang":
        while True:
            time.sleep(3600)
    if mode is not True:
        _last_error = (mode[0], mode[1])
        return False
    _initialized_with = kwargs.get("path") or (args[0] if args else "")
    _last_error = (RES_S_OK, "Success")
    return True


def shutdown():
    global _initialized_with
    _log("shutdown")
    _initialized_with = None
    return True


def last_error():
    return _last_error


def version():
    return (500, 4200, "01 Jan 2024")


def terminal_info():
    _log("terminal_info")
    if _initialized_with is None:
        return _none()
    path = _scenario.get("terminal_path")
    if path is None:
        path = _initialized_with.replace("/", "\\").rsplit("\\", 1)[0]
    return TerminalInfo(True, True, "MetaTrader 5", "Fake Broker", path, path)


def account_info():
    _log("account_info")
    a = _scenario.get("account", {"login": 5550001, "balance": 1000.0, "equity": 1000.0, "profit": 0.0})
    if a is None:
        return _none()
    return AccountInfo(a["login"], 0, 100, a["balance"], 0.0, a["profit"], a["equity"], 0.0, "USD", "Trader",
                       a.get("server", "Fake-Demo"), "Fake Broker")


def symbols_get(group=None):
    _log("symbols_get")
    names = _scenario.get("symbols", [])
    if names is None:
        return _none()
    return tuple(SymbolInfo(n, True, 5) for n in names)


def symbol_info_tick(symbol):
    _log("symbol_info_tick", symbol=symbol)
    t = _scenario.get("ticks", {}).get(symbol)
    if t is None:
        return _none()
    return Tick(t["time"], t["bid"], t["ask"], 0.0, 0, t["time"] * 1000, 6, 0.0)


def history_deals_get(date_from, date_to, group=None):
    _log("history_deals_get", date_from=date_from, date_to=date_to)
    deals = _scenario.get("deals", [])
    if deals is None:
        return _none()
    out = []
    for d in deals:
        if date_from <= d["time"] <= date_to:
            out.append(TradeDeal(d.get("ticket", 1), 0, d["time"], d["time"] * 1000, d["type"], d["entry"], 0, 0, 0,
                                 0.1, 1.0, d.get("commission", 0.0), d.get("swap", 0.0), d.get("profit", 0.0),
                                 d.get("fee", 0.0), d.get("symbol", "EURUSD"), "", ""))
    if not out:
        return _none()
    return tuple(out)


def positions_get(symbol=None, group=None, ticket=None):
    _log("positions_get")
    positions = _scenario.get("positions", [])
    if positions is None:
        return _none()
    return tuple(
        TradePosition(p["ticket"], 0, p["type"], 0, p["ticket"], p["volume"], 1.0, 0.0, 0.0, 1.0, 0.0, 0.0,
                      p["symbol"], "") for p in positions)


def order_send(request):
    global _sends
    _sends += 1
    _log("order_send", request=request)
    if _scenario.get("crash_on_send") == _sends:
        os._exit(3)
    code = _scenario.get("send_by_ticket", {}).get(str(request.get("position")), _scenario.get("send", 10009))
    if code == "none":
        return _none()
    return OrderSendResult(code, 1, 1, request.get("volume", 0.0), request.get("price", 0.0), 0.0, 0.0, "", 1)
