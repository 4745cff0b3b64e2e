#include "modal_guard.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {
// Popups are QObjects (not items) owned by the item or window they were
// declared in, so they are found among the window's QObject descendants.
bool isOpenModal(const QObject* object) {
  return object->inherits("QQuickPopup") && object->property("modal").toBool() &&
         object->property("visible").toBool();
}
}  // namespace

bool ModalGuard::open(QQuickItem* item) const {
  if (!item || !item->window()) return false;
  QQuickWindow* window = item->window();
  const auto found = [](const QObject* root) {
    for (const QObject* o : root->findChildren<QObject*>())
      if (isOpenModal(o)) return true;
    return false;
  };
  return found(window) || (window->contentItem() && found(window->contentItem()));
}
