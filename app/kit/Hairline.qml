// A full-width hairline in the line colour, 1 point high: between the rows
// of a list, between setting rows, and around the setup assistant's page.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

Rectangle {
    implicitHeight: 1
    Layout.fillWidth: true
    color: P.line
}
