// A symbol badge: the symbol in the accent colour on a 34-point tile.
import QtQuick
import Halvorn.Kit

Rectangle {
    property string symbol

    implicitWidth: 34
    implicitHeight: 34
    radius: 10
    color: P.field
    Accessible.ignored: true

    SymbolImage {
        anchors.centerIn: parent
        name: parent.symbol
        size: 15
        color: P.accent
    }
}
