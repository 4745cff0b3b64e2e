// A status label: a dot and the text on a capsule, coloured by `kind`
// ("ok", "off", "warn", "active", "bad"). It never wraps or stretches.
import QtQuick
import Halvorn.Kit

Rectangle {
    id: root

    property string text
    property string kind: "off"
    readonly property var look: Rules.pillLook(kind)
    readonly property color foreground: P[look.foreground]
    readonly property color backgroundColour: P[look.background]

    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 6
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.rgba(backgroundColour.r, backgroundColour.g, backgroundColour.b, look.opacity)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        x: 9
        y: 3
        spacing: 5
        Rectangle {
            width: 7
            height: 7
            radius: 3.5
            color: root.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: root.text
            font: Fonts.ui(11, Font.Bold)
            color: root.foreground
            wrapMode: Text.NoWrap
        }
    }
}
