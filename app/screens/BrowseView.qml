// The read-only browser of a folder item of the shown point: one folder at a
// time, listed once per navigation; "Back" walks up and, at the item's top,
// brings back the card.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

Card {
    id: root

    required property PointsPage page
    // The BrowsedFolder, or undefined once the browser closed.
    readonly property var shown: page.browser

    BrowseFolder {
        id: listing
        folder: root.shown?.folder ?? ""
    }

    ColumnLayout {
        width: parent.width
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            WarmButton {
                objectName: "browseBack"
                text: "Back"
                symbol: "chevron.left"
                kind: "quiet"
                onClicked: root.page.up()
            }
            Text {
                objectName: "breadcrumb"
                text: root.shown?.breadcrumb ?? ""
                textFormat: Text.PlainText
                font: Fonts.ui(12)
                color: P.muted
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            SymbolImage {
                name: "lock"
                size: 11.5
                color: P.muted
            }
            Text {
                textFormat: Text.PlainText
                text: "Read-only"
                font: Fonts.ui(11.5)
                color: P.muted
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: root.shown?.title ?? ""
                textFormat: Text.PlainText
                font: Fonts.ui(16, Font.ExtraBold)
                color: P.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            WarmButton {
                objectName: "restoreFolder"
                text: "Restore This Folder…"
                onClicked: root.page.restoreEntry(listing.folder, root.shown.title)
            }
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                visible: listing.entries.length === 0
                text: "This folder is empty."
                font: Fonts.ui(13)
                color: P.muted
                Layout.topMargin: 8
                Layout.bottomMargin: 8
            }
            Repeater {
                model: listing.entries
                delegate: ColumnLayout {
                    id: entry
                    required property browseEntry modelData
                    objectName: "browseEntry"
                    spacing: 0
                    Layout.fillWidth: true
                    RowLayout {
                        spacing: 9
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        Layout.fillWidth: true
                        SymbolImage {
                            name: entry.modelData.isDir ? "folder" : "doc"
                            color: P.muted
                            Layout.preferredWidth: 16
                        }
                        // The name takes the free width and elides; the size
                        // and "Restore…" keep their place at the trailing
                        // edge. At its widest the name gets its own width,
                        // rounded up: a layout rounds it down.
                        AbstractButton {
                            id: folderButton
                            visible: entry.modelData.isDir
                            objectName: "openFolder"
                            text: entry.modelData.name
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            Layout.fillWidth: true
                            Layout.maximumWidth: Math.ceil(implicitWidth)
                            implicitWidth: implicitContentWidth
                            implicitHeight: implicitContentHeight
                            onClicked: root.page.open(entry.modelData.name)
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: entry.modelData.name
                                font: Fonts.ui(13, Font.DemiBold)
                                color: P.text
                                elide: Text.ElideMiddle
                            }
                            background: Item {
                                FocusRing { shown: folderButton.visualFocus; radius: 6 }
                            }
                        }
                        Text {
                            visible: !entry.modelData.isDir
                            textFormat: Text.PlainText
                            text: entry.modelData.name
                            font: Fonts.ui(13)
                            color: P.text
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                            Layout.maximumWidth: Math.ceil(implicitWidth)
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            textFormat: Text.PlainText
                            text: entry.modelData.detail
                            font: Fonts.ui(11.5)
                            color: P.muted
                        }
                        WarmButton {
                            objectName: "restoreEntry"
                            text: "Restore…"
                            kind: "quiet"
                            onClicked: root.page.restoreEntry(entry.modelData.url, entry.modelData.name)
                        }
                    }
                    Hairline { }
                }
            }
        }
    }
}
