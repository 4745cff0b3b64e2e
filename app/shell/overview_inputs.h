// The model's side of the overall state: what OverviewState reads of the one
// BackupModel, gathered afresh on every call.
#pragma once

#include "overview_state.h"

class BackupModel;

OverviewInputs overviewInputs(const BackupModel& model);

// OverviewState::compute of the model's current members, with the user's
// locale and zone.
OverviewState overviewState(const BackupModel& model);
