// A full-width hairline: between two rows of a list, and around the setup
// assistant's page.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

Rectangle {
    implicitHeight: 1
    Layout.fillWidth: true
    color: P.line
}
