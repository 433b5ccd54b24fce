#pragma once
// Where the alerts hear of the events the console raises today: the whole-machine risk
// guard firing and its receipt, the watchdog's restarts and give-ups. Each becomes one
// MachineEvent for AlertCenter::on_event. A recorder of every event, once the console
// has one, takes this place.

namespace krv {

class AlertCenter;
class MainWindow;

void feed_alerts(MainWindow& win, AlertCenter& alerts);

}  // namespace krv
