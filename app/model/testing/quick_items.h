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

// A visible text item at or below `root` whose text contains `name`.
inline QQuickItem* visibleText(QQuickItem* root, const QString& name) {
  if (root->inherits("QQuickText") && root->isVisible() &&
      root->property("text").toString().contains(name))
    return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = visibleText(child, name)) return found;
  return nullptr;
}

// Every visible text item at or below `root` (a window's content item holds
// its sheets and menus too) that shows `name` draws it as plain text; at
// least one shows it.
inline void expectPlainText(QQuickItem* root, const QString& name) {
  int shown = 0;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) && item->isVisible() &&
        item->property("text").toString().contains(name)) {
      ++shown;
      QVERIFY2(item->property("textFormat").toInt() == 0,
               qPrintable(item->property("text").toString() + " is not plain text"));
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(root);
  QVERIFY2(shown > 0, qPrintable("nothing shows " + name));
}
