// BrowseFolder: the listing of the folder the browser shows, for QML. It
// lists `folder` once each time the folder changes (one navigation), not at
// every drawing, and exposes the rows ready to draw.
#pragma once

#include "points_values.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class BrowseFolder : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
  // In display order
  Q_PROPERTY(QList<BrowseEntry> entries READ entries NOTIFY entriesChanged)

 public:
  using QObject::QObject;

  QString folder() const { return folder_; }
  void setFolder(const QString& folder);
  QList<BrowseEntry> entries() const { return entries_; }

  // Lists the folder again.
  Q_INVOKABLE void reload();

 signals:
  void folderChanged();
  void entriesChanged();

 private:
  QString folder_;
  QList<BrowseEntry> entries_;
};
