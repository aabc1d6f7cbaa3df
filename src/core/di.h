#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace core {

// The process-wide service registry: type-keyed singletons, registered eagerly (an instance)
// or lazily (a factory called once, on the first lookup).
//
// Ownership is stated at registration. registerSingleton and registerLazySingleton hand the
// instance to the registry, which destroys it in clear(); registerUnowned only lends it, for an
// instance whose owner is someone else (a test's local object, a QObject with a parent).
//
// clear() destroys in reverse registration order, one entry at a time, so a service may keep
// pointers to services registered before it: they are still there while it is destroyed.
class ServiceRegistry
{
public:
    ServiceRegistry() = default;
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;
    // The application clears the registry at quit; what is still here when the process's
    // statics go is destroyed all the same, in the same order.
    ~ServiceRegistry() { clear(); }

    template <typename T>
    bool isRegistered() const
    {
        return m_index.count(std::type_index(typeid(T))) != 0;
    }

    // The registry owns `instance` until clear(). A second registration of the same type throws
    // (and the instance handed in is destroyed): the start-up sequence guards each step with
    // isRegistered(). A QObject with a parent is refused and left to that parent.
    template <typename T>
    void registerSingleton(std::unique_ptr<T> instance)
    {
        insert(Entry{typeid(T), adopt(std::move(instance)), {}});
    }

    // The factory runs on the first lookup; the registry owns what it gives, as above.
    template <typename T>
    void registerLazySingleton(std::function<std::unique_ptr<T>()> factory)
    {
        if (!factory)
            throw std::logic_error(std::string("No factory: ") + typeid(T).name());
        insert(Entry{typeid(T), unset(), [factory = std::move(factory)] { return adopt(factory()); }});
    }

    // `instance` stays its owner's: clear() only forgets it. The owner keeps it alive while it is
    // registered.
    template <typename T>
    void registerUnowned(T &instance)
    {
        insert(Entry{typeid(T), Holder(&instance, &keep), {}});
    }

    // Throws std::logic_error when the type is not registered.
    template <typename T>
    T &get()
    {
        auto it = m_index.find(std::type_index(typeid(T)));
        if (it == m_index.end())
            throw std::logic_error(std::string("Service not registered: ") + typeid(T).name());
        Entry &entry = *it->second;
        if (!entry.instance) {
            // Keep the factory until it has produced: a factory that throws may be retried. It
            // runs from a copy, since clearing it below would destroy a running callable.
            const std::function<Holder()> factory = entry.factory;
            entry.instance = factory();
            entry.factory = nullptr;
        }
        return *static_cast<T *>(entry.instance.get());
    }

    template <typename T>
    T &operator()()
    {
        return get<T>();
    }

    // The one teardown: destroys the owned instances, last registered first, and forgets every
    // registration. A service being destroyed still finds the ones registered before it; the
    // later ones are gone.
    void clear()
    {
        while (!m_entries.empty()) {
            Entry last = std::move(m_entries.back());
            m_entries.pop_back();
            m_index.erase(last.key);
            last.instance.reset();
        }
    }

private:
    // The instance with the way it goes: deleted when owned, left alone when lent.
    using Holder = std::unique_ptr<void, void (*)(void *)>;

    struct Entry
    {
        std::type_index key;
        Holder instance;
        std::function<Holder()> factory;
    };

    static void keep(void *) { }

    static Holder unset() { return Holder(nullptr, &keep); }

    template <typename T>
    static Holder adopt(std::unique_ptr<T> instance)
    {
        if (!instance)
            throw std::logic_error(std::string("No service instance: ") + typeid(T).name());
        if constexpr (std::is_base_of_v<QObject, T>) {
            if (static_cast<const QObject *>(instance.get())->parent()) {
                instance.release();
                throw std::logic_error(std::string("Service owned by its QObject parent, register it unowned: ") +
                                       typeid(T).name());
            }
        }
        return Holder(instance.release(), [](void *object) { delete static_cast<T *>(object); });
    }

    void insert(Entry entry)
    {
        if (m_index.count(entry.key))
            throw std::logic_error(std::string("Service registered twice: ") + entry.key.name());
        m_entries.push_back(std::move(entry));
        m_index.emplace(m_entries.back().key, &m_entries.back());
    }

    // In registration order. A deque, so the index's pointers survive later registrations,
    // also those a lazy factory makes while it runs.
    std::deque<Entry> m_entries;
    std::unordered_map<std::type_index, Entry *> m_index;
};

// The one registry of the process.
extern ServiceRegistry di;

} // namespace core
