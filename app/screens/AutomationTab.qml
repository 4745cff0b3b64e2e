// The Automation tab: four switches stored in the user defaults, the login
// item's note, and the closing note. Every change of "automaticBackups"
// while the tab is shown updates the login item and shows what it says.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

ColumnLayout {
    id: tab

    // The login item's last answer (undefined: nothing to say).
    property var loginNote
    readonly property bool automatic: Defaults.revision >= 0
                                      && Defaults.boolValue(ManageState.loginItemKey, false)
    // The value the login item was last brought in line with: the tab acts
    // on changes of the stored value only, not on every re-reading.
    property bool synced: automatic
    Component.onCompleted: synced = automatic
    onAutomaticChanged: {
        if (automatic === synced) return
        synced = automatic
        loginNote = LoginItem.sync(automatic)
    }

    spacing: 16

    Card {
        padding: 4
        ColumnLayout {
            width: parent.width
            spacing: 0
            Repeater {
                model: ManageState.automationSwitches
                delegate: ColumnLayout {
                    id: entry
                    required property var modelData
                    required property int index
                    spacing: 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    SettingsLine { visible: entry.index > 0 }
                    SettingRow {
                        title: entry.modelData.title
                        detail: entry.modelData.detail
                        WarmToggle {
                            objectName: "switch:" + entry.modelData.key
                            checked: Defaults.revision >= 0
                                     && Defaults.boolValue(entry.modelData.key, entry.modelData.fallback)
                            Accessible.name: entry.modelData.title
                            onToggleRequested: (on) => Defaults.setBool(entry.modelData.key, on)
                        }
                    }
                }
            }
        }
    }

    Messages { error: tab.loginNote }

    Text {
        textFormat: Text.PlainText
        text: ManageState.platformWords.closingNote
        font: Fonts.ui(12)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
