// The frame of every sheet: the title over the content, 24 points of
// padding inside a fixed width (500 unless set), on the sheet surface of
// Rules.sheetSurface, with the corners of the sheet that holds it.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

Rectangle {
    id: root

    property string title
    default property alias content: column.data
    // The buttons that Return and Escape press, and whether the sheet's work
    // runs (then neither key acts); the sheet that holds this frame reads them.
    property Item defaultButton
    property Item cancelButton
    property bool working: false

    width: 500
    implicitHeight: column.implicitHeight + 48
    color: P[Rules.sheetSurface(P.dark)]
    radius: 13

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 14
        Text {
            textFormat: Text.PlainText
            text: root.title
            font: Fonts.ui(18, Font.ExtraBold)
            color: P.text
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
