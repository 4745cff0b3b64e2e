// The mark in QML: VaultMarkView draws the full-colour mark in a `size` by
// `size` square; MenuBarMarkView draws the tray's 18-point mask image in
// `color`, as a menu bar tints a template image.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class VaultMarkView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
 public:
  explicit VaultMarkView(QQuickItem* parent = nullptr);
  double size() const { return size_; }
  void setSize(double size);
  void paint(QPainter* painter) override;
 signals:
  void sizeChanged();

 private:
  double size_ = 24;
};

class MenuBarMarkView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
 public:
  explicit MenuBarMarkView(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void paint(QPainter* painter) override;
 signals:
  void colorChanged();

 private:
  QColor color_ = Qt::black;
};
