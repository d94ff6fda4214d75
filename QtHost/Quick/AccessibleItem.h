#pragma once
// The accessible interface of the Qt Quick item, read as the widget's is (QtHost/AccessibleDisplay.h).

#include <QQuickItem>

namespace dotlume {

// Makes QDotlumeItem accessible (once per process).
void InstallItemAccessibility();

// The item's Accessible attached object, made when missing: it lists the item in its window's
// accessibility tree and holds the Accessible.name, description and role set from QML. Null
// while Qt Quick's QML types are not registered (no engine has imported QtQuick yet).
QObject* AccessibleAttached(QQuickItem& item);

} // namespace dotlume
