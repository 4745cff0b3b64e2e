// The Settings page: the tab control in the title, then the selected tab's
// elements as the page's own. A tab is made anew each time it is selected.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

ScreenBody {
    id: page

    // The selected tab's value; anything unknown shows the Automation tab
    // and highlights no segment.
    property string tab: "automation"
    readonly property int shownTab: ManageState.shownTab(tab)

    ScreenTitle {
        title: "Settings"
        Segmented {
            options: ManageState.settingsTabs
            selection: page.tab
            onActivated: (value) => page.tab = value
        }
    }

    Loader {
        id: tabLoader
        Layout.fillWidth: true
        sourceComponent: page.shownTab === ManageRules.Retention ? retention
                         : page.shownTab === ManageRules.Security ? security : automation
    }
    // The shown tab, for tests and screenshots.
    readonly property Item tabItem: tabLoader.item as Item

    Component { id: automation; AutomationTab {} }
    Component { id: retention; RetentionTab {} }
    Component { id: security; SecurityTab {} }
}
