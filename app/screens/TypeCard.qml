// A selectable kind of source: a title over a wrapping explanation on a
// card outlined in the accent colour while selected.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvorn.Kit

T.AbstractButton {
    id: card

    property string title
    property string subtitle
    property bool selected: false
    property real minimumHeight: 86

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.alignment: Qt.AlignTop
    implicitHeight: Math.max(minimumHeight, column.implicitHeight + 24)
    Accessible.name: title
    Accessible.selected: selected

    background: Rectangle {
        radius: 12
        color: P.card
        border.width: card.selected ? 2 : 1
        border.color: card.selected ? P.accent : P.line
        FocusRing {
            shown: card.visualFocus
            radius: 15
        }
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 4
        Text {
            textFormat: Text.PlainText
            text: card.title
            font: Fonts.ui(13.5, Font.ExtraBold)
            color: P.text
            Layout.fillWidth: true
        }
        Text {
            textFormat: Text.PlainText
            text: card.subtitle
            font: Fonts.ui(11.5)
            color: P.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
