// The vertical scroll bar of a page: a thin palette-coloured thumb at the
// trailing edge of `parent`, shown whenever the content overflows (also
// while nothing scrolls) and never when it fits.
import QtQuick
import QtQuick.Templates as T
import Halvorn.Kit

T.ScrollBar {
    id: control

    x: parent ? parent.width - width : 0
    height: parent ? parent.height : 0
    padding: 2
    implicitWidth: 10
    minimumSize: 0.05
    visible: size < 1.0
    policy: T.ScrollBar.AlwaysOn

    contentItem: Rectangle {
        implicitWidth: 6
        radius: width / 2
        color: P.muted
        opacity: control.pressed ? 0.7 : control.hovered ? 0.55 : 0.4
    }
}
