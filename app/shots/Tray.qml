// The status icon in each of its states on a light (0xF0F0F0) and a dark
// (0x202020) tray: at its size in a 24-point bar, and three times as large.
// The tray's colours are the desktop's, not the app's appearance.
import QtQuick
import Halvorn.Kit
import Halvorn.Shell

Rectangle {
    width: 400
    height: 220
    color: P.window

    Column {
        x: 20
        y: 20
        spacing: 12
        Repeater {
            model: ["#F0F0F0", "#202020"]
            delegate: Row {
                id: bar
                required property string modelData
                spacing: 12
                Rectangle {
                    width: 3 * 26 + 16
                    height: 24
                    color: bar.modelData
                    anchors.verticalCenter: parent.verticalCenter
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        TrayIconView { icon: "mark" }
                        TrayIconView { icon: "syncing" }
                        TrayIconView { icon: "warning" }
                    }
                }
                Rectangle {
                    width: 3 * 66 + 24
                    height: 76
                    color: bar.modelData
                    Row {
                        anchors.centerIn: parent
                        spacing: 12
                        Repeater {
                            model: ["mark", "syncing", "warning"]
                            delegate: Item {
                                id: large
                                required property string modelData
                                width: 54
                                height: 54
                                TrayIconView { icon: large.modelData; scale: 3; anchors.centerIn: parent }
                            }
                        }
                    }
                }
            }
        }
    }
}
