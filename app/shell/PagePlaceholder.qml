// The page of a section whose screen is not part of the app yet: its title.
import QtQuick
import Halvorn.Kit
import Halvorn.Shell

ScreenBody {
    property string section
    ScreenTitle { title: section }
}
