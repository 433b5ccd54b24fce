#pragma once
// Creating a new portable terminal, MT5-<n> under the terminal root, from the installed
// terminal: its program file and a clean copy of its data folder.

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;

// Builds terminal n and points its ledger row at it (a new row when there is none);
// the ledger is not saved. The sink hears of each step and may stop the copy between
// files, which leaves the partial folder as any failed creation does.
//
// The program file is copied last, so a folder that holds terminal64.exe is always a
// whole terminal; one without it is a leftover that the next attempt sends to the
// Recycle Bin (or finds gone when the bin is switched off). Success reads "部署完成",
// followed by a warning line beginning with "⚠" when the allow-list could not be
// written or there was no shipped expert to place.
Result deploy_terminal(Config& cfg, int n, ProgressSink* sink = nullptr);

}  // namespace krv
