// SourceList: the model's sources as the lists of sources show them (the
// Sources page and the setup assistant's sources page), as the singleton
// Sources. It follows the one BackupModel's content changes and works each
// row's look out through SourceRules and SetupRules.
#pragma once

#include "listed_source.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QQmlEngine;
class QJSEngine;

class SourceList : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Sources)
  QML_SINGLETON

  // The model's sources in the model's order; announced only when the list
  // differs, so a view made from it is not built again on every change.
  Q_PROPERTY(QList<ListedSource> listed READ listed NOTIFY listedChanged)

 public:
  explicit SourceList(BackupModel* model, QObject* parent = nullptr);
  // The instance for a QML engine, watching the BackupModel singleton.
  static SourceList* create(QQmlEngine* qml, QJSEngine* js);

  QList<ListedSource> listed() const { return listed_; }

 signals:
  void listedChanged();

 private:
  QList<ListedSource> listedValues() const;
  void modelChanged();

  BackupModel* model_;
  QList<ListedSource> listed_;
};
