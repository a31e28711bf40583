#pragma once
// Parameterless events of the ad engine and their subscribers.
//
// A subscriber is one operation on one component: two subscribers are equal when they call the same
// member function on the same component, so a prompt can unsubscribe with a newly made subscriber:
//
//   AdEngine::OnLoadingAd.subscribe(AdEngine::LoadingAd::of<&AdLoading::EnableAdPrompt>(*this));
//   AdEngine::OnLoadingAd.unsubscribe(AdEngine::LoadingAd::of<&AdLoading::EnableAdPrompt>(*this));
//
// Subscribing appends; unsubscribing removes the last-added equal subscriber. Both replace the whole
// list by an atomic compare-and-swap, retried until it succeeds, so a change made meanwhile (for example
// by a subscriber that unsubscribes while the event is being fired) is never lost. Firing calls a
// snapshot of the list in subscription order; a failing subscriber is logged by the runtime and the
// next one still runs.

#include "platform/scene/Runtime.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sk {

namespace detail {
/// One distinct address per member function, so subscriber identity needs no member-pointer compare.
template <auto Method> struct AdMethodKey { static constexpr char key = 0; };
} // namespace detail

/// A subscriber of an ad event: a component and one of its parameterless member functions. `Tag` is
/// the event's own subscriber type, so a subscriber of one event type cannot be given to another.
template <class Tag> class AdSubscriber {
public:
    AdSubscriber() = default;

    /// The subscriber that calls `Method` (a `void ()` member of C or of a base of C) on `target`.
    template <auto Method, class C> static Tag of(C& target) {
        static_assert(std::is_base_of_v<Component, C>, "ad event subscribers are components");
        Tag s;
        s.m_object = target.object().ref();
        s.m_serial = target.serial();
        s.m_call = [](Component& c) { (static_cast<C&>(c).*Method)(); };
        s.m_key = &detail::AdMethodKey<Method>::key;
        return s;
    }

    /// Same operation on the same component.
    bool operator==(const AdSubscriber& o) const {
        return m_key == o.m_key && m_serial == o.m_serial && m_object == o.m_object;
    }
    bool empty() const { return m_call == nullptr; }

    /// Calls the operation, guarded by the runtime: a failure is logged with the event's name.
    /// A subscriber whose component is gone is reported the same way and not called.
    void invoke(std::string_view eventName) const {
        Runtime* rt = m_object.runtime();
        if (!rt || !m_call) {
            return;
        }
        SceneObject* obj = m_object.tryGet();
        Component* c = obj ? obj->componentBySerial(m_serial) : nullptr;
        if (!c) {
            rt->reportFailure(nullptr, eventName, "a subscriber's component was destroyed");
            return;
        }
        rt->guard(c, eventName, [&] { m_call(*c); });
    }

private:
    ObjectRef m_object;
    uint64_t m_serial = 0;
    void (*m_call)(Component&) = nullptr;
    const void* m_key = nullptr;
};

class AdEngine;

/// Records a firing in the ad trace when one is active (AdTrace.h).
void noteAdEvent(std::string_view eventName);

/// A class-wide event with an ordered subscriber list of type `Subscriber`.
template <class Subscriber> class AdEvent {
public:
    using List = std::vector<Subscriber>;

    explicit AdEvent(std::string_view name) : m_name(name), m_list(std::make_shared<const List>()) {}
    AdEvent(const AdEvent&) = delete;
    AdEvent& operator=(const AdEvent&) = delete;

    /// Appends `s`; the same subscriber added twice is called twice per firing.
    void subscribe(const Subscriber& s) {
        update([&](List& l) {
            l.push_back(s);
            return true;
        });
    }
    /// Removes the last-added subscriber equal to `s`; one that is not there changes nothing.
    void unsubscribe(const Subscriber& s) {
        update([&](List& l) {
            auto it = std::find(l.rbegin(), l.rend(), s);
            if (it == l.rend()) {
                return false;
            }
            l.erase(std::next(it).base());
            return true;
        });
    }
    size_t subscriberCount() const { return m_list.load()->size(); }
    /// The current subscribers, in subscription order.
    std::shared_ptr<const List> subscribers() const { return m_list.load(); }
    /// Drops every subscriber (each new runtime starts without any).
    void clear() { m_list.store(std::make_shared<const List>()); }
    std::string_view name() const { return m_name; }

private:
    friend class AdEngine;

    /// Calls every subscriber in subscription order; nothing happens when there is none.
    void fire() const {
        noteAdEvent(m_name);
        std::shared_ptr<const List> snapshot = m_list.load();
        for (const Subscriber& s : *snapshot) {
            s.invoke(m_name);
        }
    }

    /// Copy, change, compare-and-swap; retried when another change came in between.
    template <class Change> void update(Change&& change) {
        std::shared_ptr<const List> current = m_list.load();
        for (;;) {
            auto next = std::make_shared<List>(*current);
            if (!change(*next)) {
                return;
            }
            if (m_list.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) {
                return;
            }
        }
    }

    std::string_view m_name;
    std::atomic<std::shared_ptr<const List>> m_list;
};

} // namespace sk
