import QtQuick
import QtQuick.Controls

ApplicationWindow {
    title: "Halvorn Backup"
    width: 960
    height: 640
    visible: true
}
