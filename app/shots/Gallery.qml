// The kit gallery: every control in every kind and state, the symbols, and
// the mark at its sizes, for looking at against the palette and the shapes.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

Rectangle {
    id: root
    width: 980
    height: page.height + 60
    color: P.window

    component Caption: Text {
        font: Fonts.ui(11, Font.Bold)
        color: P.muted
    }

    ColumnLayout {
        id: page
        x: 30
        y: 30
        width: root.width - 60
        spacing: 18

        ScreenTitle {
            title: "Kit gallery"
            subtitle: P.dark ? "Dark appearance" : "Light appearance"
            WarmButton { kind: "primary"; text: "Add Drive…"; symbol: "plus" }
        }
        ScreenTitle { title: "Title without subtitle" }

        SectionHeader { title: "Buttons"; link: "Show all"; action: function() {} }
        RowLayout {
            spacing: 14
            Caption { text: ""; Layout.preferredWidth: 70 }
            Caption { text: "enabled · pressed · disabled · disabled and pressed · with a symbol" }
        }
        Repeater {
            model: ["primary", "normal", "quiet", "danger"]
            delegate: RowLayout {
                id: entry
                required property string modelData
                spacing: 14
                Caption { text: entry.modelData; Layout.preferredWidth: 70 }
                WarmButton { kind: entry.modelData; text: "Back Up Now" }
                WarmButton { kind: entry.modelData; text: "Back Up Now"; down: true }
                WarmButton { kind: entry.modelData; text: "Back Up Now"; enabled: false }
                WarmButton { kind: entry.modelData; text: "Back Up Now"; enabled: false; down: true }
                WarmButton { kind: entry.modelData; text: "Back"; symbol: "chevron.left" }
            }
        }

        SectionHeader { title: "Toggles (link without action shows no button)"; link: "Ignored" }
        Card {
            ColumnLayout {
                width: parent.width
                spacing: 10
                WarmToggle { text: "Back up automatically when the drive connects"; checked: true; Layout.fillWidth: true }
                WarmToggle { text: "Eject the drive after a backup"; checked: false; Layout.fillWidth: true }
                WarmToggle { text: ""; checked: true; Layout.fillWidth: true }
                WarmToggle { text: "Disabled"; checked: true; enabled: false; Layout.fillWidth: true }
            }
        }

        SectionHeader { title: "Segmented" }
        RowLayout {
            spacing: 14
            Segmented {
                options: [{value: "automation", title: "Automation"}, {value: "retention", title: "Retention"}, {value: "about", title: "About"}]
                selection: "retention"
            }
            Segmented {
                options: [{value: "a", title: "None selected"}, {value: "b", title: "Other"}]
                selection: "zzz"
            }
            Segmented {
                options: [{value: 1, title: "One option"}]
                selection: 1
            }
        }

        SectionHeader { title: "Pills" }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Pill { text: "Ready"; kind: "ok" }
            Pill { text: "Off"; kind: "off" }
            Pill { text: "Needs attention"; kind: "warn" }
            Pill { text: "Running"; kind: "active" }
            Pill { text: "Marker mismatch"; kind: "bad" }
            Pill { text: "A long pill text that never wraps or truncates"; kind: "ok" }
            Pill { text: Format.runLabel("interrupted"); kind: Format.runKind("interrupted") }
        }

        SectionHeader { title: "Meters: -0.2, 0.5, 1.7, NaN, 0.3 in the ok colour" }
        GridLayout {
            columns: 2
            columnSpacing: 14
            rowSpacing: 8
            Layout.fillWidth: true
            Caption { text: "-0.2" }
            Meter { fraction: -0.2 }
            Caption { text: "0.5" }
            Meter { fraction: 0.5 }
            Caption { text: "1.7" }
            Meter { fraction: 1.7 }
            Caption { text: "NaN" }
            Meter { fraction: NaN }
            Caption { text: "0.3" }
            Meter { fraction: 0.3; color: P.ok }
        }

        SectionHeader { title: "Cards and icon tiles" }
        Card {
            RowLayout {
                spacing: 10
                IconTile { symbol: "externaldrive" }
                ColumnLayout {
                    spacing: 1
                    Text { text: "Orchard"; font: Fonts.ui(13.5, Font.ExtraBold); color: P.text }
                    Text { text: "Primary · encrypted · " + Format.bytes(1234000000000) + " free"; font: Fonts.ui(11.5); color: P.muted }
                }
            }
        }
        Card { padding: 8; Text { text: "Narrow content, padding 8"; font: Fonts.ui(13); color: P.text } }

        SectionHeader { title: "Messages: info only, error and info, error only" }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            Messages { info: "Orchard is now a trusted drive." }
            Messages { info: "Saved."; error: "Wait for the current backup to finish." }
            Messages { error: "The drive change could not be completed." }
            Messages { }
            Caption { text: "(end of messages)" }
        }

        SectionHeader { title: "Sheet frame and scrolling page body" }
        RowLayout {
            spacing: 14
            Layout.alignment: Qt.AlignTop
            Rectangle {
                border.width: 1
                border.color: P.line
                color: "transparent"
                implicitWidth: sheet.width + 2
                implicitHeight: sheet.implicitHeight + 2
                Layout.alignment: Qt.AlignTop
                SheetFrame {
                    id: sheet
                    x: 1
                    y: 1
                    width: 420
                    title: "Restore “Documents”"
                    Text { text: "A new folder is made; nothing is overwritten."; font: Fonts.ui(13); color: P.text }
                    WarmButton { kind: "primary"; text: "Restore" }
                }
            }
            Rectangle {
                border.width: 1
                border.color: P.line
                color: P.window
                implicitWidth: 360
                implicitHeight: 180
                Layout.alignment: Qt.AlignTop
                ScreenBody {
                    anchors.fill: parent
                    anchors.margins: 1
                    ScreenTitle { title: "Sources"; subtitle: "3 sources · what gets backed up" }
                    Card { Text { text: "First"; font: Fonts.ui(13); color: P.text } }
                    Card { Text { text: "Second"; font: Fonts.ui(13); color: P.text } }
                }
            }
        }

        SectionHeader { title: "Symbols" }
        Flow {
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: ["shield.lefthalf.filled", "clock.arrow.circlepath", "folder", "externaldrive", "list.bullet",
                        "gearshape", "lock.doc", "arrow.triangle.branch", "arrow.triangle.2.circlepath",
                        "exclamationmark.triangle", "exclamationmark.triangle.fill", "exclamationmark.shield",
                        "checkmark.shield", "shield", "checkmark", "checkmark.circle.fill", "chevron.left",
                        "externaldrive.badge.minus", "externaldrive.badge.questionmark", "largecircle.fill.circle",
                        "circle", "circle.dotted", "lock", "plus", "doc"]
                delegate: Column {
                    id: symbolEntry
                    required property string modelData
                    width: 86
                    spacing: 3
                    IconTile { symbol: symbolEntry.modelData; anchors.horizontalCenter: parent.horizontalCenter }
                    Text {
                        width: parent.width
                        text: symbolEntry.modelData
                        font: Fonts.ui(8)
                        color: P.muted
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WrapAnywhere
                    }
                }
            }
        }

        SectionHeader { title: "The mark: 24, 26, 76 and the menu-bar image" }
        RowLayout {
            spacing: 18
            VaultMarkView { }
            VaultMarkView { size: 26 }
            VaultMarkView { size: 76 }
            Rectangle {
                implicitWidth: 30; implicitHeight: 30; radius: 6; color: "#E8E8E8"
                MenuBarMarkView { anchors.centerIn: parent; color: "black" }
            }
            Rectangle {
                implicitWidth: 30; implicitHeight: 30; radius: 6; color: "#2A2A2A"
                MenuBarMarkView { anchors.centerIn: parent; color: "white" }
            }
        }
    }
}
