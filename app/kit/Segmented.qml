// A segmented picker: one segment per option ({value, title}) in order;
// clicking a segment sets `selection` to its value and reports it through
// `activated`. A selection outside the options selects no segment.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Halvorn.Kit

Item {
    id: root

    property var options: []
    property var selection
    signal activated(var value)

    function choose(value) {
        selection = value
        activated(value)
    }

    implicitWidth: track.implicitWidth
    implicitHeight: track.implicitHeight

    Rectangle {
        id: track
        implicitWidth: row.implicitWidth + 4
        implicitHeight: row.implicitHeight + 4
        radius: 10
        color: P.field
        border.width: 1
        border.color: P.line

        Row {
            id: row
            x: 2
            y: 2
            spacing: 2
            Repeater {
                model: root.options
                delegate: T.AbstractButton {
                    id: segment
                    required property var modelData
                    readonly property bool selected: modelData.value === root.selection
                    leftPadding: 13
                    rightPadding: 13
                    topPadding: 4
                    bottomPadding: 4
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    Accessible.selected: selected
                    onClicked: root.choose(modelData.value)
                    background: Item {
                        FocusRing {
                            shown: segment.visualFocus
                            radius: 10
                        }
                        Rectangle {
                            visible: segment.selected
                            y: 1
                            width: parent.width
                            height: parent.height
                            radius: 8
                            color: Qt.rgba(0, 0, 0, 0.10)
                        }
                        Rectangle {
                            visible: segment.selected
                            anchors.fill: parent
                            radius: 8
                            color: P.card
                        }
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: segment.modelData.title
                        font: Fonts.ui(12, Font.Bold)
                        color: segment.selected ? P.text : P.muted
                    }
                }
            }
        }
    }
}
