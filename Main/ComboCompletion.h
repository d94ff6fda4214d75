#pragma once
// Completion for the editable combo boxes: a typed character that makes the text begin a list
// item shows the whole item with the untyped rest selected.

#include <functional>

#include <QObject>
#include <QString>

class QComboBox;

namespace dotlume {

// Calls onChange after every change of the box's text: an item picked from the list, a
// character typed or deleted, text pasted. A completed text fires only when it selects a
// different item than before.
class TComboCompletion : public QObject {
public:
    TComboCompletion(QComboBox& box, std::function<void()> onChange);

    // The item the text stands for, or -1.
    int SelectedItem() const { return selected_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the character completed an item (and so is not typed as it stands).
    bool Complete(const QString& typed);

    QComboBox& box_;
    std::function<void()> onChange_;
    int selected_;
    QString shown_;
};

} // namespace dotlume
