// XDisplay: the test's own connection to the X server of $DISPLAY, for what
// a window manager or another program does to the app's windows, and for
// what the X server says of them: closing a window as a window manager's
// close button does, covering the screen with a window of the test's, the
// stacking order, and whether a window of the app sits docked inside a tray.
#pragma once

#include <QtGlobal>

struct xcb_connection_t;

class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool connected() const { return connection_ != nullptr; }
  // Asks `window` to close (WM_DELETE_WINDOW), as a window manager does.
  void close(quint32 window);
  // Maps a window of the test's over the whole screen, above the others;
  // its id. Destroyed with the connection.
  quint32 cover();
  // Whether `window` is stacked above `other` (both children of the root).
  bool above(quint32 window, quint32 other);
  // Whether a viewable window of process `pid` (by _NET_WM_PID) sits inside
  // another window than the root: an icon docked in an XEmbed tray.
  bool docked(qint64 pid);

 private:
  quint32 atom(const char* name);
  bool dockedBelow(quint32 window, quint32 root, qint64 pid);

  xcb_connection_t* connection_ = nullptr;
  quint32 root_ = 0;
};
