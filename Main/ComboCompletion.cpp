#include "Main/ComboCompletion.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace dotlume {

TComboCompletion::TComboCompletion(QComboBox& box, std::function<void()> onChange)
    : QObject(&box), box_(box), onChange_(std::move(onChange)), selected_(box.currentIndex()), shown_(box.currentText())
{
    box.setCompleter(nullptr);
    box.setInsertPolicy(QComboBox::NoInsert);
    QLineEdit* edit = box.lineEdit();
    // Keys reach the line edit when it has the focus, or the box when they are sent to it.
    box.installEventFilter(this);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        selected_ = box_.findText(text, Qt::MatchFixedString);
        shown_ = text;
        onChange_();
    });
    // Also comes when the box, losing the focus, selects the item its text names: only a
    // changed text is a change.
    connect(&box, &QComboBox::activated, this, [this](int index) {
        selected_ = index;
        if (box_.currentText() == shown_)
            return;
        shown_ = box_.currentText();
        onChange_();
    });
}

bool TComboCompletion::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    if (typed.size() != 1 || !typed.at(0).isPrint() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    return Complete(typed);
}

bool TComboCompletion::Complete(const QString& typed)
{
    QLineEdit* edit = box_.lineEdit();
    const QString text = edit->text();
    QString prefix;
    if (edit->hasSelectedText())
        prefix = text.left(edit->selectionStart());
    else if (edit->cursorPosition() == text.size())
        prefix = text;
    else
        return false; // typing inside the text completes nothing
    prefix += typed;

    int found = -1;
    for (int i = 0; i < box_.count() && found < 0; ++i)
        if (box_.itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            found = i;
    if (found < 0)
        return false;

    const bool changed = found != selected_;
    selected_ = found;
    const QString item = box_.itemText(found);
    {
        const QSignalBlocker block(box_);
        box_.setCurrentIndex(found);
    }
    edit->setText(item);
    shown_ = item;
    edit->setSelection(static_cast<int>(prefix.size()), static_cast<int>(item.size() - prefix.size()));
    if (changed)
        onChange_();
    return true;
}

} // namespace dotlume
