// One switch of a card of switches, stored in the user defaults: a hairline
// above every row but the first, then the title and detail with the toggle
// at the trailing end. The toggle shows the stored value (the switch's
// `fallback` while the key is absent) and stores each change; it is found
// as "switch:<key>".
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

ColumnLayout {
    id: entry

    required property switchItem modelData
    required property int index

    spacing: 0
    Layout.fillWidth: true
    Layout.leftMargin: 14
    Layout.rightMargin: 14

    Hairline { visible: entry.index > 0 }
    SettingRow {
        title: entry.modelData.title
        detail: entry.modelData.detail
        WarmToggle {
            objectName: "switch:" + entry.modelData.key
            checked: stored.value
            BoolDefault {
                id: stored
                key: entry.modelData.key
                fallback: entry.modelData.fallback
            }
            Accessible.name: entry.modelData.accessible
            onToggleRequested: (on) => Defaults.setBool(entry.modelData.key, on)
        }
    }
}
