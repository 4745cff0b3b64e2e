// The frame of every sheet: the title over the content, 24 points of
// padding inside a fixed width (500 unless set), on the window colour, with
// the corners of the sheet that holds it.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

Rectangle {
    id: root

    property string title
    default property alias content: column.data

    width: 500
    implicitHeight: column.implicitHeight + 48
    color: P.window
    radius: 13

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 14
        Text {
            text: root.title
            font: Fonts.ui(18, Font.ExtraBold)
            color: P.text
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
