// A surface for a group of content: `padding` on every side, the full
// offered width, content at the leading edge.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvorn.Kit

T.Frame {
    padding: 16
    Layout.fillWidth: true
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font: Fonts.ui(13)

    background: Rectangle {
        radius: 16
        color: P.card
        border.width: 1
        border.color: P.line
    }
}
