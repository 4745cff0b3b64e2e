/*
 * Talks to the X server over its own xcb connection. The constructor opens it and picks the root
 * window where the stacking and docking checks begin; the window methods use the connection
 * unchecked, so connected() has to be true before they are called. Requests that ask something
 * wait for a reply, which is freed here after use.
 */
#include "x_display.h"

#include <xcb/xcb.h>

#include <QList>
#include <cstdlib>
#include <cstring>

XDisplay::XDisplay() {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  // xcb_connect hands back an object even on failure, and that object still has to be released.
  // connection_ stays null then.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Screens count from 0: with a display of ":0.1" screenNumber is 1, and one step reaches the
  // second screen.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  root_ = screens.data->root;
}

XDisplay::~XDisplay() {
  if (connection_) xcb_disconnect(connection_);
}

quint32 XDisplay::atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
  const quint32 atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

void XDisplay::close(quint32 window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the message to the client that created the
  // window.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&event));
  // No reply is awaited here, so without the flush the message could stay in xcb's buffer.
  xcb_flush(connection_);
}

quint32 XDisplay::cover() {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  const quint32 window = xcb_generate_id(connection_);
  // The values must follow the order of the mask's bits, background pixel before
  // override-redirect.
  const uint32_t values[] = {screen->black_pixel, 1};  // background, override-redirect
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, screen->width_in_pixels,
                    screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(connection_, window);
  // Waited for: a later look at the stacking order sees it.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  return window;
}

bool XDisplay::above(quint32 window, quint32 other) {
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
  if (!tree) return false;
  // Bottom first.
  const xcb_window_t* children = xcb_query_tree_children(tree);
  // -1 stands for "not a child of the root" and makes the answer false. With children A, B, C, C
  // is above A because 2 > 0.
  int at = -1, otherAt = -1;
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    if (children[i] == window) at = i;
    if (children[i] == other) otherAt = i;
  }
  std::free(tree);
  return at >= 0 && otherAt >= 0 && at > otherAt;
}

bool XDisplay::docked(qint64 pid) {
  return dockedBelow(root_, root_, pid);
}

// Searches depth first. Direct children of the root are not tested themselves, only searched, so
// an ordinary top-level window of the process doesn't count.
bool XDisplay::dockedBelow(quint32 window, quint32 root, qint64 pid) {
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
  if (!tree) return false;
  const xcb_window_t* first = xcb_query_tree_children(tree);
  // Copied, because the reply is freed before the recursion.
  const QList<xcb_window_t> children(first, first + xcb_query_tree_children_length(tree));
  std::free(tree);
  const quint32 pidAtom = atom("_NET_WM_PID");
  for (const xcb_window_t child : children) {
    if (window != root) {
      xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, child), nullptr);
      const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
      xcb_get_property_reply_t* property = xcb_get_property_reply(
          connection_, xcb_get_property(connection_, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
          nullptr);
      // A window without the property yields length 0, so the value is read only when exactly one
      // 32-bit number came back.
      const bool ours =
          property && xcb_get_property_value_length(property) == 4 &&
          *static_cast<const uint32_t*>(xcb_get_property_value(property)) == quint32(pid);
      std::free(property);
      if (viewable && ours) return true;
    }
    if (dockedBelow(child, root, pid)) return true;
  }
  return false;
}
