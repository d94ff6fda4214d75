#pragma once
// What assistive technology reads of a display, alike for the widget and the Qt Quick item: the
// shown text as an accessible text, the name it goes by, and the notices of a change of it.

#include <cstdint>
#include <functional>
#include <memory>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QObject>
#include <QString>

#include "Dotlume/Dotlume.h"

namespace dotlume {

// The shown text (Dotlume/ShownText.h) of a display, none when there is no display.
QString ShownQString(const TDotlume* display);

// The name of a display that has none of its own: its first shown line, else what it is.
QString DefaultAccessibleName(const QString& shownText);

// Read-only, caretless accessible text over the shown text: what Orca reads through AT-SPI's
// Text and NVDA through UI Automation's text pattern for static text.
class TShownTextInterface : public QAccessibleTextInterface {
public:
    virtual QString shownText() const = 0;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return static_cast<int>(shownText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
};

// Tells assistive technology that the text host shows changed: a TextUpdated event,
// NameChanged when the host goes by its default name and the first line changed, and from Qt
// 6.8 a polite announcement of the new text. A change is
// told at once unless one was told less than an interval ago; then the text as it stands at
// the interval's end is told (or nothing, when it is back to what was told). Scrolling and
// blinking change no text and tell nothing. While the host is not shown nothing is told: what
// it shows when it appears is read with it. The interval runs on the display's own clock.
class TShownTextNotice {
public:
    using TDisplayOf = std::function<const TDotlume*()>;
    using TQuery = std::function<bool()>;
    struct THost {
        QObject& Object;
        TDisplayOf Display;
        TQuery Shown;
        TQuery HasOwnName;
    };
    static constexpr int kDefaultInterval = 500;

    explicit TShownTextNotice(THost host);
    ~TShownTextNotice();
    TShownTextNotice(const TShownTextNotice&) = delete;
    TShownTextNotice& operator=(const TShownTextNotice&) = delete;

    // Milliseconds; 0 tells every change at once. Negative values become 0.
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    // After any change of the display.
    void Check();

private:
    void Tell(const QString& text);
    void IntervalEnded();

    THost host_;
    std::unique_ptr<TTimer> timer_;
    QString told_;
    int interval_ = kDefaultInterval;
    bool quiet_ = false; // less than an interval since the last notice
};

// Makes QDotlumeWidget accessible (once per process).
void InstallWidgetAccessibility();

} // namespace dotlume
