// Finding and clicking the items of a loaded QML scene, for the view tests.
// Header-only: the model library itself never includes it.
#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QtTest>

#include <functional>

// The first item named `name` at or below `root`, visible or not.
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

// The first visible item named `name` at or below `root` for which `accept`
// holds.
inline QQuickItem* findVisibleItem(
    QQuickItem* root, const QString& name,
    const std::function<bool(QQuickItem*)>& accept = [](QQuickItem*) { return true; }) {
  if (root->objectName() == name && root->isVisible() && accept(root)) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findVisibleItem(child, name, accept)) return found;
  return nullptr;
}

// A left click in the middle of `item`, sent to its window.
inline void clickCentre(QQuickWindow* window, QQuickItem* item) {
  QTest::mouseClick(window, Qt::LeftButton, {},
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}
