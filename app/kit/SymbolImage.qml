// A symbol of the symbol table, drawn from its icon font at `size` points.
import QtQuick
import Halvorn.Kit

Text {
    property string name
    property real size: 15

    text: Fonts.glyph(name)
    font: Fonts.symbol(name, size)
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
