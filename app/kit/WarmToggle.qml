// A labelled switch: the label takes the row's remaining width, the switch
// sits at the trailing end. Clicking asks for the other value through
// `toggleRequested(on)`; `checked` stays whatever its user binds it to, so a
// switch bound to the model shows the model's answer.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvorn.Kit

RowLayout {
    id: root

    property string text
    property bool checked
    // The label takes no place at all, not even the gap before the switch.
    property bool labelHidden: false
    signal toggleRequested(bool on)

    spacing: 12

    Text {
        textFormat: Text.PlainText
        visible: !root.labelHidden
        text: root.text
        font: Fonts.ui(13)
        color: P.text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }

    T.AbstractButton {
        id: knobButton
        implicitWidth: 36
        implicitHeight: 21
        opacity: root.enabled ? 1 : 0.45
        Accessible.role: Accessible.CheckBox
        Accessible.name: root.checked ? "On" : "Off"
        onClicked: root.toggleRequested(!root.checked)

        background: Rectangle {
            radius: height / 2
            color: root.checked ? P.accent : P.line
            FocusRing {
                shown: knobButton.visualFocus
                radius: height / 2
            }
        }
        contentItem: Item {
            Rectangle {
                width: 17
                height: 17
                radius: 8.5
                x: root.checked ? knobButton.width - width - 2 : 2
                y: 2
                color: "white"
                Rectangle {
                    // The knob's shadow, under it: black at 25 %, one point down.
                    z: -1
                    y: 1
                    width: parent.width
                    height: parent.height
                    radius: width / 2
                    color: Qt.rgba(0, 0, 0, 0.25)
                }
            }
        }
    }
}
