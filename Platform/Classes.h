#pragma once
// String lists and components with ownership and removal notices.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Types.h"

namespace dotlume {

// An ordered list of 8-bit strings whose change notice fires after every change, or once after
// a group of changes between BeginUpdate and the matching EndUpdate.
class TStringList : public TObject {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines) : items_(lines) {}
    TStringList(const TStringList& other) : TObject(), items_(other.items_) {}

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const std::string& Strings(int index) const { return (*this)[index]; }
    const std::vector<std::string>& Items() const { return items_; }

    void Put(int index, const std::string& s);
    int Add(const std::string& s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear();
    // Replaces the content with the other list's strings: one change notice.
    void Assign(const TStringList& other);
    void SetStrings(const std::vector<std::string>& lines);

    void BeginUpdate();
    void EndUpdate();

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

    friend bool operator==(const TStringList& a, const TStringList& b) { return a.items_ == b.items_; }

private:
    void Changed();

    std::vector<std::string> items_;
    int updateCount_ = 0;
    bool changedInUpdate_ = false;
    TNotifyEvent onChange_;
};

using TStrings = TStringList;

class TServices;

enum class TOperation : std::uint8_t { opInsert, opRemove };
using enum TOperation;

enum class TComponentStateFlag : std::uint8_t { csLoading, csReading, csWriting, csDestroying, csDesigning };
using enum TComponentStateFlag;
using TComponentState = TSet<TComponentStateFlag>;

// A component is destroyed by its owner (which must have created it with new) or by whoever
// holds it when it has none. When a component goes, its owner's other components and every
// component that asked for a free notice receive Notification(it, opRemove). It runs on its
// owner's services, or on those in force when it is made without an owner (Platform/Services.h).
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(const std::string& name) const;

    TServices& Services() const { return *services_; }
    const std::shared_ptr<TServices>& SharedServices() const { return services_; }

    TComponentState ComponentState() const { return state_; }
    // Marks the component (and its owned components) as being designed or not.
    void SetDesigning(bool designing);

    // Asks for a removal notice when other goes, even if it has another owner.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    virtual void Notification(TComponent* component, TOperation operation);

protected:
    void SetComponentState(TComponentState s) { state_ = s; }

private:
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

    TComponent* owner_;
    std::shared_ptr<TServices> services_;
    std::string name_;
    int tag_ = 0;
    TComponentState state_;
    std::vector<TComponent*> components_;
    // A set: many displays may link one animator, and each link and unlink must stay cheap.
    std::unordered_set<TComponent*> freeNotifies_;
};

} // namespace dotlume
