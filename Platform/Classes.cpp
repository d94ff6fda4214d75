#include "Platform/Classes.h"

#include <algorithm>
#include <stdexcept>

#include "Platform/Services.h"

namespace dotlume {

void TStringList::Changed()
{
    if (updateCount_ > 0) {
        changedInUpdate_ = true;
        return;
    }
    if (onChange_)
        onChange_(this);
}

void TStringList::Put(int index, const std::string& s)
{
    items_.at(static_cast<std::size_t>(index)) = s;
    Changed();
}

int TStringList::Add(const std::string& s)
{
    items_.push_back(s);
    Changed();
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& s)
{
    if (index < 0 || index > Count())
        throw std::out_of_range("TStringList::Insert: index out of range");
    items_.insert(items_.begin() + index, s);
    Changed();
}

void TStringList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("TStringList::Delete: index out of range");
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear()
{
    if (items_.empty())
        return;
    items_.clear();
    Changed();
}

void TStringList::Assign(const TStringList& other)
{
    if (&other == this) {
        Changed();
        return;
    }
    SetStrings(other.items_);
}

void TStringList::SetStrings(const std::vector<std::string>& lines)
{
    BeginUpdate();
    items_ = lines;
    changedInUpdate_ = true;
    EndUpdate();
}

void TStringList::BeginUpdate() { ++updateCount_; }

void TStringList::EndUpdate()
{
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0 && changedInUpdate_) {
        changedInUpdate_ = false;
        Changed();
    }
}

TComponent::TComponent(TComponent* owner)
    : owner_(owner), services_(owner ? owner->services_ : SharedCurrentServices())
{
    if (owner_) {
        owner_->InsertComponent(this);
        if (owner_->state_.contains(csDesigning))
            state_ += csDesigning;
    }
}

TComponent::~TComponent()
{
    state_ += csDestroying;
    // Tell those who asked that this component goes, then forget them.
    auto notifies = std::move(freeNotifies_);
    for (TComponent* c : notifies) {
        c->freeNotifies_.erase(this);
        c->Notification(this, opRemove);
    }
    // The owned components go last first. Each tells those that asked for a free notice as it
    // goes; the siblings, going too, are not told one by one, which would make the teardown of
    // n components cost n squared notices.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        c->owner_ = nullptr;
        delete c;
    }
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* c) { components_.push_back(c); }

void TComponent::RemoveComponent(TComponent* c)
{
    std::erase(components_, c);
    Notification(c, opRemove);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : components_)
        if (c->name_ == name && !name.empty())
            return c;
    return nullptr;
}

void TComponent::SetDesigning(bool designing)
{
    state_ = designing ? state_ + csDesigning : state_ - csDesigning;
    for (TComponent* c : components_)
        c->SetDesigning(designing);
}

void TComponent::FreeNotification(TComponent* other)
{
    if (!other || other == this)
        return;
    other->freeNotifies_.insert(this);
    freeNotifies_.insert(other);
}

void TComponent::RemoveFreeNotification(TComponent* other)
{
    if (!other)
        return;
    other->freeNotifies_.erase(this);
    freeNotifies_.erase(other);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove)
        freeNotifies_.erase(component);
    // An owner passes the notice on to all its components.
    const auto owned = components_;
    for (TComponent* c : owned)
        if (c != component)
            c->Notification(component, operation);
}

} // namespace dotlume
