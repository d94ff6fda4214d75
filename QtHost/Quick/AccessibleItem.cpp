#include "QtHost/Quick/AccessibleItem.h"

#include <QAccessibleObject>
#include <QMetaType>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include "QtHost/AccessibleDisplay.h"
#include "QtHost/Quick/QDotlumeItem.h"

namespace dotlume {

QObject* AccessibleAttached(QQuickItem& item)
{
    // Qt Quick's attached type by its registered name: its class is not public.
    static const QMetaObject* type = nullptr;
    if (!type)
        type = QMetaType::fromName("QQuickAccessibleAttached*").metaObject();
    if (!type)
        return nullptr;
    return qmlAttachedPropertiesObject(&item, qmlAttachedPropertiesFunction(&item, type), true);
}

namespace {

QVariant AttachedValue(const QQuickItem& item, const char* name)
{
    QObject* attached = AccessibleAttached(const_cast<QQuickItem&>(item));
    return attached ? attached->property(name) : QVariant();
}

// Static text unless QML gave the item a role of its own (a Graphic for a picture, say).
class QAccessibleDotlumeItem : public QAccessibleObject, public TShownTextInterface {
public:
    explicit QAccessibleDotlumeItem(QDotlumeItem* item) : QAccessibleObject(item) {}

    QDotlumeItem* item() const { return static_cast<QDotlumeItem*>(object()); }
    QString shownText() const override { return ShownQString(&item()->display()); }

    QWindow* window() const override { return item()->window(); }
    QAccessibleInterface* parent() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QRect rect() const override;
    QAccessible::State state() const override;

    QAccessible::Role role() const override
    {
        const int r = AttachedValue(*item(), "role").toInt();
        return r == QAccessible::NoRole || r == QAccessible::Client ? QAccessible::StaticText : QAccessible::Role(r);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString own = AttachedValue(*item(), "name").toString();
            return own.isEmpty() ? DefaultAccessibleName(shownText()) : own;
        }
        case QAccessible::Description: return AttachedValue(*item(), "description").toString();
        case QAccessible::Value: return shownText();
        default: return {};
        }
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleObject::interface_cast(t);
    }
};

// The nearest accessible item above, or the window at the top, as Qt Quick's own items do.
QAccessibleInterface* QAccessibleDotlumeItem::parent() const
{
    QQuickWindow* w = item()->window();
    for (QQuickItem* p = item()->parentItem(); p; p = p->parentItem()) {
        if (w && p == w->contentItem())
            break;
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p))
            return iface;
    }
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

QRect QAccessibleDotlumeItem::rect() const
{
    const QQuickItem& i = *item();
    if (!i.window() || !i.isVisible())
        return {};
    const QPoint at = i.window()->mapToGlobal(i.mapToScene(QPointF(0, 0)).toPoint());
    return {at, QSize(static_cast<int>(i.width()), static_cast<int>(i.height()))};
}

QAccessible::State QAccessibleDotlumeItem::state() const
{
    const QQuickItem& i = *item();
    QAccessible::State s;
    s.invisible = !i.window() || !i.window()->isVisible() || !i.isVisible() || qFuzzyIsNull(i.opacity());
    s.focusable = i.activeFocusOnTab();
    s.focused = i.hasActiveFocus();
    return s;
}

QAccessibleInterface* ItemFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(QDotlumeItem::staticMetaObject.className()))
        if (auto* item = qobject_cast<QDotlumeItem*>(object))
            return new QAccessibleDotlumeItem(item);
    return nullptr;
}

} // namespace

void InstallItemAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(ItemFactory);
        return true;
    }();
    (void)installed;
}

} // namespace dotlume
