// A 7-point progress bar across the offered width; the fill follows the
// clamped fraction (see Rules.meterFill).
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

Item {
    id: root

    property real fraction
    property color color: P.accent

    implicitHeight: 7
    implicitWidth: 120
    Layout.fillWidth: true
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: P.line
    }
    Rectangle {
        width: root.width * Rules.meterFill(root.fraction)
        height: parent.height
        radius: height / 2
        color: root.color
        visible: width > 0
    }
}
