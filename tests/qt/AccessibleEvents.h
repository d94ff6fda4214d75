#pragma once
// Shared by the accessibility tests: the accessibility of the process switched on, as a screen
// reader switches it on, and the events it then gets recorded.

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <vector>

#ifdef DOTLUME_ACCESSIBILITY_SWITCH
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#endif

namespace dotlume {

// An event as it reached the update handler.
struct TToldEvent {
    QAccessible::Event Type;
    QObject* Object;
    QString Text; // what a TextUpdated event inserted
};

// While it lives, accessibility is on (no public call switches it on without a bridge to a
// screen reader, so the tests reach for the platform's switch) and every event is recorded.
class AccessibleEvents {
public:
    AccessibleEvents()
    {
        instance() = this;
#ifdef DOTLUME_ACCESSIBILITY_SWITCH
        if (QPlatformAccessibility* a = QGuiApplicationPrivate::platformIntegration()->accessibility())
            a->setActive(true);
#endif
        QAccessible::installUpdateHandler(&Record);
    }
    ~AccessibleEvents()
    {
        QAccessible::installUpdateHandler(nullptr);
#ifdef DOTLUME_ACCESSIBILITY_SWITCH
        if (QPlatformAccessibility* a = QGuiApplicationPrivate::platformIntegration()->accessibility())
            a->setActive(false);
#endif
        instance() = nullptr;
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    static bool Available() { return QAccessible::isActive(); }

    // The texts of the TextUpdated events of object, in order.
    QStringList TextsOf(const QObject* object) const
    {
        QStringList texts;
        for (const TToldEvent& e : events)
            if (e.Object == object && e.Type == QAccessible::TextUpdated)
                texts << e.Text;
        return texts;
    }
    int CountOf(const QObject* object, QAccessible::Event type) const
    {
        int n = 0;
        for (const TToldEvent& e : events)
            n += e.Object == object && e.Type == type;
        return n;
    }

    std::vector<TToldEvent> events;

private:
    static AccessibleEvents*& instance()
    {
        static AccessibleEvents* current = nullptr;
        return current;
    }
    static void Record(QAccessibleEvent* event)
    {
        if (!instance())
            return;
        QString text;
        if (event->type() == QAccessible::TextUpdated)
            text = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
        instance()->events.push_back({event->type(), event->object(), text});
    }
};

} // namespace dotlume
