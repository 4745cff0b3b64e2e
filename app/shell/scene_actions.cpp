/*
 * Keeps the two callbacks in function-local statics, so all SceneActions instances, even
 * temporaries, reach the same handlers. A later install replaces the earlier one, and installing
 * an empty function turns the call back into a no-op.
 */
#include "scene_actions.h"

namespace {
std::function<void(const QString&)>& openHandler() {
  static std::function<void(const QString&)> handler;
  return handler;
}
std::function<void()>& quitHandler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void SceneActions::openWindow(const QString& id) const {
  if (openHandler()) openHandler()(id);
}

void SceneActions::quit() const {
  if (quitHandler()) quitHandler()();
}

void SceneActions::setOpenWindow(std::function<void(const QString&)> handler) {
  openHandler() = std::move(handler);
}

void SceneActions::setQuit(std::function<void()> handler) {
  quitHandler() = std::move(handler);
}
