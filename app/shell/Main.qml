// The main window "dashboard": the root view under the "Backup" command menu,
// which sits in the window's menu bar. Closing the window hides it; the
// scene decides whether that also ends the app (it does only where there is
// no status icon to come back through).
import QtQuick
import QtQuick.Controls.Basic
import Halvorn.Kit
import Halvorn.Shell

ApplicationWindow {
    id: window

    objectName: "dashboard"
    title: "Halvorn Backup"
    width: 1040
    height: 720
    minimumWidth: 960
    minimumHeight: 660
    visible: true
    color: P.window

    // Menus and the menu bar are drawn by the Basic style from this palette.
    palette.window: P.side
    palette.windowText: P.text
    palette.base: P.card
    palette.text: P.text
    palette.button: P.card
    palette.buttonText: P.text
    palette.light: P.card
    palette.mid: P.line
    palette.dark: P.line
    palette.midlight: P.field
    palette.highlight: P.accent
    palette.highlightedText: P.onAccent

    menuBar: CommandMenuBar { target: window.contentItem }

    RootView {
        objectName: "rootView"
        anchors.fill: parent
        screen: Sections.first()
        setupFinishedFallback: false
    }
}
