// A single-line text field in the rounded-border look: the card surface in
// a rounded outline that takes the accent colour while the field has focus;
// text, placeholder and selection from the palette.
import QtQuick
import QtQuick.Templates as T
import Halvorn.Kit

T.TextField {
    id: control

    font: Fonts.ui(13)
    color: P.text
    placeholderTextColor: P.muted
    selectionColor: P.accent
    selectedTextColor: P.onAccent
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    verticalAlignment: TextInput.AlignVCenter
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)

    Text {
        id: placeholder
        textFormat: Text.PlainText
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
    }

    background: Rectangle {
        implicitWidth: 120
        radius: 8
        color: P.card
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? P.accent : P.line
    }
}
