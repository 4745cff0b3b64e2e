// The hairline between two setting rows.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

Rectangle {
    implicitHeight: 1
    Layout.fillWidth: true
    color: P.line
}
