// The model's records as value types of Halvorn.Model, so that the model's
// lists of them reach QML typed: a QList of one of these is a QML sequence
// of its values. Optional records stay QVariants (undefined when absent).
#pragma once

#include "drive_row.h"
#include "log_event.h"
#include "run_progress.h"
#include "run_status.h"
#include "source_row.h"

#include <QtQml/qqml.h>

struct DriveRowForeign {
  Q_GADGET
  QML_FOREIGN(DriveRow)
  QML_VALUE_TYPE(driveRow)
};

struct RunStatusForeign {
  Q_GADGET
  QML_FOREIGN(RunStatus)
  QML_VALUE_TYPE(runStatus)
};

struct RunComponentForeign {
  Q_GADGET
  QML_FOREIGN(RunComponent)
  QML_VALUE_TYPE(runComponent)
};

struct RunProgressItemForeign {
  Q_GADGET
  QML_FOREIGN(RunProgressItem)
  QML_VALUE_TYPE(runProgressItem)
};

struct SourceRowForeign {
  Q_GADGET
  QML_FOREIGN(SourceRow)
  QML_VALUE_TYPE(sourceRow)
};

struct LogEventForeign {
  Q_GADGET
  QML_FOREIGN(LogEvent)
  QML_VALUE_TYPE(logEvent)
};
