// A status label: a dot and the text on a capsule, coloured by `kind`
// ("ok", "off", "warn", "active", "bad"). It never wraps or stretches; given
// less than its own width (a layout's maximum), its text elides. A
// `tooltip`, when not empty, shows on hover as plain text (it may name files).
import QtQuick
import QtQuick.Controls.Basic
import Halvorn.Kit

Rectangle {
    id: root

    property string text
    property string kind: "off"
    property string tooltip
    readonly property pillStyle look: Rules.pillLook(kind)
    readonly property color foreground: P[look.foreground]
    readonly property color backgroundColour: P[look.background]

    implicitWidth: label.implicitWidth + 12 + 18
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
            id: label
            width: Math.min(implicitWidth, root.width - 12 - 18)
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: root.text
            font: Fonts.ui(11, Font.Bold)
            color: root.foreground
            wrapMode: Text.NoWrap
        }
    }

    HoverHandler { id: hover }
    ToolTip {
        id: tip
        visible: hover.hovered && root.tooltip !== ""
        text: root.tooltip
        contentItem: Text {
            textFormat: Text.PlainText
            text: tip.text
            font: tip.font
            wrapMode: Text.Wrap
            color: tip.palette.toolTipText
        }
    }
}
