// The first-run assistant: a header band with the step indicator, the
// current step's page in a scrolling 600-point column, and the footer with
// the step's buttons (Return presses the default one). It trusts the first
// drive, adds the first sources through the add-source sheet, sets the two
// automation switches and offers the first backup. It never ends itself:
// "Set Up Later", "Back Up Later" and "Back Up Now" call `finish`. Every
// decision comes from SetupState; this file lays out and draws.
// Its Loaders' and delegates' components reach this file's ids through their
// context: Qt 6.4's Loader cannot create a bound component, and its qmllint
// calls such a reach unqualified.
// qmllint disable unqualified
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

Item {
    id: view

    objectName: "setupView"

    property var finish: () => {}
    property int step: 0
    property var selected              // the chosen candidate's uuid
    property string name: ""
    property bool submitted: false
    property var adding                // the source type whose sheet is open
    property bool gitAvailable: true
    property var loginNote

    readonly property string page: SetupState.page(step)
    readonly property var drive: SetupState.revision >= 0 ? SetupState.drivePage(selected, submitted) : ({})
    readonly property var buttons: SetupState.revision >= 0 ? SetupState.footer(step, selected, name)
                                                            : ({ leading: [], trailing: [] })
    readonly property var defaultButton: buttons.trailing.find(b => b.isDefault)
    readonly property var sheet: sheetLoader.item ? (sheetLoader.item as SheetPopup).frame : null

    // "automaticBackups": every change, wherever it comes from, brings the
    // login item in line and shows what it says.
    readonly property bool automatic: Defaults.revision >= 0
                                      && Defaults.boolValue(ManageState.loginItemKey, false)
    property bool synced: automatic
    onAutomaticChanged: {
        if (automatic === synced) return
        synced = automatic
        loginNote = LoginItem.sync(automatic)
    }

    // A successful trust on the drive step moves on by itself.
    readonly property int trustedCount: SetupState.trustedCount
    property int trustedSeen: 0
    onTrustedCountChanged: {
        if (trustedCount === trustedSeen) return
        trustedSeen = trustedCount
        step = SetupState.stepAfterTrustedChange(step)
    }

    function perform(action) {
        if (action === "finish") {
            view.finish.call(view)
        } else if (action === "backUpNow") {
            view.finish.call(view)
            SetupState.backUpNow()
        } else if (action === "refresh") {
            BackupModel.refreshDrives()
        } else if (action === "trust") {
            if (!SetupState.trust(selected, name)) return
            submitted = true
        } else {
            step = SetupState.stepAfter(step, action)
        }
    }
    function choose(row) {
        if (!row.eligible) return
        selected = row.uuid
        name = ManageState.nameAfterChoosing(name, row)
    }

    Component.onCompleted: {
        synced = automatic
        trustedSeen = trustedCount
        gitAvailable = SetupState.appear()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.defaultButton !== undefined && view.defaultButton.enabled && view.adding === undefined
        onActivated: if (!ModalGuard.open(view)) view.perform(view.defaultButton.action)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The header band.
        Rectangle {
            color: P.side
            implicitHeight: header.implicitHeight + 34 + 18
            Layout.fillWidth: true
            RowLayout {
                id: header
                x: 28
                y: 34
                width: parent.width - 56
                spacing: 9
                VaultMarkView { size: 26 }
                Text { textFormat: Text.PlainText; text: "Halvorn Backup"; font: Fonts.ui(15, Font.ExtraBold); color: P.text }
                Item { Layout.fillWidth: true }
                Row {
                    spacing: 18
                    Repeater {
                        model: SetupState.stepItems(view.step)
                        delegate: Row {
                            id: item
                            required property var modelData
                            spacing: 7
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.accessible
                            Rectangle {
                                width: 20
                                height: 20
                                radius: 10
                                color: item.modelData.badge === "done" ? P.safe
                                     : modelData.badge === "current" ? P.accent : "transparent"
                                border.width: item.modelData.badge === "later" ? 1 : 0
                                border.color: P.line
                                anchors.verticalCenter: parent.verticalCenter
                                SymbolImage {
                                    visible: item.modelData.badge === "done"
                                    anchors.centerIn: parent
                                    name: "checkmark"
                                    size: 9
                                    color: P.onSafe
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: item.modelData.badge !== "done"
                                    anchors.centerIn: parent
                                    text: item.modelData.number
                                    font: Fonts.ui(11, Font.ExtraBold)
                                    color: item.modelData.badge === "current" ? P.onAccent : P.muted
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: item.modelData.title
                                font: Fonts.ui(13, Font.DemiBold)
                                color: item.modelData.badge === "current" ? P.accent
                                     : modelData.badge === "done" ? P.text : P.muted
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
        Rule { }

        // The page.
        ScrollView {
            id: scroller
            objectName: "pageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            contentHeight: column.implicitHeight + 60
            ScrollBar.vertical: WarmScrollBar { parent: scroller }

            ColumnLayout {
                id: column
                x: Math.max(0, (scroller.availableWidth - width) / 2)
                y: 30
                width: 600
                spacing: 14

                Loader {
                    Layout.fillWidth: true
                    sourceComponent: view.page === "welcome" ? welcomePage
                                   : view.page === "drive" ? drivePage
                                   : view.page === "sources" ? sourcesPage : readyPage
                }
            }
        }
        Rule { }

        // The footer.
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            Repeater { model: view.buttons.leading; delegate: footerButton }
            Item { Layout.fillWidth: true }
            Repeater { model: view.buttons.trailing; delegate: footerButton }
        }
    }

    Component {
        id: footerButton
        WarmButton {
            required property var modelData
            objectName: "footer:" + modelData.text
            text: modelData.text
            kind: modelData.kind
            enabled: modelData.enabled
            onClicked: view.perform(modelData.action)
        }
    }

    // --- Pages -------------------------------------------------------------

    Component {
        id: welcomePage
        ColumnLayout {
            spacing: 22
            VaultMarkView {
                size: 76
                Layout.topMargin: 20
                Layout.alignment: Qt.AlignHCenter
            }
            ColumnLayout {
                spacing: 10
                Layout.maximumWidth: 560
                Layout.alignment: Qt.AlignHCenter
                Text {
                    textFormat: Text.PlainText
                    text: "Keep what you can't lose, on drives you control"
                    font: Fonts.ui(26, Font.ExtraBold)
                    color: P.text
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Text {
                    textFormat: Text.PlainText
                    text: "Halvorn Backup copies the things you choose to an encrypted external drive, checks every copy, and tests that it can be restored. There's no account, and nothing is sent anywhere."
                    font: Fonts.ui(14)
                    color: P.muted
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            Card {
                Layout.fillWidth: false
                Layout.preferredWidth: 520
                Layout.alignment: Qt.AlignHCenter
                ColumnLayout {
                    width: parent.width
                    spacing: 11
                    Text { textFormat: Text.PlainText; text: "You'll need"; font: Fonts.ui(13.5, Font.ExtraBold); color: P.text }
                    Need {
                        title: ManageState.platformWords.needed
                        detail: ManageState.platformWords.formatHelp
                    }
                    Need { title: "The folders or files you want to keep" }
                    Need { title: "About five minutes" }
                }
            }
        }
    }

    Component {
        id: drivePage
        ColumnLayout {
            spacing: 14
            PageTitle {
                title: "Choose a backup drive"
                subtitle: ManageState.platformWords.connectHint
            }

            // A trusted drive: its card and the drive message.
            Card {
                visible: view.drive.trusted !== undefined
                padding: 12
                RowLayout {
                    width: parent.width
                    spacing: 10
                    IconTile { symbol: "externaldrive" }
                    ColumnLayout {
                        spacing: 1
                        Layout.fillWidth: true
                        Text {
                            textFormat: Text.PlainText
                            text: view.drive.trusted ? view.drive.trusted.name : ""
                            font: Fonts.ui(13.5, Font.ExtraBold)
                            color: P.text
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Text { textFormat: Text.PlainText; text: view.drive.trustedDetail ?? ""; font: Fonts.ui(11.5); color: P.muted }
                    }
                    Pill { text: "Trusted"; kind: "ok" }
                }
            }
            ColumnLayout {
                visible: view.drive.trusted !== undefined
                spacing: 8
                Layout.fillWidth: true
                Messages { info: view.drive.info }
            }

            // Otherwise the candidates.
            ColumnLayout {
                visible: view.drive.trusted === undefined
                spacing: 14
                Layout.fillWidth: true

                RowLayout {
                    visible: view.drive.showsNoDrive === true
                    spacing: 6
                    Layout.topMargin: 6
                    Layout.bottomMargin: 6
                    SymbolImage { name: "externaldrive.badge.questionmark"; size: 13; color: P.muted }
                    Text { textFormat: Text.PlainText; text: "No external drive is connected yet."; font: Fonts.ui(13); color: P.muted }
                }
                Repeater {
                    model: view.drive.candidates ?? []
                    delegate: CandidateCard {
                        required property var modelData
                        objectName: "candidate:" + modelData.uuid
                        drive: modelData
                        chosen: view.selected === modelData.uuid
                        outlinesChoice: true
                        enabled: modelData.eligible && view.drive.cardsEnabled
                        onChosenDrive: view.choose(modelData)
                    }
                }
                ColumnLayout {
                    visible: view.drive.choice !== undefined
                    spacing: 4
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: "Name"; font: Fonts.ui(11.5); color: P.muted }
                    WarmField {
                        objectName: "name"
                        text: view.name
                        placeholderText: "Name"
                        Layout.fillWidth: true
                        onTextEdited: view.name = text
                    }
                }
                Rectangle {
                    radius: 12
                    color: P.safe
                    implicitHeight: note.implicitHeight + 20
                    Layout.fillWidth: true
                    RowLayout {
                        id: note
                        x: 12
                        y: 10
                        width: parent.width - 24
                        spacing: 6
                        SymbolImage { name: "lock"; size: 12; color: P.onSafe; Layout.alignment: Qt.AlignTop }
                        Text {
                            textFormat: Text.PlainText
                            text: "Halvorn Backup saves a small secret file on this drive, so it can tell your drive apart from a look-alike. Nothing else on the drive changes."
                            font: Fonts.ui(12)
                            color: P.onSafe
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
                BusyBar {
                    visible: view.drive.showsProgress === true
                    Layout.fillWidth: true
                }
                ColumnLayout {
                    visible: view.drive.error !== undefined
                    spacing: 8
                    Layout.fillWidth: true
                    Messages { error: view.drive.error }
                }
            }
        }
    }

    Component {
        id: sourcesPage
        ColumnLayout {
            spacing: 14
            PageTitle {
                title: "What should be backed up?"
                subtitle: "Add at least one. You can change this any time in Sources."
            }
            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                Repeater {
                    model: SetupState.sourceKinds(view.gitAvailable)
                    delegate: TypeCard {
                        required property var modelData
                        objectName: "kind:" + modelData.id
                        title: modelData.title
                        subtitle: modelData.detail
                        minimumHeight: 96
                        enabled: modelData.enabled && !BackupModel.sourceBusy
                        opacity: modelData.enabled ? 1 : 0.6
                        onClicked: view.adding = modelData.id
                    }
                }
            }
            Card {
                visible: BackupModel.sources.length > 0
                padding: 4
                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    Repeater {
                        model: BackupModel.sources
                        delegate: ColumnLayout {
                            id: entry
                            required property var modelData
                            readonly property var look: SetupState.revision >= 0 ? SetupState.sourceLine(modelData) : ({})
                            spacing: 0
                            Layout.fillWidth: true
                            RowLayout {
                                objectName: "source:" + entry.modelData.name
                                spacing: 10
                                Layout.fillWidth: true
                                Layout.leftMargin: 12
                                Layout.rightMargin: 12
                                Layout.topMargin: 10
                                Layout.bottomMargin: 10
                                IconTile { symbol: entry.modelData.symbol }
                                ColumnLayout {
                                    spacing: 1
                                    Layout.fillWidth: true
                                    Text {
                                        textFormat: Text.PlainText
                                        text: entry.modelData.name
                                        font: Fonts.ui(13.5, Font.ExtraBold)
                                        color: P.text
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: entry.look.detail
                                        font: Fonts.ui(11.5)
                                        color: P.muted
                                        elide: Text.ElideMiddle
                                        maximumLineCount: 1
                                        Layout.fillWidth: true
                                    }
                                }
                                Pill {
                                    text: entry.look.pillText
                                    kind: entry.look.pillKind
                                    HoverHandler { id: pillHover }
                                    ToolTip.visible: pillHover.hovered && entry.look.tooltip !== ""
                                    ToolTip.text: entry.look.tooltip
                                }
                                WarmButton {
                                    objectName: "remove"
                                    visible: entry.look.showsRemove === true
                                    text: "Remove"
                                    kind: "quiet"
                                    enabled: !BackupModel.sourceBusy
                                    onClicked: BackupModel.removeSource(entry.modelData)
                                }
                            }
                            Rectangle {
                                visible: entry.look.ruleBelow === true
                                implicitHeight: 1
                                color: P.line
                                Layout.fillWidth: true
                                Layout.leftMargin: 12
                                Layout.rightMargin: 12
                            }
                        }
                    }
                }
            }
            ColumnLayout {
                visible: BackupModel.sourceError !== undefined && BackupModel.sourceError !== null
                spacing: 8
                Layout.fillWidth: true
                Messages { error: BackupModel.sourceError }
            }
            Text {
                textFormat: Text.PlainText
                text: ManageState.platformWords.ownDiskNote
                font: Fonts.ui(12)
                color: P.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    Component {
        id: readyPage
        ColumnLayout {
            spacing: 14
            PageTitle {
                title: "You're set up"
                subtitle: "Run your first backup now while the drive is connected. The first one takes the longest."
            }
            Card {
                padding: 14
                ColumnLayout {
                    width: parent.width
                    spacing: 12
                    RowLayout {
                        visible: SetupState.ready.drive !== undefined
                        spacing: 10
                        Layout.fillWidth: true
                        IconTile { symbol: "externaldrive" }
                        ColumnLayout {
                            spacing: 1
                            Layout.fillWidth: true
                            Text { textFormat: Text.PlainText; text: "Backs up to"; font: Fonts.ui(11.5); color: P.muted }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "readyDrive"
                                text: SetupState.ready.drive ?? ""
                                font: Fonts.ui(13.5, Font.ExtraBold)
                                color: P.text
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                        Pill { text: "Trusted"; kind: "ok" }
                    }
                    Rule { }
                    RowLayout {
                        spacing: 10
                        Layout.fillWidth: true
                        IconTile { symbol: "folder" }
                        ColumnLayout {
                            spacing: 1
                            Layout.fillWidth: true
                            Text { textFormat: Text.PlainText; text: "What's backed up"; font: Fonts.ui(11.5); color: P.muted }
                            Text {
                                textFormat: Text.PlainText
                                text: SetupState.ready.sources
                                font: Fonts.ui(13.5, Font.ExtraBold)
                                color: P.text
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
            Card {
                padding: 4
                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    Repeater {
                        model: SetupState.switches
                        delegate: ColumnLayout {
                            id: entry
                            required property var modelData
                            required property int index
                            spacing: 0
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Rule { visible: entry.index > 0 }
                            SettingRow {
                                title: entry.modelData.title
                                detail: entry.modelData.detail
                                WarmToggle {
                                    objectName: "switch:" + entry.modelData.key
                                    checked: Defaults.revision >= 0
                                             && Defaults.boolValue(entry.modelData.key, entry.modelData.fallback)
                                    Accessible.name: entry.modelData.accessible
                                    onToggleRequested: (on) => Defaults.setBool(entry.modelData.key, on)
                                }
                            }
                        }
                    }
                }
            }
            ColumnLayout {
                visible: view.loginNote !== undefined && view.loginNote !== null
                spacing: 8
                Layout.fillWidth: true
                Messages { error: view.loginNote }
            }
            Text {
                textFormat: Text.PlainText
                text: SetupState.ready.hint
                font: Fonts.ui(12)
                color: P.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    // --- Parts -------------------------------------------------------------

    component Rule: Rectangle {
        implicitHeight: 1
        Layout.fillWidth: true
        color: P.line
    }

    component PageTitle: ColumnLayout {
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

    component Need: RowLayout {
        id: need
        property string title
        property string detail
        spacing: 10
        Layout.fillWidth: true
        SymbolImage {
            name: "checkmark"
            size: 12
            color: P.ok
            Layout.topMargin: 2
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text { textFormat: Text.PlainText; text: need.title; font: Fonts.ui(13, Font.Bold); color: P.text; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Text {
                textFormat: Text.PlainText
                visible: need.detail !== ""
                text: need.detail
                font: Fonts.ui(12)
                color: P.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    // The add-source sheet for the clicked kind; closing it ends `adding`.
    Loader {
        id: sheetLoader
        active: view.adding !== undefined
        sourceComponent: SheetPopup {
            AddSourceSheet {
                id: addSheet
                startType: view.adding
                dismiss: () => view.adding = undefined
            }
        }
    }
}
