// The main window's content at the window's default size, for the states of
// the model that halvorn-shots prepares.
import QtQuick
import Halvorn.Shell

RootView {
    width: 1040
    height: 720
}
