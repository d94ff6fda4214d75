#include "QtHost/AccessibleDisplay.h"

#include <QAccessibleWidget>

#include "Dotlume/ShownText.h"
#include "Platform/Services.h"
#include "QtHost/QDotlumeWidget.h"

namespace dotlume {

QString ShownQString(const TDotlume* display)
{
    return display ? QString::fromStdString(ShownText(*display)) : QString();
}

QString DefaultAccessibleName(const QString& shownText)
{
    const QString first = shownText.section(QLatin1Char('\n'), 0, 0).trimmed();
    return first.isEmpty() ? QStringLiteral("Dot-matrix display") : first;
}

void TShownTextInterface::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString TShownTextInterface::text(int startOffset, int endOffset) const
{
    const QString all = shownText();
    startOffset = qBound(0, startOffset, static_cast<int>(all.size()));
    endOffset = endOffset < 0 ? static_cast<int>(all.size()) : qBound(startOffset, endOffset, static_cast<int>(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

QString TShownTextInterface::attributes(int, int* startOffset, int* endOffset) const
{
    // One run without attributes: bold or blinking dots say nothing a reader speaks.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

TShownTextNotice::TShownTextNotice(THost host) : host_(std::move(host))
{
    const TDotlume* d = host_.Display();
    told_ = ShownQString(d);
    // On the display's services, so that the interval runs on the clock its animation runs on.
    std::unique_ptr<TServicesScope> scope;
    if (d)
        scope = std::make_unique<TServicesScope>(*d);
    timer_ = std::make_unique<TTimer>(nullptr);
    timer_->SetEnabled(false);
    timer_->SetOnTimer([this](TObject*) { IntervalEnded(); });
}

TShownTextNotice::~TShownTextNotice() = default;

void TShownTextNotice::SetInterval(int ms)
{
    interval_ = std::max(0, ms);
    if (interval_ == 0 && quiet_) {
        timer_->SetEnabled(false);
        IntervalEnded();
    }
}

void TShownTextNotice::Check()
{
    // Within an interval, its end tells the text as it then stands. Without a reader nothing is
    // told, nor need the text be read: a reader that comes reads it then.
    if (quiet_ || !QAccessible::isActive())
        return;
    const QString text = ShownQString(host_.Display());
    if (!host_.Shown())
        told_ = text;
    else if (text != told_)
        Tell(text);
}

void TShownTextNotice::Tell(const QString& text)
{
    const QString before = told_;
    told_ = text;
    if (interval_ > 0) {
        quiet_ = true;
        timer_->SetInterval(static_cast<std::uint32_t>(interval_));
        timer_->SetEnabled(true);
    }
    QAccessibleTextUpdateEvent updated(&host_.Object, 0, before, text);
    QAccessible::updateAccessibility(&updated);
    if (!host_.HasOwnName() && DefaultAccessibleName(before) != DefaultAccessibleName(text)) {
        QAccessibleEvent renamed(&host_.Object, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Readers speak a changed static text only when asked; a polite announcement has them
    // speak it, as a live region of a web page does.
    if (!text.isEmpty()) {
        QAccessibleAnnouncementEvent announced(&host_.Object, text);
        QAccessible::updateAccessibility(&announced);
    }
#endif
}

void TShownTextNotice::IntervalEnded()
{
    timer_->SetEnabled(false);
    quiet_ = false;
    Check();
}

namespace {

// Static text, not a graphic: a reader speaks a static text's name and reads its text line by
// line and word by word; a graphic is announced as a picture, its name an alternative text.
class QAccessibleDotlumeWidget : public QAccessibleWidget, public TShownTextInterface {
public:
    explicit QAccessibleDotlumeWidget(QDotlumeWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    QString shownText() const override
    {
        auto* w = static_cast<QDotlumeWidget*>(widget());
        return ShownQString(w->hasDisplay() ? &w->display() : nullptr);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName().isEmpty() ? DefaultAccessibleName(shownText()) : widget()->accessibleName();
        case QAccessible::Description: return widget()->accessibleDescription();
        case QAccessible::Value: return shownText();
        default: return QAccessibleWidget::text(t);
        }
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
};

QAccessibleInterface* WidgetFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(QDotlumeWidget::staticMetaObject.className()))
        if (auto* w = qobject_cast<QDotlumeWidget*>(object))
            return new QAccessibleDotlumeWidget(w);
    return nullptr;
}

} // namespace

void InstallWidgetAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(WidgetFactory);
        return true;
    }();
    (void)installed;
}

} // namespace dotlume
