// The mark large and at its sizes in use, and the tray's image on a light
// and a dark bar, for checking the geometry.
import QtQuick
import Halvorn.Kit

Rectangle {
    width: 520
    height: 300
    color: P.window

    Row {
        x: 20
        y: 20
        spacing: 20
        VaultMarkView { size: 256 }
        Column {
            spacing: 14
            Row {
                spacing: 14
                VaultMarkView { }
                VaultMarkView { size: 26 }
                VaultMarkView { size: 76 }
            }
            Row {
                spacing: 14
                Rectangle {
                    width: 60; height: 60; color: "#E8E8E8"
                    MenuBarMarkView { anchors.centerIn: parent; color: "black"; scale: 3 }
                }
                Rectangle {
                    width: 60; height: 60; color: "#2A2A2A"
                    MenuBarMarkView { anchors.centerIn: parent; color: "white"; scale: 3 }
                }
                Rectangle {
                    width: 24; height: 24; color: "#2A2A2A"
                    MenuBarMarkView { anchors.centerIn: parent; color: "white" }
                }
            }
        }
    }
}
