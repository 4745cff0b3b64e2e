// The decisions of the retention tab and the prune sheet as plain functions
// of plain values, each with a table test; the QML views only lay out and
// draw what these return.
#pragma once

#include "point_rows.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace RetentionRules {

// Bytes on the drive that no recovery point accounts for: total − free −
// newest − older, 0 when that is negative.
qint64 other(const PointsInfo& info);
// total − free, never below 0.
qint64 used(const PointsInfo& info);
// The points whose bytes make up `olderStored`: those that are not current.
int olderCount(const PointsInfo& info);

struct LegendEntry {
  QString colour;  // a palette member name
  double opacity;
  QString text;
  bool operator==(const LegendEntry&) const = default;
};
struct SpaceCard {
  // Without a figure to draw: the one muted line.
  std::optional<QString> placeholder;
  QString header;                                // "Space on <drive>"
  QString usage;                                 // "<used> used of <total>"
  double newest = 0, older = 0, otherShare = 0;  // shares of the bar
  QList<LegendEntry> legend;
  QStringList warnings;
};
SpaceCard spaceCard(const std::optional<PointsInfo>& info, bool hasConnectedDrive);
bool freeUpEnabled(bool hasPoints, bool isRunning);

// --- Prune sheet -----------------------------------------------------------------
// The number of points of the answer, 0 without one.
int pointCount(const std::optional<PointsInfo>& info);
// `keep` when the sheet comes on screen: the count minus one, at least 1.
int initialKeep(int pointCount);
// The stepper's upper end: the count, at least 1.
int keepMaximum(int pointCount);
// The entries of the plan's "remove" when it is a list of texts, else 0.
int removeCount(const std::optional<QJsonObject>& plan);
// The plan's "freed" when it is a number, else 0.
qint64 freed(const std::optional<QJsonObject>& plan);
// The plan's "token" when it is a text.
std::optional<QString> token(const std::optional<QJsonObject>& plan);

struct PruneInputs {
  std::optional<PointsInfo> points;
  int keep = 1;
  std::optional<QJsonObject> plan;
  bool working = false;
  bool done = false;
  // The last prune was cut short by the drive's unplugging (its plan is
  // spent), and whether a trusted drive is connected now.
  bool cutShort = false;
  bool driveConnected = true;
};
struct PruneSheetState {
  QString title;
  QString intro;
  QString keepLabel;
  int keepMaximum = 1;
  bool keepEnabled = true;
  std::optional<QString> planText;  // the card, while a plan is present
  bool planMuted = false;           // nothing would be removed
  std::optional<QString> doneText;
  QString firstTitle;  // "Cancel" or "Done"
  bool firstEnabled = true;
  // The second button: none once done; it removes the planned points (a
  // danger button) or asks for the plan (primary).
  enum class Action { plan, remove };
  std::optional<Action> action;
  QString actionTitle;
  bool actionEnabled = true;
  QString confirmTitle;
  QString confirmMessage;
  // After a prune cut short, the drive is back: the sheet asks the drive's
  // points and a new plan.
  bool planAgain = false;
};
PruneSheetState pruneSheet(const PruneInputs& in);

}  // namespace RetentionRules
