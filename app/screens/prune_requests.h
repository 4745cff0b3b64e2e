// PruneRequests: the prune sheet's two requests to the model, a plan and a
// prune, answered through signals on the main thread. Made by the sheet and
// destroyed with it: an answer that arrives after that changes nothing.
#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class BackupModel;

class PruneRequests : public QObject {
  Q_OBJECT
  QML_ELEMENT
 public:
  using QObject::QObject;

  // The engine's plan for keeping the newest `keep` points.
  Q_INVOKABLE void plan(int keep);
  // Removes the points of the plan carrying `token`.
  Q_INVOKABLE void prune(int keep, const QString& token);
  // Asks the connected drive's points again (after a prune cut short).
  Q_INVOKABLE void refreshPoints();

 signals:
  // The whole answer (a map) or undefined, and the failure text or undefined.
  void planned(const QVariant& plan, const QVariant& error);
  // `cutShort`: the drive went away part way, and the plan is spent.
  void pruned(const QVariant& error, bool cutShort);

 private:
  BackupModel* model() const;
};
