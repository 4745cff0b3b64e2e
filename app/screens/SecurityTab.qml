// The Security tab: the safeguards, read-only, with the trust-marker state
// of the connected trusted drives.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

ColumnLayout {
    spacing: 16

    Card {
        padding: 4
        ColumnLayout {
            width: parent.width
            spacing: 0
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                SettingRow {
                    title: "Encryption is always required"
                    detail: "Every source, drive and temporary copy must be encrypted. This can't be turned off."
                    Pill { text: "On"; kind: "ok" }
                }
                Hairline {}
                SettingRow {
                    title: "Only trusted drives"
                    detail: "A drive is recognized by its identity, not its name. A look-alike drive is refused."
                    Pill { text: "On"; kind: "ok" }
                }
                Hairline {}
                SettingRow {
                    objectName: "markerRow"
                    title: "Trust marker on each drive"
                    detail: "A private marker on each trusted drive is checked before every backup, so a copied identity isn't enough. "
                            + ManageState.marker.summary
                    Pill { text: ManageState.marker.pillText; kind: ManageState.marker.pillKind }
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        text: ManageState.platformWords.privacyNote
        font: Fonts.ui(12)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
