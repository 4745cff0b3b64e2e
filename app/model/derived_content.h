// DerivedContent: the part of the model's content worked out at each
// announcement rather than assigned (model_derived.cpp): of the model's own
// state, whether the run is finishing and is a restore test; of the clock,
// the local calendar day, which the time texts name, and a running backup's
// or test's elapsed time. The content is announced when it differs.
#pragma once

#include <QDate>
#include <QString>

struct DerivedContent {
  bool finishing = false, runIsTest = false;
  QDate today;
  QString runningElapsed;
  bool operator==(const DerivedContent&) const = default;
};
