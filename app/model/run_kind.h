// RunKind: the two long runs this app starts and follows, a backup and a
// restore test. The engine's words for them are written only where the app
// builds the engine's command line (model_runs.cpp).
#pragma once

#include <QObject>

namespace RunKinds {
Q_NAMESPACE

enum class RunKind { backup, test };
Q_ENUM_NS(RunKind)

}  // namespace RunKinds

using RunKinds::RunKind;
