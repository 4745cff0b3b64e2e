// The shot states by group, each adding its states to the table by name
// (states.h tells what a state is).
#pragma once

#include "states.h"

#include <QString>
#include <map>

namespace Shots {

using StateTable = std::map<QString, ShotState>;

// overview_states.cpp: the Overview, the window's menu, the panel and the
// activity page.
void addOverviewStates(StateTable& s);
void addOverviewActionStates(StateTable& s);
void addMenuStates(StateTable& s);
void addPanelAndActivityStates(StateTable& s);

// settings_states.cpp: the settings tabs and the prune sheet.
void addSettingsStates(StateTable& s);
void addPruneStates(StateTable& s);

// drive_states.cpp: the drives and sources pages, and two trusted drives
// connected.
void addDriveStates(StateTable& s);
void addSourceStates(StateTable& s);
void addTwoDriveStates(StateTable& s);

// setup_states.cpp: the setup assistant of a first start.
void addSetupDriveStates(StateTable& s);
void addSetupSourceStates(StateTable& s);

// points_states.cpp: the recovery points page, its restores, and damage
// found in the newest point.
void addPointsStates(StateTable& s);
void addRestoreStates(StateTable& s);
void addDamageStates(StateTable& s);

// edge_states.cpp: names that are long or look like markup, the minimum
// window, the management pages' confirmations and error strips, and ended
// runs.
void addLongNameStates(StateTable& s);
void addNamedStates(StateTable& s);
void addEndedRunStates(StateTable& s);

}  // namespace Shots
