// The title of a setup assistant page: the title in large heavy type over
// the muted subtitle, which wraps onto as many lines as it needs.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

ColumnLayout {
    id: pageTitle

    property string title
    property string subtitle

    spacing: 6
    Layout.fillWidth: true

    Text { textFormat: Text.PlainText; text: pageTitle.title; font: Fonts.ui(22, Font.ExtraBold); color: P.text }
    Text {
        textFormat: Text.PlainText
        text: pageTitle.subtitle
        font: Fonts.ui(13.5)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
