// The keyboard-focus mark of a control: an accent outline just outside the
// item it is placed in, shown while `shown` (a control's `visualFocus`, so
// a click never draws it). `radius` follows the control's own corners.
import QtQuick
import Halvorn.Kit

Rectangle {
    property bool shown

    anchors.fill: parent
    anchors.margins: -3
    z: 1
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: P.accent
}
