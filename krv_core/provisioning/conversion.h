#pragma once
// Turning an installed terminal (other than the main one) into a portable terminal in a
// folder of its own, keeping its experts, profiles and history.

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;

// Converts terminal n: copies its data folder into <term_root>\MT5-<n>, cleans the
// copy, adds the allow-list and the shipped expert, and copies the program file last,
// so that a folder holding terminal64.exe is always a whole conversion; then marks the
// old folders, moves the old program file aside, moves the number in terminals.ini and
// points the ledger row at the new folder (not saved). A program folder that another
// terminal starts from keeps its program and stays unmarked.
//
// A folder that belongs to another terminal (another number in the ledger or in
// terminals.ini, or a terminal the scan finds there) is never filled or taken over: the
// terminal then goes to the first <term_root>\MT5-<n>-<k> (k from 2) that nobody holds,
// keeps its number, and the result says which folder it took in a warning line.
//
// A target that holds terminal64.exe already is taken over as it stands ("已是便携").
// A failure, or a stop asked for between files (STOPPED_TEXT), leaves the partly
// filled target without terminal64.exe, and the old folders and the ledger untouched.
// A success whose number could not be saved to terminals.ini says so in a warning line
// after its first line; callers pass such lines on.
Result convert_installed_to_portable(Config& cfg, int n, ProgressSink* sink = nullptr);

}  // namespace krv
