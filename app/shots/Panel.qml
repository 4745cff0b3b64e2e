// The status icon's panel, as tall as its content.
import QtQuick
import Halvorn.Shell

MenuPanel {}
